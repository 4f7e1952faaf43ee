#!/bin/bash
# Runs every threaded test (the ones that start threads, wait on the other side or race
# two sides) many times in a row in a build folder, to show that none of them passes or
# fails by chance. Each test is repeated until it fails, at most N times.
#
# usage: scripts/repeat-threaded.sh [build folder] [N]     (default: build, 200)
#   TVQ_REPEAT_JOBS=5      tests run side by side (default 5)
#   TVQ_REPEAT_CPUS=3      run the whole lot on these processors only (taskset list,
#                          e.g. "3" or "2,3"): every thread of every test then waits
#                          for the others, which is how a busy machine schedules them
#   TVQ_REPEAT_REGEX=...   another set of tests (a ctest regex)
# Example: TVQ_REPEAT_CPUS=3 scripts/repeat-threaded.sh build-tsan 50
set -u
cd "$(dirname "$0")/.."
build=${1:-build}
repeats=${2:-200}
jobs=${TVQ_REPEAT_JOBS:-5}

# By name: threads, races, teardown, concurrent, another thread or instance. Then the
# tests that race two sides without saying so in their name.
regex='[Tt]hread|[Rr]ace|[Tt]eardown|[Cc]oncurren|[Aa]nother'
for t in \
  MidiLinkTest.TempoAtOnceAndTheQueueNeverWriteThePortTogether \
  MidiLinkTest.UnitFloodingWhilePortsAndListenersComeAndGoNeitherStallsNorCallsAGoneListener \
  MidiLinkTest.ColourIsAskedEveryCheckUntilTheUnitAnswers \
  MessageThreadCallbacks.StopAllWaitsAndAStartedTimerRunsAgain \
  EditorDisplays.ShowingHostAndUnitChangesEchoesNothing \
  Gestures.KnobValuesFromTheUnitCloseTwentyMillisecondsAfterTheLast \
  Gestures.GesturesFromManyThreadsStayBalanced \
  CommandWriter.TheWriterNeverSeesCustomizeValuesHalfOldAndHalfNew \
  SamplerHandover.APadPlayingThroughACommitFadesOutAndPlaysTheNewSampleOnlyFromItsNextPress \
  HostRoad.AFullQueueLosesNoValueOnThePanel; do
  regex="$regex|^${t//./\\.}\$"
done
# Every test of the writer gate drives it from threads of its own, and a restore races
# the message thread's reports.
regex="$regex|^WriterGate\\.|^RestoreReports\\."
regex=${TVQ_REPEAT_REGEX:-$regex}

[ -f "$build/CTestTestfile.cmake" ] || { echo "no tests built in $build"; exit 1; }
count=$(ctest --test-dir "$build" -N -R "$regex" | grep -c 'Test *#')
[ "$count" -gt 0 ] || { echo "no test in $build matches"; exit 1; }

pin=()
[ -n "${TVQ_REPEAT_CPUS:-}" ] && pin=(taskset -c "$TVQ_REPEAT_CPUS")
echo "$count tests, each up to $repeats times, $jobs side by side${TVQ_REPEAT_CPUS:+, on processors $TVQ_REPEAT_CPUS}, in $build"
start=$(date +%s)
"${pin[@]}" ctest --test-dir "$build" -R "$regex" --repeat until-fail:"$repeats" -j "$jobs" \
  --timeout 900 --output-on-failure
status=$?
echo "repeat run: $count tests x $repeats in $(( $(date +%s) - start )) s, ctest status $status"
exit $status
