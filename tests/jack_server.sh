# shellcheck shell=bash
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
#   When JACK says "Too many servers already active", the entries of servers that were
# killed (by any program of this user) are taken back the same way, by starting and
# stopping a server of each name (one of the list only under its lock), and the start
# is tried again. The clients of a test never start a server themselves
# (JACK_NO_START_SERVER, no JACK_START_SERVER): one whose server is gone fails.
# jack_ports [jack_lsp options]: jack_lsp, bounded: gives up after 10 s.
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

jack_ports() {
  timeout 10 jack_lsp "$@"
}

# The names of this user's servers in JACK's registry (POSIX shared memory) whose
# process is gone. The registry: a header of 24 bytes that starts with "JACK" and holds
# its own length, then eight entries of a pid and a name "jack-<uid>:<server>:" in 264
# bytes. Anything else is left alone.
stale_jack_servers() {
  local registry=/dev/shm/jack-shm-registry i pid name
  [ -r $registry ] || return 0
  [ "$(od -A n -t x4 -N 4 $registry | tr -d ' ')" = 4a41434b ] || return 0
  [ "$(od -A n -t d4 -j 16 -N 4 $registry | tr -d ' ')" = $((24 + 8 * 264)) ] || return 0
  for i in $(seq 0 7); do
    pid=$(od -A n -t d4 -j $((24 + i * 264)) -N 4 $registry | tr -d ' ')
    [ "$pid" -gt 0 ] && [ ! -d /proc/$pid ] || continue
    name=$(dd if=$registry bs=1 skip=$((28 + i * 264)) count=257 2> /dev/null | tr -d '\0')
    [[ $name =~ ^jack-$(id -u):([A-Za-z0-9._-]+):$ ]] && echo "${BASH_REMATCH[1]}"
  done
}

# try_jack_server <name> <log> <jackd options...>: starts a server of that name; 0 when
# it is up (jack_server_pid is set), else it is gone again.
try_jack_server() {
  local name=$1 log=$2 i
  shift 2
  JACK_DEFAULT_SERVER=$name jackd --no-realtime "$@" -d dummy -r 48000 -p 256 > "$log" 2>&1 &
  jack_server_pid=$!
  for i in $(seq 100); do
    # Up when it answers and still runs (a server that cannot start exits at once).
    if JACK_DEFAULT_SERVER=$name jack_ports > /dev/null 2>&1 && process_alive $jack_server_pid; then return 0; fi
    process_alive $jack_server_pid || break
    sleep 0.1
  done
  stop_process $jack_server_pid > /dev/null
  jack_server_pid=""
  return 1
}

# reclaim_stale_jack_servers <name held> <log>: the reclaiming above. A name of the list
# only under its lock (the caller holds its own): the run that holds it may be starting
# a server of that name, and would take this one for its own.
reclaim_stale_jack_servers() {
  local held=$1 log=$2 stale other
  for stale in $(stale_jack_servers); do
    if [[ $stale =~ ^tvq-test-[0-9]+$ && $stale != "$held" ]]; then
      exec {other}> "${TMPDIR:-/tmp}/tvq-jack-server-${stale#tvq-test-}.lock"
      flock -n $other || { exec {other}>&-; continue; }
      try_jack_server "$stale" "$log" && stop_jack_server > /dev/null
      exec {other}>&-
    else
      try_jack_server "$stale" "$log" && stop_jack_server > /dev/null
    fi
  done
}

start_jack_server() {
  local log=$1 n lock
  shift
  export JACK_NO_AUDIO_RESERVATION=1
  # A client whose server is gone fails instead of starting one (under the default
  # name, where another test's programs would meet it).
  export JACK_NO_START_SERVER=1
  unset JACK_START_SERVER
  jack_server_pid=""
  for n in $(seq 8); do
    exec {lock}> "${TMPDIR:-/tmp}/tvq-jack-server-$n.lock"
    if flock -n $lock; then
      # No server of this name runs while the lock is free, so what a killed one left
      # (its semaphores keep their counts, and a new server would reuse them) is stale.
      rm -f "/dev/shm/jack_sem.$(id -u)_tvq-test-${n}_"* "/dev/shm/jack_tvq-test-${n}_$(id -u)_"*
      if try_jack_server tvq-test-$n "$log" "$@"; then
        export JACK_DEFAULT_SERVER=tvq-test-$n
        return 0
      fi
      if grep -q "Too many servers already active" "$log"; then
        reclaim_stale_jack_servers tvq-test-$n "$log.reclaim"
        if try_jack_server tvq-test-$n "$log" "$@"; then
          export JACK_DEFAULT_SERVER=tvq-test-$n
          return 0
        fi
      fi
    fi
    exec {lock}>&-
  done
  return 1
}

stop_jack_server() {
  [ -n "${jack_server_pid:-}" ] && stop_process $jack_server_pid 15
  jack_server_pid=""
}
