#!/bin/sh
# launcher.sh <launcher> <data folder relative to the programs' folder> <default sound.wav>
#     <stub program>
# In a tree laid out as the install lays it out, with a stub in place of the program: the
# launcher makes the per-user folder, copies the default sound there only while none is present,
# and starts the program inside it. When it cannot, it names the folder and the reason (in
# Japanese and in the system's English words) on standard error, tells the parent (here there is
# neither a display nor a notification service, so nobody), and ends with code 1 without starting
# the program.
set -eu
built_launcher="$1"
data_from_bin="$2"
default_sound="$3"
stub_program="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus"

mkdir -p "$work/tree/bin/$data_from_bin"
launcher="$work/tree/bin/pomupochi-launcher"
cp "$built_launcher" "$launcher"
cp "$stub_program" "$work/tree/bin/pomupochi"
cp "$default_sound" "$work/tree/bin/$data_from_bin/sound.wav"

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

# The environment reaches the program (the desktop entry's locked action sets POMUPOCHI_LOCKED).
printf '#!/bin/sh\nprintf %%s "$POMUPOCHI_LOCKED" > locked.txt\n' > "$work/tree/bin/pomupochi"
HOME="$work/home" POMUPOCHI_LOCKED=1 "$launcher"
[ "$(cat "$work/home/.local/share/pomupochi/locked.txt")" = 1 ] ||
    fail "POMUPOCHI_LOCKED did not reach the program"
cp "$stub_program" "$work/tree/bin/pomupochi"

# expect_failure <case> <folder> <reason> <system's reason> <command...>: the command (a launcher
# run) ends with code 1 after naming the folder and both reasons on standard error, and the
# program never started.
expect_failure() {
    name="$1" folder="$2" reason="$3" system="$4"
    shift 4
    code=0
    "$@" 2>"$work/stderr" || code=$?
    [ "$code" -eq 1 ] || fail "$name: exit code $code, expected 1: $(cat "$work/stderr")"
    case "$(cat "$work/stderr")" in
    *"pomupochi-launcher: $folder: $reason ($system)"*) ;;
    *)
        fail "$name: standard error does not name '$folder' and '$reason ($system)':" \
            "$(cat "$work/stderr")"
        ;;
    esac
    [ ! -e "$folder/started-here.txt" ] || fail "$name: program started"
}

# A file where the folder should be.
mkdir "$work/taken"
touch "$work/taken/pomupochi"
expect_failure "file in place of the folder" "$work/taken/pomupochi" \
    "フォルダーの場所に同じ名前のファイルがあります" "File exists" \
    env HOME="$work/home" XDG_DATA_HOME="$work/taken" "$launcher"

# XDG_DATA_HOME names a file, whose name nothing may expand, split or run.
cd "$work"
odd="$work/odd \$(touch ran) \`touch ran\` * ; '\" -x %1
line two"
touch "$odd"
expect_failure "XDG_DATA_HOME is an odd-named file" "$odd/pomupochi" \
    "途中にフォルダーではなくファイルがあります" "Not a directory" \
    env HOME="$work/home" XDG_DATA_HOME="$odd" "$launcher"
[ ! -e "$work/ran" ] || fail "a command in the folder name ran"

# No usable home at all.
expect_failure "HOME unset" "~/.local/share/pomupochi" \
    "ホームフォルダーの場所（HOME）が正しく設定されていません" "HOME is not an absolute path" \
    env -u HOME -u XDG_DATA_HOME "$launcher"

# A write cut short (here by a file size limit) leaves no partial clip behind, which would
# otherwise be kept as the parent's own from then on. "sh -c "$leftovers" sh <folder> <command...>"
# runs the command, then lists what is in the folder into the file "left".
leftovers='dir="$1"; shift; code=0; "$@" || code=$?; ls -A "$dir" > "$LEFT"; exit "$code"'
export LEFT="$work/left"
cut="$work/cut/pomupochi"
expect_failure "write cut short" "$cut" \
    "書き込めるファイルの大きさを超えています" "File too large" \
    sh -c "$leftovers" sh "$cut" sh -c 'trap "" XFSZ; ulimit -f 4; exec "$@"' sh \
    env HOME="$work/home" XDG_DATA_HOME="$work/cut" "$launcher"
[ ! -s "$LEFT" ] || fail "left in the folder after a cut-short copy: $(cat "$LEFT")"

# A read-only home and a full one. Root writes anywhere, so these get file systems of their own
# in a private mount namespace, which vanish with the run.
if [ "$(id -u)" -ne 0 ]; then
    mkdir "$work/locked"
    chmod a-w "$work/locked"
    expect_failure "home without write permission" "$work/locked/.local/share/pomupochi" \
        "書き込む許可がありません" "Permission denied" \
        env -u XDG_DATA_HOME HOME="$work/locked" "$launcher"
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
expect_failure "read-only home" "$home/.local/share/pomupochi" \
    "読み取り専用の場所なので書き込めません" "Read-only file system" \
    unshare --mount sh -c "$on_tmpfs" sh "$home" ro env -u XDG_DATA_HOME HOME="$home" "$launcher"
expect_failure "full home" "$home/.local/share/pomupochi" \
    "ディスクの空きがありません" "No space left on device" \
    unshare --mount sh -c "$on_tmpfs" sh "$home" size=8k \
    sh -c "$leftovers" sh "$home/.local/share/pomupochi" \
    env -u XDG_DATA_HOME HOME="$home" "$launcher"
[ ! -s "$LEFT" ] || fail "left in the folder after a full disk: $(cat "$LEFT")"
echo "launcher ok"
