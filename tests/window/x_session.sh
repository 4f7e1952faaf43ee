# shellcheck shell=bash
# Sourced by the tests that run the Standalone app in a real X session.
#
# start_x_session <work folder> <window probe>: Xvfb on a display of its own with the twm
# window manager (checked to be running: wm_up tells it again later), DISPLAY exported,
# and HOME a fresh folder in <work folder> (the app keeps its settings and saved state in
# ~/.config). The servers' pids are added to the caller's
# array `pids`, which its exit trap stops. Returns non-zero with a message when Xvfb
# does not start or no window manager runs.
start_x_session() {
  local work=$1 i
  x_probe=$2
  # Xvfb takes the first free display itself and writes its number when it is ready:
  # tests started side by side never pick the same one.
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  pids+=($!)
  display=""
  for i in $(seq 100); do
    display=$(head -n1 "$work/display" 2> /dev/null)
    [ -n "$display" ] && break
    sleep 0.1
  done
  [ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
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
