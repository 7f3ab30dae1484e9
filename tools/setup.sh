#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then runs the program or every test.
#   bash tools/setup.sh run    build the program and start it
#   bash tools/setup.sh test   build and run all tests
#   bash tools/setup.sh package   build the Debian package into build-deb/
#   bash tools/setup.sh windows   build the Windows installer and check it under Wine
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
. "$here/tools/root.sh"
mode="${1:-}"
case "$mode" in
run | test | package) ;;
windows) exec bash "$here/tools/windows/build.sh" ;;
*)
    echo "usage: bash tools/setup.sh run|test|package|windows" >&2
    exit 2
    ;;
esac

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    libsdl2-dev libpulse-dev libpipewire-0.3-dev qt6-qpa-plugins fonts-ipafont-gothic)
# Qt's Wayland platform: the program runs natively on a Wayland desktop.
build_packages+=(qt6-wayland)
# The baby lock: X11 keyboard grabs (xcb), and the Wayland keyboard-shortcuts inhibitor made
# from its protocol description (wayland-scanner) on Qt's own Wayland connection (Qt's
# native-interface header).
build_packages+=(libxcb1-dev libwayland-dev libwayland-bin wayland-protocols qt6-base-private-dev)
# The lock's power keys: logind's inhibitor asked for over a system-bus connection of its own.
build_packages+=(libsystemd-dev)
# ことば: the speech synthesiser and its dictionary (run, not linked; the voice is in data/).
build_packages+=(open-jtalk open-jtalk-mecab-naist-jdic)
test_packages=(xvfb xauth xdotool x11-utils dbus at-spi2-core python3-pyatspi desktop-file-utils
    appstream clang libclang-rt-14-dev valgrind imagemagick librsvg2-bin sox)
# Real-window tests on Wayland: a headless compositor, a virtual keyboard, screenshots.
test_packages+=(sway wtype grim)
# bench_sound_path's same-job Qt program: QSoundEffect (libqt6multimedia6 brings its GStreamer
# and FFmpeg back ends; a sound effect plays through its own PulseAudio client).
test_packages+=(qt6-multimedia-dev)
# The lock's logind tests: a stand-in logind (python3-dbusmock's template) on a bus of their own.
test_packages+=(python3-dbusmock)
packages=("${build_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")
# The Debian package: cpack needs dpkg-shlibdeps and file; its test lintian and debootstrap.
[ "$mode" = run ] || packages+=(dpkg-dev file)
[ "$mode" = test ] && packages+=(lintian debootstrap)

install_missing "${packages[@]}"
if [ "$mode" = test ]; then
    # Real sound servers for the sound-server tests, bench_sound_path and bench_big_character
    # (python3-xlib: key times and screen changes from the X server). Without their recommends:
    # no session services get pulled in.
    install_missing --no-install-recommends pulseaudio pulseaudio-utils pipewire pipewire-pulse \
        wireplumber python3-xlib
    # Smash tests on X11 and bench_big_character: a window manager (with the usual key bindings
    # for the smash tests), and setxkbmap for the X server's Japanese keymap. Without
    # recommends: no settings tool or screenshot program.
    install_missing --no-install-recommends openbox x11-xkb-utils
    # Japanese input methods (Mozc through IBus and through Fcitx 5) for the input-method
    # tests; their recommends are desktop front ends and settings tools the tests do not use.
    install_missing --no-install-recommends ibus ibus-mozc fcitx5 fcitx5-mozc \
        fcitx5-frontend-qt6
fi

if [ "$mode" = package ]; then
    exec bash tools/build-deb.sh build-deb
fi

# The builds and test runs are described once, in CMakePresets.json; here they only use all cores.
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

if [ "$mode" = run ]; then
    cmake --preset development >/dev/null
    # Only what runs: the program and the launcher, which brings the run-time data along; the
    # tests and benchmarks are built by `test`.
    cmake --build --preset development --target pomupochi pomupochi-launcher
    exec "$here/build/app/pomupochi-launcher"
fi

cmake --workflow --preset development
# The same program and tests built with AddressSanitizer and UndefinedBehaviorSanitizer, leak
# checking on.
cmake --workflow --preset sanitizers
# The libFuzzer targets (each runs for a bounded time) and the core tests, built with clang.
cmake --workflow --preset fuzzing
