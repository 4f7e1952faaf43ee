#!/bin/bash
# The Standalone app plays under JACK: a JACK server of the test's own on its dummy
# driver at 48 kHz, the app in an X session with its settings naming the JACK device
# (the "system" ports for input and output) and its input not muted. Its four ports must
# appear, connected to the system ports as the settings ask, and clicks sent into its
# inputs by a JACK client of the test's own must come back out of the same channel one
# engine frame (32 samples) late, measured against a reference click that JACK carries
# straight back.
#
# With "place" and the panel's background picture after the folder, the clicks are left
# out and a user works the window instead, which must stay where it is (window_place.sh).
#
# The app is then closed with its window, as a user quits it, and must leave JACK.
#
# usage: StandaloneJackTest.sh <standalone app> <jack probe> <window probe> <output folder>
#                              [place <panel background png>]
# Exit 77 (skipped) only when jackd or Xvfb is not installed.
set -u
app=$1 probe=$2 window_probe=$3 out=$4 mode=${5:-clicks} background=${6:-}
client="TVQ-7700 Plug-in"
engine_frame=32
ports=("$client:in_1" "$client:in_2" "$client:out_1" "$client:out_2")

for tool in jackd Xvfb; do
  command -v $tool > /dev/null || { echo "$tool is not installed: the Standalone JACK test is skipped"; exit 77; }
done
for tool in jack_lsp twm xdotool; do
  command -v $tool > /dev/null || { echo "$tool is not installed (scripts/setup.sh installs it)"; exit 1; }
done

mkdir -p "$out"
work=$(mktemp -d)
log=$out/standalone-jack-app.log
[ "$mode" = place ] && log=$out/standalone-jack-place-app.log
pids=()
source "$(dirname "$0")/x_session.sh"
source "$(dirname "$0")/../jack_server.sh"
cleanup() {
  local i
  # The app first, and the server only once it has dropped the app's client (a JACK
  # server asked to end while a client dies can hang); then the X session.
  if [ -n "${app_pid:-}" ]; then
    stop_process $app_pid
    for i in $(seq 50); do jack_ports 2> /dev/null | grep -q "^$client:" || break; sleep 0.1; done
  fi
  stop_jack_server
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do stop_process ${pids[i]}; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAILED: $*"
  for f in "$work/jackd.log" "$log"; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  # Where a stuck app or server waits, when a debugger is at hand.
  local p
  for p in "${app_pid:-}" "${jack_server_pid:-}"; do
    if [ -n "$p" ] && process_alive $p && command -v gdb > /dev/null; then
      echo "--- the threads of $(ps -o comm= -p $p)"
      gdb -p $p -batch -ex "thread apply all bt" 2> /dev/null | grep "^Thread\|^#"
    fi
  done
  exit 1
}

start_x_session "$work" "$window_probe" || exit 1

# Synchronous mode: each cycle waits for the whole graph, however busy the machine.
start_jack_server "$work/jackd.log" --sync --timeout 10000 || fail "no JACK server could start"
echo "JACK server $JACK_DEFAULT_SERVER (dummy driver, $(timeout 10 jack_samplerate) Hz)"

# The app's own settings file (in the test's HOME): the JACK device and the input
# heard, as its Audio/MIDI settings would save them.
mkdir -p "$HOME/.config"
cat > "$HOME/.config/$client.settings" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF

"$app" > "$log" 2>&1 &
app_pid=$!

# Its ports appear once it has opened the device, and it connects them to the device's
# ports (the "system" ones) right after. wiring_wrong says what is not so yet.
wiring_wrong() {
  local listed p n wired
  listed=$(jack_ports 2> /dev/null)
  for p in "${ports[@]}"; do grep -qxF "$p" <<< "$listed" || { echo "$p does not exist"; return; }; done
  for n in 1 2; do
    # jack_lsp -c: the port, then what it is connected to (indented).
    wired=$(jack_ports -c "$client:in_$n" | sed -n 's/^ *//; 2,$p')
    [ "$wired" = "system:capture_$n" ] || { echo "$client:in_$n is connected to '$wired', not system:capture_$n"; return; }
    wired=$(jack_ports -c "$client:out_$n" | sed -n 's/^ *//; 2,$p')
    [ "$wired" = "system:playback_$n" ] || { echo "$client:out_$n is connected to '$wired', not system:playback_$n"; return; }
  done
}
for i in $(seq 300); do
  wrong=$(wiring_wrong)
  [ -z "$wrong" ] && break
  process_alive $app_pid || fail "the app exited before its JACK ports were up: $wrong"
  grep -q "no audio device is open" "$log" && fail "the app opened no audio device: $wrong"
  sleep 0.1
done
[ -z "$wrong" ] || fail "after 30 s $wrong; JACK lists: $(jack_ports 2> /dev/null | tr '\n' ' ')"
echo "the app's JACK ports, wired to the system ports: ${ports[*]}"

status=0
if [ "$mode" = place ]; then
  source "$(dirname "$0")/window_place.sh"
  window_stays_in_place "$window_probe" "$background" "$out" "$work" || status=1
else
  timeout 90 "$probe" $engine_frame 8 "${ports[@]}" > "$work/probe.log" 2>&1
  probe_status=$?
  cat "$work/probe.log"
  [ $probe_status = 0 ] || { echo "the clicks did not come back through the app as they should (probe exit $probe_status)"; status=1; }
fi

process_alive $app_pid || { echo "the app died while it played"; status=1; }
if grep -q "no audio device is open" "$log"; then echo "the app says it has no audio device"; status=1; fi

# Closed with its window (the window manager's close request): it closes its JACK
# client and ends.
# (xdotool gives up on an X error when a window goes while it searches: searched again.)
window=""
for i in $(seq 300); do
  window=$(xdotool search --onlyvisible --name "$client" 2> /dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "the app showed no window"; status=1
else
  "$window_probe" close "$window" || status=1
  for i in $(seq 100); do process_alive $app_pid || break; sleep 0.1; done
  if process_alive $app_pid; then
    echo "the app did not end in 10 s when its window was closed"; status=1
  else
    wait $app_pid; app_status=$?
    [ $app_status = 0 ] || { echo "the app ended with status $app_status"; status=1; }
    app_pid=""
    jack_ports | grep -q "^$client:" && { echo "the app's JACK ports are still there after it ended"; status=1; }
  fi
fi
[ $status = 0 ] || fail "see above"
echo "the Standalone app played under JACK"
cat "$log"
exit 0
