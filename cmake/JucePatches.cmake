# Patched copies of JUCE's modules, for the few faults of JUCE 7.0.5 that no code of ours can
# reach. JUCE's files stay untouched: a module is copied into the build folder, each patch
# (a unified diff against the module's folder, `patch -p1`, LF line endings) is applied to
# the copy, and a target compiles the copy's source in place of JUCE's own.
#
#   tvq_patch_juce_module(<module> OUT <var>
#                         UPSTREAM <path in the module>=<SHA-256> ...
#                         PATCHES <patch file> ...)
#     Checks that every named upstream file has the checksum the patches were made against
#     (another JUCE fails the configuration, naming the file), copies the module into
#     <build>/juce-patched/<module> with those files' line endings made LF, applies the
#     patches, and sets <var> to the copy's folder. The copy is made again when a patch or a
#     checksum changes. Every file a patch touches must be named in UPSTREAM. One call a
#     module: a second call for the same module makes the copy again with its own patches.
#   tvq_use_patched_juce_source(<target> <module folder> <source>)
#     <target> compiles <source> (a path inside the module, e.g. juce_gui_basics.cpp) from
#     the copy instead of JUCE's. The copy's headers are reached only through its own
#     sources' relative includes; everything else includes JUCE's, so a patch may change
#     what a module compiles, not a header that other modules read.

include_guard(GLOBAL)
find_program(TVQ_PATCH_PROGRAM patch REQUIRED)
tvq_uses_system_program(patch)

function(tvq_patch_juce_module module)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUT" "UPSTREAM;PATCHES")
  if(NOT arg_OUT OR NOT arg_UPSTREAM OR NOT arg_PATCHES)
    message(FATAL_ERROR "tvq_patch_juce_module(${module}): OUT, UPSTREAM and PATCHES are all needed")
  endif()
  set(from "${JUCE_MODULES_DIR}/${module}")
  set(root "${CMAKE_BINARY_DIR}/juce-patched")
  set(to "${root}/${module}")
  set(stamp "")
  set(upstream_paths "")
  foreach(entry IN LISTS arg_UPSTREAM)
    if(NOT entry MATCHES "^([^=]+)=([0-9a-f]+)$")
      message(FATAL_ERROR "tvq_patch_juce_module(${module}): '${entry}' is not <path>=<sha256>")
    endif()
    set(path "${CMAKE_MATCH_1}")
    set(want "${CMAKE_MATCH_2}")
    if(NOT EXISTS "${from}/${path}")
      message(FATAL_ERROR "JUCE at ${JUCE_MODULES_DIR} has no ${module}/${path}, which a patch "
                          "of ours changes: the patches of cmake/juce-patches fit JUCE 7.0.5 only")
    endif()
    file(SHA256 "${from}/${path}" got)
    if(NOT got STREQUAL want)
      message(FATAL_ERROR "JUCE's ${module}/${path} (${JUCE_MODULES_DIR}) is not the file our "
                          "patch was made against (SHA-256 ${got}, expected ${want}, JUCE 7.0.5). "
                          "Check whether that JUCE still has the fault the patch mends (see "
                          "docs/architecture.md), then make the patch again against it or drop it.")
    endif()
    list(APPEND upstream_paths "${path}")
    string(APPEND stamp "${path}=${want}\n")
  endforeach()
  foreach(patch_file IN LISTS arg_PATCHES)
    file(SHA256 "${patch_file}" patch_hash)
    string(APPEND stamp "${patch_file}=${patch_hash}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${patch_file}")
  endforeach()

  set(old_stamp "")
  if(EXISTS "${to}.stamp")
    file(READ "${to}.stamp" old_stamp)
  endif()
  if(NOT old_stamp STREQUAL stamp OR NOT EXISTS "${to}")
    file(REMOVE_RECURSE "${to}")
    file(REMOVE "${to}.stamp")
    file(COPY "${from}" DESTINATION "${root}")
    foreach(path IN LISTS upstream_paths)
      file(READ "${to}/${path}" text)
      string(REPLACE "\r\n" "\n" text "${text}")
      file(WRITE "${to}/${path}" "${text}")
    endforeach()
    foreach(patch_file IN LISTS arg_PATCHES)
      execute_process(COMMAND "${TVQ_PATCH_PROGRAM}" -p1 --batch --forward --no-backup-if-mismatch
                              -d "${to}" -i "${patch_file}"
                      RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${patch_file} does not apply to JUCE's ${module}:\n${out}")
      endif()
    endforeach()
    file(WRITE "${to}.stamp" "${stamp}")
  endif()
  set(${arg_OUT} "${to}" PARENT_SCOPE)
endfunction()

function(tvq_use_patched_juce_source target module_copy source)
  get_filename_component(module "${module_copy}" NAME)
  set_property(SOURCE "${JUCE_MODULES_DIR}/${module}/${source}" TARGET_DIRECTORY ${target}
               PROPERTY HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE "${module_copy}/${source}")
endfunction()
