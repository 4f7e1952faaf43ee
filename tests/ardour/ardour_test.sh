#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# The plug-in's VST3 in Ardour 7, headless: Ardour's Lua session tool (ardour7-lua) on its
# dummy backend drives a session (tests/ardour/session.lua), and tvq_ardour_check reads the
# saved session: Ardour's stored value of every row against the plug-in's own chunk, and
# the rows the case expects. The export case judges every render against a reference
# render of what Ardour fed the plug-in, played by tvq_host, and that road against samples
# pinned down (export-pinned.cksum).
#
# usage: ardour_test.sh <VST3 bundle> <tvq_ardour_check> <tvq_host> <crash library>
#                       <work folder> <case>
# cases: isolate-group-rolling release-fx noise-stopped group-presses-polled reload export
#        tempo-change-4-4 tempo-change-6-8
# TVQ_ARDOUR_TIMEOUT: the seconds one Ardour run may take before it counts as hung (90; a
# run takes 2-10 s, so a hang costs little more than a minute and a half before its retry).
#
# Ardour sees exactly the bundle given: HOME is a folder of the test's own whose ~/.vst3
# holds only a copy of it (ardour_home.sh), and Ardour's scanner indexes only that copy;
# session.lua checks that the module Ardour mapped is the copy's. No JACK, no display
# (DISPLAY names one that no server holds), no shared port.
#
# Crashes. The crash library (crash_stack.c), preloaded into every Ardour run, writes the
# stack of a thread that crashes. A crash with a frame inside the plug-in's module on that
# stack (the plug-in's code, or a call it made) is the plug-in's: the test fails at once,
# whenever it came, after the run's report too (a fault at teardown). Ardour 7.3 itself now
# and then aborts (munmap_chunk, double free), crashes or hangs, with or without our
# plug-in: such a run that ends before its judged output (its report's "done", written
# once the session is saved or the render and its block record are written) is tried
# again, at most three times, each retry said with its cause; a run that fails otherwise
# (a Lua error, a check inside Ardour) is not, but for what session.lua reports as Ardour's
# own ("ARDOUR ..." in the report: a recording that Ardour split under load, before the
# plug-in is on the track), which is tried again so too. A run of Ardour's that crashes only
# after its report is done (ardour7-lua sometimes does at exit) is judged by its output, said.
#
# Every retry, render set aside and note goes to the output and to <work folder>/notes.txt,
# which scripts/test.sh shows after the Release tests (ardour_notes.sh).
set -u
bundle=$1 checker=$2 host=$3 crash_library=$4 work=$5 case=$6
here=$(cd "$(dirname "$0")" && pwd)
ardour_timeout=${TVQ_ARDOUR_TIMEOUT:-90}
[[ $ardour_timeout =~ ^[1-9][0-9]{0,3}$ ]] || { echo "TVQ_ARDOUR_TIMEOUT is not a number of seconds: $ardour_timeout"; exit 2; }
# LD_PRELOAD takes a list split at spaces and colons.
[[ -f $crash_library && $crash_library != *[\ :]* ]] || { echo "no crash library at $crash_library (or its path holds a space or colon)"; exit 2; }
tries=3

command -v ardour7-lua > /dev/null || { echo "ardour7-lua is not installed (scripts/setup.sh installs ardour)"; exit 1; }
rm -rf "$work"
source "$here/ardour_home.sh"
ardour_home "$work" "$bundle" || exit 1
# The block logger that the export session puts ahead of the plug-in, and the preset of
# its renders, where Ardour looks for scripts and export presets.
mkdir -p "$XDG_CONFIG_HOME/ardour7/scripts" "$XDG_CONFIG_HOME/ardour7/export"
cp "$here/block_positions.lua" "$here/click_source.lua" "$here/output_recorder.lua" "$XDG_CONFIG_HOME/ardour7/scripts/"
cp "$here/tvq-float.preset" "$here/tvq-float.format" "$XDG_CONFIG_HOME/ardour7/export/"
crashes=$work/crashes
: > "$work/notes.txt"

# say <line>: said in the output and kept in notes.txt.
say() { echo "$*" | tee -a "$work/notes.txt"; }

# plugin_crash: the crash records of the last run that hold a frame in the plug-in's module
# (each object made a real path: Ardour maps the module under the path it found it at).
plugin_crash() {
  local record kind object
  for record in "$crashes"/crash.*; do
    [ -f "$record" ] || continue
    while IFS=$'\t' read -r kind _ object _; do
      if [ "$kind" = pc ] || [ "$kind" = frame ]; then
        if [ "$object" != "?" ] && [ "$(readlink -f "$object" 2> /dev/null)" = "$module" ]; then
          echo "$record"
          break
        fi
      fi
    done < "$record"
  done
}

# crash_lines <record>: a crash record as lines to read: the signal and thread, then each
# frame's symbol and object.
crash_lines() {
  awk -F'\t' '$1 == "signal" { printf "  signal %s (code %s, address %s) on thread \"%s\"\n", $2, $3, $4, $5 }
              $1 == "pc" || $1 == "frame" { n = split($3, path, "/"); printf "  %-5s %s (%s)\n", $1, $4, path[n] }' "$1"
}

# crash_cause <exit status>: what ended a run that a signal ended, for a retry or a note:
# the signal and the crashing thread's first frame outside libc and the crash library.
crash_cause() {
  local record="" frame candidate
  for candidate in "$crashes"/crash.*; do
    [ -f "$candidate" ] && { record=$candidate; break; }
  done
  if [ -z "$record" ]; then
    echo "signal $(($1 - 128)), no stack recorded"
    return
  fi
  frame=$(awk -F'\t' '$1 == "frame" && $3 !~ /libc\.so|tvq_crash_stack/ { n = split($3, path, "/"); print $4 " in " path[n]; exit }' "$record")
  echo "signal $(($1 - 128)) on thread \"$(awk -F'\t' '$1 == "signal" { print $5 }' "$record")\", at ${frame:-an unknown place}"
}

# ardour_lua <name> <case of session.lua> [argument ...]: one ardour7-lua run of the case on
# $work/session, its output in $work/<name>.log and its report in $work/<name>.report, tried
# again while Ardour crashes or hangs before its report is done (see above). Each try starts
# afresh: without the report, the crash records and the files named by render=, blocks=
# and input=, and for a case that creates the session, without the session. Returns 0 once
# the report is done, 1 when the run failed or the plug-in crashed.
ardour_lua() {
  local name=$1 lua_case=$2 try rc cause argument record
  shift 2
  for ((try = 1; try <= tries; try++)); do
    rm -f "$work/$name.report"
    rm -rf "$crashes"
    mkdir -p "$crashes"
    for argument in "$@"; do
      case $argument in render=* | blocks=* | input=*) rm -f "${argument#*=}" ;; esac
    done
    case $lua_case in reload-load | export-render) ;; *) rm -rf "$work/session" ;; esac
    timeout -k 5 "$ardour_timeout" env LD_PRELOAD="$crash_library" TVQ_CRASH_DIR="$crashes" \
      ardour7-lua "$here/session.lua" "$lua_case" "$work/session" "$module" "$work/$name.report" "$@" \
      > "$work/$name.log" 2>&1
    rc=$?
    record=$(plugin_crash | head -n1)
    if [ -n "$record" ]; then
      echo "ardour7-lua ($name): the plug-in crashed (exit $rc, try $try); the crashing thread's stack:"
      crash_lines "$record"
      echo "its output ends:"
      grep -v '^\[' "$work/$name.log" | tail -n 10
      return 1
    fi
    if [ "$(tail -n1 "$work/$name.report" 2> /dev/null)" = "done" ]; then
      if [ $rc -gt 128 ] && [ $rc -ne 137 ]; then
        say "note: ardour7-lua ($name) crashed after its report was done ($(crash_cause $rc)), not in the plug-in; its output is judged"
      elif [ $rc -ne 0 ]; then
        say "note: ardour7-lua ($name) exited with $rc after its report was done; its output is judged"
      fi
      return 0
    fi
    if [ $rc -eq 124 ] || [ $rc -eq 137 ]; then
      cause="hung (stopped after ${ardour_timeout} s)"
    elif [ $rc -gt 128 ]; then
      cause="crashed ($(crash_cause $rc)), not in the plug-in,"
    elif grep -q '^ARDOUR ' "$work/$name.report" 2> /dev/null; then
      cause="met a fault of Ardour's own ($(sed -n 's/^ARDOUR //p' "$work/$name.report" | head -n1))"
    else
      echo "ardour7-lua ($name) failed (exit $rc) before its report was done; its output ends:"
      grep -v '^\[' "$work/$name.log" | tail -n 30
      return 1
    fi
    say "retry: ardour7-lua ($name) $cause before its report was done, try $try of $tries"
    echo "its output ends:"
    grep -v '^\[' "$work/$name.log" | tail -n 5
  done
  echo "ardour7-lua ($name) crashed, hung or went wrong before its report was done in all $tries tries"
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

# replay <name> <state> <script> <input> <output>: tvq_host plays the script's blocks through
# the component of the bundle Ardour loaded (the copy) and writes what it put out; its
# output in $work/<name>.log. A crash there is judged as in Ardour: the plug-in's fails.
replay() {
  local name=$1 rc record
  rm -rf "$crashes"
  mkdir -p "$crashes"
  env LD_PRELOAD="$crash_library" TVQ_CRASH_DIR="$crashes" "$host" replay "${module%/Contents/*}" "$2" "$3" "$4" "$5" \
    > "$work/$name.log" 2>&1
  rc=$?
  [ $rc -eq 0 ] && return 0
  record=$(plugin_crash | head -n1)
  if [ -n "$record" ]; then
    echo "$name: the plug-in crashed in the reference render (exit $rc); the crashing thread's stack:"
    crash_lines "$record"
  else
    echo "$name: the reference render failed (exit $rc):"
    cat "$work/$name.log"
  fi
  return 1
}

# reference <n>: render n against the reference: tvq_host plays render n's cycles, with the
# input the block logger recorded and the session's state and lanes (tvq_ardour_check
# replay-script), and the render must hold exactly its output. The reference's files stay
# only when the render differs from it.
reference() {
  local n=$1
  "$checker" replay-script "$work/session/tvq.ardour" "$work/blocks$n.txt" "$work/state$n.bin" "$work/script$n.txt" \
    || { echo "render $n: no block script for the reference render"; return 1; }
  replay "reference$n" "$work/state$n.bin" "$work/script$n.txt" "$work/input$n.raw" "$work/reference$n.raw" \
    | sed "s/^reference$n:/render $n:/"
  [ "${PIPESTATUS[0]}" -eq 0 ] || return 1
  "$checker" reference "$work/render$n.wav" "$work/blocks$n.txt" "$work/reference$n.raw" | sed "s/^/render $n: /"
  [ "${PIPESTATUS[0]}" -eq 0 ] || return 1
  rm -f "$work/reference$n.raw" "$work/input$n.raw"
}

# pinned: the reference render is the plug-in's own, so a plug-in that is wrong the same way
# in Ardour and in it passes the renders' check. This one is judged against samples pinned
# down: the session's state and lanes played on a fixed sequence of cycles (Ardour's usual
# one) with a fixed input (tvq_ardour_check test-input) must give the output whose cksum
# export-pinned.cksum holds. A change meant to alter what this session sounds like writes
# the new cksum there.
pinned() {
  local got expected
  awk 'BEGIN { for (i = 0; i < 94; i++) print "0 1024 0 0"; print "0 992 0 1"; print "0 32 0 1";
               for (i = 0; i < 603; i++) print i * 1024, 1024, 1, 1 }' > "$work/pinned-blocks.txt"
  "$checker" replay-script "$work/session/tvq.ardour" "$work/pinned-blocks.txt" "$work/pinned-state.bin" \
    "$work/pinned-script.txt" || return 1
  "$checker" test-input "$work/pinned-blocks.txt" "$work/pinned-input.raw" || return 1
  replay pinned "$work/pinned-state.bin" "$work/pinned-script.txt" "$work/pinned-input.raw" "$work/pinned.raw" || return 1
  got=$(cksum < "$work/pinned.raw")
  expected=$(grep -v '^#' "$here/export-pinned.cksum")
  if [ "$got" != "$expected" ]; then
    echo "pinned: the session's lanes on Ardour's usual cycles with the fixed input give cksum \"$got\";"
    echo "pinned: tests/ardour/export-pinned.cksum holds \"$expected\" (its output: $work/pinned.raw)"
    return 1
  fi
  rm -f "$work/pinned.raw" "$work/pinned-input.raw"
}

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
    # same samples, every render judged against its reference render (reference above),
    # which a plug-in wrong the same way in every render fails. Ardour now and then runs an
    # export on another sequence (a pre-roll 16 samples longer moves the whole grid of
    # blocks); the plug-in's render rightly differs then, so a render is compared with the
    # others only on its own sequence, and one on a new sequence is said and set aside,
    # judged against the reference of its own cycles. Not compared shifted: a moved block
    # edge changes what the plug-in does at the edge, not only where. At most six renders;
    # a render that differs from its reference, or a plug-in that renders one sequence two
    # ways, fails at once.
    run_session export-session || exit 1
    "$checker" lanes "$work/session/tvq.ardour" || status=1
    # What the reference restores is what Ardour holds: its values and the chunk agree.
    "$checker" values "$work/session/tvq.ardour" || status=1
    declare -A first_on count_on
    found=0
    for n in 1 2 3 4 5 6; do
      ardour_lua "render$n" export-render "render=$work/render$n.wav" "blocks=$work/blocks$n.txt" \
        "input=$work/input$n.raw" || exit 1
      "$checker" render "$work/render$n.wav" "$work/session/tvq.ardour" || exit 1
      if ! grep -q ' 1 1$' "$work/blocks$n.txt" 2> /dev/null; then
        echo "render $n: the block logger recorded no rolling cycle of the export"; exit 1
      fi
      reference "$n" || exit 1
      sequence=$(cksum < "$work/blocks$n.txt")
      if [ -z "${first_on[$sequence]:-}" ]; then
        first_on[$sequence]=$n count_on[$sequence]=1
        if [ "$n" -gt 1 ]; then
          say "note: render $n ran on a block sequence that no earlier render did (Ardour's): set aside, and it matches the reference render of its own cycles"
          echo "its cycles differ from render 1's so:"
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
    fi
    pinned || status=1 ;;
  tempo-change-4-4 | tempo-change-6-8)
    # Ardour's tempo map changes tempo at bar 1 while rolling: after each click (one every
    # 5 s) whose repeats lie within one tempo, the echo repeats every half beat of that
    # tempo, as Ardour plays it. A plug-in that keeps the first tempo its host sent fails.
    run_session "$case" "recording=$work/recording.raw" || exit 1
    checks=$(awk '$1 == "tempo" { n++; at[n] = $2; qpm[n] = $3 } $1 == "clicks" { first = $2; every = $3 }
                  $1 == "recorded-from" { from = $2 } $1 == "rolled" { rolled = $2 }
                  END { for (c = first; c + 72000 <= from + rolled - 4800; c += every) {
                          k = 0; for (i = 1; i <= n; i++) if (at[i] <= c) k = i
                          if (k < n && at[k + 1] < c + 72000) continue
                          printf "%.6f %.6f %.17g\n", (c - from) / 48000, (c + 72000 - from) / 48000, qpm[k] } }' \
             "$work/$case.report")
    [ -n "$checks" ] || { echo "the report names no click inside one tempo"; exit 1; }
    while read -r a b qpm; do
      result=$("$host" repeats "$work/recording.raw" "$a" "$b") || { echo "cannot measure the recording at $a s"; status=1; continue; }
      count=${result%% *} spacing=$(echo "$result" | sed -n 's/.*spacing \([0-9.]*\) ms/\1/p')
      expected=$(awk -v q="$qpm" 'BEGIN { printf "%.1f", 30000 / q }')
      echo "click at $a s: $count repeats every $spacing ms; half a beat at Ardour's $qpm quarter notes a minute: $expected ms"
      if [ "${count:-0}" -lt 4 ] || ! awk -v s="$spacing" -v e="$expected" 'BEGIN { exit !(s - e <= 1.5 && e - s <= 1.5) }'; then
        status=1
      fi
    done <<< "$checks" ;;
  *)
    echo "unknown case $case"; exit 2 ;;
esac
exit $status
