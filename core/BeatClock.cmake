# The beat clock, tap tempo and overdub sequencer: plain C++ with no JUCE, one library that
# the plug-in and the tests of these parts link. The files stay in core/ beside the processor.
add_library(tvq_beatclock STATIC
    ${CMAKE_SOURCE_DIR}/core/BeatManager.cpp
    ${CMAKE_SOURCE_DIR}/core/TapTempo.cpp
    ${CMAKE_SOURCE_DIR}/core/BeatOverDub.cpp)
target_include_directories(tvq_beatclock PUBLIC ${CMAKE_SOURCE_DIR})
tvq_our_target(tvq_beatclock)
set(TVQ_BEATCLOCK_SOURCES core/BeatManager.cpp core/TapTempo.cpp core/BeatOverDub.cpp)
