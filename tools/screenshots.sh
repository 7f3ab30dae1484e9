#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots/ from the built program on a virtual X server:
#   bash tools/screenshots.sh [program]        (default: build/app/pomupochi)
# Needs xvfb, xdotool, imagemagick and openbox.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="$(realpath "${1:-$here/build/app/pomupochi}")"
shots="$here/docs/screenshots"

mkdir -p "$shots"
folder="$(mktemp -d)"
cleanup() {
    if [ -n "${pid:-}" ]; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$folder"
}
trap cleanup EXIT
mkfifo "$folder/display"
sh "$here/tests/support/xvfb.sh" 3 3>"$folder/display" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 30 number <"$folder/display" || { echo "Xvfb did not start" >&2; exit 1; }
rm -f "$folder/display"
export DISPLAY=":$number"
cp "$here/data/sound.wav" "$folder/"
printf 'はなこ' | iconv -f UTF-8 -t CP932 > "$folder/text1.txt"

(cd "$folder" && QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy exec "$program" 2>program.log) &
pid=$!

# Id of the program's visible window with this title, once it is there.
window() {
    local wid
    for _ in $(seq 100); do
        for wid in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            if [ "$(xdotool getwindowname "$wid")" = "$1" ]; then
                echo "$wid"
                return
            fi
        done
        sleep 0.1
    done
    echo "no window titled $1" >&2
    exit 1
}

shoot() {
    sleep 0.5
    import -window "$1" "$shots/$2.png"
    echo "wrote docs/screenshots/$2.png"
}

main="$(window "ぽむポチポチ")"
xdotool windowfocus --sync "$main"
xdotool key --delay 80 a s d f g h j k l
shoot "$main" main

xdotool windowfocus --sync "$main"
xdotool key alt+s
sleep 0.3
xdotool key s
dialog="$(window "設定")"
shoot "$dialog" settings
xdotool windowfocus --sync "$dialog"
xdotool key Return

xdotool windowfocus --sync "$main"
xdotool key alt+h
sleep 0.3
xdotool key v
about="$(window "バージョン情報")"
shoot "$about" about
xdotool windowfocus --sync "$about"
xdotool key Return

xdotool windowfocus --sync "$main"
xdotool key alt+h
sleep 0.3
xdotool key h
howto="$(window "使い方")"
shoot "$howto" howto
# Locked, in a program of its own under a window manager, which makes it full screen: the
# whole screen, keys typed while the keyboard is held.
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
(cd "$folder" && QT_QPA_PLATFORM=xcb SDL_AUDIODRIVER=dummy exec "$program" 2>program.log) &
pid=$!
main="$(window "ぽむポチポチ")"
xdotool windowfocus --sync "$main"
xdotool key alt+s
sleep 0.3
xdotool key l
sleep 1
xdotool key --delay 80 q w e r t y
shoot root locked
kill "$wm"
