#!/usr/bin/env bash
# Builds the Windows dependencies from Debian's own source packages of the versions installed for
# Linux: Qt base (Core, Gui, Widgets, Test, the Windows platform plugin and styles) and SDL2, with
# the mingw-w64 cross compiler. The result is cached outside the tree in a folder named after
# those versions; a second run finds it and builds nothing. Prints the folder on its last line.
#   bash tools/windows/deps.sh
# POMU_WIN_CACHE overrides the cache folder (default: ~/.cache/pomupochi-windows).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$here/tools/root.sh"
toolchain="$here/tools/windows/mingw64.cmake"
cache="${POMU_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pomupochi-windows}"

srcver() { dpkg-query -W -f='${source:Version}' "$1"; }
qt_version="$(srcver qt6-base-dev)"
sdl_version="$(srcver libsdl2-dev)"
gcc_version="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)"
key="qtbase-${qt_version}_sdl2-${sdl_version}_mingw-${gcc_version}"
key="${key//[^A-Za-z0-9._+-]/_}"
prefix="$cache/$key"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

bash "$here/tools/windows/deb-src.sh"

# A run that stopped part-way (a failed step, an interrupted build) goes on from where it was:
# CMake and ninja rebuild only what changed.
work="$cache/work-$key"
if [ ! -f "$work/sources.ok" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    (cd "$work" && apt-get source -qq "qt6-base=$qt_version" "libsdl2=$sdl_version" >source.log 2>&1) ||
        {
            cat "$work/source.log" >&2
            exit 1
        }
    touch "$work/sources.ok"
fi
cd "$work"
qtsrc="$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)"
sdlsrc="$(find . -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)"

# Qt 6.4's GUI library has the DirectWrite font database only with Direct2D on, but its Windows
# plugin refers to it whenever DirectWrite 3 is on: make the plugin ask for both. (It is used
# only when asked for with -platform windows:fontengine=directwrite.)
sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
    "$qtsrc/src/plugins/platforms/windows/qwindowsintegration.cpp"
jobs="$(nproc)"

# The time each run spent building, one line a run; a run stopped by SIGKILL or a power cut
# leaves "?" so the total is not passed off as the whole build time.
times="$work/build-seconds"
echo "?" >>"$times"
start=$SECONDS
note_time() { sed -i "\$s/.*/$((SECONDS - start))/" "$times"; }
trap note_time EXIT
trap 'exit 130' INT TERM HUP

# SDL2: only its audio is used, but the library is built whole apart from its tests.
cmake -S "$sdlsrc" -B sdl-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF >sdl-configure.log
cmake --build sdl-build --parallel "$jobs" >sdl-build.log
cmake --install sdl-build >/dev/null

# Qt base, with the host tools (moc, uic, rcc) taken from Debian's qt6-base-dev-tools. ICU is
# off: Shift-JIS goes through Windows' own code page 932 there. The Debian source has no Wacom
# tablet header, so tablet events are off; OpenGL must stay on for the Windows plugin to build.
cmake -S "$qtsrc" -B qt-build -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    -DFEATURE_icu=OFF -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF \
    >qt-configure.log
cmake --build qt-build --parallel "$jobs" >qt-build.log
cmake --install qt-build >/dev/null

note_time
trap - EXIT
runs="$(wc -l <"$times")"
total="$(awk '$1 != "?" { t += $1 } END { print t + 0 }' "$times")"
if [ "$runs" -eq 1 ]; then
    echo "built in $total s" >"$prefix/.complete"
elif grep -q '?' "$times"; then
    echo "built in $runs runs (a stopped build resumed); the timed ones took $total s" \
        >"$prefix/.complete"
else
    echo "built in $total s over $runs runs (a stopped build resumed)" >"$prefix/.complete"
fi
cd "$cache"
rm -rf "$work"
echo "$prefix"
