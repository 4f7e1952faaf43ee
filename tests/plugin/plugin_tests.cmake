# Tests of the plug-in's shared code: they drive the real processor without a wrapper.
file(GLOB TVQ_PLUGIN_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(tvq_plugin_tests ${TVQ_PLUGIN_TEST_SOURCES})
target_include_directories(tvq_plugin_tests PRIVATE
    $<TARGET_PROPERTY:Tvq7700Plugin,INCLUDE_DIRECTORIES>)
target_compile_definitions(tvq_plugin_tests PRIVATE $<TARGET_PROPERTY:Tvq7700Plugin,COMPILE_DEFINITIONS>)
target_link_libraries(tvq_plugin_tests PRIVATE Tvq7700Plugin tvq_rtwatch tvq_sanitizer_defaults GTest::gtest)
tvq_our_target(tvq_plugin_tests JUCE)
gtest_discover_tests(tvq_plugin_tests DISCOVERY_MODE PRE_TEST)
