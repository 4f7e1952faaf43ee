# The LV2 build's position keeper against what Ardour 7 (Debian's ardour) sends an LV2 in
# 6/8, 3/8 and 12/8 sessions, headless through its Lua session tool: a bare LV2 time probe records
# Ardour's time:Position objects, and tvq_meter_check replays them through the keeper
# against Ardour's own quarter notes. Release build only, as the other Ardour tests.
add_library(tvq_time_probe MODULE ${CMAKE_CURRENT_LIST_DIR}/time_probe/time_probe.c)
set(TVQ_TIME_PROBE_BUNDLE ${CMAKE_BINARY_DIR}/ardour/time_probe.lv2)
set_target_properties(tvq_time_probe PROPERTIES PREFIX "" OUTPUT_NAME time_probe
                      LIBRARY_OUTPUT_DIRECTORY ${TVQ_TIME_PROBE_BUNDLE})
target_include_directories(tvq_time_probe SYSTEM PRIVATE ${TVQ_LV2_INCLUDE_DIR})
tvq_our_target(tvq_time_probe)
foreach(file manifest.ttl time_probe.ttl)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/time_probe/${file} ${TVQ_TIME_PROBE_BUNDLE}/${file} COPYONLY)
endforeach()

add_executable(tvq_meter_check ${CMAKE_CURRENT_LIST_DIR}/MeterCheck.cpp)
target_link_libraries(tvq_meter_check PRIVATE tvq_beatclock tvq_sanitizer_defaults)
tvq_our_target(tvq_meter_check)
add_dependencies(tvq_meter_check tvq_time_probe)

add_test(NAME Ardour.EighthNoteMetersGiveTheLv2BuildArdoursQuarterNotes
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/meter_test.sh ${TVQ_TIME_PROBE_BUNDLE}
                 $<TARGET_FILE:tvq_meter_check> ${CMAKE_BINARY_DIR}/ardour/meter)
set_tests_properties(Ardour.EighthNoteMetersGiveTheLv2BuildArdoursQuarterNotes PROPERTIES TIMEOUT 180
                     FIXTURES_REQUIRED ArdourTools)
