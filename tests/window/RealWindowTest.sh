#!/bin/bash
# The Standalone app in a real X window: Xvfb with a window manager, synthetic pointer
# input from xdotool on a Scene FX button, a knob, the release lever and LOAD (its file
# dialog opens and is cancelled with Escape, with no failure box); the window is
# closed with its close button and the app's saved state must carry what the pointer did.
# Screenshots go to the output folder.
#
# usage: RealWindowTest.sh <standalone app> <window probe> <panel background png> <output folder>
# Exit 77 (skipped) only when Xvfb is not installed.
set -u
app=$1 probe=$2 background=$3 out=$4

if ! command -v Xvfb > /dev/null; then
  echo "Xvfb is not installed: the real-window test is skipped"
  exit 77
fi
for tool in xdotool twm; do
  command -v $tool > /dev/null || { echo "$tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT

source "$(dirname "$0")/x_session.sh"
start_x_session "$work" "$probe" || exit 1
# The app opens a JACK device when it finds a server: none by the name it asks for runs
# (not the machine's default server, nor another test's), and none is started for it.
JACK_DEFAULT_SERVER=tvq-no-server JACK_NO_START_SERVER=1 env -u JACK_START_SERVER "$app" > "$out/real-window-app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

window=$(timeout 30 xdotool search --sync --onlyvisible --name "TVQ-7700 Plug-in" | head -1)
[ -n "$window" ] || { echo "the app showed no window"; cat "$out/real-window-app.log"; exit 1; }
for i in $(seq 100); do "$probe" framed "$window" && break; sleep 0.1; done
if ! wm_up || ! "$probe" framed "$window"; then
  echo "the window manager (twm) did not frame the app's window"; cat "$work/twm.log"; exit 1
fi

# Wait until the panel is painted in the window.
offset=""
for i in $(seq 100); do
  if "$probe" shot "$window" "$work/shot.png" 2> /dev/null && offset=$("$probe" find "$work/shot.png" "$background" 2> /dev/null); then
    break
  fi
  offset=""
  sleep 0.2
done
cp "$work/shot.png" "$out/real-window-start.png" 2> /dev/null
[ -n "$offset" ] || { echo "the window does not show the panel"; exit 1; }
read -r ox oy <<< "$offset"
echo "panel at $ox,$oy in window $window"

# How busy the app's message thread (its main thread) and the whole app are with the panel
# open and nothing moving, over four seconds, as a share of one core (for the record, not
# a verdict).
ticks() { awk '{ print $14 + $15 }' "$1"; }
m0=$(ticks /proc/$app_pid/task/$app_pid/stat); a0=$(ticks /proc/$app_pid/stat); sleep 4
m1=$(ticks /proc/$app_pid/task/$app_pid/stat); a1=$(ticks /proc/$app_pid/stat)
awk -v m=$((m1 - m0)) -v a=$((a1 - a0)) -v hz=$(getconf CLK_TCK) 'BEGIN {
  printf "idle with the panel open: message thread %.2f%%, whole app %.2f%% of one core\n", m * 100 / (hz * 4), a * 100 / (hz * 4) }'

declare -A at
while read -r name x y; do at[$name]="$((ox + x)) $((oy + y))"; done < <("$probe" points BpfEchoButton SceneRotary bottom:ReleaseLever LOAD)
[ ${#at[@]} -eq 4 ] || { echo "no points to press"; exit 1; }

move() { xdotool mousemove --window "$window" $1 $2; sleep 0.1; }

# The lever: pulled to its last position and held; the panel shows it pulled. Then let go.
move ${at[ReleaseLever]}
xdotool mousedown 1
sleep 0.5
"$probe" shot "$window" "$out/real-window.png" || exit 1
xdotool mouseup 1
sleep 0.3

# A Scene FX button: one click.
move ${at[BpfEchoButton]}
xdotool click 1
sleep 0.3

# The Scene FX knob: dragged 80 pixels up.
read -r kx ky <<< "${at[SceneRotary]}"
move $kx $ky
xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do move $kx $((ky - step * 10)); done
xdotool mouseup 1
sleep 0.3

"$probe" shot "$window" "$out/real-window-end.png" || exit 1

read -r lx ly lw lh < <("$probe" bounds ReleaseLever)
status=0
if ! "$probe" differs "$out/real-window-start.png" "$out/real-window.png" $((ox + lx)) $((oy + ly)) $lw $lh; then
  echo "the lever is not shown pulled while held"; status=1
fi

# LOAD: the customize file dialog opens in a window of its own, outside the click, and is
# cancelled with Escape; a cancel shows no failure box and leaves the panel working.
move ${at[LOAD]}
xdotool click 1
dialog=$(timeout 15 xdotool search --sync --onlyvisible --name "Select file to load" | head -1)
if [ -z "$dialog" ]; then
  echo "LOAD opened no file dialog"; status=1
else
  "$probe" shot "$dialog" "$out/real-window-load.png" 2> /dev/null || true
  read -r dx dy < <(xdotool getwindowgeometry "$dialog" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p')
  xdotool mousemove $((dx + 40)) $((dy + 40)); sleep 0.2
  xdotool windowfocus --sync "$dialog" 2> /dev/null; sleep 0.2
  xdotool key Escape
  for i in $(seq 50); do xdotool search --onlyvisible --name "Select file to load" > /dev/null || break; sleep 0.1; done
  if xdotool search --onlyvisible --name "Select file to load" > /dev/null; then echo "the file dialog did not close on Escape"; status=1; fi
  sleep 0.5
  boxes=$(xdotool search --onlyvisible --name "TVQ-7700 Plug-in" | wc -l)
  [ "$boxes" -eq 1 ] || { echo "a cancelled LOAD left $boxes windows named TVQ-7700 Plug-in (a failure box?)"; status=1; }
fi
kill -0 $app_pid 2> /dev/null || { echo "the app died after LOAD"; exit 1; }

# Closed with the window's own close button (top right of its title bar), which saves
# the app's state.
read -r width height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
move $((width - 17)) 14
xdotool click 1
for i in $(seq 100); do kill -0 $app_pid 2> /dev/null || break; sleep 0.1; done
if kill -0 $app_pid 2> /dev/null; then echo "the app did not close"; exit 1; fi

settings="$HOME/.config/TVQ-7700 Plug-in.settings"
values=$("$probe" state "$settings" 30 27 43) || { echo "no saved state"; ls -la "$HOME/.config"; exit 1; }
echo "saved rows (row value): $(echo $values)"
while read -r row value; do
  case $row in
    30) [ "$value" -eq 1 ] || { echo "BpfEcho (row 30) is $value, not 1"; status=1; } ;;
    27) [ "$value" -gt 0 ] || { echo "the Scene knob (row 27) did not move"; status=1; } ;;
    43) [ "$value" -eq 0 ] || { echo "the lever (row 43) did not spring back: $value"; status=1; } ;;
  esac
done <<< "$values"
# The app's own report (no audio or MIDI device on a machine like this one).
cat "$out/real-window-app.log"
exit $status
