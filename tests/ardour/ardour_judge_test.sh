#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# How ardour_test.sh judges what Ardour does: one of its cases run with ardour7-lua made
# to go wrong in one way (fake_ardour/ardour7-lua tells the ways), and the verdict checked.
#
# usage: ardour_judge_test.sh <fault> <case of session.lua it hits> <pass | fail> <text>
#                             <ardour_test.sh arguments: bundle checker work case>
# Passes when ardour_test.sh passes or fails as said and its output shows the text.
set -u
fault=$1 hit=$2 verdict=$3 text=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)
work=$3
TVQ_REAL_ARDOUR_LUA=$(command -v ardour7-lua) || { echo "ardour7-lua is not installed"; exit 1; }
export TVQ_REAL_ARDOUR_LUA TVQ_FAKE_FAULT=$fault TVQ_FAKE_CASE=$hit TVQ_FAKE_COUNT=$work.runs
rm -f "$TVQ_FAKE_COUNT" "$TVQ_FAKE_COUNT".*
PATH="$here/fake_ardour:$PATH" bash "$here/ardour_test.sh" "$@" > "$work.out" 2>&1
rc=$?
cat "$work.out"
echo "---- ardour_test.sh exited with $rc with Ardour made to: $fault ($hit)"
if [ "$verdict" = pass ] && [ $rc -ne 0 ]; then echo "FAIL: it should have passed"; exit 1; fi
if [ "$verdict" = fail ] && [ $rc -eq 0 ]; then echo "FAIL: it should have failed"; exit 1; fi
if ! grep -qF -- "$text" "$work.out"; then echo "FAIL: its output does not say: $text"; exit 1; fi
exit 0
