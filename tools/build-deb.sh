#!/usr/bin/env bash
# Builds the Debian package pomupochi_<version>_<arch>.deb into a build folder of its own, with
# Debian's compiler and linker flags (hardening), and prints the package's path.
#   bash tools/build-deb.sh <build folder>
# The build is the debian-package preset (CMakePresets.json) in the given folder; the flags come
# from dpkg-buildflags, which the preset reads from the environment.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(mkdir -p "$1" && cd "$1" && pwd)"
cd "$here"
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake --preset debian-package -B "$build" >/dev/null
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
rm -f "$build"/pomupochi_*.deb
(cd "$build" && cpack -G DEB)
