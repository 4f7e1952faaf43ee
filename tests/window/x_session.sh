# shellcheck shell=bash
# Sourced by the tests that need an X server of their own.
#
# start_xvfb <work folder> [Xvfb options]: Xvfb on a display number of its own, from 300
# up: never one that a program without DISPLAY (":0") or a server that takes the first
# free number (-displayfd alone, xvfb-run) goes to. Xvfb locks its number, so tests
# started side by side never share one, and exits at once when it is taken; it writes
# the number on fd 3 once it is ready. Sets display (the number) and xvfb_pid, adds the
# pid to the caller's array `pids`; its output goes to <work folder>/xvfb.log.
#
# start_x_session <work folder> <window probe>: such an Xvfb with the twm
# window manager (checked to be running: wm_up tells it again later), DISPLAY exported,
# and HOME a fresh folder in <work folder> (the app keeps its settings and saved state in
# ~/.config). The servers' pids are added to the caller's
# array `pids`, which its exit trap stops. Returns non-zero with a message when Xvfb
# does not start or no window manager runs.
start_xvfb() {
  local work=$1 i n
  shift
  display=""
  for n in $(seq 300 399); do
    rm -f "$work/display"
    Xvfb :$n -displayfd 3 -nolisten tcp "$@" 3> "$work/display" > "$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for i in $(seq 100); do
      [ -s "$work/display" ] && break
      kill -0 $xvfb_pid 2> /dev/null || break
      sleep 0.1
    done
    if [ "$(head -n1 "$work/display" 2> /dev/null)" = "$n" ]; then
      display=$n
      pids+=($xvfb_pid)
      return 0
    fi
    kill $xvfb_pid 2> /dev/null
    wait $xvfb_pid 2> /dev/null
  done
  echo "Xvfb did not start on any display from 300 to 399"
  cat "$work/xvfb.log"
  return 1
}

start_x_session() {
  local work=$1 i
  x_probe=$2
  start_xvfb "$work" -screen 0 1280x900x24 || return 1
  export DISPLAY=:$display

  twm > "$work/twm.log" 2>&1 &
  twm_pid=$!
  pids+=($twm_pid)
  # twm exits at once when it cannot open its fonts (the X core fonts, xfonts-*); without a
  # window manager there is no title bar and no close button to press.
  wm_up() {
    kill -0 "$twm_pid" 2> /dev/null || return 1
    "$x_probe" wm 2> /dev/null
  }
  for i in $(seq 100); do wm_up && break; sleep 0.1; done
  wm_up || { echo "the window manager (twm) is not running"; cat "$work/twm.log"; return 1; }

  export HOME=$work/home
  mkdir -p "$HOME"
}

# start_placing_wm <work folder> <window probe>: twm on $DISPLAY, placing windows that have
# no position of their own at once (twm's default is to let the user drag each one out,
# with the server grabbed); waits until it runs. Its pid is added to `pids`.
start_placing_wm() {
  local i
  printf 'RandomPlacement\nNoGrabServer\n' > "$1/twmrc"
  twm -f "$1/twmrc" > "$1/twm.log" 2>&1 &
  pids+=($!)
  for i in $(seq 100); do "$2" wm 2> /dev/null && break; sleep 0.1; done
}

# window <title pattern> [tries]: the id of the last visible window whose title matches,
# looked for every 0.1 s up to <tries> times (300: 30 s); fails when none shows.
window() {
  local i w
  for i in $(seq "${2:-300}"); do
    w=$(timeout 5 xdotool search --onlyvisible --name "$1" 2> /dev/null | tail -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  return 1
}
