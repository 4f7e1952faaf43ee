#!/usr/bin/env bash
# Smoke test: the LV2 bundle runs in jalv under a JACK server on its dummy driver.
set -u
bundle_dir=$1
uri=$2
if ! command -v jackd >/dev/null || ! command -v jalv >/dev/null; then
  echo "jackd or jalv missing: skipped"; exit 0
fi
work=$(mktemp -d)
source "$(dirname "$0")/../jack_server.sh"
cleanup() {
  # jalv first: a JACK server asked to end while a client dies can hang.
  [ -n "${jalv_pid:-}" ] && stop_process "$jalv_pid"
  stop_jack_server
  rm -rf "$work"
}
trap cleanup EXIT
# The JACK server is the test's tool, not its subject: if it cannot start here, say so and skip.
if ! start_jack_server "$work/jack.log"; then
  echo "skipped: the JACK dummy server could not start"; cat "$work/jack.log"; exit 0
fi
# jalv reads commands from stdin; keep it open, then quit after a second of running.
mkfifo "$work/in"
# The plug-in opens $DISPLAY (or :0) in jalv although no window is shown: a display that
# no server takes, not one that another test's Xvfb may hold and take down.
DISPLAY=:65535 LV2_PATH="$bundle_dir" jalv -n tvqsmoke "$uri" <"$work/in" >"$work/jalv.log" 2>&1 &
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
