#!/usr/bin/env bash
# Smoke test: the LV2 bundle runs in jalv under a JACK server on its dummy driver.
set -u
bundle_dir=$1
uri=$2
if ! command -v jackd >/dev/null || ! command -v jalv >/dev/null; then
  echo "jackd or jalv missing: skipped"; exit 0
fi
work=$(mktemp -d)
export JACK_DEFAULT_SERVER="tvq$$"
export JACK_NO_AUDIO_RESERVATION=1
cleanup() {
  [ -n "${jalv_pid:-}" ] && kill "$jalv_pid" 2>/dev/null
  [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The JACK server is the test's tool, not its subject: if it cannot start here, say so and skip.
up=0
for attempt in 1 2 3; do
  export JACK_DEFAULT_SERVER="tvq$$-$attempt"
  jackd --no-realtime -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
  jack_pid=$!
  for _ in $(seq 50); do
    if jack_lsp >/dev/null 2>&1; then up=1; break; fi
    kill -0 "$jack_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$up" = 1 ] && break
  kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null
  sleep 1
done
if [ "$up" != 1 ]; then
  echo "skipped: the JACK dummy server could not start"; cat "$work/jack.log"; exit 0
fi
# jalv reads commands from stdin; keep it open, then quit after a second of running.
mkfifo "$work/in"
LV2_PATH="$bundle_dir" jalv -n tvqsmoke "$uri" <"$work/in" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/in"
ok=0
for _ in $(seq 100); do
  if jack_lsp 2>/dev/null | grep -q "tvqsmoke:"; then ok=1; break; fi
  if ! kill -0 "$jalv_pid" 2>/dev/null; then break; fi
  sleep 0.1
done
sleep 1
kill -0 "$jalv_pid" 2>/dev/null || ok=0
ports=$(jack_lsp 2>/dev/null | grep -c "tvqsmoke:" || true)
exec 3>&-
if [ "$ok" = 1 ] && [ "$ports" -ge 4 ]; then
  echo "jalv ran the plug-in with $ports JACK ports"
  exit 0
fi
echo "jalv smoke test failed"; cat "$work/jack.log" "$work/jalv.log"
exit 1
