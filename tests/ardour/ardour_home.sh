# shellcheck shell=bash
# Sourced by the Ardour tests and gui_loop_repro.sh.
#
# ardour_home <work folder> <VST3 bundle>: HOME becomes <work folder>/home, with the XDG
# folders inside it and no plug-in path from the caller's environment; its ~/.vst3 holds
# only a link to the bundle, and Ardour's VST3 scanner indexes that link into Ardour's
# cache there, so that Ardour knows this one VST3 and no other. Sets module to the real
# path of the bundle's plug-in module. Returns non-zero with a message when the bundle or
# Ardour's scanner is missing or the scan fails.
ardour_home() {
  local work=$1 bundle=$2 scanner=/usr/lib/ardour7/ardour-vst3-scanner link
  [ -x "$scanner" ] || { echo "$scanner is missing (scripts/setup.sh installs ardour)"; return 1; }
  module="$bundle/Contents/x86_64-linux/$(basename "$bundle" .vst3).so"
  [ -f "$module" ] || { echo "no plug-in module at $module"; return 1; }
  module=$(readlink -f "$module")
  mkdir -p "$work/home/.vst3"
  export HOME=$work/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
  unset VST3_PATH LV2_PATH LADSPA_PATH VST_PATH ARDOUR_CONFIG_PATH ARDOUR_DATA_PATH
  link="$HOME/.vst3/$(basename "$bundle")"
  ln -sfn "$(readlink -f "$bundle")" "$link"
  if ! LD_LIBRARY_PATH=/usr/lib/ardour7 "$scanner" -f "$link" > "$work/scan.log" 2>&1 \
     || ! ls "$HOME"/.cache/ardour7/vst/*.v3i > /dev/null 2>&1; then
    echo "Ardour's VST3 scanner did not index the bundle"; cat "$work/scan.log"; return 1
  fi
}
