#!/usr/bin/env bash
# The plug-in's folders take a spin lock only as a TvqSpinLock, which the real-time watch
# counts; a juce::SpinLock used directly would be a lock the watch never sees.
set -u
root=$1
hits=$(cd "$root" && grep -rnE --include='*.h' --include='*.cpp' '\bSpinLock\b' \
           customize params link core editor widgets skins | grep -v '^customize/TvqSpinLock\.h:')
if [ -n "$hits" ]; then
    echo "spin locks the watch does not see (make them TvqSpinLock):"
    echo "$hits"
    exit 1
fi
echo "every spin lock of the plug-in's folders is a TvqSpinLock"
