# The layer order of the plug-in's folders, checked on every #include (quoted and angle).
add_executable(tvq_layer_check ${CMAKE_CURRENT_LIST_DIR}/LayerCheck.cpp)
target_link_libraries(tvq_layer_check PRIVATE tvq_sanitizer_defaults)
tvq_our_target(tvq_layer_check)
add_test(NAME Layers.EveryIncludeKeepsToTheLayerOrder COMMAND tvq_layer_check ${CMAKE_SOURCE_DIR})
add_test(NAME Layers.AWrongIncludeIsNamedByFileAndLine
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_fixture.sh $<TARGET_FILE:tvq_layer_check> ${CMAKE_CURRENT_LIST_DIR}/fixture)
