# Debian's JUCE package configuration for a 32-bit target. The package only
# describes module sources and the juceaide build-machine tool, nothing
# compiled for a word size, but its version file turns down any project whose
# pointers are not 64-bit: this folder stands in front of it with a version
# file that leaves the word size to the project, and loads the real one.
#
# For 32-bit Windows the modules are a patched copy in the build folder
# (cmake/juce-patches/*.patch): JUCE 7.0.5 does not compile for 32-bit MinGW
# as it is, and the system's copy stays untouched.
file(GLOB _sorvane_juce_configs /usr/lib/*-linux-gnu/cmake/JUCE-7.0.5/JUCEConfig.cmake)
if(NOT _sorvane_juce_configs)
    set(JUCE_FOUND FALSE)
    set(JUCE_NOT_FOUND_MESSAGE "Debian's JUCE 7.0.5 (juce-modules-source) is not installed")
    return()
endif()
list(GET _sorvane_juce_configs 0 _sorvane_juce_config)

if(NOT WIN32)
    include(${_sorvane_juce_config})
    return()
endif()

set(_sorvane_juce_system_modules /usr/share/juce/modules)
set(_sorvane_juce_modules ${CMAKE_BINARY_DIR}/juce-modules)
file(GLOB _sorvane_juce_patches ${CMAKE_CURRENT_LIST_DIR}/../juce-patches/*.patch)
list(SORT _sorvane_juce_patches)
set(_sorvane_juce_stamp "${_sorvane_juce_patches}")
foreach(_patch IN LISTS _sorvane_juce_patches)
    file(SHA256 ${_patch} _hash)
    string(APPEND _sorvane_juce_stamp " ${_hash}")
endforeach()

set(_sorvane_juce_stamp_file ${_sorvane_juce_modules}/.sorvane-patches)
set(_sorvane_juce_old_stamp "")
if(EXISTS ${_sorvane_juce_stamp_file})
    file(READ ${_sorvane_juce_stamp_file} _sorvane_juce_old_stamp)
endif()
if(NOT _sorvane_juce_old_stamp STREQUAL _sorvane_juce_stamp)
    message(STATUS "Copying JUCE's modules to ${_sorvane_juce_modules} and patching them")
    file(REMOVE_RECURSE ${_sorvane_juce_modules})
    file(COPY ${_sorvane_juce_system_modules}/ DESTINATION ${_sorvane_juce_modules})
    foreach(_patch IN LISTS _sorvane_juce_patches)
        execute_process(COMMAND patch -p1 --forward --batch -d ${_sorvane_juce_modules} -i ${_patch}
                        RESULT_VARIABLE _result OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "cannot apply ${_patch} to JUCE's modules:\n${_output}")
        endif()
    endforeach()
    file(WRITE ${_sorvane_juce_stamp_file} "${_sorvane_juce_stamp}")
endif()

# The package's own configuration, with the module folder replaced.
get_filename_component(_sorvane_juce_config_dir ${_sorvane_juce_config} DIRECTORY)
file(READ ${_sorvane_juce_config} _sorvane_juce_config_text)
string(REPLACE "\${CMAKE_CURRENT_LIST_DIR}" "${_sorvane_juce_config_dir}"
       _sorvane_juce_config_text "${_sorvane_juce_config_text}")
string(REPLACE "${_sorvane_juce_system_modules}" "${_sorvane_juce_modules}"
       _sorvane_juce_config_text "${_sorvane_juce_config_text}")
file(WRITE ${CMAKE_BINARY_DIR}/juce-config/JUCEConfig.cmake "${_sorvane_juce_config_text}")
include(${CMAKE_BINARY_DIR}/juce-config/JUCEConfig.cmake)
