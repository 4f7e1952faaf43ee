#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# By hand, not in ctest: the plug-in's VST3 in Ardour 7's window, under Xvfb with twm, on a
# JACK server of its own (dummy driver). Ardour's generic controls of the plug-in are
# opened with the transport stopped, and Noise, HPF Echo and LPF Echo are clicked in turn;
# then nothing is touched. gdb, attached to Ardour from before the clicks, counts once a
# second how often the plug-in asks Ardour to re-read its values (restartComponent),
# sends an edit (performEdit), and how often Ardour marks the session modified
# (Session::set_dirty). The session is saved with Ctrl+S and Ardour's title is read back
# (a leading "*" means modified), and tvq_ardour_check compares what Ardour saved with the
# plug-in's chunk. Screenshots and logs go to the output folder.
#
# usage: gui_loop_repro.sh <VST3 bundle> <tvq_window_probe> <tvq_ardour_check> <output folder>
#   (the probe and the checker are in the build folder's tests/)
# Needs ardour, Xvfb, twm, xdotool, jackd (scripts/setup.sh installs them) and gdb (not
# installed by setup.sh: apt-get install gdb).
#
# With nothing touched after the clicks, the plug-in should ask Ardour for nothing: a
# count that keeps growing over the idle seconds is the loop.
set -u
bundle=$1 probe=$2 checker=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
for program in ardour ardour7-lua Xvfb twm xdotool jackd gdb; do
  command -v $program > /dev/null || { echo "$program is not installed"; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$out/work
mkdir -p "$work"
pids=()
cleanup() {
  local p
  for p in "${gdb_pid:-}" "${ardour_pid:-}"; do [ -n "$p" ] && kill "$p" 2> /dev/null; done
  sleep 1
  stop_jack_server > /dev/null 2>&1
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  wait 2> /dev/null
}
trap cleanup EXIT

source "$here/../window/x_session.sh"
source "$here/../jack_server.sh"
source "$here/ardour_home.sh"

say() { echo "$*" | tee -a "$out/summary.txt"; }
shot() { timeout 10 "$probe" shot screen "$out/$1.png" && say "screenshot $out/$1.png"; }
# click <window> <x> <y> [button]: a click at that place inside the window.
click() {
  timeout 5 xdotool mousemove --window "$1" "$2" "$3" && sleep 0.3 && timeout 5 xdotool click "${4:-1}"
  sleep 0.7
}
title() { timeout 5 xdotool getwindowname "$main"; }

ardour_home "$work" "$bundle" || exit 1
# Ardour's mark that it ran here before: no first-run wizard.
mkdir -p "$XDG_CONFIG_HOME/ardour7" && touch "$XDG_CONFIG_HOME/ardour7/.a7"
start_jack_server "$work/jack.log" || { echo "no JACK server started"; cat "$work/jack.log"; exit 1; }
echo "JACK server $JACK_DEFAULT_SERVER"

# The session, made headless on the same JACK server, so that Ardour's window finds the
# engine it was saved with.
TVQ_ARDOUR_BACKEND=JACK timeout 120 ardour7-lua "$here/session.lua" untouched "$work/session" "$module" \
  "$work/untouched.report" > "$work/untouched.log" 2>&1
[ "$(tail -n1 "$work/untouched.report" 2> /dev/null)" = "done" ] || { echo "no session"; tail "$work/untouched.log"; exit 1; }

start_xvfb "$work" -screen 0 1600x1000x24 || exit 1
export DISPLAY=:$display
start_placing_wm "$work" "$probe"

ardour -n "$work/session/tvq.ardour" > "$out/ardour.log" 2>&1 &
ardour_pid=$!

# Ardour asks for its audio system: JACK, and connect to the server that runs.
setup=$(window "Audio/MIDI Setup") || { shot no-setup-dialog; echo "no Audio/MIDI Setup dialog"; exit 1; }
sleep 1
click "$setup" 286 50          # the Audio System list
timeout 5 xdotool key Down Return
sleep 1.5
eval "$(timeout 5 xdotool getwindowgeometry --shell "$setup")"
click "$setup" $((WIDTH - 68)) $((HEIGHT - 29))   # "Connect to JACK"
main=$(window "tvq - Ardour") || { shot no-main-window; echo "Ardour's main window did not open"; exit 1; }
sleep 3
say "Ardour: $(title)"

# The mixer, the plug-in's context menu on the track's strip, its generic controls.
click "$main" 1327 73
click "$main" 336 208 3
timeout 5 xdotool mousemove_relative 98 45 click 1
generic=$(window "TVQ-7700 Plug-in") || { shot no-generic-window; echo "the generic controls did not open"; exit 1; }
sleep 2
shot 1-generic-controls-opened

# gdb counts from here on (attaching stops Ardour for a moment: before the clicks).
COUNT_FILE=$out/counts.txt timeout -s INT 120 gdb -p $ardour_pid -batch -ex "set pagination off" \
  -x "$here/count_host_calls.py" -ex continue -ex detach > "$work/gdb.log" 2>&1 &
gdb_pid=$!
for i in $(seq 300); do [ -s "$out/counts.txt" ] && break; sleep 0.1; done
[ -s "$out/counts.txt" ] || { echo "gdb could not attach to Ardour"; cat "$work/gdb.log"; exit 1; }
sleep 3
before=$(tail -n1 "$out/counts.txt")

# Noise (refused while the transport stands), HPF Echo, LPF Echo; then the pointer leaves.
click "$generic" 309 308
click "$generic" 496 119
click "$generic" 496 140
timeout 5 xdotool mousemove 1590 990
sleep 2
shot 2-after-the-clicks
start=$(tail -n1 "$out/counts.txt")
sleep 10
end=$(tail -n1 "$out/counts.txt")
shot 3-ten-idle-seconds-later

# counts <line> <name>: the count of that name in a line of counts.txt.
count() { sed -n "s/.* $2=\([0-9]*\).*/\1/p" <<< "$1"; }
say "before the clicks (3 s idle): $before"
say "idle after the clicks, 10 s:"
for name in restartComponent performEdit set_dirty; do
  say "  $name: $(( $(count "$end" $name) - $(count "$start" $name) ))"
done

# Saved: is the session modified again, does the loop go on?
timeout 5 xdotool mousemove --window "$main" 700 600
timeout 5 xdotool key ctrl+s
sleep 2
say "title 2 s after Ctrl+S: $(title)"
shot 4-two-seconds-after-saving
saved=$(tail -n1 "$out/counts.txt")
sleep 10
after=$(tail -n1 "$out/counts.txt")
say "after saving, 10 s:"
for name in restartComponent performEdit set_dirty; do
  say "  $name: $(( $(count "$after" $name) - $(count "$saved" $name) ))"
done
say "title 12 s after Ctrl+S: $(title)"
shot 5-twelve-seconds-after-saving
say "the saved session against the plug-in's chunk:"
"$checker" values "$work/session/tvq.ardour" 32=0 35=0 36=1 | tee -a "$out/summary.txt"
say "(the clicks ask for Noise refused, HPF Echo switched off by LPF Echo, LPF Echo on)"
