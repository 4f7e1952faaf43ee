# The plug-in's warning set (the list of JUCE's juce_recommended_warning_flags) as a target
# of its own, so that the parts built without JUCE (the beat clock, the tests) use the same.
add_library(tvq_warnings INTERFACE)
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
