#!/usr/bin/env bash
# Builds and runs the whole test suite (installs what is missing first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="$root"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
jobs=$(nproc)

build=${TVQ_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600

# The state chunk fuzzer (its own clang build, ASan and UBSan), for a bounded time.
bash scripts/fuzz.sh

# Bounded fuzzing of the customize-file parser and the sampler WAV reader.
TVQ_BUILD_DIR="$build" bash scripts/fuzz-customize.sh
