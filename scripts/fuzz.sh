#!/usr/bin/env bash
# Builds the libFuzzer target for setStateInformation (clang, ASan, UBSan) and runs it for a
# bounded time on a seed corpus written by the plug-in's own state writer.
#   TVQ_FUZZ_SECONDS  run time (default 60; 0 skips the run)
#   TVQ_FUZZ_BUILD_DIR build folder (default build-fuzz)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=${TVQ_FUZZ_SECONDS:-60}
if [ "$seconds" = "0" ]; then
  echo "fuzz: skipped"
  exit 0
fi

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$root"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs=${TVQ_JOBS:-$(nproc)}

build=${TVQ_FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVQ_FUZZ=ON "${launcher[@]}"
cmake --build "$build" --target tvq_state_fuzz -j "$jobs"

fuzzer="$build/tests/fuzz/tvq_state_fuzz"
work="$build/fuzz-state"
rm -rf "$work/seeds"
mkdir -p "$work/corpus" "$work/artifacts"
TVQ_FUZZ_WRITE_SEEDS="$work/seeds" "$fuzzer"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
"$fuzzer" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$work/seeds"
echo "fuzz: no fault in ${seconds} s"
