# Debian's JUCE package configuration for a 32-bit target. The package only
# describes module sources and the juceaide build-machine tool, nothing
# compiled for a word size, but its version file turns down any project whose
# pointers are not 64-bit: this folder stands in front of it with a version
# file that leaves the word size to the project, and loads the real one.
file(GLOB _sorvane_juce_configs /usr/lib/*-linux-gnu/cmake/JUCE-7.0.5/JUCEConfig.cmake)
if(NOT _sorvane_juce_configs)
    set(JUCE_FOUND FALSE)
    set(JUCE_NOT_FOUND_MESSAGE "Debian's JUCE 7.0.5 (juce-modules-source) is not installed")
    return()
endif()
list(GET _sorvane_juce_configs 0 _sorvane_juce_config)
include(${_sorvane_juce_config})
