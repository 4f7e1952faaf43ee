# A small plug-in host on JUCE's own hosting classes. It loads the built VST3 and LV2
# bundles the way a DAW does; its tests run through it, and `tvq_host render` makes the
# demo of the run script.
file(GLOB TVQ_HOST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
juce_add_console_app(tvq_host PRODUCT_NAME "tvq_host")
target_sources(tvq_host PRIVATE ${TVQ_HOST_SOURCES})
juce_generate_juce_header(tvq_host)
set(TVQ_ARTEFACTS "${CMAKE_BINARY_DIR}/Tvq7700Plugin_artefacts/$<CONFIG>")
target_compile_definitions(tvq_host PRIVATE
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    TVQ_BUILT_VST3="${TVQ_ARTEFACTS}/VST3/TVQ-7700 Plug-in.vst3"
    TVQ_BUILT_LV2="${TVQ_ARTEFACTS}/LV2/TVQ-7700 Plug-in.lv2"
    TVQ_LV2_URI="${TVQ_LV2_URI}"
    TVQ_PLUGIN_NAME="$<TARGET_PROPERTY:Tvq7700Plugin,JUCE_PRODUCT_NAME>")
target_include_directories(tvq_host PRIVATE ${CMAKE_SOURCE_DIR})
# The VST3 interfaces for the bare host of the reference render (Vst3DirectHost.cpp).
target_include_directories(tvq_host SYSTEM PRIVATE ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
target_link_libraries(tvq_host PRIVATE
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_recommended_config_flags
    tvq_sanitizer_defaults
    tvq_rtwatch
    GTest::gtest)
tvq_our_target(tvq_host JUCE)
add_dependencies(tvq_host Tvq7700Plugin_VST3 Tvq7700Plugin_LV2)
# Under AddressSanitizer the host and the bundles it loads are built the same way (one
# build folder, one set of flags), so the host tests run there too.
gtest_discover_tests(tvq_host DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)

# jalv is Debian's uninstrumented binary: it cannot load a sanitized bundle, so the
# smoke test runs in the plain build only.
if(NOT TVQ_SANITIZE)
  add_test(NAME JalvSmoke.LV2BundleRunsUnderJack
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/jalv_smoke.sh "${CMAKE_BINARY_DIR}/Tvq7700Plugin_artefacts/$<CONFIG>/LV2" "${TVQ_LV2_URI}")
  set_tests_properties(JalvSmoke.LV2BundleRunsUnderJack PROPERTIES TIMEOUT 60 RUN_SERIAL TRUE)
  # jalv as a real LV2 host of the transport: a JACK transport at 90 BPM, which jalv
  # reports only on changes and without time:beat.
  add_test(NAME JalvTransport.EchoRepeatsAtTheJackTransportsTempo
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/jalv_transport_check.sh $<TARGET_FILE:tvq_host>
                   "${CMAKE_BINARY_DIR}/Tvq7700Plugin_artefacts/$<CONFIG>/LV2" "${TVQ_LV2_URI}")
  set_tests_properties(JalvTransport.EchoRepeatsAtTheJackTransportsTempo PROPERTIES TIMEOUT 90 RUN_SERIAL TRUE)
  foreach(program jack_transport jack_metro jack_rec jack_showtime jack_connect)
    tvq_uses_system_program(${program})
  endforeach()
endif()

# The LV2 description as hosts and Debian's validator read it (no plug-in code runs).
add_test(NAME LV2Description.KnobsTogglesListsAndOnlyJuceGeneratorErrors
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/lv2_description_check.sh "${CMAKE_BINARY_DIR}/Tvq7700Plugin_artefacts/$<CONFIG>/LV2/TVQ-7700 Plug-in.lv2" "${TVQ_LV2_URI}")
set_tests_properties(LV2Description.KnobsTogglesListsAndOnlyJuceGeneratorErrors PROPERTIES TIMEOUT 60)
tvq_uses_system_program(sord_validate)
tvq_uses_system_program(sordi)
tvq_uses_system_file(/usr/lib/lv2/schemas.lv2/manifest.ttl)
tvq_uses_system_file(/usr/lib/lv2/core.lv2/lv2core.ttl)

# The host plays exactly the bundle it is given, with a marked copy of ours in a ~/.lv2 of
# the test's own and another plug-in of Debian's (lv2-examples) in the LV2 world.
set(TVQ_OTHER_LV2 /usr/lib/lv2/eg-amp.lv2)
add_test(NAME HostedBundle.PlaysExactlyTheBundleGiven
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/bundle_identity_check.sh $<TARGET_FILE:tvq_host>
                 "${TVQ_ARTEFACTS}/LV2/TVQ-7700 Plug-in.lv2" "${TVQ_ARTEFACTS}/VST3/TVQ-7700 Plug-in.vst3"
                 ${TVQ_OTHER_LV2})
set_tests_properties(HostedBundle.PlaysExactlyTheBundleGiven PROPERTIES TIMEOUT 600)
tvq_uses_system_file(${TVQ_OTHER_LV2}/manifest.ttl)
