#!/usr/bin/env bash
# Refreshes the README's pictures of the panel (docs/panel-<skin>.png) from the build's
# own rendering of the dressed panel in each skin (the SkinEditor test draws them into
# <build>/skins/dressed/).
#   TVQ_BUILD_DIR   the Release build folder (default build)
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
build=${TVQ_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target tvq_panel_tests
"$build/tests/tvq_panel_tests" --gtest_filter='SkinEditor.DressedPanelPicturesInEverySkin'
for skin in Black White Platinum; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$skin")
  cp "$build/skins/dressed/panel-$skin.png" "docs/panel-$lower.png"
  echo "docs/panel-$lower.png"
done
