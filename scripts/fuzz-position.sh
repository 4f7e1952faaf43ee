#!/usr/bin/env bash
# Builds the LV2 position reader's fuzzer with clang (libFuzzer, ASan, UBSan), writes its
# seed corpus and runs it for a bounded time.
#   TVQ_BUILD_DIR     build folder of the main build (the fuzz build goes below it)
#   TVQ_FUZZ_SECONDS  seconds of fuzzing (default 30; 0 skips the run)
#   TVQ_JOBS          parallel build jobs (default: the number of processors)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TVQ_BUILD_DIR:-build}/fuzz-position"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds=${TVQ_FUZZ_SECONDS:-30}
if [ "$seconds" = "0" ]; then
  echo "fuzz: position_fuzz skipped"
  exit 0
fi

# ccache, when it is there, through CMake's launcher variables of the environment.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$root"
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
fi
CC=clang CXX=clang++ cmake -S "$root/tests/fuzz/position" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j "${TVQ_JOBS:-$(nproc)}"

# The seeds as the fuzzer writes them; new inputs go to a scratch folder.
rm -rf "$build/seeds"
mkdir -p "$build/seeds" "$build/work"
TVQ_FUZZ_WRITE_SEEDS="$build/seeds" "$build/position_fuzz"
echo "fuzz: position_fuzz for ${seconds} s"
"$build/position_fuzz" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=2048 -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$build/" "$build/work" "$build/seeds" 2>&1 | tail -n 12
echo "fuzz: done"
