# Sourced by the tests that need a JACK server: one of their own on JACK's dummy driver.
#
# start_jack_server <log file> <jackd options...>: starts jackd with the options before
# "-d dummy" and waits until it answers; exports JACK_DEFAULT_SERVER (its name) and sets
# jack_server_pid. Returns non-zero, with the reason in the log file, when no server
# could start.
#   The name comes from a short list and is held with a lock for as long as the caller
# (or the server) runs, so that test runs side by side never meet. A short list also
# lets JACK take back a registry entry that a killed server left: the registry holds
# eight servers per machine, and a dead server's entry is reclaimed only when one of the
# same name starts.
# stop_jack_server: stops it (asked, then killed if it does not end in 15 s: a server
# whose client was killed waits out its client timeout first).
# stop_process <pid> [seconds]: asks a child process to end, and kills it if it is still
# there after that many seconds (5).

process_alive() {
  local state
  state=$(ps -o stat= -p "$1" 2> /dev/null) && [[ $state != Z* ]]
}

stop_process() {
  local i
  kill "$1" 2> /dev/null
  for i in $(seq $((${2:-5} * 10))); do process_alive "$1" || break; sleep 0.1; done
  if process_alive "$1"; then
    echo "pid $1 ($(ps -o comm= -p "$1")) did not end when asked: killed"
    kill -9 "$1" 2> /dev/null
  fi
  wait "$1" 2> /dev/null
}

start_jack_server() {
  local log=$1 n i lock
  shift
  export JACK_NO_AUDIO_RESERVATION=1
  jack_server_pid=""
  for n in $(seq 8); do
    exec {lock}> "${TMPDIR:-/tmp}/tvq-jack-server-$n.lock"
    if flock -n $lock; then
      export JACK_DEFAULT_SERVER="tvq-test-$n"
      jackd --no-realtime "$@" -d dummy -r 48000 -p 256 > "$log" 2>&1 &
      jack_server_pid=$!
      for i in $(seq 100); do
        # Up when it answers and still runs (a server that cannot start exits at once).
        if jack_lsp > /dev/null 2>&1 && process_alive $jack_server_pid; then return 0; fi
        process_alive $jack_server_pid || break
        sleep 0.1
      done
      stop_process $jack_server_pid > /dev/null
      jack_server_pid=""
    fi
    exec {lock}>&-
  done
  return 1
}

stop_jack_server() {
  [ -n "${jack_server_pid:-}" ] && stop_process $jack_server_pid 15
  jack_server_pid=""
}
