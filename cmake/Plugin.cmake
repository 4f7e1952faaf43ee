# The plug-in itself: VST3, LV2 and Standalone from JUCE's own wrappers.
set(TVQ_LV2_URI "https://tvq7700.invalid/plugins/tvq7700")

juce_add_plugin(Tvq7700Plugin
    PRODUCT_NAME "TVQ-7700 Plug-in"
    VERSION 2.1.2
    COMPANY_NAME "TVQ Audio"
    COMPANY_WEBSITE "https://tvq7700.invalid"
    # A URI, as both formats expect: LV2 writes it as foaf:mbox, VST3 hosts show it as is.
    COMPANY_EMAIL "mailto:dev@tvq7700.invalid"
    PLUGIN_MANUFACTURER_CODE Tvqa
    PLUGIN_CODE T77p
    FORMATS VST3 LV2 Standalone
    LV2URI "${TVQ_LV2_URI}"
    VST3_CATEGORIES Fx
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD ${TVQ_COPY_PLUGINS})

# Every source file of the control core, editor, widgets and skins folders.
file(GLOB_RECURSE TVQ_PLUGIN_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/core/*.cpp
    ${CMAKE_SOURCE_DIR}/params/*.cpp
    ${CMAKE_SOURCE_DIR}/link/*.cpp
    ${CMAKE_SOURCE_DIR}/customize/*.cpp
    ${CMAKE_SOURCE_DIR}/editor/*.cpp
    ${CMAKE_SOURCE_DIR}/widgets/*.cpp
    ${CMAKE_SOURCE_DIR}/skins/*.cpp)
# The beat clock's folder is built once, as its own library (core/beat/CMakeLists.txt).
list(FILTER TVQ_PLUGIN_SOURCES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/core/beat/")
# The LV2 build's entry point stands in front of JUCE's LV2 wrapper: it belongs to the LV2
# target alone (core/lv2/Lv2Entry.cpp says why), and its position reader is a library of
# its own (core/lv2/CMakeLists.txt).
list(FILTER TVQ_PLUGIN_SOURCES EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/core/lv2/")
target_sources(Tvq7700Plugin PRIVATE ${TVQ_PLUGIN_SOURCES})
juce_generate_juce_header(Tvq7700Plugin)
target_include_directories(Tvq7700Plugin PUBLIC ${CMAKE_SOURCE_DIR})

target_compile_definitions(Tvq7700Plugin PUBLIC
    JucePlugin_LV2URI="${TVQ_LV2_URI}"
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    # The Standalone offers JACK beside ALSA. JUCE loads libjack when it runs (dlopen),
    # so the build needs only JACK's header.
    JUCE_ALSA=1
    JUCE_JACK=1)
find_path(TVQ_JACK_INCLUDE_DIR jack/jack.h REQUIRED)
tvq_uses_system_file(${TVQ_JACK_INCLUDE_DIR}/jack/jack.h)
target_include_directories(Tvq7700Plugin PRIVATE ${TVQ_JACK_INCLUDE_DIR})

target_link_libraries(Tvq7700Plugin
    PRIVATE
        juce::juce_audio_utils
    PUBLIC
        tvq_dsp
        tvq_beatclock
        juce::juce_recommended_config_flags)

# Folders that need more than their sources (generated artwork and the like) add a cmake file.
foreach(dir skins editor widgets customize link params core)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${dir}.cmake)
    include(${CMAKE_SOURCE_DIR}/${dir}/${dir}.cmake)
  endif()
endforeach()
tvq_our_target(Tvq7700Plugin JUCE)

# Our LV2 entry point exports lv2_descriptor and forwards to JUCE's, which is renamed in
# the one file of JUCE's that defines it, for the LV2 target only (its other targets
# compile that file's content out).
target_sources(Tvq7700Plugin_LV2 PRIVATE ${CMAKE_SOURCE_DIR}/core/lv2/Lv2Entry.cpp)
target_link_libraries(Tvq7700Plugin_LV2 PRIVATE tvq_lv2position)
set_property(SOURCE ${JUCE_MODULES_DIR}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp
             TARGET_DIRECTORY Tvq7700Plugin_LV2
             APPEND PROPERTY COMPILE_DEFINITIONS lv2_descriptor=tvqJuceLv2Descriptor)
tvq_our_target(Tvq7700Plugin_LV2 JUCE)

# JUCE 7.0.5's VST3 wrapper lets a host terminate the edit controller while the plug-in's
# message thread delivers a value report to it; the VST3 target compiles a patched copy of
# the wrapper (docs/architecture.md, "Taking a VST3 instance down").
include(${CMAKE_SOURCE_DIR}/cmake/JucePatches.cmake)
tvq_patch_juce_module(juce_audio_plugin_client OUT TVQ_PATCHED_PLUGIN_CLIENT
    UPSTREAM VST3/juce_VST3_Wrapper.cpp=394b2e7f715833b8400e08b500cc1ccaf41dc1e780ab72c00e100a2c18fb4fc9
    PATCHES ${CMAKE_SOURCE_DIR}/cmake/juce-patches/vst3-wrapper-teardown.patch)
tvq_use_patched_juce_source(Tvq7700Plugin_VST3 ${TVQ_PATCHED_PLUGIN_CLIENT} juce_audio_plugin_client_VST3.cpp)
