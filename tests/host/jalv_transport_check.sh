#!/usr/bin/env bash
# jalv under a JACK transport rolling at 90 BPM: the Scene FX echo repeats every half beat
# of the host's tempo (333 ms). jalv sends a time:Position only when the transport starts,
# stops, relocates or changes tempo, with bar and barBeat but no time:beat.
#   jalv_transport_check.sh <tvq_host> <LV2 folder> <URI>
set -u
host=$1
bundle_dir=$2
uri=$3
for program in jackd jalv jack_transport jack_metro jack_rec jack_showtime; do
  command -v $program >/dev/null || { echo "$program missing: skipped"; exit 0; }
done
work=$(mktemp -d)
source "$(dirname "$0")/../jack_server.sh"
pids=()
cleanup() {
  # jalv ends when its input closes, jack_transport on "quit"; then each is asked to end
  # (and killed if it does not), the clients before the server: a JACK server asked to
  # end while a client dies can hang.
  { [ -e /dev/fd/4 ] && echo quit >&4; } 2>/dev/null
  exec 3>&- 4>&-
  local p
  for p in "${pids[@]}"; do stop_process "$p"; done
  stop_jack_server
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $1"; for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done; exit 1; }

# The plug-in's state: AUTO on, the Echo on, the Scene level full.
"$host" state "$bundle_dir/TVQ-7700 Plug-in.lv2" "$work/state" AutoButton=1 EchoButton=1 SceneVolume=1 \
  > "$work/state.log" 2>&1 || fail "could not save the plug-in's state"
if ! start_jack_server "$work/jack.log"; then
  echo "skipped: the JACK dummy server could not start"; cat "$work/jack.log"; exit 0
fi

mkfifo "$work/jalv.in" "$work/transport.in"
# A display that no server takes (the plug-in opens one although no window is shown).
DISPLAY=:65535 LV2_PATH="$bundle_dir" jalv -l "$work/state" -n tvqtime "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/jalv.in"
ok=0
for _ in $(seq 100); do
  [ "$(jack_ports 2>/dev/null | grep -c '^tvqtime:')" -ge 4 ] && { ok=1; break; }
  sleep 0.1
done
[ $ok = 1 ] || fail "jalv's ports did not appear"

# jack_transport as the timebase master (it gives the bar and beat) at 90 BPM, rolling.
jack_transport <"$work/transport.in" >"$work/transport.log" 2>&1 &
pids+=($!)
exec 4>"$work/transport.in"
printf 'master\ntempo 90\nlocate 0\nplay\n' >&4
# jack_showtime prints the transport until it is stopped, and can hang in its own signal
# handler when asked to end: it is killed a second after the half second it is given.
ok=0
for _ in $(seq 20); do
  timeout -k 1 0.5 jack_showtime 2>/dev/null | head -c 4096 >"$work/showtime.txt"
  grep -q 'state: Rolling.*BBT' "$work/showtime.txt" && { ok=1; break; }
  sleep 0.1
done
[ $ok = 1 ] || fail "the transport did not roll"

# A click every three seconds into both inputs, the output recorded for seven seconds.
jack_metro -n tvqclicks -b 20 -f 1500 -D 8 -a 0.8 >"$work/metro.log" 2>&1 &
pids+=($!)
port=""
for _ in $(seq 100); do
  port=$(jack_ports 2>/dev/null | grep '^tvqclicks:' | head -1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || fail "the click client did not appear"
jack_connect "$port" tvqtime:audio_in_1 && jack_connect "$port" tvqtime:audio_in_2 || fail "could not connect the clicks"
timeout 30 jack_rec -f "$work/out.wav" -d 7 -b 16 tvqtime:audio_out_1 >"$work/rec.log" 2>&1 || fail "jack_rec failed"

result=$("$host" repeats "$work/out.wav") || fail "could not read the recording"
echo "jalv at 90 BPM: $result"
count=${result%% repeats*}
spacing=$(echo "$result" | sed -n 's/.*median spacing \([0-9.]*\) ms/\1/p')
[ "${count:-0}" -ge 10 ] || fail "too few repeats in the recording"
awk -v s="$spacing" 'BEGIN { exit !(s >= 331 && s <= 336) }' || fail "the echo repeats every $spacing ms, not 333"
exit 0
