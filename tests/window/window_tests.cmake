# The real-window test: the Standalone app under Xvfb with a window manager, driven by
# xdotool. Release build only (an instrumented app is too slow for its waits).
find_package(X11 REQUIRED)
add_executable(tvq_window_probe ${CMAKE_CURRENT_LIST_DIR}/WindowProbe.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowX11.cpp
               ${CMAKE_CURRENT_LIST_DIR}/QueuedEvents.cpp)
target_include_directories(tvq_window_probe PRIVATE $<TARGET_PROPERTY:Tvq7700Plugin,INCLUDE_DIRECTORIES>)
target_compile_definitions(tvq_window_probe PRIVATE $<TARGET_PROPERTY:Tvq7700Plugin,COMPILE_DEFINITIONS>)
target_link_libraries(tvq_window_probe PRIVATE Tvq7700Plugin ${X11_LIBRARIES})
tvq_our_target(tvq_window_probe JUCE)

add_test(NAME RealWindow.StandalonePanelTakesPointerInput
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/RealWindowTest.sh
                 $<TARGET_FILE:Tvq7700Plugin_Standalone> $<TARGET_FILE:tvq_window_probe>
                 ${CMAKE_BINARY_DIR}/skins/png/Black/VST_1000.png ${CMAKE_BINARY_DIR}/window)
set_tests_properties(RealWindow.StandalonePanelTakesPointerInput PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
foreach(program Xvfb twm xdotool)
  tvq_uses_system_program(${program})
endforeach()
# twm's fonts: it exits at once without them.
foreach(font misc/10x20-ISO8859-1.pcf.gz 75dpi/helvB12-ISO8859-1.pcf.gz 100dpi/helvB12-ISO8859-1.pcf.gz)
  tvq_uses_system_file(/usr/share/fonts/X11/${font})
endforeach()

# An X event that Xlib read outside JUCE's event loop reaches its window in the Standalone.
add_test(NAME RealWindow.AnEventXlibAlreadyReadReachesItsWindow
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/QueuedEventsTest.sh $<TARGET_FILE:tvq_window_probe>)
set_tests_properties(RealWindow.AnEventXlibAlreadyReadReachesItsWindow PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)

# The programs the suite runs (the test host, the plug-in and panel tests, jalv) open no
# display they were given: only the window tests' own programs use an X server.
add_test(NAME NoStrayDisplay.TheSuitesProgramsOpenNoDisplayTheyDidNotStart
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/NoStrayDisplayTest.sh
                 $<TARGET_FILE:tvq_host> $<TARGET_FILE:tvq_plugin_tests> $<TARGET_FILE:tvq_panel_tests>
                 "${TVQ_ARTEFACTS}/VST3/TVQ-7700 Plug-in.vst3" "${TVQ_ARTEFACTS}/LV2/TVQ-7700 Plug-in.lv2"
                 "${TVQ_LV2_URI}")
set_tests_properties(NoStrayDisplay.TheSuitesProgramsOpenNoDisplayTheyDidNotStart PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)

# The Standalone app under a JACK server on its dummy driver: its ports, and a click
# through it measured by a JACK client of the test's own.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TVQ_JACK REQUIRED IMPORTED_TARGET jack)
add_executable(tvq_jack_probe ${CMAKE_CURRENT_LIST_DIR}/JackProbe.cpp)
target_link_libraries(tvq_jack_probe PRIVATE PkgConfig::TVQ_JACK)
tvq_our_target(tvq_jack_probe)
foreach(library ${TVQ_JACK_LINK_LIBRARIES})
  tvq_uses_system_file(${library})
endforeach()
foreach(program jackd jack_lsp jack_samplerate flock)
  tvq_uses_system_program(${program})
endforeach()
add_test(NAME StandaloneJack.PlaysClicksThroughItsPortsOneFrameLate
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/StandaloneJackTest.sh
                 $<TARGET_FILE:Tvq7700Plugin_Standalone> $<TARGET_FILE:tvq_jack_probe>
                 $<TARGET_FILE:tvq_window_probe> ${CMAKE_BINARY_DIR}/window)
set_tests_properties(StandaloneJack.PlaysClicksThroughItsPortsOneFrameLate PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
# A user's session with the app playing under JACK: the settings dialog opened and closed,
# each kind of control worked, and the window never moves.
add_test(NAME StandaloneJack.WindowStaysPutThroughSettingsAndControls
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/StandaloneJackTest.sh
                 $<TARGET_FILE:Tvq7700Plugin_Standalone> $<TARGET_FILE:tvq_jack_probe>
                 $<TARGET_FILE:tvq_window_probe> ${CMAKE_BINARY_DIR}/window
                 place ${CMAKE_BINARY_DIR}/skins/png/Black/VST_1000.png)
set_tests_properties(StandaloneJack.WindowStaysPutThroughSettingsAndControls PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)

# The plug-in's X error handler in a host (editor/XErrorChain.*): its chaining against
# Xlib's handler slot, without a server.
add_executable(tvq_xerror_tests ${CMAKE_CURRENT_LIST_DIR}/XErrorChainTest.cpp ${CMAKE_SOURCE_DIR}/editor/XErrorChain.cpp)
target_include_directories(tvq_xerror_tests PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tvq_xerror_tests PRIVATE ${X11_LIBRARIES} ${CMAKE_DL_LIBS} GTest::gtest GTest::gtest_main)
tvq_our_target(tvq_xerror_tests)
gtest_discover_tests(tvq_xerror_tests DISCOVERY_MODE PRE_TEST)

# The panel in a host of the project's own whose X error handler ends it, as GDK's ends a
# GTK host (tests/window/XembedHost.cpp): VST3 and LV2, and a third handler installed over
# the plug-in's before the plug-in and its module go.
add_executable(tvq_xembed_host ${CMAKE_CURRENT_LIST_DIR}/XembedHost.cpp ${CMAKE_CURRENT_LIST_DIR}/XembedVst3.cpp
               ${CMAKE_CURRENT_LIST_DIR}/XembedLv2.cpp ${CMAKE_SOURCE_DIR}/tests/host/Lv2DirectHost.cpp
               ${CMAKE_SOURCE_DIR}/tests/host/Vst3Module.cpp)
target_include_directories(tvq_xembed_host PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(tvq_xembed_host SYSTEM PRIVATE ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
target_link_libraries(tvq_xembed_host PRIVATE ${X11_LIBRARIES} ${CMAKE_DL_LIBS})
tvq_our_target(tvq_xembed_host)
add_dependencies(tvq_xembed_host Tvq7700Plugin_VST3 Tvq7700Plugin_LV2)
foreach(args "vst3;${TVQ_ARTEFACTS}/VST3/TVQ-7700 Plug-in.vst3;12" "vst3;${TVQ_ARTEFACTS}/VST3/TVQ-7700 Plug-in.vst3;4;third"
             "lv2;${TVQ_ARTEFACTS}/LV2/TVQ-7700 Plug-in.lv2;${TVQ_LV2_URI};12" "lv2;${TVQ_ARTEFACTS}/LV2/TVQ-7700 Plug-in.lv2;${TVQ_LV2_URI};4;third")
  list(GET args 0 format)
  list(GET args -1 last)
  set(name XembedHost.${format}PanelCyclesNeverEndTheHost)
  if(last STREQUAL "third")
    set(name XembedHost.${format}LeavesAThirdHandlerInstalledAndWorkingAfterItsModuleCloses)
  endif()
  add_test(NAME ${name} COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/XembedHostTest.sh $<TARGET_FILE:tvq_xembed_host>
                                 ${CMAKE_BINARY_DIR}/window ${args})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 150)
endforeach()
