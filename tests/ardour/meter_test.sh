#!/bin/bash
# The LV2 build's position keeper against Ardour 7 in sessions whose meter's beat is not the
# quarter note: for each session of the table, Ardour's Lua session tool (ardour7-lua) on
# its dummy backend plays tests/ardour/meter_session.lua with the test's time probe (an LV2
# that writes down every time:Position Ardour sends), and tvq_meter_check replays what the
# probe wrote through the keeper. The sessions run side by side, each in its own folder.
#
# usage: meter_test.sh <probe bundle> <tvq_meter_check> <work folder>
#
# Ardour sees only the probe: HOME is a folder of the session's own and LV2_PATH a folder
# that holds only a link to the probe's bundle. ardour7-lua sometimes crashes at exit (in
# munmap_chunk) after the script is done: a run is judged by its report and the probe's
# log, not by its exit code.
set -u
bundle=$1 checker=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)

command -v ardour7-lua > /dev/null || { echo "ardour7-lua is not installed (scripts/setup.sh installs ardour)"; exit 1; }
[ -f "$bundle/manifest.ttl" ] || { echo "no LV2 bundle at $bundle"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY VST3_PATH LADSPA_PATH VST_PATH ARDOUR_CONFIG_PATH ARDOUR_DATA_PATH
rm -rf "$work"

# name, tempo, tempo note (4 the quarter: Ardour's default), beats a bar, beat unit, and
# for a change of tempo while rolling the new tempo and the bar (from 0) it starts
sessions=(
  "6-8 90 4 6 8"
  "3-8 120 4 3 8"
  "12-8 120 4 12 8"
  "6-8-tempo-in-eighths 120 8 6 8"
  "4-4-tempo-change 100 4 4 4 140 1"
  "6-8-tempo-change 90 4 6 8 140 1"
)

play() {
  local name=$1 dir=$work/$1
  shift
  mkdir -p "$dir/home" "$dir/lv2"
  ln -s "$(readlink -f "$bundle")" "$dir/lv2/time_probe.lv2"
  HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config XDG_CACHE_HOME=$dir/home/.cache \
    XDG_DATA_HOME=$dir/home/.local/share LV2_PATH=$dir/lv2 TVQ_PROBE_LOG=$dir/positions.log \
    timeout -k 5 120 ardour7-lua "$here/meter_session.lua" "$dir/session" "$dir/report" "$@" > "$dir/ardour.log" 2>&1
  echo $? > "$dir/exit"
}

for s in "${sessions[@]}"; do
  # shellcheck disable=SC2086
  play $s &
done
wait

failed=0
for s in "${sessions[@]}"; do
  name=${s%% *} dir=$work/${s%% *}
  echo "== $name"
  if [ "$(tail -n1 "$dir/report" 2> /dev/null)" != "done" ]; then
    echo "ardour7-lua did not finish the session (exit $(cat "$dir/exit")); its output ends:"
    grep -v '^\[' "$dir/ardour.log" | tail -n 30
    failed=1
    continue
  fi
  # Kept in notes.txt too, which scripts/test.sh shows after the Release tests (ardour_notes.sh).
  [ "$(cat "$dir/exit")" -eq 0 ] \
    || echo "note: ardour7-lua ($name) exited with $(cat "$dir/exit") after the session was done; its report is judged" \
    | tee -a "$work/notes.txt"
  "$checker" "$dir/positions.log" "$dir/report" || failed=1
done
exit $failed
