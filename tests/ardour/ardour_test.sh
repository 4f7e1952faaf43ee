#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# The plug-in's VST3 in Ardour 7, headless: Ardour's Lua session tool (ardour7-lua) on its
# dummy backend drives a session (tests/ardour/session.lua), and tvq_ardour_check reads the
# saved session: Ardour's stored value of every row against the plug-in's own chunk, and
# the rows the case expects.
#
# usage: ardour_test.sh <VST3 bundle> <tvq_ardour_check> <work folder> <case>
# cases: isolate-group-rolling release-fx noise-stopped group-presses-polled reload export
#
# Ardour sees exactly the bundle given: HOME is a folder of the test's own whose ~/.vst3
# holds only a link to it, and Ardour's scanner indexes only that link; session.lua checks
# that the module Ardour mapped is the bundle's. No JACK, no display, no shared port.
# ardour7-lua sometimes crashes at exit (in munmap_chunk) after the session is saved: a run
# is judged by its report and the saved session, not by its exit code.
set -u
bundle=$1 checker=$2 work=$3 case=$4
here=$(cd "$(dirname "$0")" && pwd)

for program in ardour7-lua ardour7-export; do
  command -v $program > /dev/null || { echo "$program is not installed (scripts/setup.sh installs ardour)"; exit 1; }
done
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$work"
source "$here/ardour_home.sh"
ardour_home "$work" "$bundle" || exit 1

# run_session <case of session.lua> [row=value ...]: one ardour7-lua run on the session in
# $work/session, saved once Ardour reads the rows given so (bounded).
run_session() {
  local lua_case=$1 rc
  shift
  timeout -k 5 180 ardour7-lua "$here/session.lua" "$lua_case" "$work/session" "$module" "$work/$lua_case.report" \
    "$@" > "$work/$lua_case.log" 2>&1
  rc=$?
  if [ "$(tail -n1 "$work/$lua_case.report" 2> /dev/null)" != "done" ]; then
    echo "ardour7-lua ($lua_case) did not save the session (exit $rc); its output ends:"
    grep -v '^\[' "$work/$lua_case.log" | tail -n 30
    return 1
  fi
  [ $rc -eq 0 ] || echo "note: ardour7-lua ($lua_case) exited with $rc after saving; the saved session is judged"
  if grep -q '^FAIL' "$work/$lua_case.report"; then
    grep '^FAIL' "$work/$lua_case.report"
    return 2
  fi
  return 0
}

# check_values <row=value ...>: host = chunk in the saved session, and the rows given.
check_values() {
  "$checker" values "$work/session/tvq.ardour" "$@"
}

# run_and_check <case> <row=value ...>: the case run, then its saved session checked.
run_and_check() {
  local ok=0
  run_session "$@" || ok=1
  shift
  check_values "$@" || ok=1
  return $ok
}

# step <n>: a knob's value at its step n of 255.
step() { awk -v n="$1" 'BEGIN { printf "%.9f", n / 255 }'; }

status=0
case $case in
  isolate-group-rolling)
    # Trans/Roll chosen over the Isolator: on in host and plug-in, the Isolator off.
    run_and_check "$case" 13=1 11=0 12=0 14=0 || status=1 ;;
  release-fx)
    # The Vinyl Brake stays chosen; the Release FX ends the Isolator and the BPF Echo.
    run_and_check "$case" 40=1 41=0 42=0 11=0 30=0 43=0 || status=1 ;;
  noise-stopped)
    # Noise is refused while the transport stands; the HPF Echo is taken.
    run_and_check "$case" 32=0 35=1 || status=1 ;;
  group-presses-polled)
    # The last press of each group holds; every earlier one was switched off.
    run_and_check "$case" 14=1 12=0 13=0 11=0 39=1 31=0 34=0 || status=1 ;;
  reload)
    # Saved, loaded again, saved again: the same chunk and values, and host = chunk both times.
    run_and_check reload-save 0="$(step 200)" 8="$(step 40)" 27="$(step 180)" \
                  1=0 2=0 22=1 14=1 11=0 36=1 31=0 42=1 41=0 || status=1
    [ -f "$work/session/tvq.ardour" ] || exit 1
    cp "$work/session/tvq.ardour" "$work/saved.ardour"
    if run_session reload-load; then
      "$checker" values "$work/session/reloaded.ardour" || status=1
      "$checker" same-session "$work/saved.ardour" "$work/session/reloaded.ardour" || status=1
    else
      status=1
    fi ;;
  export)
    # The automated session rendered three times by Ardour's export tool: the same samples.
    run_session export-session || status=1
    if [ $status -eq 0 ]; then
      for n in 1 2 3; do
        timeout -k 5 180 ardour7-export -b float -o "$work/render$n.wav" "$work/session" tvq > "$work/export$n.log" 2>&1
        rc=$?
        if [ ! -s "$work/render$n.wav" ]; then
          echo "ardour7-export wrote no file (exit $rc); its output ends:"; tail -n 30 "$work/export$n.log"; exit 1
        fi
        [ $rc -eq 0 ] || echo "note: ardour7-export exited with $rc after writing its file; the file is judged"
      done
      for n in 2 3; do
        "$checker" same-render "$work/render1.wav" "$work/render$n.wav" || status=1
      done
    fi ;;
  *)
    echo "unknown case $case"; exit 2 ;;
esac
exit $status
