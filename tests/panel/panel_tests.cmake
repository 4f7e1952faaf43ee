# Tests of the panel: widgets, looks, the editor and the skins, rendered headless into
# images. Linked like the plug-in tests, with a main of their own.
file(GLOB TVQ_PANEL_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(tvq_panel_tests ${TVQ_PANEL_TEST_SOURCES}
    ${CMAKE_SOURCE_DIR}/tests/plugin/SimulatedUnit.cpp)   # a unit that sends while panels open and close
target_include_directories(tvq_panel_tests PRIVATE
    $<TARGET_PROPERTY:Tvq7700Plugin,INCLUDE_DIRECTORIES>)
target_compile_definitions(tvq_panel_tests PRIVATE $<TARGET_PROPERTY:Tvq7700Plugin,COMPILE_DEFINITIONS>)
target_link_libraries(tvq_panel_tests PRIVATE Tvq7700Plugin tvq_sanitizer_defaults GTest::gtest)
tvq_our_target(tvq_panel_tests JUCE)
gtest_discover_tests(tvq_panel_tests DISCOVERY_MODE PRE_TEST)
