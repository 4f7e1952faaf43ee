#!/usr/bin/env bash
# The layer check on a small tree with wrong includes: it must fail and name each one by
# file and line (and nothing else).
set -u
check=$1 fixture=$2
out=$("$check" "$fixture")
rc=$?
if [ $rc -ne 1 ]; then echo "the check exited $rc on wrong includes, not 1"; echo "$out"; exit 1; fi
if ! diff <(printf '%s\n' "$out") "$fixture/expected.txt"; then echo "the check did not name exactly the wrong includes"; exit 1; fi
echo "the check named every wrong include and failed"
