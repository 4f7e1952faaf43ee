#!/bin/bash
# The panel in the project's own xembed host (tvq_xembed_host, on plain Xlib, with an X
# error handler that ends the process as GDK's does) under Xvfb: N cycles of open, focus
# in, focus out and close in the orders a host closes a panel (XembedHost.cpp says which).
# Passes when the host lived through them, its own errors reached its handler, its handler
# was left as it should be, and the plug-in took at least one error of its own connection
# (the cycles where the host's window went first make some: the plug-in's log says so).
#
# usage: XembedHostTest.sh <tvq_xembed_host> <output folder> vst3 <bundle> <cycles> [third]
#        XembedHostTest.sh <tvq_xembed_host> <output folder> lv2 <bundle> <uri> <cycles> [third]
# Exit 77 (skipped) only when Xvfb is not installed.
set -u
host=$1 out=$2
shift 2
command -v Xvfb > /dev/null || { echo "Xvfb is not installed: the test is skipped"; exit 77; }

mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null; done
  wait 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$(dirname "$0")/x_session.sh"
start_xvfb "$work" -screen 0 1280x900x24 || exit 1
export DISPLAY=:$display
export HOME=$work/home
mkdir -p "$HOME"

format=$1
shift_cycles=${*: -1}
[ "$shift_cycles" = third ] && kind=third || kind=cycles
log=$out/xembed-host-$format-$kind.log
timeout 120 "$host" "$@" > "$log" 2>&1
status=$?
cat "$log" | grep -v "^TVQ-7700 Plug-in: X error" 
taken=$(grep -c "^TVQ-7700 Plug-in: X error .* taken by the plug-in" "$log")
echo "errors of the plug-in's own connection it took: $taken (log: $log)"
if [ $status -ne 0 ]; then
  echo "the xembed host failed (exit $status)"
  exit 1
fi
[ "$taken" -gt 0 ] || { echo "the plug-in took no error of its own: the cycles did not make the case"; exit 1; }
exit 0
