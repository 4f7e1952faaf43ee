#!/usr/bin/env bash
# Builds and runs the whole test suite (installs what is missing first): the Release
# build, then the same tests under AddressSanitizer + UndefinedBehaviorSanitizer and
# under ThreadSanitizer, each in its own build folder.
#   TVQ_BUILD_DIR   the Release build folder (default build); the sanitizer builds go
#                   beside it, in <dir>-asan and <dir>-tsan
#   TVQ_SANITIZERS  which sanitizer builds to run (default "address thread"; "" for none)
#   TVQ_JOBS        parallel build and test jobs (default: the number of cores)
set -euo pipefail
source "$(dirname "$0")/build-env.sh"

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600
# What the Ardour tests said beside "Passed": every retry of an Ardour run, every render set
# aside for another grid of blocks, every note.
bash tests/ardour/ardour_notes.sh "$build"/ardour/*/

# The sanitizer builds need only the test programs and the bundles the test host loads
# (no Standalone, no benchmarks). The options the tests run with are compiled into
# them (tests/sanitizers/sanitizer_defaults.c).
for sanitizer in ${TVQ_SANITIZERS-address thread}; do
  case "$sanitizer" in
    address) dir="$build-asan" ;;
    thread) dir="$build-tsan" ;;
    *) echo "test.sh: unknown sanitizer '$sanitizer'" >&2; exit 2 ;;
  esac
  echo "test.sh: $sanitizer sanitizer build in $dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVQ_SANITIZE="$sanitizer" "${launcher[@]}"
  cmake --build "$dir" -j "$jobs" --target tvq_test_programs
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900
done

# The state chunk fuzzer (its own clang build, ASan and UBSan), for a bounded time.
bash scripts/fuzz.sh

# Bounded fuzzing of the customize-file parser and the sampler WAV reader.
TVQ_BUILD_DIR="$build" bash scripts/fuzz-customize.sh

# Bounded fuzzing of the LV2 host's transport position: its reader and keeper.
TVQ_BUILD_DIR="$build" bash scripts/fuzz-position.sh
