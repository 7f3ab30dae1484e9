#!/bin/sh
# no_display.sh <program> <launcher>
# Without a display (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM) the program, started
# directly or through the launcher, says so in one line on standard error and ends with a
# failure code, instead of Qt's abort. A platform named in QT_QPA_PLATFORM (the tests'
# offscreen one) still starts.
set -eu
program="$1"
launcher="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
cd "$work"

# expect_no_display <case> <command...>
expect_no_display() {
    name="$1"
    shift
    code=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_DATA_HOME HOME="$work/home" \
        "$@" 2>"$work/stderr" || code=$?
    [ "$code" -ne 0 ] || fail "$name: exit code 0"
    [ "$code" -lt 128 ] || fail "$name: ended by signal $((code - 128)): $(cat "$work/stderr")"
    [ "$(wc -l <"$work/stderr")" -eq 1 ] ||
        fail "$name: expected one line on standard error, got: $(cat "$work/stderr")"
    grep -q '起動できません.*no display' "$work/stderr" ||
        fail "$name: not the no-display line: $(cat "$work/stderr")"
}
expect_no_display "program" "$program"
expect_no_display "through the launcher" "$launcher"
[ -f "$work/home/.local/share/pomupochi/sound.wav" ] ||
    fail "the launcher did not prepare the folder before starting the program"

# The offscreen platform: the program starts and keeps running until stopped.
code=0
env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_DATA_HOME QT_QPA_PLATFORM=offscreen \
    SDL_AUDIODRIVER=dummy HOME="$work/home" timeout 3 "$launcher" 2>"$work/stderr" || code=$?
[ "$code" -eq 124 ] ||
    fail "offscreen: exit code $code, expected to run until stopped: $(cat "$work/stderr")"
! grep -q 'no display' "$work/stderr" || fail "offscreen: said there is no display"
echo "no display ok"
