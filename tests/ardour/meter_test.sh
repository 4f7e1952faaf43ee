#!/bin/bash
# The LV2 build's position keeper against Ardour 7 in a 6/8 session: Ardour's Lua session
# tool (ardour7-lua) on its dummy backend plays tests/ardour/meter_session.lua with the
# test's time probe (an LV2 that writes down every time:Position Ardour sends), and
# tvq_meter_check replays what the probe wrote through the keeper.
#
# usage: meter_test.sh <probe bundle> <tvq_meter_check> <work folder>
#
# Ardour sees only the probe: HOME is a folder of the test's own and LV2_PATH a folder that
# holds only a link to the probe's bundle. ardour7-lua sometimes crashes at exit (in munmap_chunk) after the
# script is done: a run is judged by its report and the probe's log, not by its exit code.
set -u
bundle=$1 checker=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)

command -v ardour7-lua > /dev/null || { echo "ardour7-lua is not installed (scripts/setup.sh installs ardour)"; exit 1; }
[ -f "$bundle/manifest.ttl" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY VST3_PATH LADSPA_PATH VST_PATH ARDOUR_CONFIG_PATH ARDOUR_DATA_PATH
rm -rf "$work"
mkdir -p "$work/home" "$work/lv2"
ln -s "$(readlink -f "$bundle")" "$work/lv2/time_probe.lv2"
export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export LV2_PATH=$work/lv2
export TVQ_PROBE_LOG=$work/positions.log

timeout -k 5 120 ardour7-lua "$here/meter_session.lua" "$work/session" "$work/report" > "$work/ardour.log" 2>&1
rc=$?
if [ "$(tail -n1 "$work/report" 2> /dev/null)" != "done" ]; then
  echo "ardour7-lua did not finish the session (exit $rc); its output ends:"
  grep -v '^\[' "$work/ardour.log" | tail -n 30
  exit 1
fi
[ $rc -eq 0 ] || echo "note: ardour7-lua exited with $rc after the session was done; its report is judged"
"$checker" "$TVQ_PROBE_LOG" "$work/report"
