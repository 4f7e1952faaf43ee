#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# The plug-in's VST3 in Ardour 7, headless: Ardour's Lua session tool (ardour7-lua) on its
# dummy backend drives a session (tests/ardour/session.lua), and tvq_ardour_check reads the
# saved session: Ardour's stored value of every row against the plug-in's own chunk, and
# the rows the case expects.
#
# usage: ardour_test.sh <VST3 bundle> <tvq_ardour_check> <work folder> <case>
# cases: isolate-group-rolling release-fx noise-stopped group-presses-polled reload export
# TVQ_ARDOUR_TIMEOUT: the seconds one Ardour run may take before it counts as hung (90; a
# run takes 2-10 s, so a hang costs little more than a minute and a half before its retry).
#
# Ardour sees exactly the bundle given: HOME is a folder of the test's own whose ~/.vst3
# holds only a link to it, and Ardour's scanner indexes only that link; session.lua checks
# that the module Ardour mapped is the bundle's. No JACK, no display, no shared port.
#
# Ardour 7.3 itself now and then aborts (munmap_chunk, double free), crashes or hangs, with
# or without our plug-in. A run that ends so before its judged output (its report's "done",
# written once the session is saved or the render and its block record are written) is
# tried again, at most three times, each retry said in the output with its cause; a run
# that fails otherwise (a Lua error, a check inside Ardour) is not. A run that crashes only
# after its report is done (ardour7-lua sometimes does at exit) is judged by its output.
set -u
bundle=$1 checker=$2 work=$3 case=$4
here=$(cd "$(dirname "$0")" && pwd)
ardour_timeout=${TVQ_ARDOUR_TIMEOUT:-90}
[[ $ardour_timeout =~ ^[1-9][0-9]{0,3}$ ]] || { echo "TVQ_ARDOUR_TIMEOUT is not a number of seconds: $ardour_timeout"; exit 2; }
tries=3

command -v ardour7-lua > /dev/null || { echo "ardour7-lua is not installed (scripts/setup.sh installs ardour)"; exit 1; }
unset DISPLAY WAYLAND_DISPLAY
rm -rf "$work"
source "$here/ardour_home.sh"
ardour_home "$work" "$bundle" || exit 1
# The block logger that the export session puts ahead of the plug-in, and the preset of
# its renders, where Ardour looks for scripts and export presets.
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here/block_positions.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/tvq-float.preset" "$here/tvq-float.format" "$XDG_CONFIG_HOME/ardour7/export/"

# ardour_lua <name> <case of session.lua> [argument ...]: one ardour7-lua run of the case on
# $work/session, its output in $work/<name>.log and its report in $work/<name>.report, tried
# again while it crashes or hangs before its report is done (see above). Each try starts
# afresh: without the report and the files named by render=/blocks=, and for a case that
# creates the session, without the session. Returns 0 once the report is done.
ardour_lua() {
  local name=$1 lua_case=$2 try rc cause argument
  shift 2
  for ((try = 1; try <= tries; try++)); do
    rm -f "$work/$name.report"
    for argument in "$@"; do
      case $argument in render=* | blocks=*) rm -f "${argument#*=}" ;; esac
    done
    case $lua_case in reload-load | export-render) ;; *) rm -rf "$work/session" ;; esac
    timeout -k 5 "$ardour_timeout" ardour7-lua "$here/session.lua" "$lua_case" "$work/session" "$module" \
      "$work/$name.report" "$@" > "$work/$name.log" 2>&1
    rc=$?
    if [ "$(tail -n1 "$work/$name.report" 2> /dev/null)" = "done" ]; then
      [ $rc -eq 0 ] || echo "note: ardour7-lua ($name) exited with $rc after its report was done; its output is judged"
      return 0
    fi
    if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
      cause="hung (stopped after ${ardour_timeout} s)"
    elif [ $rc -gt 128 ]; then
      cause="crashed (signal $((rc - 128)))"
    else
      echo "ardour7-lua ($name) failed (exit $rc) before its report was done; its output ends:"
      grep -v '^\[' "$work/$name.log" | tail -n 30
      return 1
    fi
    echo "retry: ardour7-lua ($name) $cause before its report was done, try $try of $tries; its output ends:"
    grep -v '^\[' "$work/$name.log" | tail -n 5
  done
  echo "ardour7-lua ($name) crashed or hung before its report was done in all $tries tries"
  return 1
}

# run_session <case of session.lua> [row=value ...]: the case run, the session saved once
# Ardour reads the rows given so (bounded); fails also on a check that failed inside Ardour.
run_session() {
  ardour_lua "$1" "$@" || return 1
  if grep -q '^FAIL' "$work/$1.report"; then
    grep '^FAIL' "$work/$1.report"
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
    # The automated session rendered by Ardour's export until three renders on one block
    # sequence (the process cycles that the block logger ahead of the plug-in saw) hold the
    # same samples. Ardour now and then runs an export on another sequence (a pre-roll 16
    # samples longer moves the whole grid of blocks); the plug-in's render rightly differs
    # then, so a render is compared only with those on its own sequence, and one on a new
    # sequence is said and set aside. Not compared shifted: a moved block edge changes what
    # the plug-in does at the edge, not only where, so there is nothing to expect of it. At
    # most six renders; a plug-in that renders one sequence two ways fails at once.
    run_session export-session || exit 1
    "$checker" lanes "$work/session/tvq.ardour" || status=1
    declare -A first_on count_on
    found=0
    for n in 1 2 3 4 5 6; do
      ardour_lua "render$n" export-render "render=$work/render$n.wav" "blocks=$work/blocks$n.txt" || exit 1
      "$checker" render "$work/render$n.wav" "$work/session/tvq.ardour" || exit 1
      if ! grep -q ' 1$' "$work/blocks$n.txt" 2> /dev/null; then
        echo "render $n: the block logger recorded no rolling cycle of the export"; exit 1
      fi
      sequence=$(cksum < "$work/blocks$n.txt")
      if [ -z "${first_on[$sequence]:-}" ]; then
        first_on[$sequence]=$n count_on[$sequence]=1
        if [ "$n" -gt 1 ]; then
          echo "note: render $n ran on a block sequence that no earlier render did (Ardour's); it differs from render 1 so:"
          diff "$work/blocks1.txt" "$work/blocks$n.txt" | head -n 6
        fi
        continue
      fi
      "$checker" same-render "$work/render${first_on[$sequence]}.wav" "$work/render$n.wav" || exit 1
      count_on[$sequence]=$((count_on[$sequence] + 1))
      if [ "${count_on[$sequence]}" -eq 3 ]; then found=1; break; fi
    done
    if [ $found -eq 0 ]; then
      echo "no three of six renders ran on one block sequence"; status=1
    fi ;;
  *)
    echo "unknown case $case"; exit 2 ;;
esac
exit $status
