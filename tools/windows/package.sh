#!/usr/bin/env bash
# Installs the cross-built program with every DLL it needs into <build>/stage (the install rules
# in data/CMakeLists.txt) and packs the installer <build>/pomupochi-setup-<version>.exe with NSIS.
#   package.sh <build folder>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "$1")"
stage="$build/stage"
. "$build/version.env"
setup="$build/pomupochi-setup-$POMU_VERSION.exe"

rm -rf "$stage"
cmake --install "$build" --prefix "$stage" --strip >"$build/install.log" ||
    { cat "$build/install.log" >&2; exit 1; }

# The uninstaller removes exactly these files and then the folders if they are empty.
files="$build/installed-files.nsh"
(
    cd "$stage"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|    Delete "$INSTDIR\\&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|    RMDir "$INSTDIR\\&"|'
) >"$files"

size_kb="$(du -sk "$stage" | cut -f1)"
makensis -V2 -DSTAGE="$stage" -DFILES="$files" -DSIZE_KB="$size_kb" -DVERSION="$POMU_VERSION" \
    -DPRODUCT_VERSION="$POMU_PRODUCT_VERSION" -DOUTFILE="$setup" "$here/tools/windows/installer.nsi"
echo "Installer: $setup ($(du -h "$setup" | cut -f1))"
