#!/usr/bin/env bash
# The Windows checks, under Wine on Xvfb in a Wine prefix of their own (<build>/wineprefix, made
# afresh on every run by wine-prefix.sh): the cross-built tests, then the installer and the
# installed program driven with real key presses.
#   check.sh <build folder>
# Screenshots go to <build>/screenshots.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(realpath "$1")"
. "$build/version.env"
setup="$build/pomupochi-setup-$POMU_VERSION.exe"
shots="$build/screenshots"
export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
title="ぽむポチポチ"

step() { echo "== $*"; }
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# Waits up to $1 seconds for a visible window whose title matches $2; prints its id.
wait_window() {
    local deadline=$((SECONDS + $1)) id
    while [ $SECONDS -lt "$deadline" ]; do
        id="$(xdotool search --onlyvisible --name "$2" 2>/dev/null | tail -n 1 || true)"
        [ -n "$id" ] && {
            echo "$id"
            return 0
        }
        sleep 0.5
    done
    return 1
}
wait_gone() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt "$deadline" ]; do
        xdotool search --onlyvisible --name "$2" >/dev/null 2>&1 || return 0
        sleep 0.5
    done
    return 1
}
# Waits until the file holds exactly the given bytes (hex).
wait_bytes() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt "$deadline" ]; do
        [ -f "$2" ] && [ "$(od -An -tx1 -v "$2" | tr -d ' \n')" = "$3" ] && return 0
        sleep 0.5
    done
    return 1
}
shot() { import -window root "$shots/$1.png"; }
focus_and_key() {
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    shift
    xdotool key --delay 200 "$@"
}
# save_name WINDOW SHOT HEX KEYS...: types a name into Settings (keys as xdotool names), takes a
# screenshot named SHOT before OK (none when empty), and waits for text1.txt to hold HEX.
save_name() {
    local window="$1" picture="$2" expected="$3" dialog
    shift 3
    focus_and_key "$window" alt+s s
    dialog="$(wait_window 30 '^設定$')" || fail "settings dialog did not open"
    sleep 1
    focus_and_key "$dialog" ctrl+a
    xdotool key --delay 200 "$@"
    sleep 0.5
    [ -z "$picture" ] || shot "$picture"
    focus_and_key "$dialog" Return
    wait_bytes 20 "$data/text1.txt" "$expected" ||
        fail "text1.txt in $data holds $(od -An -tx1 "$data/text1.txt" 2>/dev/null)"
}

mkdir -p "$shots"
xvfb_pid=""
cleanup() {
    wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
displayfifo="$build/xvfb-display"
rm -f "$displayfifo"
mkfifo "$displayfifo"
# A screen as large as a common monitor: locked, the board grows with the screen, and a test
# checks it at 1920 x 1080.
sh "$here/tests/support/xvfb.sh" 3 1920x1080x24 3>"$displayfifo" >/dev/null 2>&1 &
xvfb_pid=$!
read -r -t 30 number <"$displayfifo" || fail "Xvfb did not start"
rm -f "$displayfifo"
export DISPLAY=":$number"
# The kana of the name typed in the settings dialog get key codes of their own before Wine starts:
# Wine reads the key map once, so xdotool's usual remapping of one spare key code per character
# reaches it as the first character over and over.
set -- $(xmodmap -pke | awk 'NF == 3 && $2 > 8 { print $2 }')
xmodmap -e "keycode $1 = U305F" -e "keycode $2 = U308D" -e "keycode $3 = U3046" # た ろ う
set --

step "Wine prefix $WINEPREFIX"
bash "$here/tools/windows/wine-prefix.sh" "$WINEPREFIX"

step "Tests, built for Windows, under Wine"
# The installer checks run even when a test fails; the run fails at the end then.
tests_failed=""
(cd "$here" && ctest --preset windows) || tests_failed=yes

step "Silent install"
timeout 300 wine "$setup" /S
wineserver -w
unix() { winepath -u "$(wine cmd /c echo "$1" 2>/dev/null | tr -d '\r')" 2>/dev/null; }
local_data="$(unix '%LOCALAPPDATA%')"
programs_menu="$(unix '%APPDATA%')/Microsoft/Windows/Start Menu/Programs"
installed="$local_data/Programs/pomupochi"
data="$local_data/pomupochi"
shortcut="$programs_menu/$title.lnk"
for f in pomupochi.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll SDL2.dll libstdc++-6.dll \
    libgcc_s_seh-1.dll libwinpthread-1.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll \
    open_jtalk/open_jtalk.exe open_jtalk/dic/sys.dic open_jtalk/dic/unk.dic \
    open_jtalk/dic/char.bin open_jtalk/dic/matrix.bin nitech_jp_atr503_m001.htsvoice \
    speech-credits.txt uninstall.exe; do
    [ -f "$installed/$f" ] || fail "not installed: $f"
done
files_in() { (cd "$1" && find . -type f | sort); }
# Exactly what package.sh staged, and the uninstaller.
unstaged="$(comm -3 <(files_in "$build/stage") <(files_in "$installed") | tr -d '\t')"
[ "$unstaged" = ./uninstall.exe ] || fail "installed files differ from the staged ones: $unstaged"
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
cmp -s "$here/data/sound.wav" "$data/sound.wav" || fail "default sound not in $data"
cmp -s "$here/data/voice/kana.bank" "$installed/kana.bank" || fail "voice bank not installed"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\pomupochi'
wine reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry"

step "Version information, icon and manifest of the installed program"
x86_64-w64-mingw32-gcc-posix -municode -O1 "$here/tools/windows/resinfo.c" -lversion \
    -o "$build/resinfo.exe"
info="$(timeout 60 wine "$build/resinfo.exe" "$installed/pomupochi.exe" | tr -d '\r')"
echo "$info"
for line in "FileVersionNumber=$POMU_VERSION" "FileVersion=$POMU_VERSION" \
    "ProductVersion=$POMU_PRODUCT_VERSION" \
    "Translation=0411 932" Icons=1 ManifestCommonControls6=1 ManifestPerMonitorDpi=1; do
    grep -qx "$line" <<<"$info" || fail "version information lacks $line"
done

step "The program from its shortcut: three keys type おとう"
wine start /unix "$shortcut"
main="$(wait_window 60 "^$title\$")" || fail "main window did not appear"
sleep 2
shot before-keys
xdotool mousemove --window "$main" 250 300 click 1
focus_and_key "$main" a b c
sleep 1
shot windows
import -window "$main" "$shots/main-window.png" # docs/screenshots/windows.png
changed="$(compare -metric AE "$shots/before-keys.png" "$shots/windows.png" null: 2>&1 || true)"
[ "${changed%% *}" -gt 100 ] 2>/dev/null || fail "the typing area did not change ($changed)"

step "Settings > Voice on: remembered in pomupochi.ini, and the keys still type"
# The item is greyed when the voice bank cannot be read, and then nothing is written.
focus_and_key "$main" alt+s y
# wait_ini SECONDS LINE: waits until pomupochi.ini holds the line.
wait_ini() {
    local deadline=$((SECONDS + $1))
    while [ $SECONDS -lt "$deadline" ]; do
        tr -d '\r' <"$data/pomupochi.ini" 2>/dev/null | grep -qx "$2" && return 0
        sleep 0.5
    done
    return 1
}
wait_ini 20 voice=true || fail "the voice was not switched on: $(cat "$data/pomupochi.ini" 2>/dev/null)"
shot voice-before
focus_and_key "$main" d e f
sleep 1
shot voice-typed
changed="$(compare -metric AE "$shots/voice-before.png" "$shots/voice-typed.png" null: 2>&1 || true)"
[ "${changed%% *}" -gt 100 ] 2>/dev/null || fail "with the voice on, keys did not type ($changed)"
xdotool search --onlyvisible --name "^$title\$" >/dev/null || fail "the program ended with the voice on"

step "Settings > ことば: enabled with the synthesiser installed, on and off again in pomupochi.ini"
focus_and_key "$main" alt+s w
wait_ini 20 words=true || fail "ことば was not switched on: $(cat "$data/pomupochi.ini")"
focus_and_key "$main" alt+s w
wait_ini 20 words=false || fail "ことば was not switched off: $(cat "$data/pomupochi.ini")"

step "Settings > Settings, a name, Enter: text1.txt holds it in Shift-JIS"
save_name "$main" settings 82bd82eb82a4 U305F U308D U3046 # たろう
[ -f "$data/text2.txt" ] && [ -f "$data/text3.txt" ] || fail "sentence files not written"
step "Locked: Windows' own keys type, nothing else opens, the window stays in front and full screen"
focus_and_key "$main" alt+s l
sleep 2
read -r screen_w screen_h < <(xdotool getdisplaygeometry)
full_screen() {
    local geometry
    geometry="$(xdotool getwindowgeometry --shell "$main")"
    grep -qx "WIDTH=$screen_w" <<<"$geometry" && grep -qx "HEIGHT=$screen_h" <<<"$geometry"
}
full_screen || fail "the locked window does not fill the screen: $(xdotool getwindowgeometry "$main")"
shot locked
# The X windows shown now: a key that opened anything (the window menu of Alt+Space, with Close
# in it; a task manager) would add one.
visible() { xdotool search --onlyvisible --maxdepth 2 "" 2>/dev/null | sort; }
shown="$(visible)"
# Each combination must leave the window where it was, open nothing and change the typed text.
# Wine 8 gives X's Sleep key (XF86Sleep) to programs as F14, not VK_SLEEP: the hook keeping
# VK_SLEEP is shown by tst_lowlevelkeyhook.
for keys in alt+F4 alt+Tab super ctrl+Escape alt+space alt+Escape Menu ctrl+shift+Escape \
    XF86Sleep; do
    import -window root "$shots/before-$keys.png"
    xdotool key --delay 200 "$keys"
    sleep 1.5
    xdotool search --onlyvisible --name "^$title\$" >/dev/null || fail "$keys closed the locked window"
    full_screen || fail "$keys took the locked window out of full screen"
    opened="$(comm -13 <(echo "$shown") <(visible))"
    [ -z "$opened" ] || fail "$keys opened a window while locked: $(for id in $opened; do
        xwininfo -id "$id" | grep -E 'xwininfo|geometry'; done)"
    import -window root "$shots/after-$keys.png"
    changed="$(compare -metric AE "$shots/before-$keys.png" "$shots/after-$keys.png" null: 2>&1 || true)"
    [ "${changed%% *}" -gt 20 ] 2>/dev/null || fail "$keys typed nothing while locked ($changed)"
    rm -f "$shots/before-$keys.png" "$shots/after-$keys.png"
done
shot locked-typed # docs/screenshots/windows-locked.png, at half size
# A second start while locked hands over to the locked copy and ends, opening no window.
second="$WINEPREFIX/drive_c/second"
mkdir -p "$second"
(cd "$second" && timeout 120 wine "$installed/pomupochi.exe"; echo $? >"$build/second-exit")
[ "$(cat "$build/second-exit")" = 0 ] || fail "a second start ended with $(cat "$build/second-exit")"
[ "$(xdotool search --onlyvisible --name "^$title\$" | wc -l)" = 1 ] ||
    fail "a second start opened a window beside the locked one"
[ -z "$(ls "$second")" ] || fail "a second start wrote files: $(ls "$second")"
full_screen || fail "a second start took the locked window out of full screen"
# The parent's way out: the word typed key by key; the window comes back to its size.
xdotool key --delay 200 u n l o c k
sleep 2
! full_screen || fail "typing the unlock word did not end the lock"

step "Unlocked: Alt+F4 closes"
focus_and_key "$main" alt+F4
wait_gone 30 "^$title\$" || fail "program did not close"
wineserver -w

step "Heard under Wine (a PulseAudio server of its own), beside the yardstick: every key of a row, and the voice"
POMU_SOUND_EVIDENCE="$shots" /usr/bin/python3 "$here/tools/windows/check_sound.py" \
    "$installed/pomupochi.exe" "$data" "$build/bench/wasapi_yardstick.exe" ||
    fail "the program was not heard as it should be under Wine"
step "ことば heard under Wine: the phrases おとうさん and おかあさん after the keys that end them"
POMU_SOUND_EVIDENCE="$shots" /usr/bin/python3 "$here/tools/windows/check_words.py" \
    "$installed/pomupochi.exe" "$data" ||
    fail "ことば was not heard as it should be under Wine"

# The locked program under openbox, seen, heard and kept whatever has the focus, at 150 % and
# on two monitors (check_locked.py; about seven minutes, five of them the play time running out).
check_locked() {
    x86_64-w64-mingw32-gcc-posix -municode -O1 "$here/tools/windows/wininfo.c" -lgdi32 \
        -o "$build/wininfo.exe"
    /usr/bin/python3 "$here/tools/windows/check_locked.py" "$installed/pomupochi.exe" "$data" \
        "$shots" "$build/wininfo.exe" ||
        fail "the locked program was not seen, heard or kept as it should be under Wine"
}
step "Locked under a window manager: big character, voice, goodbye, notepad with the focus, media keys, 150 %, two monitors"
check_locked

step "Started in its install folder: it works in %LOCALAPPDATA%\\pomupochi, the shortcut's folder"
# Without sound.wav there, the program gives the folder the installed default, as the installer
# does.
rm -f "$data/sound.wav"
(cd "$installed" && timeout 300 wine pomupochi.exe) &
installed_run=$!
main="$(wait_window 60 "^$title\$")" || fail "main window did not appear"
sleep 2
save_name "$main" "" 82eb82a482bd U308D U3046 U305F # ろうた
cmp -s "$here/data/sound.wav" "$data/sound.wav" || fail "the data folder did not get the default sound"
for f in text1.txt text2.txt text3.txt pomupochi.ini; do
    [ ! -e "$installed/$f" ] || fail "started in its install folder, the program wrote $f there"
done
focus_and_key "$main" alt+F4
wait_gone 30 "^$title\$" || fail "program did not close"
wait "$installed_run"
wineserver -w

# A copy kept with its settings files (on a USB stick), started in its own folder, works there:
# it reads the name beside it and saves there, and the per-user folder stays as it was.
check_portable_copy() {
    local portable="$WINEPREFIX/drive_c/portable" user_name run window data
    user_name="$(od -An -tx1 -v "$local_data/pomupochi/text1.txt" | tr -d ' \n')"
    rm -rf "$portable"
    cp -r "$installed" "$portable"
    printf '\x82\xe4\x82\xa2' >"$portable/text1.txt" # ゆい
    (cd "$portable" && timeout 300 wine pomupochi.exe) &
    run=$!
    window="$(wait_window 60 "^$title\$")" || fail "the portable copy's window did not appear"
    sleep 2
    wait_bytes 1 "$portable/text1.txt" 82e482a2 || fail "the portable copy changed its text1.txt"
    data="$portable" # where save_name looks for the name
    save_name "$window" "" 82a482bd U3046 U305F # うた
    [ -f "$portable/text2.txt" ] && [ -f "$portable/text3.txt" ] ||
        fail "the portable copy did not save its sentences in its own folder: $(ls "$portable")"
    wait_bytes 1 "$local_data/pomupochi/text1.txt" "$user_name" ||
        fail "the portable copy wrote to %LOCALAPPDATA%\\pomupochi"
    focus_and_key "$window" alt+F4
    wait_gone 30 "^$title\$" || fail "the portable copy did not close"
    wait "$run"
    wineserver -w
}
step "A portable copy with text1.txt beside it: it works in its own folder"
check_portable_copy

step "A start without sound.wav: the error box, then exit code 0"
nosound="$WINEPREFIX/drive_c/nosound"
mkdir -p "$nosound"
(cd "$nosound" && timeout 120 wine "$installed/pomupochi.exe"; echo $? >"$build/nosound-exit") &
nosound_run=$!
box="$(wait_window 60 '^pomupochi$')" || fail "no error box"
sleep 1
shot missing-sound
focus_and_key "$box" Return
wait "$nosound_run"
[ "$(cat "$build/nosound-exit")" = 0 ] || fail "exit code $(cat "$build/nosound-exit")"

step "Without open_jtalk\\: ことば greyed, nothing written when it is chosen"
mv "$installed/open_jtalk" "$installed/open_jtalk.away"
(cd "$data" && timeout 300 wine "$installed/pomupochi.exe") &
greyed_run=$!
main="$(wait_window 60 "^$title\$")" || fail "main window did not appear"
sleep 2
focus_and_key "$main" alt+s
sleep 1
xdotool key w
sleep 2
shot words-greyed
! wait_ini 1 words=true || fail "ことば could be chosen without open_jtalk\\"
xdotool key Escape Escape
focus_and_key "$main" alt+F4
wait_gone 30 "^$title\$" || fail "program did not close"
wait "$greyed_run"
wineserver -w
mv "$installed/open_jtalk.away" "$installed/open_jtalk"

step "Uninstall: exactly the installed files go, the parent's files stay"
# A file the installer did not put there stays, with the folders up to it.
printf 'own\n' >"$installed/open_jtalk/own.txt"
timeout 300 wine "$installed/uninstall.exe" /S
wineserver -w
for _ in $(seq 60); do
    [ -e "$installed/pomupochi.exe" ] || break
    sleep 0.5
done
left="$(cd "$installed" && find . | sort | tr '\n' ' ')"
[ "$left" = ". ./open_jtalk ./open_jtalk/own.txt " ] || fail "left behind: $left"
rm -r "$installed"
[ ! -e "$shortcut" ] || fail "shortcut left behind"
! wine reg query "$key" >/dev/null 2>&1 || fail "uninstall entry left behind"
parents_files() {
    for f in sound.wav text1.txt text2.txt text3.txt pomupochi.ini; do
        [ -f "$data/$f" ] || fail "$1 removed $f"
    done
    wait_bytes 1 "$data/text1.txt" 82eb82a482bd || fail "$1 changed the name in text1.txt"
}
parents_files uninstalling
step "Reinstall: the parent's own clip and settings stay, and stay after uninstalling again"
printf 'RIFF-own-clip' >"$data/sound.wav"
timeout 300 wine "$setup" /S
wineserver -w
[ "$(cat "$data/sound.wav")" = RIFF-own-clip ] || fail "reinstall replaced the parent's clip"
parents_files reinstalling
timeout 300 wine "$installed/uninstall.exe" /S
wineserver -w
parents_files "uninstalling again"

[ -z "$tests_failed" ] || fail "tests built for Windows failed under Wine (see above)"
echo "All Windows checks passed; screenshots in $shots"
