#!/usr/bin/env bash
# Builds ぽむポチポチ for 64-bit Windows on Debian 12 and checks it under Wine:
#   bash tools/windows/build.sh        (also: bash tools/setup.sh windows)
# Installs the cross toolchain, NSIS and Wine from Debian; builds Qt base and SDL2 for Windows
# from Debian's source packages once (cached, see deps.sh); cross-compiles the program and its
# tests into build-windows/; packs build-windows/pomupochi-setup-1.0.0.1.exe; then runs the
# Wine checks (check.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$here"
build="$here/build-windows"
started=$SECONDS

packages=(cmake ninja-build pkg-config dpkg-dev qt6-base-dev qt6-base-dev-tools libsdl2-dev
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
    nsis wine wine64 icoutils xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick
    fonts-ipafont-gothic)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        --no-install-recommends "${missing[@]}"
fi

echo "Windows dependencies (Qt base, SDL2): built once, then taken from the cache"
deps="$(bash "$here/tools/windows/deps.sh" | tail -n 1)"
[ -f "$deps/.complete" ] || { echo "deps.sh did not finish: $deps" >&2; exit 1; }

jobs="$(nproc)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/tools/windows/mingw64.cmake" -DPOMU_WIN_DEPS="$deps" \
    -DCMAKE_PREFIX_PATH="$deps" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$here/tools/windows/wine-run.sh;$deps" >/dev/null
tests=(tst_typingengine tst_shiftjis tst_settingsstore tst_hostilesettings tst_clipcursor
    tst_hostilesound tst_wavefile tst_settingsdialog tst_infodialogs tst_mainwindow tst_startup tst_typingarea
    tst_inputmethodswitch)
cmake --build "$build" --parallel "$jobs" --target pomupochi "${tests[@]}"

bash "$here/tools/windows/package.sh" "$build" "$deps"
echo "Built in $((SECONDS - started)) s: $build/pomupochi-setup-1.0.0.1.exe"

bash "$here/tools/windows/check.sh" "$build" "$deps"
echo "Windows build and checks passed in $((SECONDS - started)) s"
