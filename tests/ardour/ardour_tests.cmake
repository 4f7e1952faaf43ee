# The VST3 in Ardour 7 (Debian's ardour), headless through its Lua session tool on the
# dummy backend: what Ardour stores against the plug-in's own chunk, a reload, and an
# automated session rendered by Ardour's export, every render against a reference render
# by tvq_host of what Ardour fed the plug-in. Release build only: Debian's uninstrumented
# Ardour cannot load a sanitized bundle.
add_executable(tvq_ardour_check ${CMAKE_CURRENT_LIST_DIR}/ArdourSessionCheck.cpp ${CMAKE_SOURCE_DIR}/params/ParameterTable.cpp)
target_include_directories(tvq_ardour_check PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tvq_ardour_check PRIVATE tvq_sanitizer_defaults)
tvq_our_target(tvq_ardour_check)
# Preloaded into every Ardour run: the stack of a thread that crashes, to tell the
# plug-in's crash from Ardour's.
add_library(tvq_crash_stack MODULE ${CMAKE_CURRENT_LIST_DIR}/crash_stack.c)
target_link_libraries(tvq_crash_stack PRIVATE ${CMAKE_DL_LIBS})
tvq_our_target(tvq_crash_stack)
# Stands in for Ardour in the judge tests of a crash inside the plug-in.
add_executable(tvq_crash_in_plugin ${CMAKE_CURRENT_LIST_DIR}/CrashInPlugin.cpp)
target_include_directories(tvq_crash_in_plugin SYSTEM PRIVATE ${JUCE_MODULES_DIR}/juce_audio_processors/format_types/VST3_SDK)
target_link_libraries(tvq_crash_in_plugin PRIVATE ${CMAKE_DL_LIBS})
tvq_our_target(tvq_crash_in_plugin)
add_dependencies(tvq_ardour_check tvq_crash_stack tvq_crash_in_plugin)

# Every Ardour test needs the bundles and these tools; after README command 1, which builds
# only the bundles and the test host, `ctest -R Ardour` builds the rest first (a no-op once
# they are built, as scripts/test.sh builds everything before it runs ctest).
add_test(NAME Ardour.ToolsAreBuilt
         COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target tvq_ardour_check tvq_crash_stack
                 tvq_crash_in_plugin tvq_host tvq_meter_check tvq_time_probe Tvq7700Plugin_VST3 Tvq7700Plugin_LV2)
set_tests_properties(Ardour.ToolsAreBuilt PROPERTIES FIXTURES_SETUP ArdourTools TIMEOUT 1200)

set(TVQ_ARDOUR_VST3 "${CMAKE_BINARY_DIR}/Tvq7700Plugin_artefacts/$<CONFIG>/VST3/TVQ-7700 Plug-in.vst3")
set(TVQ_ARDOUR_TOOLS $<TARGET_FILE:tvq_ardour_check> $<TARGET_FILE:tvq_host> $<TARGET_FILE:tvq_crash_stack>)

set(TVQ_ARDOUR_CASES
    IsolateChosenOverAnotherWhileRolling isolate-group-rolling
    ReleaseFxKeepsItsTypeAndEndsTheEffects release-fx
    RefusedNoiseWhileStoppedThenAnotherSceneFx noise-stopped
    GroupPressesReadBackAfterEachStep group-presses-polled
    SaveAndReloadKeepChunkAndValues reload
    AutomatedExportRendersWhatTheReferenceRenders export
    EchoFollowsATempoChangeMidRollIn4_4 tempo-change-4-4
    EchoFollowsATempoChangeMidRollIn6_8 tempo-change-6-8)
while(TVQ_ARDOUR_CASES)
  list(POP_FRONT TVQ_ARDOUR_CASES name case)
  add_test(NAME Ardour.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ardour_test.sh "${TVQ_ARDOUR_VST3}" ${TVQ_ARDOUR_TOOLS}
                   ${CMAKE_BINARY_DIR}/ardour/${case} ${case})
  # Each Ardour run is stopped after 90 s and tried at most three times (ardour_test.sh).
  set_tests_properties(Ardour.${name} PROPERTIES TIMEOUT 600 FIXTURES_REQUIRED ArdourTools)
endwhile()
set_tests_properties(Ardour.AutomatedExportRendersWhatTheReferenceRenders PROPERTIES TIMEOUT 900)
# How ardour_test.sh judges Ardour's faults and the plug-in's: a case run with ardour7-lua
# made to go wrong one way (tests/ardour/fake_ardour/ardour7-lua), the verdict and the words
# said, in the test's output or in the summary of retries and notes (ardour_notes.sh).
# name, case, fault, the session.lua case it hits, verdict, where, what it must say.
set(TVQ_ARDOUR_JUDGE_CASES
    ArdourCrashBeforeTheSessionIsSavedIsTriedAgain noise-stopped crash-once noise-stopped pass summary
      "retry: ardour7-lua (noise-stopped) crashed (signal 6"
    ArdourHangBeforeTheSessionIsSavedIsTriedAgain noise-stopped hang-once noise-stopped pass summary
      "retry: ardour7-lua (noise-stopped) hung (stopped after 30 s)"
    ArdourCrashingOnEveryTryFails noise-stopped crash-always noise-stopped fail output
      "crashed, hung or went wrong before its report was done in all 3 tries"
    ArdoursOwnFaultBeforeThePluginIsThereIsTriedAgain noise-stopped ardour-fault-once noise-stopped pass summary
      "retry: ardour7-lua (noise-stopped) met a fault of Ardour's own (the take is more than one region that holds samples)"
    ArdourCrashAfterTheReportIsJudgedAndSaid noise-stopped crash-after noise-stopped pass summary
      "note: ardour7-lua (noise-stopped) crashed after its report was done (signal 6"
    PluginCrashFailsAtOnce noise-stopped plugin-crash-once noise-stopped fail output
      "ardour7-lua (noise-stopped): the plug-in crashed (exit 139, try 1)"
    PluginCrashAfterTheReportFails noise-stopped plugin-crash-after noise-stopped fail output
      "ardour7-lua (noise-stopped): the plug-in crashed (exit 139, try 1)"
    BundleDatedAheadOfTheScanIsFound noise-stopped bundle-dated-ahead noise-stopped pass output
      "values: 0 fault(s)"
    ArdourMeetsNoXServerAtTheDefaultDisplay noise-stopped x-server-at-0 noise-stopped pass output
      "0 connection(s) to :0 while the case ran"
    ExportRenderCrashingOnceIsTriedAgain export crash-once export-render pass summary
      "retry: ardour7-lua (render1) crashed (signal 6"
    ExportOnAnotherBlockGridIsSetAsideAndJudged export other-grid export-render pass summary
      "note: render 2 ran on a block sequence that no earlier render did (Ardour's): set aside, and it matches the reference render of its own cycles"
    ExportSetAsideRenderOfNoNumbersFails export nan-other-grid export-render fail output
      "render 2: 1234944 samples of the export are not finite numbers"
    ExportWrongTheSameWayEveryTimeFails export off-every-render export-render fail output
      "render 1: 1 of 1234944 samples differ from the reference render, the first at frame 100000 (right)"
    ExportDifferingOnOneBlockGridFails export differ-repeat export-render fail output
      "samples differ from the reference render")
while(TVQ_ARDOUR_JUDGE_CASES)
  list(POP_FRONT TVQ_ARDOUR_JUDGE_CASES name case fault hit verdict where text)
  add_test(NAME Ardour.Judge.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ardour_judge_test.sh ${fault} ${hit} ${verdict} ${where} ${text}
                   $<TARGET_FILE:tvq_crash_in_plugin> "${TVQ_ARDOUR_VST3}" ${TVQ_ARDOUR_TOOLS}
                   ${CMAKE_BINARY_DIR}/ardour/judge-${name} ${case})
  set_tests_properties(Ardour.Judge.${name} PROPERTIES TIMEOUT 300 ENVIRONMENT TVQ_ARDOUR_TIMEOUT=30 SKIP_RETURN_CODE 77
                                                    FIXTURES_REQUIRED ArdourTools)
endwhile()
foreach(program ardour7-lua awk cksum cmp date diff env find perl timeout touch)
  tvq_uses_system_program(${program})
endforeach()
tvq_uses_system_file(/usr/lib/ardour7/ardour-vst3-scanner)
