#!/bin/sh
# install_tree.sh <build dir> <bin dir> <data dir> <stub program>
# Installs into a temporary DESTDIR and checks that every file a desktop expects is there, and
# that the installed launcher finds the program and the default sound from where it lies.
set -eu
build="$1"
bindir="$2"
datadir="$3"
stub="$4"
dest="$(mktemp -d)"
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr > "$dest.log" 2>&1 ||
    { cat "$dest.log" >&2; rm -f "$dest.log"; exit 1; }
rm -f "$dest.log"
missing=0
for f in "$bindir/pomupochi" "$bindir/pomupochi-launcher" \
    "$datadir/applications/io.github.pomupochi.desktop" \
    "$datadir/metainfo/io.github.pomupochi.metainfo.xml" \
    "$datadir/icons/hicolor/32x32/apps/pomupochi.png" \
    "$datadir/icons/hicolor/48x48/apps/pomupochi.png" \
    "$datadir/icons/hicolor/128x128/apps/pomupochi.png" \
    "$datadir/icons/hicolor/scalable/apps/pomupochi.svg" \
    "$datadir/pomupochi/sound.wav" "$datadir/pomupochi/kana.bank"; do
    [ -f "$dest/usr/$f" ] || { echo "missing: /usr/$f" >&2; missing=1; }
done
for f in "$bindir/pomupochi" "$bindir/pomupochi-launcher"; do
    [ -x "$dest/usr/$f" ] || { echo "not executable: /usr/$f" >&2; missing=1; }
done
[ "$missing" -eq 0 ] || exit 1

cp "$stub" "$dest/usr/$bindir/pomupochi"
HOME="$dest/home" XDG_DATA_HOME="$dest/data" "$dest/usr/$bindir/pomupochi-launcher"
cmp -s "$dest/usr/$datadir/pomupochi/sound.wav" "$dest/data/pomupochi/sound.wav" ||
    { echo "installed launcher did not copy the installed sound" >&2; exit 1; }
[ "$(cat "$dest/data/pomupochi/started-here.txt")" = "$dest/data/pomupochi" ] ||
    { echo "installed launcher did not start the installed program" >&2; exit 1; }

# It reports a folder it cannot make (no display and no notification service here: on standard
# error only).
touch "$dest/file"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$dest/no-bus" HOME="$dest/home" \
    XDG_DATA_HOME="$dest/file" "$dest/usr/$bindir/pomupochi-launcher" 2>"$dest/stderr" &&
    code=0 || code=$?
[ "$code" -eq 1 ] && grep -qF "$dest/file/pomupochi: " "$dest/stderr" ||
    { echo "installed launcher did not report a folder it cannot make" >&2; exit 1; }
echo "install tree ok"
