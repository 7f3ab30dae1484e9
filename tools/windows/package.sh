#!/usr/bin/env bash
# Gathers the cross-built program and every DLL it needs into <build>/stage and packs the
# installer <build>/pomupochi-setup-1.0.0.1.exe with NSIS.
#   package.sh <build folder> <dependency folder>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "$1")"
deps="$(realpath "$2")"
stage="$build/stage"
cxx=x86_64-w64-mingw32-g++-posix
objdump=x86_64-w64-mingw32-objdump
strip=x86_64-w64-mingw32-strip
search=("$deps/bin" "$(dirname "$($cxx -print-file-name=libstdc++-6.dll)")"
    "$(dirname "$($cxx -print-file-name=libwinpthread-1.dll)")")

rm -rf "$stage"
mkdir -p "$stage/platforms" "$stage/styles"
cp "$build/app/pomupochi.exe" "$build/app/pomupochi.ico" "$stage/"
cp "$here/data/sound.wav" "$stage/"
cp "$deps/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$deps/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"
# The program loads SDL at run time, so no import names it.
cp "$deps/bin/SDL2.dll" "$stage/"

# The DLLs the program, the plugins and SDL import, and theirs in turn; system DLLs are not
# found in the search folders and stay out.
queue=("$stage/pomupochi.exe" "$stage/platforms/qwindows.dll" "$stage/styles/qwindowsvistastyle.dll"
    "$stage/SDL2.dll")
while [ "${#queue[@]}" -gt 0 ]; do
    file="${queue[0]}"
    queue=("${queue[@]:1}")
    while read -r dll; do
        [ -e "$stage/$dll" ] && continue
        for dir in "${search[@]}"; do
            found="$(find "$dir" -maxdepth 1 -iname "$dll" -print -quit)"
            if [ -n "$found" ]; then
                cp "$found" "$stage/$dll"
                queue+=("$stage/$dll")
                break
            fi
        done
    done < <("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
find "$stage" -iname '*.dll' -exec "$strip" --strip-unneeded {} +
"$strip" --strip-unneeded "$stage/pomupochi.exe"

# The uninstaller removes exactly these files and then the folders if they are empty.
files="$build/installed-files.nsh"
(
    cd "$stage"
    find . -type f | sort | sed 's|^\./||; s|/|\\|g; s|.*|    Delete "$INSTDIR\\&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|    RMDir "$INSTDIR\\&"|'
) >"$files"

size_kb="$(du -sk "$stage" | cut -f1)"
makensis -V2 -DSTAGE="$stage" -DFILES="$files" -DSIZE_KB="$size_kb" \
    -DOUTFILE="$build/pomupochi-setup-1.0.0.1.exe" "$here/tools/windows/installer.nsi"
echo "Installer: $build/pomupochi-setup-1.0.0.1.exe ($(du -h "$build/pomupochi-setup-1.0.0.1.exe" | cut -f1))"
