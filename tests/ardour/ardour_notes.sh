#!/bin/bash
# What the Ardour tests said beside their verdicts: every retry of an Ardour run, every
# render set aside for another grid of blocks and every note (a crash of Ardour's after
# its report), from the notes.txt of each work folder given (ardour_test.sh writes it).
# scripts/test.sh prints this after the Release tests, where a passing test shows only
# "Passed". The folders of Ardour.Judge.* (judge-*) come last, apart: their fake Ardour
# was made to go wrong, so most of what they say is on purpose.
#
# usage: ardour_notes.sh <work folder> ...
set -u

# summary <title> <folder> ...: the counts, then each line with its folder.
summary() {
  local title=$1 folder line retries=0 asides=0 notes=0 lines=()
  shift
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
  if [ ${#lines[@]} -eq 0 ]; then
    echo "$title: no retry, no render set aside, no note"
  else
    echo "$title: $(count $retries retry retries), $(count $asides "render set aside" "renders set aside"), $(count $notes note notes):"
    printf '%s\n' "${lines[@]}"
  fi
}
count() { if [ "$1" -eq 1 ]; then echo "1 $2"; else echo "$1 $3"; fi; }

tests=() judges=()
for folder in "$@"; do
  case $(basename "$folder") in judge-*) judges+=("$folder") ;; *) tests+=("$folder") ;; esac
done
[ ${#tests[@]} -gt 0 ] && summary "Ardour tests" "${tests[@]}"
[ ${#judges[@]} -gt 0 ] && summary "Ardour.Judge.* (Ardour made to go wrong on purpose)" "${judges[@]}"
exit 0
