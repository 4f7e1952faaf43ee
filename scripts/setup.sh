#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the run need.
# Only what is missing is installed; safe to run again.
#   setup.sh --list   prints the package names, one a line, and installs nothing
#                     (scripts/check-packages.sh checks the build's files against it)
set -euo pipefail

PKGS=(
  g++ cmake ninja-build make pkgconf ccache
  # applies the patches of cmake/juce-patches to a copy of JUCE's module at configure time
  patch
  juce-modules-source
  libasound2-dev libfreetype-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
  libxcursor-dev libxrender-dev libpng-dev libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsoxr-dev libsamplerate0-dev
  clang libclang-rt-14-dev
  fonts-dejavu-core fonts-dejavu-extra
  xvfb xauth twm xdotool
  # twm exits at once ("unable to open fontset") without the X core fonts.
  xfonts-base xfonts-75dpi xfonts-100dpi
  jackd2 libjack-jackd2-dev jalv lilv-utils
  lv2-dev sordi
  # Other LV2 plug-ins beside ours, as on a musician's machine: the hosted tests must
  # load exactly the bundle they built, never the first plug-in of the LV2 world.
  lv2-examples ardour-lv2-plugins
  # Ardour 7: the suite runs the VST3 in it, headless (ardour7-lua, and its own export).
  ardour
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${PKGS[@]}"
  exit 0
fi

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks about realtime priority; answer no without a prompt.
echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections 2>/dev/null || true
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
