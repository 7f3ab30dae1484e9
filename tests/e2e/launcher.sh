#!/bin/sh
# launcher.sh <launcher with a stub program> <default sound.wav>
# The launcher makes the per-user folder, copies the default sound there only while none is
# present, and starts the program inside it.
set -eu
launcher="$1"
default_sound="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# XDG_DATA_HOME unset: the folder goes under ~/.local/share, created from nothing.
env -u XDG_DATA_HOME HOME="$work/home" "$launcher" || fail "launcher exited with $?"
folder="$work/home/.local/share/pomupochi"
[ -d "$folder" ] || fail "no folder $folder"
cmp -s "$default_sound" "$folder/sound.wav" || fail "default sound not copied"
[ "$(cat "$folder/started-here.txt")" = "$folder" ] || fail "program not started in $folder"

# XDG_DATA_HOME set: used instead; a parent's own clip stays as it is on the next starts.
data="$work/data with space"
HOME="$work/home" XDG_DATA_HOME="$data" "$launcher"
folder="$data/pomupochi"
cmp -s "$default_sound" "$folder/sound.wav" || fail "default sound not copied under XDG_DATA_HOME"
printf 'RIFF parent recording' > "$folder/sound.wav"
rm "$folder/started-here.txt"
HOME="$work/home" XDG_DATA_HOME="$data" "$launcher"
[ "$(cat "$folder/sound.wav")" = "RIFF parent recording" ] || fail "replaced sound overwritten"
[ "$(cat "$folder/started-here.txt")" = "$folder" ] || fail "program not started the second time"
echo "launcher ok"
