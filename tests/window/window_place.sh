# shellcheck shell=bash
# Sourced by StandaloneJackTest.sh: a user works the Standalone's window, with the pauses
# a user makes, and the window must stay where it is.
#
# window_stays_in_place <window probe> <panel background png> <output folder> <work folder>:
# opens the Audio/MIDI settings from the Options menu and closes them with Escape, three
# times (once muting the input and hearing it again, which resizes the window), between
# uses of each kind of control: TAP, a button (ISOLATOR), a slide switch (the Release FX
# TYPE switch), the lever, a knob drag and the X-PAD touch strip.
#   Before each action, and with the dialog open, the pointer rests until the window has
# looked the same for 3.5 s: JUCE drops a window's backing image after three seconds
# without a paint, and its next paint writes the window's bounds again, which is when a
# window manager that frames the window may move it. After each
# action it waits (bounded) until the panel shows what the action did, saves a screenshot
# of the screen (place-NN-<action>.png), and requires the window's frame where it was
# before the first action; and again after the next rest, for a move that came late.
# Returns non-zero, naming the action and the place, at the first move or at an action
# the panel did not show.
window_stays_in_place() {
  local probe=$1 background=$2 out=$3 work=$4
  local window offset="" ox oy ww wh home="" step=0 last="the start" i
  declare -A at area

  # seek <name> <tenths of a second>: the first visible window of that name, as soon as
  # there is one (xdotool gives up on an X error when a window goes while it searches).
  seek() {
    local found=""
    for _ in $(seq "$2"); do
      found=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | head -1)
      [ -n "$found" ] && break
      sleep 0.1
    done
    echo "$found"
  }
  size() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'; }
  window=$(seek "TVQ-7700 Plug-in" 300)
  [ -n "$window" ] || { echo "the app showed no window"; return 1; }
  rm -f "$out"/place-*.png

  shot() { "$probe" shot "$window" "$1"; }
  ms() { echo $((${EPOCHREALTIME//[.,]/} / 1000)); }
  # Until the panel is painted in the window: its place there.
  for i in $(seq 100); do
    if shot "$work/place.png" 2> /dev/null && offset=$("$probe" find "$work/place.png" "$background" 2> /dev/null); then
      break
    fi
    offset=""
    sleep 0.2
  done
  [ -n "$offset" ] || { echo "the window does not show the panel"; return 1; }
  read -r ox oy <<< "$offset"
  read -r ww wh < <(size "$window")
  local name x y w h
  while read -r name x y; do at[$name]="$((ox + x)) $((oy + y))"; done \
    < <("$probe" points IsolatorButton bottom:ReleaseLever TapButton SceneRotary XpadControl)
  for name in IsolatorButton ReleaseSwitch ReleaseLever TapButton SceneRotary XpadControl; do
    read -r x y w h < <("$probe" bounds $name) && area[$name]="$((ox + x)) $((oy + y)) $w $h"
  done
  [ ${#at[@]} -eq 5 ] && [ ${#area[@]} -eq 6 ] || { echo "no points to press on the panel"; return 1; }

  # The user's pause before each action (see above): until the window has looked the same
  # for 3.5 s (a panel that still moves is painting), at most 10 s. Then the frame must
  # not have moved since the last action; the first rest takes its place.
  rest() {
    local start since
    start=$(ms) since=$(ms)
    shot "$work/rest.png" || return 1
    while [ $(($(ms) - since)) -lt 3500 ] && [ $(($(ms) - start)) -lt 10000 ]; do
      sleep 0.2
      shot "$work/rest-now.png" || return 1
      if "$probe" differs "$work/rest.png" "$work/rest-now.png" 0 0 $ww $wh 0 > /dev/null; then
        since=$(ms)
        mv "$work/rest-now.png" "$work/rest.png"
      fi
    done
    in_place "while it rested after $last" || return 1
    if [ -z "$home" ]; then
      home=$("$probe" place "$window") || return 1
      echo "the window before the first action: $home"
    fi
  }
  in_place() {
    local now
    now=$("$probe" place "$window") || { echo "the window is gone ($1)"; return 1; }
    if [ -n "$home" ] && [ "$now" != "$home" ]; then
      echo "FAILED: $1 the window moved: now $now, before the first action $home"
      "$probe" shot screen "$out/place-moved.png"
      return 1
    fi
  }
  # done_with <action>: the screen's screenshot, and the frame where it was.
  done_with() {
    step=$((step + 1))
    last=$1
    "$probe" shot screen "$out/$(printf 'place-%02d-%s.png' $step "${1// /-}")" || return 1
    in_place "after $1" || return 1
  }
  # until_panel <changes|is back> <reference png> <area> <what> [percent]: waits up to 5 s
  # until the area of the panel looks different from the reference (or again like it):
  # more than that share of its pixels changed (a tenth unless told).
  until_panel() {
    local how=$1 reference=$2 what=$4 share=${5:-10}
    for _ in $(seq 50); do
      if shot "$work/now.png" 2> /dev/null; then
        if "$probe" differs "$reference" "$work/now.png" $3 $share > /dev/null; then
          [ "$how" = changes ] && return 0
        else
          [ "$how" = "is back" ] && return 0
        fi
      fi
      sleep 0.1
    done
    cp "$work/now.png" "$out/place-not-shown.png" 2> /dev/null
    cp "$reference" "$out/place-not-shown-reference.png" 2> /dev/null
    "$probe" shot screen "$out/place-not-shown-screen.png"
    missed "in 5 s the panel did not show $what ($("$probe" differs "$reference" "$work/now.png" $3 $share) in $3)"
  }
  # missed <what>: an action that came to nothing; said as a move when the window moved (a
  # window that moved under the pointer takes the input elsewhere).
  missed() {
    in_place "when $1," || return 1
    echo "FAILED: $1"
    return 1
  }
  move() { xdotool mousemove --window "$window" "$@"; }
  # press <name> <what>: held until the panel shows it held, then let go until it no
  # longer looks held.
  press() {
    local name=$1 what=$2
    shot "$work/before.png" || return 1
    move ${at[$name]}
    xdotool mousedown 1
    until_panel changes "$work/before.png" "${area[$name]}" "$what held" || { xdotool mouseup 1; return 1; }
    cp "$work/now.png" "$work/held.png"
    "$probe" shot screen "$out/$(printf 'place-%02d-%s-held.png' $((step + 1)) "${what// /-}")"
    xdotool mouseup 1
    until_panel changes "$work/held.png" "${area[$name]}" "$what let go" || return 1
    done_with "$what"
  }
  # mute <what> <x> <y>: a click on the mute toggle there, and the window's height changed.
  mute() {
    local height now
    read -r _ height < <(size "$window")
    xdotool mousemove "$2" "$3"
    xdotool click 1
    for _ in $(seq 50); do
      read -r _ now < <(size "$window")
      [ "$now" != "$height" ] && break
      sleep 0.1
    done
    [ "$now" != "$height" ] || { missed "the window kept its height of $height at $1"; return 1; }
    done_with "settings $1"
  }
  # settings <n> [mute]: the Options menu's first entry, the dialog held open through a rest, and
  # Escape; with "mute", the input muted and heard again in between. The Options button
# lies in the window's title bar, which JUCE draws itself.
  settings() {
    local menu="" dialog="" mx my dx dy dw dh
    shot "$work/before.png" || return 1
    # Options opens its menu on the press; the button is held while the pointer goes to
    # the first entry, and let go there. (Let go at once, the release could come late to
    # a busy app, and choose what then lies under the pointer.) A JUCE menu takes no
    # release in its first quarter second.
    move 38 14
    xdotool mousedown 1
    menu=$(seek '^menu$' 50)
    [ -n "$menu" ] || { xdotool mouseup 1; missed "the Options button showed no menu"; return 1; }
    read -r _ _ _ _ mx my < <("$probe" place "$menu")
    xdotool mousemove $((mx + 40)) $((my + 12))
    sleep 0.3
    xdotool mouseup 1
    dialog=$(seek "Audio/MIDI Settings" 150)
    [ -n "$dialog" ] || { missed "the Options menu opened no Audio/MIDI settings"; return 1; }
    done_with "settings $1 open" || return 1
    rest || return 1
    read -r _ _ _ _ dx dy < <("$probe" place "$dialog") || { echo "FAILED: the Audio/MIDI settings went"; return 1; }
    read -r dw dh < <(size "$dialog")
    if [ "${2:-}" = mute ]; then
      # "Mute audio input", the round toggle at the start of the dialog's first row (JUCE
      # puts it at 35 % of the width): muted, the window grows by a notice bar; heard
      # again, it shrinks back. Its size changes, its place must not.
      mute "$1 input muted" $((dx + dw * 35 / 100 + 15)) $((dy + 24)) || return 1
      rest || return 1
      mute "$1 input heard" $((dx + dw * 35 / 100 + 15)) $((dy + 24)) || return 1
      rest || return 1
    fi
    xdotool mousemove $((dx + 40)) $((dy + 40))
    # Escape, given again (up to three times) while the dialog stays: a key that reaches
    # a busy app before it has the focus goes to the window it had.
    local tries
    for tries in 1 2 3; do
      timeout 5 xdotool windowfocus --sync "$dialog" 2> /dev/null
      xdotool key Escape
      for _ in $(seq 30); do
        "$probe" place "$dialog" > /dev/null 2>&1 || break
        sleep 0.1
      done
      "$probe" place "$dialog" > /dev/null 2>&1 || break
    done
    if "$probe" place "$dialog" > /dev/null 2>&1 || [ -n "$(seek "Audio/MIDI Settings" 1)" ]; then
      echo "FAILED: the Audio/MIDI settings did not close on Escape ($tries times)"; return 1
    fi
    [ "$tries" = 1 ] || echo "(the Audio/MIDI settings closed on Escape number $tries)"
    # The panel painted again where the dialog lay, once the pointer (left over it) moves
    # a little, as a hand does: without a move, the app at times leaves the dialog's
    # picture there.
    xdotool mousemove_relative 2 2
    local wx wy
    read -r _ _ _ _ wx wy < <("$probe" place "$window")
    until_panel "is back" "$work/before.png" "$((dx - wx)) $((dy - wy)) $dw $dh" "the panel where the dialog was" \
      || return 1
    done_with "settings $1 closed"
  }

  # TAP first, before the window's place is taken: the BPM display blinks until it has a
  # tempo, and a panel that blinks is never three seconds without a paint.
  press TapButton "TAP" || return 1
  rest || return 1
  settings 1 || return 1
  # ISOLATOR on, and off again at once: it blinks while on.
  rest || return 1
  press IsolatorButton "ISOLATOR on" || return 1
  press IsolatorButton "ISOLATOR off" || return 1
  rest || return 1
  settings 2 mute || return 1

  # The TYPE switch: a click at its left end moves it there.
  rest || return 1
  shot "$work/before.png" || return 1
  read -r x y w h <<< "${area[ReleaseSwitch]}"
  move $((x + 3)) $((y + h / 2))
  xdotool click 1
  until_panel changes "$work/before.png" "${area[ReleaseSwitch]}" "the TYPE switch moved" || return 1
  done_with "TYPE switch" || return 1

  rest || return 1
  press ReleaseLever "lever" || return 1
  rest || return 1
  settings 3 || return 1
  rest || return 1
  press TapButton "TAP again" || return 1

  # A knob: dragged 80 pixels up.
  rest || return 1
  shot "$work/before.png" || return 1
  read -r x y <<< "${at[SceneRotary]}"
  move $x $y
  xdotool mousedown 1
  for i in 1 2 3 4 5 6 7 8; do move $x $((y - i * 10)); sleep 0.05; done
  xdotool mouseup 1
  # (Its pointer alone turns: a small share of the area.)
  until_panel changes "$work/before.png" "${area[SceneRotary]}" "the knob turned" 2 || return 1
  done_with "knob drag" || return 1

  rest || return 1
  press XpadControl "X-PAD strip" || return 1
  rest || return 1
  echo "the window stayed at $home through $step actions"
}
