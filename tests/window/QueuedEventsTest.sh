#!/bin/bash
# An X event that Xlib has already read, with nothing left on the connection's socket,
# reaches its window in the Standalone: JUCE's event loop wakes only for a readable socket,
# and a reply read outside it (JUCE's paint timer, a window closing) takes events in with
# it. Without the Standalone's pump such a press waits until more X traffic comes (the
# probe shows that first, so that the check is known to reach the case), with it the
# press arrives at once.
#
# usage: QueuedEventsTest.sh <window probe>
# Exit 77 (skipped) only when Xvfb is not installed.
set -u
probe=$1
here=$(dirname "$0")

command -v Xvfb > /dev/null || { echo "Xvfb is not installed: the check is skipped"; exit 77; }
work=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2> /dev/null; wait; rm -rf "$work"' EXIT
source "$here/x_session.sh"
start_x_session "$work" "$probe" || exit 1

"$probe" queued nopump
without=$?
[ $without -eq 2 ] || { echo "FAILED: without the pump the press did not wait in Xlib's queue (exit $without)"; exit 1; }
"$probe" queued pump || { echo "FAILED: a press waiting in Xlib's queue did not reach its window"; exit 1; }
