#!/usr/bin/env bash
# Installs what is missing (Debian 12), builds, then runs the program or every test.
#   bash tools/setup.sh run    start the program
#   bash tools/setup.sh test   build and run all tests
#   bash tools/setup.sh windows   build the Windows installer and check it under Wine
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
mode="${1:-}"
case "$mode" in
run | test) ;;
windows) exec bash "$here/tools/windows/build.sh" ;;
*)
    echo "usage: bash tools/setup.sh run|test|windows" >&2
    exit 2
    ;;
esac

build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl-dev
    libsdl2-dev qt6-qpa-plugins fonts-ipafont-gothic)
test_packages=(xvfb xauth xdotool x11-utils dbus at-spi2-core python3-pyatspi desktop-file-utils
    appstream clang libclang-rt-14-dev valgrind imagemagick librsvg2-bin sox)
packages=("${build_packages[@]}")
[ "$mode" = test ] && packages+=("${test_packages[@]}")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

jobs="$(nproc)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --parallel "$jobs"

if [ "$mode" = run ]; then
    exec "$here/build/app/pomupochi-launcher"
fi

ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

# The same program and tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# leak checking on.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOMU_SANITIZE=ON >/dev/null
cmake --build build-asan --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 600

# The libFuzzer targets (each runs for a bounded time) and the core tests, built with clang.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPOMU_FUZZ=ON -DPOMU_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz --parallel "$jobs"
ctest --test-dir build-fuzz --output-on-failure --parallel "$jobs" --timeout 600
