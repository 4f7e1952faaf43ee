# The VST3 in Ardour 7 (Debian's ardour), headless through its Lua session tool on the
# dummy backend: what Ardour stores against the plug-in's own chunk, a reload, and an
# automated session rendered by Ardour's export until three renders on one block sequence
# agree. Release build only: Debian's uninstrumented Ardour cannot load a sanitized bundle.
add_executable(tvq_ardour_check ${CMAKE_CURRENT_LIST_DIR}/ArdourSessionCheck.cpp ${CMAKE_SOURCE_DIR}/params/ParameterTable.cpp)
target_include_directories(tvq_ardour_check PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tvq_ardour_check PRIVATE tvq_sanitizer_defaults)
tvq_our_target(tvq_ardour_check)

set(TVQ_ARDOUR_CASES
    IsolateChosenOverAnotherWhileRolling isolate-group-rolling
    ReleaseFxKeepsItsTypeAndEndsTheEffects release-fx
    RefusedNoiseWhileStoppedThenAnotherSceneFx noise-stopped
    GroupPressesReadBackAfterEachStep group-presses-polled
    SaveAndReloadKeepChunkAndValues reload
    AutomatedExportRendersTheSameEachTime export)
while(TVQ_ARDOUR_CASES)
  list(POP_FRONT TVQ_ARDOUR_CASES name case)
  add_test(NAME Ardour.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ardour_test.sh
                   "${CMAKE_BINARY_DIR}/Tvq7700Plugin_artefacts/$<CONFIG>/VST3/TVQ-7700 Plug-in.vst3"
                   $<TARGET_FILE:tvq_ardour_check> ${CMAKE_BINARY_DIR}/ardour/${case} ${case})
  # Each Ardour run is stopped after 90 s and tried at most three times (ardour_test.sh).
  set_tests_properties(Ardour.${name} PROPERTIES TIMEOUT 600)
endwhile()
set_tests_properties(Ardour.AutomatedExportRendersTheSameEachTime PROPERTIES TIMEOUT 900)
# How ardour_test.sh judges Ardour's own faults: a case run with ardour7-lua made to go
# wrong one way (tests/ardour/fake_ardour/ardour7-lua), the verdict and the words said.
# name, case, fault, the session.lua case it hits, verdict, what the output must show.
set(TVQ_ARDOUR_JUDGE_CASES
    ArdourCrashBeforeTheSessionIsSavedIsTriedAgain noise-stopped crash-once noise-stopped pass
      "retry: ardour7-lua (noise-stopped) crashed (signal 6)"
    ArdourHangBeforeTheSessionIsSavedIsTriedAgain noise-stopped hang-once noise-stopped pass
      "retry: ardour7-lua (noise-stopped) hung (stopped after 30 s)"
    ArdourCrashingOnEveryTryFails noise-stopped crash-always noise-stopped fail
      "crashed or hung before its report was done in all 3 tries"
    ExportRenderCrashingOnceIsTriedAgain export crash-once export-render pass
      "retry: ardour7-lua (render1) crashed (signal 6)"
    ExportOnAnotherBlockGridIsSetAside export shift-second export-render pass
      "render 2 ran on a block sequence that no earlier render did"
    ExportDifferingOnOneBlockGridFails export differ-repeat export-render fail
      "samples differ")
while(TVQ_ARDOUR_JUDGE_CASES)
  list(POP_FRONT TVQ_ARDOUR_JUDGE_CASES name case fault hit verdict text)
  add_test(NAME Ardour.Judge.${name}
           COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/ardour_judge_test.sh ${fault} ${hit} ${verdict} ${text}
                   "${CMAKE_BINARY_DIR}/Tvq7700Plugin_artefacts/$<CONFIG>/VST3/TVQ-7700 Plug-in.vst3"
                   $<TARGET_FILE:tvq_ardour_check> ${CMAKE_BINARY_DIR}/ardour/judge-${name} ${case})
  set_tests_properties(Ardour.Judge.${name} PROPERTIES TIMEOUT 300 ENVIRONMENT TVQ_ARDOUR_TIMEOUT=30)
endwhile()
foreach(program ardour7-lua awk cksum diff dd stat timeout)
  tvq_uses_system_program(${program})
endforeach()
tvq_uses_system_file(/usr/lib/ardour7/ardour-vst3-scanner)
