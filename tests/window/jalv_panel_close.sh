#!/bin/bash
# By hand, not in ctest: jalv.gtk3 with the plug-in's LV2 panel under Xvfb with twm, on a
# JACK server of its own (dummy driver), <runs> times: the panel shown, the pointer on it
# for a second (it takes the focus), then jalv's window closed the way a window manager's
# close button closes it (WM_DELETE_WINDOW), which ends jalv. Each run must end with
# status 0 and no X error of jalv's own. A screenshot of the first run's panel goes to the
# output folder with the logs.
#
# usage: jalv_panel_close.sh <LV2 folder holding the bundle> <tvq_window_probe> <output folder> <runs>
set -u
lv2=$(cd "$1" && pwd) probe=$(readlink -f "$2") out=$3 runs=$4
uri=https://tvq7700.invalid/plugins/tvq7700
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  stop_jack_server > /dev/null 2>&1
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$here/x_session.sh"
source "$here/../jack_server.sh"
start_jack_server "$work/jack.log" || { echo "no JACK server started"; cat "$work/jack.log"; exit 1; }
start_xvfb "$work" -screen 0 1600x1000x24 || exit 1
export DISPLAY=:$display HOME=$work
start_placing_wm "$work" "$probe"
clean=0
for r in $(seq "$runs"); do
  LV2_PATH="$lv2" timeout 60 jalv.gtk3 -n "tvqjalv$r" "$uri" > "$out/jalv-$r.log" 2>&1 &
  jalv_pid=$!
  w=""
  for i in $(seq 100); do
    w=$(timeout 5 xdotool search --onlyvisible --classname "jalv" 2> /dev/null | head -1)
    [ -n "$w" ] && break
    sleep 0.3
  done
  [ -n "$w" ] || { echo "run $r: jalv showed no window"; kill $jalv_pid; continue; }
  sleep 2
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$w")"
  timeout 5 xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
  sleep 1
  [ "$r" -eq 1 ] && timeout 10 "$probe" shot screen "$out/jalv-panel.png"
  "$probe" close "$w"
  wait $jalv_pid
  status=$?
  taken=$(grep -c "taken by the plug-in" "$out/jalv-$r.log")
  errors=$(grep -c "BadWindow\|X Window System error" "$out/jalv-$r.log")
  echo "run $r: jalv exit status $status; X errors the plug-in took: $taken; jalv's X error lines: $errors"
  [ $status -eq 0 ] && [ "$errors" -eq 0 ] && clean=$((clean + 1))
done
echo "$clean of $runs runs ended cleanly"
[ "$clean" -eq "$runs" ]
