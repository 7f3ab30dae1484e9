#!/usr/bin/env bash
# deb_install.sh <source tree> <package build folder>
# Builds the Debian package as `bash tools/setup.sh package` does and checks it with lintian
# (no errors). Then installs it with apt-get into a fresh Debian system that debootstrap makes
# from this machine's own apt sources, and checks there, as an ordinary user, that
# pomupochi-launcher starts the program with its clip (on an Xvfb server of this machine: a key
# press sends the clip to SDL's file-writing audio driver), and that apt-get remove takes away
# every file of the package but leaves the user's folder alone.
set -euo pipefail
source_tree="$1"
build="$2"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
start="${POMU_DEB_START:-$(date +%s)}"
step() {
    echo "== $* ($(($(date +%s) - start)) s)"
}

# First, outside: the package and lintian. Then the script runs itself again in a mount
# namespace of its own, on a file system in memory: whatever it mounts goes away with its last
# process, and a throw-away system needs no disk writes.
if [ -z "${POMU_DEB:-}" ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "debootstrap and chroot need root: skipped"
        exit 77
    fi
    step "building the package"
    bash "$source_tree/tools/build-deb.sh" "$build"
    debs=("$build"/pomupochi_*_"$(dpkg --print-architecture)".deb)
    deb="${debs[0]}"
    [ -f "$deb" ] || fail "no package in $build"
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

    step "lintian"
    code=0
    tags="$(lintian --pedantic --display-info --fail-on error "$deb" 2>&1)" || code=$?
    printf '%s\n' "$tags" | grep -v '^running with root' || true
    [ "$code" -eq 0 ] || fail "lintian reports errors"

    work="$(mktemp -d)"
    code=0
    POMU_DEB="$deb" POMU_DEB_WORK="$work" POMU_DEB_START="$start" \
        unshare --mount --propagation private bash "$0" "$@" || code=$?
    rm -rf "$work"
    exit "$code"
fi
deb="$POMU_DEB"
work="$POMU_DEB_WORK"
mount -t tmpfs -o size=4g,mode=0755 tmpfs "$work"
root="$work/root"
helpers=()
cleanup() {
    for pid in ${helpers[@]+"${helpers[@]}"}; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap cleanup EXIT

# The Debian archive this machine installs from, and its proxy if it uses one.
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
mirror="$(apt-get indextargets --format '$(REPO_URI)' 'Identifier: Packages' 'Label: Debian' \
    "Codename: $codename" 'Component: main' | head -n 1)"
[ -n "$mirror" ] || fail "this machine's apt sources have no Debian $codename main"
sources="$(apt-get indextargets --format 'deb $(REPO_URI) $(CODENAME) $(COMPONENT)' \
    'Identifier: Packages' 'Origin: Debian' | sort -u)"
http_proxy=""
eval "$(apt-config shell http_proxy Acquire::http::Proxy)"
if [ -n "$http_proxy" ]; then
    export http_proxy
fi

step "debootstrap $codename"
debootstrap --variant=minbase "$codename" "$root" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || {
    tail -n 30 "$work/debootstrap.log" >&2
    fail "debootstrap failed"
}
printf '%s\n' "$sources" >"$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
if [ -n "$http_proxy" ]; then
    printf 'Acquire::http::Proxy "%s";\n' "$http_proxy" >"$root/etc/apt/apt.conf.d/01proxy"
fi

mount -t proc proc "$root/proc"

# in_root <command...>: runs a command as root in the new system.
in_root() {
    chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
        DEBIAN_FRONTEND=noninteractive "$@"
}

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$root/tmp/"
in_root apt-get update -qq
in_root apt-get install -y -q "./tmp/$(basename "$deb")" >"$work/install.log" 2>&1 || {
    tail -n 30 "$work/install.log" >&2
    fail "apt-get install failed"
}
grep -E '^[0-9]+ upgraded' "$work/install.log" || true
in_root dpkg-query -L pomupochi >"$work/listed"
for f in /usr/bin/pomupochi /usr/bin/pomupochi-launcher \
    /usr/share/applications/io.github.pomupochi.desktop \
    /usr/share/metainfo/io.github.pomupochi.metainfo.xml \
    /usr/share/icons/hicolor/32x32/apps/pomupochi.png \
    /usr/share/icons/hicolor/48x48/apps/pomupochi.png \
    /usr/share/icons/hicolor/128x128/apps/pomupochi.png \
    /usr/share/icons/hicolor/scalable/apps/pomupochi.svg \
    /usr/share/pomupochi/sound.wav /usr/share/pomupochi/kana.bank \
    /usr/share/pomupochi/nitech_jp_atr503_m001.htsvoice \
    /usr/share/doc/pomupochi/copyright; do
    grep -qxF "$f" "$work/listed" && [ -f "$root$f" ] || fail "$f not installed"
done
# The package's files (not its folders, which other packages share).
while IFS= read -r f; do
    if [ -f "$root$f" ] || [ -L "$root$f" ]; then
        printf '%s\n' "$f"
    fi
done <"$work/listed" >"$work/files"

step "starting pomupochi-launcher as a user"
in_root useradd --create-home --shell /bin/sh parent
uid="$(in_root id -u parent)"
gid="$(in_root id -g parent)"
mkfifo "$work/display"
sh "$source_tree/tests/support/xvfb.sh" 3 3>"$work/display" >/dev/null 2>&1 &
helpers+=("$!")
read -r -t 30 number <"$work/display" || fail "Xvfb did not start"
export DISPLAY=":$number"
# The program reaches the X server through its abstract socket, which a chroot does not hide.
chroot --userspec="$uid:$gid" "$root" env -i HOME=/home/parent USER=parent LANG=C.UTF-8 \
    PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/tmp/pomu-audio.raw pomupochi-launcher \
    >"$work/program.log" 2>&1 &
program="$!"
helpers+=("$program")
window=""
for _ in $(seq 150); do
    kill -0 "$program" 2>/dev/null || {
        cat "$work/program.log" >&2
        fail "the program ended early"
    }
    window="$(xdotool search --onlyvisible --name '^ぽむポチポチ$' 2>/dev/null | head -n 1)" || true
    [ -z "$window" ] || break
    sleep 0.2
done
[ -n "$window" ] || fail "no main window within 30 s"
# ことば's synthesiser and dictionary came along as the package recommends them.
[ -x "$root/usr/bin/open_jtalk" ] && [ -f "$root/var/lib/mecab/dic/open-jtalk/naist-jdic/sys.dic" ] ||
    fail "apt-get did not install the recommended speech synthesiser and its dictionary"
folder="$root/home/parent/.local/share/pomupochi"
cmp -s "$root/usr/share/pomupochi/sound.wav" "$folder/sound.wav" ||
    fail "the default clip is not in the user's folder"
[ "$(stat -c %u "$folder/sound.wav")" = "$uid" ] || fail "the clip does not belong to the user"
xdotool windowfocus --sync "$window"
xdotool key a
python3 - "$root/usr/share/pomupochi/sound.wav" "$root/tmp/pomu-audio.raw" <<'PY' ||
import sys, time, wave
with wave.open(sys.argv[1], "rb") as w:
    clip = w.readframes(w.getnframes())
deadline = time.monotonic() + 15
while time.monotonic() < deadline:
    try:
        with open(sys.argv[2], "rb") as f:
            if clip in f.read():
                sys.exit(0)
    except FileNotFoundError:
        pass
    time.sleep(0.2)
sys.exit(1)
PY
    fail "a key press did not send the clip to the audio output"
kill -TERM "$program"
for _ in $(seq 50); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.2
done
! kill -0 "$program" 2>/dev/null || fail "the program did not end on SIGTERM"
[ -f "$folder/text1.txt" ] || fail "the program kept no settings file in the user's folder"

step "apt-get remove pomupochi"
in_root apt-get remove -y -qq pomupochi >"$work/remove.log" 2>&1 || {
    tail -n 30 "$work/remove.log" >&2
    fail "apt-get remove failed"
}
while IFS= read -r f; do
    if [ -e "$root$f" ] || [ -L "$root$f" ]; then
        fail "$f left after apt-get remove"
    fi
done <"$work/files"
left="$(cd "$root" && find . -xdev \( -path ./home -o -path ./tmp -o -path ./proc \) -prune \
    -o -name '*pomupochi*' -print)"
[ -z "$left" ] || fail "left after apt-get remove: $left"
for f in sound.wav text1.txt; do
    [ -f "$folder/$f" ] || fail "apt-get remove took $f from the user's folder"
done
step "package ok"
