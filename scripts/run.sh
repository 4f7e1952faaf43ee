#!/usr/bin/env bash
# Installs what is needed, builds the plug-in (Release), installs the VST3 and LV2
# bundles into ~/.vst3 and ~/.lv2, and runs it: the Standalone app when a display is
# there, otherwise a short scripted performance played through the installed plug-in by
# the test host (a WAV file and a picture of input and output for each format).
#   TVQ_BUILD_DIR   the Release build folder (default build)
#   TVQ_JOBS        parallel build jobs (default: the number of processors)
set -euo pipefail
source "$(dirname "$0")/build-env.sh"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$build" -j "$jobs" --target Tvq7700Plugin_VST3 Tvq7700Plugin_LV2 Tvq7700Plugin_Standalone tvq_host

art="$build/Tvq7700Plugin_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/TVQ-7700 Plug-in.vst3" "$HOME/.lv2/TVQ-7700 Plug-in.lv2"
cp -r "$art/VST3/TVQ-7700 Plug-in.vst3" "$HOME/.vst3/"
cp -r "$art/LV2/TVQ-7700 Plug-in.lv2" "$HOME/.lv2/"
echo "installed: $HOME/.vst3/TVQ-7700 Plug-in.vst3 and $HOME/.lv2/TVQ-7700 Plug-in.lv2"

if [ -n "${DISPLAY:-}" ]; then
  exec "$art/Standalone/TVQ-7700 Plug-in"
fi

mkdir -p "$root/out"
# The host plays exactly the bundle it is given and stops with an error (and so this
# script) when that bundle does not hold our plug-in or another copy would run instead.
host="$build/tests/tvq_host_artefacts/Release/tvq_host"
"$host" render VST3 "$HOME/.vst3/TVQ-7700 Plug-in.vst3" "$root/out/demo-vst3.wav" "$@"
"$host" render LV2 "$HOME/.lv2/TVQ-7700 Plug-in.lv2" "$root/out/demo-lv2.wav" "$@"
echo "no display: the demo performance was played through the installed plug-in into $root/out/ (WAV and PNG)"
