#!/bin/sh
# launcher.sh <launcher with a stub program and a stub error report> <default sound.wav>
# The launcher makes the per-user folder, copies the default sound there only while none is
# present, and starts the program inside it. When it cannot, it hands the error report what
# failed, the folder and the reason, and ends with code 1 without starting the program.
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

# A relative XDG_DATA_HOME does not count: the folder under ~/.local/share is used.
rm "$work/home/.local/share/pomupochi/started-here.txt"
(cd "$work" && HOME="$work/home" XDG_DATA_HOME="relative" "$launcher")
[ ! -e "$work/relative" ] || fail "relative XDG_DATA_HOME used"
[ -e "$work/home/.local/share/pomupochi/started-here.txt" ] ||
    fail "program not started under ~/.local/share with a relative XDG_DATA_HOME"

# expect_report <case> <step> <folder> <reason> <command...>: the command (a launcher run)
# ends with code 1 after handing exactly these three arguments to the report, and the program
# never started.
report="$work/report"
mkdir "$report"
expect_report() {
    name="$1" step="$2" folder="$3" reason="$4"
    shift 4
    rm -f "$report"/*
    code=0
    POMU_REPORT_OUT="$report" "$@" 2>"$work/stderr" || code=$?
    [ "$code" -eq 1 ] || fail "$name: exit code $code, expected 1"
    [ -e "$report/count" ] || fail "$name: no report"
    [ "$(cat "$report/count")" = 3 ] || fail "$name: $(cat "$report/count") report arguments"
    [ "$(cat "$report/step")" = "$step" ] || fail "$name: step $(cat "$report/step")"
    printf '%s' "$folder" | cmp -s - "$report/folder" ||
        fail "$name: folder reported as '$(cat "$report/folder")', expected '$folder'"
    printf '%s' "$reason" | cmp -s - "$report/reason" ||
        fail "$name: reason reported as '$(cat "$report/reason")', expected '$reason'"
    grep -qF "$reason" "$work/stderr" || fail "$name: reason not on standard error"
    [ ! -e "$folder/started-here.txt" ] || fail "$name: program started"
}

# A file where the folder should be.
mkdir "$work/taken"
touch "$work/taken/pomupochi"
expect_report "file in place of the folder" folder "$work/taken/pomupochi" "File exists" \
    env HOME="$work/home" XDG_DATA_HOME="$work/taken" "$launcher"

# XDG_DATA_HOME names a file, whose name the shell must not expand, split or run.
cd "$work"
odd="$work/odd \$(touch ran) \`touch ran\` * ; '\" -x
line two"
touch "$odd"
expect_report "XDG_DATA_HOME is an odd-named file" folder "$odd/pomupochi" "Not a directory" \
    env HOME="$work/home" XDG_DATA_HOME="$odd" "$launcher"
[ ! -e "$work/ran" ] || fail "a command in the folder name ran"

# No usable home at all.
expect_report "HOME unset" folder "~/.local/share/pomupochi" "HOME is not an absolute path" \
    env -u HOME -u XDG_DATA_HOME "$launcher"

# A write cut short (here by a file size limit) leaves no partial clip behind, which would
# otherwise be kept as the parent's own from then on. "sh -c "$leftovers" sh <folder> <command...>"
# runs the command, then lists what is in the folder into the report's "left" file.
leftovers='dir="$1"; shift; code=0; "$@" || code=$?; ls -A "$dir" > "$POMU_REPORT_OUT/left"
    exit "$code"'
cut="$work/cut/pomupochi"
expect_report "write cut short" clip "$cut" "File too large" \
    sh -c "$leftovers" sh "$cut" sh -c 'trap "" XFSZ; ulimit -f 4; exec "$@"' sh \
    env HOME="$work/home" XDG_DATA_HOME="$work/cut" "$launcher"
[ ! -s "$report/left" ] || fail "left in the folder after a cut-short copy: $(cat "$report/left")"

# A read-only home and a full one. Root writes anywhere, so these get file systems of their own
# in a private mount namespace, which vanish with the run.
if [ "$(id -u)" -ne 0 ]; then
    mkdir "$work/locked"
    chmod a-w "$work/locked"
    expect_report "home without write permission" folder "$work/locked/.local/share/pomupochi" \
        "Permission denied" env -u XDG_DATA_HOME HOME="$work/locked" "$launcher"
    echo "launcher ok (read-only and full file systems need root: not checked)"
    exit 0
fi
if ! unshare --mount true 2>/dev/null; then
    echo "launcher ok (no mount namespaces here: read-only and full file systems not checked)"
    exit 0
fi
# on_tmpfs <folder> <tmpfs options> <command...>: runs the command with a fresh tmpfs mounted
# on the folder.
on_tmpfs='dir="$1" options="$2"; shift 2; mount -t tmpfs -o "$options" tmpfs "$dir" && exec "$@"'
home="$work/mounted"
mkdir "$home"
expect_report "read-only home" folder "$home/.local/share/pomupochi" "Read-only file system" \
    unshare --mount sh -c "$on_tmpfs" sh "$home" ro env -u XDG_DATA_HOME HOME="$home" "$launcher"
expect_report "full home" clip "$home/.local/share/pomupochi" "No space left on device" \
    unshare --mount sh -c "$on_tmpfs" sh "$home" size=8k \
    sh -c "$leftovers" sh "$home/.local/share/pomupochi" \
    env -u XDG_DATA_HOME HOME="$home" "$launcher"
[ ! -s "$report/left" ] || fail "left in the folder after a full disk: $(cat "$report/left")"
echo "launcher ok"
