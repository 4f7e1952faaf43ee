#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# By hand, not in ctest: the plug-in's panel opened and closed again and again in Ardour 7's
# window, under Xvfb with twm, on the dummy backend, no debugger. Each session: a session
# with the plug-in (VST3 or LV2) on a track, made headless; Ardour's window on it; the
# mixer; then <cycles> times: a double-click on the processor opens the panel, the pointer
# rests on it for a second (the panel takes the keyboard focus), and the panel is closed
# the way a window manager's close button closes a window (WM_DELETE_WINDOW), or with
# `toggle` by a double-click on the processor again. With `rolling` the transport rolls
# throughout. After each cycle: Ardour must still run, its title must not show "*"
# (modified), and the panel must be gone. At the end the session is saved with Ctrl+S (the
# report says whether Ardour wrote the file) and (VST3) tvq_ardour_check compares what
# Ardour saved with the plug-in's chunk; then the panel is opened once more and, in odd
# sessions, the plug-in removed from the track with it open (then saved), and Ardour is
# quit with Ctrl+Q (in even sessions with the panel open): it must quit with status 0.
#
# usage: [TVQ_PLUGIN_ARTEFACTS=<folder>] gui_panel_cycles.sh <vst3|lv2> <build folder> <output folder> <sessions> <cycles> [rolling] [toggle]
# Screenshots (first and last cycle of each session, and any failure) and logs go to the
# output folder; summary.txt holds one line per session.
set -u
format=$1 build=$(cd "$2" && pwd) out=$3 sessions=$4 cycles=$5
shift 5
rolling=0 toggle=0
for a in "$@"; do
  case $a in rolling) rolling=1 ;; toggle) toggle=1 ;; *) echo "unknown option $a"; exit 1 ;; esac
done
here=$(cd "$(dirname "$0")" && pwd)
probe=$build/tests/tvq_window_probe
checker=$build/tests/tvq_ardour_check
# The bundles tried: the build folder's, or those of TVQ_PLUGIN_ARTEFACTS (another build's
# Tvq7700Plugin_artefacts/Release, to compare).
artefacts=${TVQ_PLUGIN_ARTEFACTS:-$build/Tvq7700Plugin_artefacts/Release}
for program in ardour ardour7-lua Xvfb twm xdotool; do
  command -v $program > /dev/null || { echo "$program is not installed"; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

source "$here/../window/x_session.sh"
source "$here/ardour_home.sh"

say() { echo "$*" | tee -a "$out/summary.txt"; }
# A double-click on the plug-in's processor in the mixer strip (the panel opens on top of
# it at the top left: for the toggle it is moved aside first).
open_close() {
  timeout 5 xdotool mousemove --window "$main" 336 208 && sleep 0.2 && timeout 5 xdotool click --repeat 2 --delay 80 1
}
press() { timeout 5 xdotool mousemove "$1" "$2" && sleep 0.3 && timeout 5 xdotool click 1; }
title() { timeout 5 xdotool getwindowname "$main" 2> /dev/null; }

one_session() {
  local n=$1 work=$out/session-$n pids=() i status=0 ardour_pid panel
  rm -rf "$work"
  mkdir -p "$work"
  shot() { timeout 10 "$probe" shot screen "$work/$1.png" > /dev/null 2>&1; }
  ardour_home "$work" "$artefacts/VST3/TVQ-7700 Plug-in.vst3" || return 1
  if [ "$format" = lv2 ]; then
    mkdir -p "$HOME/.lv2"
    cp -R "$artefacts/LV2/TVQ-7700 Plug-in.lv2" "$HOME/.lv2/"
    module=$(readlink -f "$HOME/.lv2/TVQ-7700 Plug-in.lv2/libTVQ-7700 Plug-in.so")
    export TVQ_ARDOUR_LV2_URI=https://tvq7700.invalid/plugins/tvq7700
  fi
  # No first-run wizard; the dummy backend offered in the Audio/MIDI Setup.
  mkdir -p "$XDG_CONFIG_HOME/ardour7" && touch "$XDG_CONFIG_HOME/ardour7/.a7"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n    <Option name="hide-dummy-backend" value="0"/>\n  </Config>\n</Ardour>\n' \
    > "$XDG_CONFIG_HOME/ardour7/config"
  timeout 120 ardour7-lua "$here/session.lua" untouched "$work/session" "$module" "$work/untouched.report" \
    > "$work/untouched.log" 2>&1
  unset TVQ_ARDOUR_LV2_URI
  [ "$(tail -n1 "$work/untouched.report" 2> /dev/null)" = "done" ] || { say "session $n: no session"; return 1; }

  start_xvfb "$work" -screen 0 1600x${screen_height:-1000}x24 || return 1
  export DISPLAY=:$display
  start_placing_wm "$work" "$probe"

  ardour -n "$work/session/tvq.ardour" > "$work/ardour.log" 2>&1 &
  ardour_pid=$!
  finish() {
    kill "$ardour_pid" 2> /dev/null
    sleep 1
    kill -9 "$ardour_pid" 2> /dev/null
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
    wait 2> /dev/null
  }
  # Ardour's first windows, until its main window shows: the engine's note that the device
  # changed since the session was made (a window without a name, at the top left: OK),
  # then the Audio/MIDI Setup (its Audio System list: "None (Dummy)", then Start). twm
  # places them where these points are, on this screen.
  for i in $(seq 40); do
    window "tvq - Ardour" 10 > /dev/null && break
    if window "Audio/MIDI Setup" 1 > /dev/null; then
      sleep 1
      press 369 131; sleep 1
      press 351 175; sleep 1
      press 581 433; sleep 3
      continue
    fi
    press 448 155
    sleep 1
  done
  main=$(window "tvq - Ardour") || { shot no-main-window; say "session $n: Ardour's main window did not open"; finish; return 1; }
  sleep 3
  # The mixer (its button at the right end of the main window's toolbar).
  eval "$(timeout 5 xdotool getwindowgeometry --shell "$main")"
  timeout 5 xdotool mousemove --window "$main" $((WIDTH - 21)) 73 click 1
  sleep 1.5
  # A point of the main window that no panel covers, for its keys.
  keys_at() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(timeout 5 xdotool getwindowgeometry --shell "$main")"
    timeout 5 xdotool mousemove --window "$main" $((WIDTH - 200)) $((HEIGHT - 60)) && sleep 0.3
  }
  if [ $rolling -eq 1 ]; then
    keys_at && timeout 5 xdotool key space
    sleep 2
  fi
  shot 0-mixer
  local ended=0 stayed=0 starred=0 done=0
  for i in $(seq "$cycles"); do
    open_close
    panel=$(window "^Track: TVQ-7700" 100) || { shot "no-panel-$i"; say "session $n: cycle $i: no panel window"; status=1; break; }
    sleep 1
    [ $toggle -eq 1 ] && timeout 5 xdotool windowmove "$panel" 580 378 && sleep 0.5
    # The pointer on the panel for a second: it takes the focus.
    eval "$(timeout 5 xdotool getwindowgeometry --shell "$panel")"
    timeout 5 xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    sleep 1
    [ "$i" -eq 1 ] && shot 1-panel-open
    if [ $toggle -eq 1 ]; then
      open_close
    else
      timeout 5 "$probe" close "$panel" > /dev/null 2>&1
    fi
    sleep 1.5
    if ! kill -0 $ardour_pid 2> /dev/null; then
      ended=$i; shot "ended-$i"; break
    fi
    if timeout 5 xdotool search --onlyvisible --name "^Track: TVQ-7700" > /dev/null 2>&1; then
      stayed=$((stayed + 1)); shot "stayed-$i"
      # Closed by the window's close button, so that the next cycle opens it anew.
      w=$(window "^Track: TVQ-7700" 5) && timeout 5 "$probe" close "$w" > /dev/null 2>&1
      sleep 1
    fi
    case "$(title)" in \**) starred=$((starred + 1)); [ $starred -eq 1 ] && shot "starred-$i" ;; esac
    done=$i
  done
  [ "$ended" -eq 0 ] && shot 2-after-the-cycles
  local saved="" before_save
  if [ "$ended" -eq 0 ]; then
    before_save=$(stat -c %y "$work/session/tvq.ardour" 2> /dev/null)
    sleep 1
    keys_at && timeout 5 xdotool key ctrl+s
    sleep 2
    saved=$(title)
    [ "$(stat -c %y "$work/session/tvq.ardour" 2> /dev/null)" != "$before_save" ] && saved="$saved (saved by Ardour)" \
      || saved="$saved (NOT saved)"
  fi
  local exit_note=""
  if [ "$ended" -ne 0 ]; then
    wait "$ardour_pid"; exit_note=" (exit status $?)"
    grep -m1 "The error was" "$work/ardour.log" > /dev/null && exit_note="$exit_note: $(grep -m1 "The error was" "$work/ardour.log")"
  fi
  local taken
  taken=$(grep -c "taken by the plug-in" "$work/ardour.log")
  say "session $n ($format$([ $rolling -eq 1 ] && echo ", rolling")$([ $toggle -eq 1 ] && echo ", toggle")): " \
      "$([ "$ended" -eq 0 ] && echo "ran $done of $cycles cycles" || echo "Ardour ended in cycle $ended$exit_note");" \
      "panel still there after $stayed closes; title with * after $starred cycles; X errors the plug-in took: $taken;" \
      "title after Ctrl+S: ${saved:-none}"
  if [ "$ended" -eq 0 ] && [ "$format" = vst3 ] && [ -x "$checker" ]; then
    "$checker" values "$work/session/tvq.ardour" 32=0 > "$work/check.txt" 2>&1 \
      && say "  saved values against the chunk: $(tail -n1 "$work/check.txt")" \
      || say "  saved values against the chunk: FAILED: $(tail -n3 "$work/check.txt" | tr '\n' ' ')"
  fi
  # The end of the session with the panel open: in odd sessions the plug-in is removed
  # from the track first (the processor selected, Delete), then Ardour is quit (Ctrl+Q)
  # with the panel open (even sessions) or after the removal.
  if [ "$ended" -eq 0 ]; then
    local removal="" quit
    open_close
    if panel=$(window "^Track: TVQ-7700" 100); then
      sleep 1
      eval "$(timeout 5 xdotool getwindowgeometry --shell "$panel")"
      timeout 5 xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
      sleep 1
      if [ $((n % 2)) -eq 1 ]; then
        timeout 5 xdotool windowmove "$panel" 580 378
        sleep 0.5
        timeout 5 xdotool mousemove --window "$main" 336 208 && sleep 0.3 && timeout 5 xdotool click 1
        sleep 0.5
        timeout 5 xdotool key Delete
        sleep 3
        removal="removed with the panel open: Ardour $(kill -0 $ardour_pid 2> /dev/null && echo "runs on" || echo ENDED)"
        removal="$removal, panel window $(timeout 5 xdotool search --onlyvisible --name "^Track: TVQ-7700" > /dev/null 2>&1 && echo "still there" || echo "gone"); "
        shot 3-after-the-removal
        # The removal is a change of the session (its title shows "*"): saved before the quit.
        keys_at && timeout 5 xdotool key ctrl+s
        sleep 2
      fi
    else
      removal="the panel did not open for the end; "
    fi
    if kill -0 $ardour_pid 2> /dev/null; then
      keys_at && timeout 5 xdotool key ctrl+q
      for i in $(seq 200); do kill -0 $ardour_pid 2> /dev/null || break; sleep 0.1; done
      if kill -0 $ardour_pid 2> /dev/null; then
        shot 4-quit-asked
        quit="Ardour did not quit in 20 s"
      else
        wait "$ardour_pid"
        quit="Ardour quit, exit status $?$(grep -q "The error was" "$work/ardour.log" && echo ", $(grep -m1 "The error was" "$work/ardour.log")")"
      fi
    fi
    say "  ${removal}quit $([ $((n % 2)) -eq 1 ] && echo "after the removal" || echo "with the panel open"): $quit"
  fi
  finish
  [ "$ended" -eq 0 ] && [ $starred -eq 0 ] || status=1
  return $status
}

overall=0
for n in $(seq "$sessions"); do
  one_session "$n" || overall=1
done
exit $overall
