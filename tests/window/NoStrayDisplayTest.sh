#!/bin/bash
# The programs the suite runs open no X display that they did not start. Each is run as
# the suite runs it (the test host's render and tests, the plug-in and panel tests, jalv
# with the LV2 bundle) beside an Xvfb of this check's own that logs every client it
# accepts (-audit), with DISPLAY naming that server: each must do its work, and none may
# connect. A program that opened $DISPLAY, or ":0" when DISPLAY is unset, would meet
# another test's Xvfb there and die when that test ended ("X connection to :0.0 broken").
#
# usage: NoStrayDisplayTest.sh <tvq_host> <tvq_plugin_tests> <tvq_panel_tests> <VST3 bundle>
#                              <LV2 bundle> <LV2 URI>
# Exit 77 (skipped) only when Xvfb is not installed.
set -u
host=$1 plugin_tests=$2 panel_tests=$3 vst3=$4 lv2=$5 uri=$6
here=$(dirname "$0")

command -v Xvfb > /dev/null || { echo "Xvfb is not installed: the display check is skipped"; exit 77; }
command -v xdotool > /dev/null || { echo "xdotool is not installed (scripts/setup.sh installs it)"; exit 1; }

work=$(mktemp -d)
pids=()   # the Xvfb (start_xvfb)
trap 'kill "${pids[@]}" 2> /dev/null; wait; rm -rf "$work"' EXIT

source "$here/x_session.sh"
start_xvfb "$work" -audit 4 || exit 1
export DISPLAY=:$display
clients() { grep -c "client [0-9]* connected" "$work/xvfb.log"; }

# The server logs a client of the check's own: the log is read right.
xdotool getdisplaygeometry > /dev/null || { echo "xdotool could not open the check's display :$display"; exit 1; }
[ "$(clients)" -ge 1 ] || { echo "Xvfb logged no client on :$display:"; cat "$work/xvfb.log"; exit 1; }

status=0
# name | command (run in the work folder)
while IFS='|' read -r name command; do
  before=$(clients)
  if ! (cd "$work" && eval "$command") > "$work/run.log" 2>&1; then
    echo "FAIL $name: it did not run"; cat "$work/run.log"; status=1; continue
  fi
  opened=$(($(clients) - before))
  if [ $opened -gt 0 ]; then
    echo "FAIL $name: it opened the display it was given (:$display, $opened times)"; status=1
  else
    echo "ok   $name: ran and opened no display"
  fi
done << EOF
test host, render VST3|"$host" render VST3 "$vst3" out.wav
test host, render LV2|"$host" render LV2 "$lv2" out.wav
test host, a hosted panel|"$host" --gtest_filter='Formats/HostedPlugin.OpensItsPanelAtThePanelSizeAndClosesIt/*'
plug-in tests, a customize file|"$plugin_tests" --gtest_filter=CustomizeState.TheSavedTextIsTheTextInForceNotTheFileOnDisk
panel tests, a pointer on the panel|"$panel_tests" --gtest_filter=EditorInputMap.QuickClickOnAPadIsOnePress
jalv with the LV2 bundle|bash "$here/../host/jalv_smoke.sh" "$(dirname "$lv2")" "$uri"
EOF
exit $status
