# The one warning set of every target of ours (the list of JUCE's
# juce_recommended_warning_flags, for GCC and clang), as a target of its own so that the
# parts built without JUCE (the engine, the beat clock, the tests) use the same.
if(NOT TARGET tvq_warnings)
  add_library(tvq_warnings INTERFACE)
endif()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(tvq_warnings INTERFACE
      -Wall -Wshadow-all -Wshorten-64-to-32 -Wstrict-aliasing
      -Wuninitialized -Wunused-parameter -Wconversion -Wsign-compare
      -Wint-conversion -Wconditional-uninitialized -Wconstant-conversion
      -Wsign-conversion -Wbool-conversion -Wextra-semi -Wunreachable-code
      -Wcast-align -Wshift-sign-overflow -Wmissing-prototypes
      -Wnullable-to-nonnull-conversion -Wno-ignored-qualifiers -Wswitch-enum
      -Wpedantic -Wdeprecated
      $<$<COMPILE_LANGUAGE:CXX>:
          -Wzero-as-null-pointer-constant -Wunused-private-field
          -Woverloaded-virtual -Wreorder
          -Winconsistent-missing-destructor-override>)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(tvq_warnings INTERFACE
      -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized
      -Wunused-parameter -Wsign-compare -Wsign-conversion -Wunreachable-code
      -Wcast-align -Wno-implicit-fallthrough -Wno-maybe-uninitialized
      -Wno-ignored-qualifiers -Wswitch-enum
      -Wredundant-decls -Wno-strict-overflow -Wshadow
      $<$<COMPILE_LANGUAGE:CXX>:
          -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant>)
endif()

# The repository's root folder (also for builds whose top folder lies below it).
get_filename_component(TVQ_REPOSITORY_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Makes <target> one of ours: it is compiled with the warning set, and its own source
# files (those of this repository and those generated into the build tree) with warnings
# as errors. JUCE's module sources that JUCE compiles into the target keep their warnings
# as warnings, and with JUCE the module folder is a system include folder, so that JUCE's
# headers never fail our files. Call it once all of the target's own sources are added.
#   tvq_our_target(<target> [JUCE])
function(tvq_our_target target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "JUCE" "" "")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "tvq_our_target: ${target} compiles nothing")
  endif()
  target_link_libraries(${target} PRIVATE tvq_warnings)
  if(arg_JUCE)
    if(NOT JUCE_MODULES_DIR)
      message(FATAL_ERROR "tvq_our_target: ${target} uses JUCE, but JUCE_MODULES_DIR is not set")
    endif()
    target_include_directories(${target} SYSTEM PRIVATE ${JUCE_MODULES_DIR})
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(own "")
  foreach(source ${sources})
    if(source MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    cmake_path(IS_PREFIX TVQ_REPOSITORY_DIR "${path}" NORMALIZE in_source)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
    if((in_source OR in_build) AND path MATCHES "\\.(c|cc|cpp|cxx)$")
      list(APPEND own "${path}")
    endif()
  endforeach()
  if(NOT own)
    message(FATAL_ERROR "tvq_our_target: ${target} has no source file of ours")
  endif()
  set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
endfunction()
