#!/bin/bash
# What the Ardour tests said beside their verdicts: every retry of an Ardour run, every
# render set aside for another grid of blocks and every note (a crash of Ardour's after
# its report), from the notes.txt of each work folder given (ardour_test.sh writes it).
# scripts/test.sh prints this after the Release tests, where a passing test shows only
# "Passed"; the Ardour.Judge.* folders (judge-*) hold what their fake Ardour was made to do.
#
# usage: ardour_notes.sh <work folder> ...
set -u
retries=0 asides=0 notes=0 lines=()
for folder in "$@"; do
  [ -f "$folder/notes.txt" ] || continue
  while IFS= read -r line; do
    case $line in
      retry:*) retries=$((retries + 1)) ;;
      "note: render "*" set aside"*) asides=$((asides + 1)) ;;
      *) notes=$((notes + 1)) ;;
    esac
    lines+=("  $(basename "$folder"): $line")
  done < "$folder/notes.txt"
done
count() { [ "$1" -eq 1 ] && echo "1 $2" || echo "$1 ${3}"; }
if [ ${#lines[@]} -eq 0 ]; then
  echo "Ardour tests: no retry, no render set aside, no note"
else
  echo "Ardour tests: $(count $retries retry retries), $(count $asides "render set aside" "renders set aside"), $(count $notes note notes):"
  printf '%s\n' "${lines[@]}"
fi
