#!/usr/bin/env bash
# Checks that every system file the build and the tests read by path comes from a
# package that scripts/setup.sh installs, so that a missing install step fails on any
# machine, not only on a bare one.
#   check-packages.sh <list>   <list>: one entry a line, an absolute path or
#                              "program:<name>" for a program looked up on PATH
# A file passes when its package is one that setup.sh lists, a package those depend on
# (apt installs it with them), or one that every Debian system has (Essential or
# Priority required: debootstrap's minimal base). Exit 77 when dpkg is not there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${1:?usage: check-packages.sh <list of system files>}

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "check-packages: no dpkg on this machine: skipped"
  exit 77
fi

declare -A wanted=()
while read -r p; do [ -n "$p" ] && wanted[$p]=1; done < <(bash "$here/setup.sh" --list)

# The packages apt brings along with the listed ones: their Depends and Pre-Depends,
# followed through what is installed here.
declare -A closure=() depends=() priority=()
while IFS=$'\t' read -r p deps prio; do
  depends[$p]=$deps; priority[$p]=$prio
done < <(dpkg-query -W -f='${Package}\t${Depends}, ${Pre-Depends}\t${Essential} ${Priority}\n' 2>/dev/null)
queue=("${!wanted[@]}")
while [ ${#queue[@]} -gt 0 ]; do
  p=${queue[0]}; queue=("${queue[@]:1}")
  [ -n "${closure[$p]:-}" ] && continue
  closure[$p]=1
  # "a (>= 1) | b, c:any" -> a b c: every alternative that is installed counts.
  for d in $(tr ',|' '\n\n' <<<"${depends[$p]:-}" | sed -e 's/(.*)//' -e 's/:any//' -e 's/ //g'); do
    [ -z "${closure[$d]:-}" ] && queue+=("$d")
  done
done

base_package() {
  local f=${priority[$1]:-}
  [[ "$f" == yes* || "$f" == *required ]]
}

owner_of() {
  # dpkg records a file under the path its package ships; on a merged-/usr system
  # /bin/x and /usr/bin/x are the same file under two names.
  local path=$1 real candidates=() c out
  real=$(readlink -f "$path" 2>/dev/null || echo "$path")
  candidates=("$path" "$real")
  for c in "$path" "$real"; do
    case "$c" in
      /usr/bin/*|/usr/sbin/*|/usr/lib/*) candidates+=("${c#/usr}") ;;
      /bin/*|/sbin/*|/lib/*) candidates+=("/usr$c") ;;
    esac
  done
  for c in "${candidates[@]}"; do
    out=$(dpkg-query -S "$c" 2>/dev/null | grep -v '^diversion' | head -n1) || true
    if [ -n "$out" ]; then
      out=${out%%: *}
      echo "${out%%:*}"   # "pkg:amd64" -> pkg; "pkg1, pkg2" keeps the first
      return 0
    fi
  done
  return 1
}

failed=0
checked=0
while read -r entry; do
  [ -z "$entry" ] && continue
  path=$entry
  if [[ "$entry" == program:* ]]; then
    name=${entry#program:}
    path=$(command -v "$name" 2>/dev/null) || {
      echo "MISSING  $name: not on PATH; add the package that has it to scripts/setup.sh"
      failed=1; continue; }
  fi
  if [ ! -e "$path" ]; then
    echo "MISSING  $path: not on this machine; add the package that has it to scripts/setup.sh"
    failed=1; continue
  fi
  pkg=$(owner_of "$path") || {
    echo "UNOWNED  $path: no Debian package has it"
    failed=1; continue; }
  pkg=${pkg%%,*}
  checked=$((checked + 1))
  if [ -n "${wanted[$pkg]:-}" ]; then
    echo "ok       $path ($pkg, listed)"
  elif [ -n "${closure[$pkg]:-}" ]; then
    echo "ok       $path ($pkg, needed by a listed package)"
  elif base_package "$pkg"; then
    echo "ok       $path ($pkg, part of every Debian system)"
  else
    echo "UNLISTED $path comes from $pkg, which scripts/setup.sh does not install"
    failed=1
  fi
done < "$list"

echo "check-packages: $checked files checked"
exit $failed
