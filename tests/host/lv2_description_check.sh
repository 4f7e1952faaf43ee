#!/usr/bin/env bash
# Checks the LV2 description of the built bundle the way a host reads it.
#   lv2_description_check.sh <bundle folder> <plug-in URI>
# 1. Every row reaches the host as what it is: a knob as a continuous control with its
#    range and default (no list of states), a button or switch as a toggle with its two
#    states, the lever and the X-PAD position as short lists of all their positions.
# 2. sord_validate with Debian's LV2 schemas finds nothing but the errors that JUCE's TTL
#    generator writes for every plug-in and that no project setting can change: a
#    portProperty on a parameter (lv2:Parameter is no lv2:Port) and doap:maintainer /
#    doap:release on the plug-in (lv2:Plugin is no doap:Project).
# 3. The author's address is a mailto: URI, not a path inside the bundle.
set -uo pipefail

bundle=${1:?bundle folder}
uri=${2:?plug-in URI}
schemas=/usr/lib/lv2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in sord_validate sordi; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup.sh installs sordi)"; exit 1; }
done
[ -f "$bundle/manifest.ttl" ] && [ -f "$bundle/dsp.ttl" ] || { echo "FAIL: no TTL in $bundle"; exit 1; }
mapfile -t schema_files < <(find "$schemas" -name '*.ttl' | sort)
[ ${#schema_files[@]} -gt 0 ] || { echo "FAIL: no LV2 schemas in $schemas (package lv2-dev)"; exit 1; }

lv2='http://lv2plug.in/ns/lv2core#'
triples=$(cd "$bundle" && for f in manifest.ttl dsp.ttl; do sordi -i turtle -o ntriples "file://$PWD/$f"; done)
[ -n "$triples" ] || { echo "FAIL: the TTL does not parse"; exit 1; }

# Objects of <subject> <predicate>, one a line.
objects() { grep -F "<$1> <$2> " <<<"$triples" | sed -E 's/^<[^>]*> <[^>]*> (.*) \.$/\1/'; }
number() { sed -E 's/^"([^"]*)".*/\1/'; }

# name, kind (knob / toggle / list), number of states, default on the 0..1 scale
rows="
OutputVolume knob 256 0
QuantizeButton toggle 2 1
AutoButton toggle 2 1
TapButton toggle 2 0
NudgePlusButton toggle 2 0
NudgeMinusButton toggle 2 0
InputButton toggle 2 1
XpadButton toggle 2 1
IsoLowVolume knob 256 0.501961
IsoMidVolume knob 256 0.501961
IsoHiVolume knob 256 0.501961
IsolatorButton toggle 2 0
CutAddButton toggle 2 0
TransRollButton toggle 2 0
GateDriveButton toggle 2 0
BankShiftButton toggle 2 0
RollButton toggle 2 0
KickButton toggle 2 0
SnareButton toggle 2 0
ClapButton toggle 2 0
HihatButton toggle 2 0
OverDubButton toggle 2 0
HoldButton toggle 2 0
XpadLevelVolume knob 256 0.501961
PitchVolume knob 256 0.501961
XpadPosition list 6 0
XpadTouch toggle 2 0
SceneVolume knob 256 0
Sub1Volume knob 256 0.501961
Sub2Volume knob 256 0
BpfEchoButton toggle 2 0
EchoButton toggle 2 0
NoiseButton toggle 2 0
SpiralUpButton toggle 2 0
ReverbUpButton toggle 2 0
HpfEchoButton toggle 2 0
LpfEchoButton toggle 2 0
CrushEchoButton toggle 2 0
SpiralDownButton toggle 2 0
ReverbDownButton toggle 2 0
VinylBrakeSwitch toggle 2 0
EchoSwitch toggle 2 1
BackSpinSwitch toggle 2 0
ReleaseLever list 4 0
DefaultSwitch toggle 2 1
UserSwitch toggle 2 0
BankLed1Button toggle 2 0
BankLed2Button toggle 2 0
BankLed3Button toggle 2 0
BankLed4Button toggle 2 0
DeleteButton toggle 2 0
MuteButton toggle 2 0
"

declared=$(objects "$uri" "http://lv2plug.in/ns/ext/patch#writable" | wc -l)
[ "$declared" -eq 52 ] || fail "$declared writable parameters, not 52"

while read -r name kind states default; do
  [ -n "$name" ] || continue
  s="$uri:$name"
  props=$(objects "$s" "${lv2}portProperty" | sort | tr '\n' ' ')
  points=$(objects "$s" "${lv2}scalePoint" | wc -l)
  [ "$(objects "$s" "${lv2}minimum" | number)" = "0.0" ] || fail "$name: minimum is not 0"
  [ "$(objects "$s" "${lv2}maximum" | number)" = "1.0" ] || fail "$name: maximum is not 1"
  got=$(objects "$s" "${lv2}default" | number)
  awk -v a="$got" -v b="$default" 'BEGIN { exit !(a != "" && (a - b) < 1e-6 && (b - a) < 1e-6) }' \
    || fail "$name: default '$got', not $default"
  case $kind in
    knob)
      [ -z "$props" ] || fail "$name: a knob carries $props"
      [ "$points" -eq 0 ] || fail "$name: a knob carries $points scale points" ;;
    toggle)
      [ "$props" = "<${lv2}enumeration> <${lv2}toggled> " ] || fail "$name: not a toggle ($props)"
      [ "$points" -eq "$states" ] || fail "$name: $points scale points, not $states" ;;
    list)
      [ "$props" = "<${lv2}enumeration> " ] || fail "$name: not a list of states ($props)"
      [ "$points" -eq "$states" ] || fail "$name: $points scale points, not $states" ;;
  esac
done <<<"$rows"

mbox=$(grep -F "<http://xmlns.com/foaf/0.1/mbox>" <<<"$triples" | sed -E 's/.*mbox> <([^>]*)>.*/\1/')
case $mbox in
  mailto:?*@?*) ;;
  *) fail "the author's address is '$mbox', not a mailto: URI" ;;
esac

# The validator's errors, one a line: message|subject|predicate|object.
report=$(cd "$bundle" && sord_validate "${schema_files[@]}" manifest.ttl dsp.ttl 2>&1)
errors=$(awk '/^error: /{ msg = substr($0, 8); getline s; getline p; getline o;
                          gsub(/^ +/, "", s); gsub(/^ +/, "", p); gsub(/^ +/, "", o);
                          print msg "|" s "|" p "|" o }' <<<"$report")
toggles=$(awk '$2 == "toggle" { n++ } END { print n }' <<<"$rows")
lists=$(awk '$2 == "list" { n++ } END { print n }' <<<"$rows")
known=0
while IFS='|' read -r msg subject predicate object; do
  [ -n "$msg" ] || continue
  name=${subject#"$uri:"}
  kind=$(awk -v n="$name" '$1 == n { print $2 }' <<<"$rows")
  if [ "$msg" = "Subject not in domain <${lv2}Port>" ] && [ "$predicate" = "${lv2}portProperty" ] \
     && { [ "$kind" = toggle ] || [ "$kind" = list ]; }; then
    known=$((known + 1))
  elif [ "$msg" = "Subject not in domain <http://usefulinc.com/ns/doap#Project>" ] && [ "$subject" = "$uri" ] \
     && { [ "$predicate" = "http://usefulinc.com/ns/doap#maintainer" ] || [ "$predicate" = "http://usefulinc.com/ns/doap#release" ]; }; then
    known=$((known + 1))
  else
    fail "sord_validate: $msg ($subject $predicate $object)"
  fi
done <<<"$errors"
expected=$((toggles * 2 + lists + 2))
[ "$known" -eq "$expected" ] || fail "$known errors of JUCE's generator, expected $expected"
grep -q "^Found .* errors\|^Found 0 errors\|restrictions" <<<"$report" || fail "sord_validate did not run: $report"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "LV2 description: 52 parameters as knobs, toggles and lists; only JUCE's $known generator errors"
