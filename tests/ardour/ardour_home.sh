# shellcheck shell=bash
# Sourced by the Ardour tests and gui_loop_repro.sh.
#
# ardour_home <work folder> <VST3 bundle>: HOME becomes <work folder>/home, with the XDG
# folders inside it and no plug-in path from the caller's environment; its ~/.vst3 holds
# only a copy of the bundle, and Ardour's VST3 scanner indexes that copy into Ardour's
# cache there, so that Ardour knows this one VST3 and no other. Sets module to the real
# path of the copy's plug-in module, byte for byte the bundle's. Returns non-zero with a
# message when the bundle or Ardour's scanner is missing or the scan fails.
#
# The copy is dated back (to 2001): Ardour takes its scan of a bundle only while the
# module is older than the scan to the second (its cache file's time is the later of the
# two), so a bundle linked within the second before the scan, or dated ahead, would be
# unknown to Ardour ("Ardour does not know the plug-in").
#
# DISPLAY names a display that no server holds (as tests/HeadlessDisplay.h does for the
# test programs): the plug-in's message thread opens DISPLAY, or ":0" without one, and an
# X server found there (another test's) that goes away ends Ardour with it.
ardour_home() {
  local work=$1 bundle=$2 scanner=/usr/lib/ardour7/ardour-vst3-scanner copy name
  [ -x "$scanner" ] || { echo "$scanner is missing (scripts/setup.sh installs ardour)"; return 1; }
  name=$(basename "$bundle" .vst3)
  [ -f "$bundle/Contents/x86_64-linux/$name.so" ] || { echo "no plug-in module at $bundle/Contents/x86_64-linux/$name.so"; return 1; }
  mkdir -p "$work/home/.vst3"
  export HOME=$work/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
  unset VST3_PATH LV2_PATH LADSPA_PATH VST_PATH ARDOUR_CONFIG_PATH ARDOUR_DATA_PATH WAYLAND_DISPLAY
  export DISPLAY=:65535
  copy="$HOME/.vst3/$name.vst3"
  rm -rf "$copy"
  if ! cp -R "$(readlink -f "$bundle")" "$copy" || ! find "$copy" -exec touch -h -d '2001-01-01 00:00:00' {} +; then
    echo "cannot copy $bundle into $HOME/.vst3"; return 1
  fi
  cmp -s "$bundle/Contents/x86_64-linux/$name.so" "$copy/Contents/x86_64-linux/$name.so" || {
    echo "the copy of $bundle differs from it (was it rebuilt meanwhile?)"; return 1
  }
  # shellcheck disable=SC2034 # for the caller
  module=$(readlink -f "$copy/Contents/x86_64-linux/$name.so")
  if ! LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$copy" > "$work/scan.log" 2>&1 \
     || ! ls "$HOME"/.cache/ardour7/vst/*.v3i > /dev/null 2>&1; then
    echo "Ardour's VST3 scanner did not index the bundle"; cat "$work/scan.log"; return 1
  fi
}
