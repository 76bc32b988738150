# Finds JUCE and makes every target of the including project build against a
# patched copy of it: Debian's JUCE modules and CMake config are copied into
# the build folder (<build>/juce), the patches in cmake/patches/ are applied
# to the copy in file-name order, and find_package(JUCE) loads the copy. The
# system's files are never touched.
#
# The copy is made once per build folder and made afresh, from pristine
# files, whenever a patch is added, removed or edited or the system's JUCE
# changes: a stamp holds the hash of all of them. Editing a patch re-runs
# CMake by itself.
#
# Included instead of find_package(JUCE) by the top-level project and by the
# Windows test host (tests/windows), natively and cross-built alike.
#
# SORVANE_SYSTEM_JUCE_DIR may name the folder of the system's JUCEConfig.cmake
# when it is not in one of Debian's places.

include_guard(GLOBAL)

set(SORVANE_JUCE_VERSION 7.0.5)
set(SORVANE_JUCE_PATCH_DIR ${CMAKE_CURRENT_LIST_DIR}/patches)

# The system's config: JUCE_DIR cannot serve, it points at the copy after the
# first run. Globbed rather than found, so a cross toolchain's find roots do
# not hide it (the config describes sources and a host tool, nothing built).
if(NOT SORVANE_SYSTEM_JUCE_DIR)
    file(GLOB _sorvane_juce_configs
        /usr/lib/*-linux-gnu/cmake/JUCE-${SORVANE_JUCE_VERSION}/JUCEConfig.cmake
        /usr/lib/cmake/JUCE-${SORVANE_JUCE_VERSION}/JUCEConfig.cmake)
    if(NOT _sorvane_juce_configs)
        message(FATAL_ERROR "JUCE ${SORVANE_JUCE_VERSION} not found (tools/install-deps.sh installs it); "
                            "set SORVANE_SYSTEM_JUCE_DIR to the folder of its JUCEConfig.cmake")
    endif()
    list(GET _sorvane_juce_configs 0 _sorvane_juce_config)
    get_filename_component(_sorvane_juce_config_dir "${_sorvane_juce_config}" DIRECTORY)
    set(SORVANE_SYSTEM_JUCE_DIR "${_sorvane_juce_config_dir}" CACHE PATH
        "Folder of the system's JUCEConfig.cmake, copied and patched into the build folder")
endif()

function(_sorvane_prepare_patched_juce out_config_dir)
    set(system_config_dir "${SORVANE_SYSTEM_JUCE_DIR}")
    file(READ "${system_config_dir}/JUCEConfig.cmake" system_config)
    if(NOT system_config MATCHES "set\\(JUCE_MODULES_DIR \"([^\"]+)\"")
        message(FATAL_ERROR "cannot find the modules folder in ${system_config_dir}/JUCEConfig.cmake")
    endif()
    set(system_modules_dir "${CMAKE_MATCH_1}")

    find_program(SORVANE_PATCH_EXECUTABLE patch REQUIRED)

    # Every patch file, in order; a new or removed one re-runs CMake.
    file(GLOB patches CONFIGURE_DEPENDS "${SORVANE_JUCE_PATCH_DIR}/*.patch")
    list(SORT patches)

    # What the copy depends on: where the system's JUCE is, its version
    # record, and the name and contents of every patch.
    set(identity "${system_config_dir}\n${system_modules_dir}\n")
    file(SHA256 "${system_config_dir}/JUCEConfigVersion.cmake" hash)
    string(APPEND identity "${hash}\n")
    foreach(patch IN LISTS patches)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch}")
        get_filename_component(name "${patch}" NAME)
        file(SHA256 "${patch}" hash)
        string(APPEND identity "${name} ${hash}\n")
    endforeach()
    string(SHA256 identity_hash "${identity}")

    set(root "${CMAKE_BINARY_DIR}/juce")
    set(config_dir "${root}/cmake")
    set(stamp "${root}/patched.stamp")
    set(${out_config_dir} "${config_dir}" PARENT_SCOPE)

    if(EXISTS "${stamp}")
        file(READ "${stamp}" old_hash)
        if(old_hash STREQUAL identity_hash)
            return()
        endif()
    endif()

    # Built aside and moved into place, so an interrupted run or a patch that
    # fails leaves no half-patched copy behind.
    set(staging "${root}.staging")
    file(REMOVE_RECURSE "${staging}")
    file(MAKE_DIRECTORY "${staging}")
    file(COPY "${system_modules_dir}/" DESTINATION "${staging}/modules")
    file(COPY "${system_config_dir}/" DESTINATION "${staging}/cmake")

    # The config names its own folder and the modules folder literally.
    set(copied_config "${system_config}")
    string(REPLACE "${system_modules_dir}" "${root}/modules" copied_config "${copied_config}")
    string(REPLACE "${system_config_dir}" "${config_dir}" copied_config "${copied_config}")
    file(WRITE "${staging}/cmake/JUCEConfig.cmake" "${copied_config}")

    # The copy keeps the system files' times, so only what a patch changes
    # gets rebuilt. A file that a patch no longer changes comes back with its
    # old time: it is touched, with everything patched now, so the build
    # cannot keep objects compiled from the patched text.
    set(touched_files "")
    if(EXISTS "${root}/patched-files.txt")
        file(STRINGS "${root}/patched-files.txt" touched_files)
    endif()
    set(patched_files "")

    foreach(patch IN LISTS patches)
        get_filename_component(name "${patch}" NAME)
        file(STRINGS "${patch}" targets REGEX "^\\+\\+\\+ ")
        foreach(target IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ [^/]*/([^\t]*).*$" "\\1" target "${target}")
            list(APPEND patched_files "${target}")
        endforeach()
        execute_process(
            COMMAND "${SORVANE_PATCH_EXECUTABLE}" -p1 --batch --forward --no-backup-if-mismatch
                    -d "${staging}" -i "${patch}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE output
            ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${staging}")
            message(FATAL_ERROR "JUCE patch ${name} does not apply:\n${output}")
        endif()
        message(STATUS "JUCE: applied ${name}")
    endforeach()

    list(APPEND touched_files ${patched_files})
    list(REMOVE_DUPLICATES touched_files)
    foreach(file IN LISTS touched_files)
        if(EXISTS "${staging}/${file}")
            file(TOUCH_NOCREATE "${staging}/${file}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES patched_files)
    string(REPLACE ";" "\n" patched_list "${patched_files}")
    file(WRITE "${staging}/patched-files.txt" "${patched_list}\n")

    file(WRITE "${staging}/patched.stamp" "${identity_hash}")
    file(REMOVE_RECURSE "${root}")
    file(RENAME "${staging}" "${root}")
endfunction()

_sorvane_prepare_patched_juce(_sorvane_patched_juce_dir)
set(JUCE_DIR "${_sorvane_patched_juce_dir}" CACHE PATH "The build folder's patched copy of JUCE" FORCE)
find_package(JUCE ${SORVANE_JUCE_VERSION} EXACT CONFIG REQUIRED)
