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
  set_tests_properties(Ardour.${name} PROPERTIES TIMEOUT 300)
endwhile()
# Three of these exports side by side on a loaded machine parted now and then (2 of 12
# runs, from about 0.41 s of the render): a timing dependence between the plug-in's
# message thread and Ardour's export that is not yet found. Alone it has not parted.
set_tests_properties(Ardour.AutomatedExportRendersTheSameEachTime PROPERTIES RUN_SERIAL TRUE)
foreach(program ardour7-lua awk cksum diff timeout)
  tvq_uses_system_program(${program})
endforeach()
tvq_uses_system_file(/usr/lib/ardour7/ardour-vst3-scanner)
