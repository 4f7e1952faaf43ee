#!/usr/bin/env bash
# Refreshes the README's pictures of the panel (docs/panel-<skin>.png) from the build's
# own rendering of the dressed panel in each skin (the SkinEditor test draws them into
# <build>/skins/dressed/).
#   TVQ_BUILD_DIR   the Release build folder (default build)
#   TVQ_JOBS        parallel build jobs (default: the number of processors)
set -euo pipefail
source "$(dirname "$0")/build-env.sh"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$jobs" --target tvq_panel_tests
"$build/tests/tvq_panel_tests" --gtest_filter='SkinEditor.DressedPanelPicturesInEverySkin'
for skin in Black White Platinum; do
  lower=$(tr '[:upper:]' '[:lower:]' <<<"$skin")
  cp "$build/skins/dressed/panel-$skin.png" "docs/panel-$lower.png"
  echo "docs/panel-$lower.png"
done
