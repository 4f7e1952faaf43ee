#!/bin/bash
# shellcheck source-path=SCRIPTDIR
# How ardour_test.sh judges what Ardour and the plug-in do: one of its cases run with
# ardour7-lua made to go wrong in one way (fake_ardour/ardour7-lua tells the ways), or in a
# world gone wrong in one way (the faults below), and the verdict checked:
#   bundle-dated-ahead   the bundle given is a copy of it dated an hour ahead (as a bundle
#                        linked within the second before Ardour's scan looks to Ardour)
#   x-server-at-0        something listens where an X client without DISPLAY goes (":0",
#                        its abstract socket) and drops whoever connects, counting the
#                        programs of this test (their command lines name its work folder;
#                        other runs on the machine may connect too): none of them may (a
#                        server there that went away would end Ardour). Exit 77 (skipped)
#                        when an X server holds :0 on this machine.
#
# usage: ardour_judge_test.sh <fault> <case of session.lua it hits> <pass | fail>
#                             <output | summary> <text> <tvq_crash_in_plugin>
#                             <ardour_test.sh arguments: bundle checker host crash-library work case>
# Passes when ardour_test.sh passes or fails as said and shows the text: in its output, or
# (summary) in the summary of retries, renders set aside and notes that scripts/test.sh
# prints after the Release tests (ardour_notes.sh), so that a passing run still says it.
set -u
fault=$1 hit=$2 verdict=$3 where=$4 text=$5 crasher=$6
shift 6
here=$(cd "$(dirname "$0")" && pwd)
work=$5
TVQ_REAL_ARDOUR_LUA=$(command -v ardour7-lua) || { echo "ardour7-lua is not installed"; exit 1; }
export TVQ_REAL_ARDOUR_LUA TVQ_FAKE_FAULT=$fault TVQ_FAKE_CASE=$hit TVQ_FAKE_COUNT=$work.runs TVQ_CRASH_IN_PLUGIN=$crasher
rm -f "$TVQ_FAKE_COUNT" "$TVQ_FAKE_COUNT".*
args=("$@")
listener=""
case $fault in
  bundle-dated-ahead)
    rm -rf "$work.bundle"
    mkdir -p "$work.bundle"
    cp -R "$(readlink -f "$1")" "$work.bundle/$(basename "$1")" || exit 1
    find "$work.bundle" -exec touch -h -d "@$(($(date +%s) + 3600))" {} +
    args[0]="$work.bundle/$(basename "$1")" ;;
  x-server-at-0)
    rm -f "$work.listened"
    perl -e '
      use Socket;
      $| = 1;
      socket(my $s, PF_UNIX, SOCK_STREAM, 0) or die "no socket: $!";
      bind($s, pack_sockaddr_un("\0/tmp/.X11-unix/X0")) or do { print "taken\n"; exit 0 };
      listen($s, 16) or die "cannot listen: $!";
      print "ready\n";
      while (accept(my $c, $s)) {
        my ($pid) = unpack("i", getsockopt($c, SOL_SOCKET, SO_PEERCRED) // pack("i", 0));
        close $c;
        open(my $f, "<", "/proc/$pid/cmdline") or next;
        my $command = do { local $/; <$f> };
        $command =~ tr/\0/ /;
        print "connected $pid: $command\n" if index($command, $ARGV[0]) >= 0;
      }' "$work/" > "$work.listened" &
    listener=$!
    for _ in $(seq 100); do grep -q 'ready\|taken' "$work.listened" && break; sleep 0.05; done
    grep -q taken "$work.listened" && { echo "an X server holds :0 here: the check cannot listen there"; exit 77; }
    grep -q ready "$work.listened" || { echo "the listener at :0 did not start"; kill "$listener"; exit 1; } ;;
esac
PATH="$here/fake_ardour:$PATH" bash "$here/ardour_test.sh" "${args[@]}" > "$work.out" 2>&1
rc=$?
if [ -n "$listener" ]; then
  kill "$listener"
  wait "$listener" 2> /dev/null
  grep connected "$work.listened" >> "$work.out"
  echo "$(grep -c connected "$work.listened") connection(s) to :0 while the case ran" >> "$work.out"
fi
cat "$work.out"
echo "---- ardour_test.sh exited with $rc with Ardour made to: $fault ($hit)"
bash "$here/ardour_notes.sh" "$work" > "$work.summary"
cat "$work.summary"
if [ "$verdict" = pass ] && [ $rc -ne 0 ]; then echo "FAIL: it should have passed"; exit 1; fi
if [ "$verdict" = fail ] && [ $rc -eq 0 ]; then echo "FAIL: it should have failed"; exit 1; fi
shown=$work.out
[ "$where" = summary ] && shown=$work.summary
if ! grep -qF -- "$text" "$shown"; then echo "FAIL: its $where does not say: $text"; exit 1; fi
exit 0
