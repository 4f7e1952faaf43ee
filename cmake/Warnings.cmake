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
  tvq_sources_of_ours(${target} in_source in_build)
  set(own ${in_source} ${in_build})
  if(NOT own)
    message(FATAL_ERROR "tvq_our_target: ${target} has no source file of ours")
  endif()
  set_property(SOURCE ${own} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS -Werror)
  set_property(TARGET ${target} PROPERTY TVQ_OUR_TARGET TRUE)
endfunction()

# The C and C++ files that <target> compiles itself (its SOURCES, not those a linked
# library brings): into <in_source> those of this repository, into <in_build> those
# generated into the build tree.
#   tvq_sources_of_ours(<target> <in_source> <in_build>)
function(tvq_sources_of_ours target in_source_var in_build_var)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(in_source_list "")
  set(in_build_list "")
  foreach(source ${sources})
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(c|cc|cpp|cxx)$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE in_build)
    cmake_path(IS_PREFIX TVQ_REPOSITORY_DIR "${path}" NORMALIZE in_source)
    if(in_build)
      list(APPEND in_build_list "${path}")
    elseif(in_source)
      list(APPEND in_source_list "${path}")
    endif()
  endforeach()
  set(${in_source_var} "${in_source_list}" PARENT_SCOPE)
  set(${in_build_var} "${in_build_list}" PARENT_SCOPE)
endfunction()

# Fails the configuration, naming them, when targets of ours were not made ours with
# tvq_our_target, or were given C or C++ files of this repository after the call (those
# would compile without warnings as errors). Call it once, at the end of the top-level
# CMakeLists.txt. It walks every target defined in this build's folders. A target is ours
# when it compiles (an executable or a library other than an interface library) and one
# of the C or C++ files it compiles itself lies in this repository. So JUCE's targets are
# not ours: its module and helper libraries are interface libraries, its helper programs
# (juce_lv2_helper, juce_vst3_helper) compile only files of JUCE's, and the plug-in's
# format targets (Tvq7700Plugin_VST3 and the like) compile only JUCE's wrapper sources,
# which reach them through JUCE's interface libraries. Imported targets are never listed.
function(tvq_check_our_targets)
  set(faults "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      tvq_sources_of_ours(${target} in_source in_build)
      if(NOT in_source)
        continue()
      endif()
      get_target_property(ours ${target} TVQ_OUR_TARGET)
      if(NOT ours)
        list(APPEND faults "${target} (${dir}): tvq_our_target was not called")
        continue()
      endif()
      foreach(path ${in_source})
        get_property(options SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
        if(NOT "-Werror" IN_LIST options)
          file(RELATIVE_PATH name ${TVQ_REPOSITORY_DIR} ${path})
          list(APPEND faults "${target}: ${name} was added after tvq_our_target")
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(faults)
    list(JOIN faults "\n  " text)
    message(FATAL_ERROR "Targets of ours without the warning set and warnings as errors "
                        "(cmake/Warnings.cmake):\n  ${text}")
  endif()
endfunction()
