#!/usr/bin/env bash
# Builds ぽむポチポチ for 64-bit Windows on Debian 12 and checks it under Wine:
#   bash tools/windows/build.sh        (also: bash tools/setup.sh windows)
# Installs the cross toolchain, NSIS and Wine from Debian; builds Qt base and SDL2 for Windows
# and the speech synthesiser (Open JTalk) from Debian's source packages once (cached, see deps.sh
# and speech-deps.sh); cross-compiles the program and its
# tests into build-windows/ (the windows preset in CMakePresets.json); packs
# build-windows/pomupochi-setup-<version>.exe (package.sh); then runs the Wine checks (check.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$here"
. "$here/tools/root.sh"
build="$here/build-windows"
started=$SECONDS

packages=(cmake ninja-build pkg-config dpkg-dev qt6-base-dev qt6-base-dev-tools libsdl2-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    nsis wine wine64 icoutils xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
    fonts-ipafont-gothic fonts-wine pulseaudio pulseaudio-utils python3-xlib openbox
    xserver-xephyr)
install_missing --no-install-recommends "${packages[@]}"

echo "Windows dependencies (Qt base, SDL2): built once, then taken from the cache"
deps="$(bash "$here/tools/windows/deps.sh" | tail -n 1)"
[ -f "$deps/.complete" ] || { echo "deps.sh did not finish: $deps" >&2; exit 1; }

echo "The speech synthesiser for Windows (Open JTalk): built once, then taken from the cache"
speech="$(bash "$here/tools/windows/speech-deps.sh" | tail -n 1)"
[ -f "$speech/.complete" ] || { echo "speech-deps.sh did not finish: $speech" >&2; exit 1; }

# The preset takes the dependency folders from the environment.
export POMU_WIN_DEPS="$deps" POMU_WIN_SPEECH="$speech"
cmake --preset windows >/dev/null
cmake --build --preset windows --parallel "$(nproc)"

bash "$here/tools/windows/package.sh" "$build"
echo "Built in $((SECONDS - started)) s"

bash "$here/tools/windows/check.sh" "$build"
echo "Windows build and checks passed in $((SECONDS - started)) s"
