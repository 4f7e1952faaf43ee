#!/usr/bin/env bash
# Builds the customize-file and WAV-reader fuzzers with clang (libFuzzer, ASan, UBSan),
# writes their seed corpus and runs each for a bounded time.
#   TVQ_BUILD_DIR  build folder of the main build (the fuzz build goes below it)
#   TVQ_FUZZ_SECONDS  seconds per fuzzer (default 30)
#   TVQ_JOBS       parallel build jobs (default: the number of processors)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${TVQ_BUILD_DIR:-build}/fuzz-customize"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
seconds=${TVQ_FUZZ_SECONDS:-30}

launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_SLOPPINESS=time_macros CCACHE_BASEDIR="$root"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root/tests/fuzz/customize" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$build" -j "${TVQ_JOBS:-$(nproc)}"

corpus="$build/corpus"
rm -rf "$corpus"
mkdir -p "$corpus/qcf" "$corpus/wav" "$build/work/qcf" "$build/work/wav"
"$build/make_seeds" "$corpus/qcf" "$corpus/wav"

for target in qcf wav; do
  echo "fuzz: ${target}_fuzz for ${seconds} s"
  # New inputs go to a scratch folder so that the seed corpus stays as generated.
  "$build/${target}_fuzz" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$build/" \
    "$build/work/$target" "$corpus/$target" 2>&1 | tail -n 12
done
echo "fuzz: done"
