#!/usr/bin/env bash
# The test host loads exactly the bundle it is given. A second copy of our LV2 bundle
# (same URI, a newer version, another name as its marker) sits where a user's ~/.lv2 and
# LV2_PATH would find it, beside the other LV2 plug-ins of the machine: the bundle under
# test must be the one that plays, the copy plays only when it is the one given, and a
# bundle that is not ours (or not there) is a clear error with a non-zero exit.
#
# usage: bundle_identity_check.sh <tvq_host> <built LV2 bundle> <built VST3 bundle> <other LV2 bundle>
set -u
host=$1 lv2=$2 vst3=$3 other=$4
name="TVQ-7700 Plug-in"
marker="$name (other copy)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home LV2_PATH=$work/home/.lv2
copy="$LV2_PATH/$(basename "$lv2")"
mkdir -p "$LV2_PATH"
cp -r "$lv2" "$copy"
sed -i -e "s/doap:name \"$name\"/doap:name \"$marker\"/" -e 's/lv2:microVersion [0-9]*/lv2:microVersion 99/' "$copy/dsp.ttl"
grep -q "doap:name \"$marker\"" "$copy/dsp.ttl" && grep -q "lv2:microVersion 99" "$copy/dsp.ttl" \
  || { echo "could not mark the copy in $copy/dsp.ttl"; exit 1; }

status=0
# Plays the demo through the host: its report in render.out, its errors in render.err.
render() {
  (cd "$work" && "$host" render "$1" "$2" out.wav > "$work/render.out" 2> "$work/render.err")
}

# format | bundle given | what must play
while IFS='|' read -r format bundle plays; do
  if ! render "$format" "$bundle"; then
    echo "FAIL $format $bundle: the host did not play it"; cat "$work/render.err"; status=1; continue
  fi
  said=$(head -1 "$work/render.out")
  if [[ "$said" != "$plays ($format, $bundle) played"* ]]; then
    echo "FAIL $format $bundle: expected $plays to play, the host said: $said"; status=1
  else
    echo "ok   $format $bundle: $said"
  fi
done <<EOF
LV2|$lv2|$name
LV2|$copy|$marker
VST3|$vst3|$name
EOF

# format | bundle given | why it must be refused
while IFS='|' read -r format bundle why; do
  said="could not load $bundle: $why"
  if render "$format" "$bundle"; then
    echo "FAIL $format $bundle: played, but it is not our plug-in: $(head -1 "$work/render.out")"; status=1
  elif ! grep -qF -- "$said" "$work/render.err"; then
    echo "FAIL $format $bundle: the host did not say \"$said\":"; cat "$work/render.err"; status=1
  else
    echo "ok   $format $bundle refused: $why"
  fi
done <<EOF
LV2|$other|the LV2 bundle $other does not hold
LV2|$work/missing.lv2|no LV2 bundle at
LV2|$vst3|no LV2 bundle at
VST3|$lv2|the VST3 bundle $lv2 holds no plug-in named $name
VST3|$work/missing.vst3|the VST3 bundle $work/missing.vst3 holds no plug-in named $name
EOF

# A newer copy on the system's LV2 path wins lilv's choice in any order: the host must
# refuse it, not play it. It is put there in a mount namespace of the check's own, where
# the namespace can be had (as root); nothing outside sees it.
system_copy() {
  mount -t tmpfs tvq /usr/local/lib && mkdir /usr/local/lib/lv2 && cp -r "$copy" /usr/local/lib/lv2/ || exit 90
  cd "$work" && exec "$host" render LV2 "$lv2" out.wav > "$work/render.out" 2> "$work/render.err"
}
export -f system_copy; export copy work host lv2
rc=90
unshare -m true 2> /dev/null && { unshare -m bash -c system_copy; rc=$?; }
if [ $rc = 90 ]; then
  echo "--   a newer copy on the system's LV2 path: not checked (no mount namespace here)"
elif [ $rc = 0 ]; then
  echo "FAIL a newer copy on the system's LV2 path: played: $(head -1 "$work/render.out")"; status=1
elif ! grep -qF "could not load $lv2: the plug-in ran from /usr/local/lib/lv2/" "$work/render.err"; then
  echo "FAIL a newer copy on the system's LV2 path: the host did not name it:"; cat "$work/render.err"; status=1
else
  echo "ok   a newer copy on the system's LV2 path refused: $(grep -F "could not load" "$work/render.err")"
fi

# The hosted tests under the same home run the bundle under test, not the copy.
if "$host" --gtest_filter='Formats/HostedPlugin.IdentifiesItselfAsAStereoEffectWithoutMidi/LV2' > "$work/gtest.out" 2>&1 \
  && grep -q '^\[  PASSED  \] 1 test' "$work/gtest.out"; then
  echo "ok   the hosted LV2 test ran the bundle under test"
else
  echo "FAIL the hosted LV2 test with a copy in ~/.lv2:"; cat "$work/gtest.out"; status=1
fi
exit $status
