#!/usr/bin/python3
"""The installed Windows program locked under Wine, seen, heard and kept: a check of check.sh.

    check_locked.py <installed pomupochi.exe> <data folder> <screenshots folder> <wininfo.exe>
                    [locked|150|monitors ...]

DISPLAY (a 1920 x 1080 Xvfb with no window manager) and WINEPREFIX come from check.sh, and the
data folder holds the baby's name (たろう). Every case runs under openbox, as a family's desktop
has a window manager; wininfo.exe (tools/windows/wininfo.c) says what Windows itself sees: the
foreground window, the monitors, the DPI.

- locked: with the voice on and a play time of 5 minutes, a key shows its character big (at
  least 40 % of the screen high, in colour, in the middle) and is heard as the voice bank's
  kana; the screen then settles and stays still. Wine's notepad is started and given the focus:
  each of ten keys types in the locked window, the locked window takes the foreground back, the
  launch, browser and media keys each type and open nothing, the goodbye with the name comes
  when the play time is up, and `unlock` typed while notepad has the focus ends the lock;
  notepad's text is then empty (a key typed into it once unlocked does reach it).
- at 150 % (LogPixels 144): the unlocked board and the settings dialog show everything they
  show at 100 %, one and a half times as large, and the locked board fills the screen.
- two monitors: Xephyr with two screens side by side joined by Xinerama (with no RandR, so that
  Wine reads the monitors from Xinerama); the other monitor's cover shows, shows the big
  character and types on a click.
"""
import configparser
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
import clipmatch  # noqa: E402
import soundservers  # noqa: E402
from harness import Failure, finish, start_x_server, stop, wait_for  # noqa: E402
from pomu_bigchar import coloured_box  # noqa: E402
from pomu_e2e import read_ppm  # noqa: E402
from pomu_screens import Openbox  # noqa: E402
from soundservers import Recorder, SoundServer  # noqa: E402
from Xlib import XK  # noqa: E402
from xkeys import KeyClock  # noqa: E402

TITLE = "ぽむポチポチ"
WIDTH, HEIGHT = 1920, 1080
# Below the locked board's title (the name, in its own fuchsia).
TITLE_BOTTOM = 180
PLAY_MINUTES = 5
SENTENCE = "おとうさん、おかあさん、はじめまして。おとうさん、おかあさん、はじめまして。"
MEDIA_KEYS = ["XF86Mail", "XF86WWW", "XF86Calculator", "XF86AudioMute", "XF86AudioRaiseVolume",
              "XF86AudioPlay"]


def run(*args, **kwargs):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=60,
                          **kwargs).stdout.strip()


def xdotool(*args):
    return run("xdotool", *args)


def screen(window="root"):
    done = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"],
                          capture_output=True, timeout=15)
    return read_ppm(done.stdout)


def save(picture_args, path):
    subprocess.run(["import", "-window", *picture_args, path], check=True, timeout=15)


def settled(seconds=8):
    last = [screen()]

    def still():
        time.sleep(0.3)
        last.append(screen())
        return last[-1] == last[-2]

    wait_for("the screen to stay still", still, seconds, step=0)
    return last[-1]


def visible_windows():
    return set(xdotool("search", "--onlyvisible", "--maxdepth", "2", "").split())


def geometry(wid):
    """The window's x, y, width and height; None once the window is gone."""
    values = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell",
                                                         wid).split())
    if not all(k in values for k in ("X", "Y", "WIDTH", "HEIGHT")):
        return None
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def wininfo(tool, what):
    return run("wine", tool, what).replace("\r", "")


def set_preferences(data, **values):
    """pomupochi.ini's [General] values as given, the rest as it was."""
    path = os.path.join(data, "pomupochi.ini")
    parser = configparser.ConfigParser()
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    if not parser.has_section("General"):
        parser.add_section("General")
    for key, value in values.items():
        parser["General"][key] = value
    with open(path, "w", encoding="utf-8") as f:
        parser.write(f, space_around_delimiters=False)


def shown(title):
    """The visible windows of that title, as a list."""
    return xdotool("search", "--onlyvisible", "--name", "^%s$" % title).split()


class WineProgram:
    def __init__(self, exe, data, log, locked, env=None):
        if shown(TITLE):
            raise Failure("a window of the program is still there: %s" % shown(TITLE))
        env = dict(os.environ, **(env or {}))
        if locked:
            env["POMUPOCHI_LOCKED"] = "1"
        self.proc = subprocess.Popen(["wine", exe], cwd=data, env=env, stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.wid = wait_for("the program's window", lambda: (shown(TITLE) or [None])[0], 60, 0.5)
        if locked:
            wait_for("the locked window full screen",
                     lambda: self.size() == (WIDTH, HEIGHT), 20, 0.3)

    def size(self):
        """The program's window's width and height, or None. Wine can replace the program's X
        window (on two monitors it does at times, at the unlock): then the window is looked up again by
        its title."""
        found = geometry(self.wid)
        if found is None:
            windows = shown(TITLE)
            if windows:
                self.wid = windows[0]
                found = geometry(self.wid)
        return found[2:] if found else None

    def check_running(self):
        if self.proc.poll() is not None:
            raise Failure("the program ended with code %d" % self.proc.returncode)

    def close(self):
        if shown(TITLE) and self.size() == (WIDTH, HEIGHT):
            # Locked, Alt+F4 only types.
            xdotool("key", "--delay", "120", *"unlock")
            time.sleep(2)
        if shown(TITLE):
            xdotool("windowactivate", "--sync", self.wid)
            xdotool("key", "alt+F4")
            wait_for("the program to end on Alt+F4", lambda: not shown(TITLE), 30, 0.3)
        finish(self.proc, 30)
        run("wineserver", "-w")


def check_big(picture, what, box=(0, 0, WIDTH, HEIGHT)):
    """The character in colour at least 40 % of the screen high, in the middle of `box`."""
    left, top, width, height = box
    found = coloured_box(crop(picture, box), TITLE_BOTTOM if top == 0 else 0)
    if found is None:
        raise Failure("%s: nothing in colour" % what)
    x0, y0, x1, y1, colour = found
    if y1 - y0 < 0.4 * HEIGHT:
        raise Failure("%s: the character in colour is %d px high, less than 40 %% of %d"
                      % (what, y1 - y0, HEIGHT))
    if abs((x0 + x1) / 2 - width / 2) > width / 10:
        raise Failure("%s: the character is centred at x = %d of %d" % (what, (x0 + x1) / 2, width))
    return colour


def crop(picture, box):
    width, _, rgb = picture
    left, top, w, h = box
    if (left, top, w) == (0, 0, width):
        return (w, h, rgb[:3 * w * h])
    rows = [rgb[3 * ((top + y) * width + left):3 * ((top + y) * width + left + w)]
            for y in range(h)]
    return (w, h, b"".join(rows))


def focus_notepad(notepad):
    xdotool("windowactivate", "--sync", notepad)
    if xdotool("getactivewindow") != notepad:
        raise Failure("notepad could not be given the focus")


def hear(keys, recorder, clips, kana):
    keycode = keys.control.keysym_to_keycode(XK.string_to_keysym("a"))
    bookmark = recorder.received()
    key_time = keys.press(keycode)
    latency, summary = clipmatch.hear(recorder, clips, bookmark, key_time, kana,
                                      "the locked key for " + kana)
    print("locked, key for %s: heard %.1f ms after it (%s)" % (kana, latency * 1000, summary))


def locked(exe, data, shots, tool, log):
    """The locked program, kept whatever has the focus."""
    clips = clipmatch.clips_of(exe, os.path.join(data, "sound.wav"), "おとう")
    server = SoundServer("pulseaudio")
    with contextlib.ExitStack() as cleanup:
        cleanup.callback(server.close)
        server.start()
        recorder = Recorder(server)
        cleanup.callback(recorder.stop)
        wait_for("the recording to run", lambda: recorder.received() > soundservers.RATE // 2, 5)
        keys = KeyClock(os.environ["DISPLAY"])
        cleanup.callback(keys.close)
        set_preferences(data, voice="true", bigCharacter="true", playMinutes=str(PLAY_MINUTES))
        program = WineProgram(exe, data, log, True,
                              {"PULSE_SERVER": server.env()["PULSE_SERVER"]})
        locked_at = time.monotonic()
        cleanup.callback(program.close)
        before = settled()

        step("a locked key shows its character big, in colour, and the voice says it")
        colours = []
        for kana in "おとう":
            hear(keys, recorder, clips, kana)
            colours.append(check_big(screen(), "the key for " + kana))
            if kana == "と":
                save(["root"], os.path.join(shots, "windows-locked-big-character.png"))
        if len(set(colours)) < 2:
            raise Failure("three keys showed the same colour %s" % (colours[0],))
        time.sleep(1.0)
        after = settled()
        if coloured_box(after, TITLE_BOTTOM) is not None:
            raise Failure("in colour once the keys stopped: %s" % (coloured_box(after, TITLE_BOTTOM),))
        if after == before:
            raise Failure("the typed characters do not show")
        program.check_running()

        step("notepad started and given the focus: ten keys type in the locked window")
        notes = os.path.join(os.environ["WINEPREFIX"], "drive_c", "notes.txt")
        open(notes, "w").close()
        notepad_proc = subprocess.Popen(["wine", "notepad", "C:\\notes.txt"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        start_new_session=True)
        cleanup.callback(lambda: stop(notepad_proc))
        notepad = wait_for("notepad's window", lambda: xdotool(
            "search", "--onlyvisible", "--name", "notes.txt").split("\n")[-1], 60, 0.5)
        time.sleep(1)
        shown = visible_windows()
        for key in "asdfghjkl;":
            # The last key's character has glided into the text: a new one in colour is this
            # key's.
            wait_for("the screen without colour",
                     lambda: coloured_box(screen(), TITLE_BOTTOM) is None, 3, 0.1)
            focus_notepad(notepad)
            xdotool("key", key.replace(";", "semicolon"))
            wait_for("the key %s to show big in the locked window" % key,
                     lambda: coloured_box(screen(), TITLE_BOTTOM) is not None, 3, 0.05)
        program.check_running()
        focus_notepad(notepad)
        wait_for("the locked window to take the foreground back from notepad",
                 lambda: wininfo(tool, "foreground") == TITLE, 5, 0.2)

        step("the launch, browser and media keys type and open nothing")
        for key in MEDIA_KEYS:
            wait_for("the screen without colour",
                     lambda: coloured_box(screen(), TITLE_BOTTOM) is None, 3, 0.1)
            xdotool("key", key)
            wait_for("%s to type" % key,
                     lambda: coloured_box(screen(), TITLE_BOTTOM) is not None, 3, 0.05)
            time.sleep(1.0)
            opened = visible_windows() - shown
            if opened:
                raise Failure("%s opened windows while locked: %s" % (key, sorted(opened)))
            program.check_running()

        step("the goodbye with the name once the play time is up")
        left = locked_at + PLAY_MINUTES * 60 - time.monotonic()
        print("waiting %.0f s for the play time to end" % max(0, left))
        time.sleep(max(0, left))

        def goodbye():
            box = coloured_box(screen(), TITLE_BOTTOM)
            # "たろうちゃん、またね": ten characters of one width, about ten times as wide as
            # high; without the name seven.
            return box if box and box[2] - box[0] > 8.5 * (box[3] - box[1]) else None

        box = wait_for("the goodbye with the name", goodbye, 20, 0.5)
        print("the goodbye: %d x %d px in %s" % (box[2] - box[0], box[3] - box[1], box[4]))
        save(["root"], os.path.join(shots, "windows-locked-goodbye.png"))

        step("`unlock` typed while notepad has the focus ends the lock; notepad got no key")
        focus_notepad(notepad)
        xdotool("key", "--delay", "120", *"unlock")
        wait_for("the lock to end", lambda: program.size() not in (None, (WIDTH, HEIGHT)), 10,
                 0.3)
        focus_notepad(notepad)
        xdotool("key", "ctrl+s")
        time.sleep(1.5)
        if os.path.getsize(notes) != 0:
            raise Failure("keys reached notepad while locked: %r" % open(notes, "rb").read())
        # The check sees keys that reach notepad: unlocked, one does.
        xdotool("key", "x", "ctrl+s")
        wait_for("notepad to save the key typed once unlocked",
                 lambda: os.path.getsize(notes) == 1, 10, 0.3)
        xdotool("key", "alt+F4")
        finish(notepad_proc, 20)
        program.close()
    os.remove(notes)


def ink(picture, scale=1.0):
    """The set of (x, y) cells of `scale` pixels' size holding text or colour."""
    width, height, rgb = picture
    cells = set()
    for y in range(height):
        for x in range(width):
            i = 3 * (y * width + x)
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if min(r, g, b) < 110 or max(r, g, b) - min(r, g, b) > 90:
                cells.add((int(x / scale) // 3, int(y / scale) // 3))
    return cells


def same_layout(at100, at150, what):
    """Everything drawn at 100 % is drawn at 150 % in the same place, one and a half times as
    far from the corner, and nothing more: text cut off or pushed out would be missing."""
    if abs(at150[0] - 1.5 * at100[0]) > 6 or abs(at150[1] - 1.5 * at100[1]) > 6:
        raise Failure("%s: %d x %d at 150 %%, %d x %d at 100 %%" % (what, at150[0], at150[1],
                                                                   at100[0], at100[1]))
    small, large = ink(at100), ink(at150, 1.5)

    def covered(cells, by):
        near = {(x + dx, y + dy) for x, y in by for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
        return sum(1 for c in cells if c in near) / max(1, len(cells))

    one, other = covered(small, large), covered(large, small)
    print("%s at 150 %%: %.0f %% of what shows at 100 %% shows, %.0f %% of it shows at 100 %%"
          % (what, 100 * one, 100 * other))
    if one < 0.97 or other < 0.97:
        raise Failure("%s is laid out differently at 150 %%" % what)


def unlocked_and_dialog(exe, data, log, shots, name):
    program = WineProgram(exe, data, log, False)
    try:
        xdotool("windowactivate", "--sync", program.wid)
        time.sleep(2)
        board = screen(program.wid)
        save([program.wid], os.path.join(shots, "windows-board-%s.png" % name))
        xdotool("key", "alt+s", "s")
        dialog = wait_for("the settings dialog", lambda: (shown("設定") or [None])[0], 30, 0.5)
        time.sleep(1.5)
        settings = screen(dialog)
        save([dialog], os.path.join(shots, "windows-settings-%s.png" % name))
        xdotool("windowactivate", "--sync", dialog)
        xdotool("key", "alt+F4")
        wait_for("the dialog to close", lambda: not shown("設定"), 20, 0.5)
    finally:
        program.close()
    return board, settings


def at_150_percent(exe, data, shots, tool, log):
    set_preferences(data, voice="false", playMinutes="0")
    board100, dialog100 = unlocked_and_dialog(exe, data, log, shots, "100")
    desktop = "HKCU\\Control Panel\\Desktop"
    run("wine", "reg", "add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f")
    try:
        run("wineserver", "-w")
        if wininfo(tool, "dpi") != "144":
            raise Failure("Wine does not take LogPixels 144: %s dpi" % wininfo(tool, "dpi"))
        board150, dialog150 = unlocked_and_dialog(exe, data, log, shots, "150")
        same_layout(board100, board150, "the unlocked board")
        same_layout(dialog100, dialog150, "the settings dialog")
        program = WineProgram(exe, data, log, True)
        try:
            picture = settled()
            save(["root"], os.path.join(shots, "windows-locked-150.png"))
            # The board's pale yellow in every corner, the name at the top and the unlock line
            # at the bottom, inside the screen.
            width, height, rgb = picture
            for x, y in ((2, 2), (width - 3, 2), (2, height - 3), (width - 3, height - 3)):
                i = 3 * (y * width + x)
                if not (rgb[i] > 240 and rgb[i + 1] > 240 and rgb[i + 2] < 235):
                    raise Failure("the locked board at 150 %% does not reach (%d, %d): %s"
                                  % (x, y, tuple(rgb[i:i + 3])))
            rows = [y for y in range(height) if min(rgb[3 * y * width:3 * (y + 1) * width]) < 200]
            if not rows or rows[-1] < height * 0.9:
                raise Failure("at 150 %% the unlock line is not at the bottom (text ends at y = %s)"
                              % (rows[-1] if rows else None))
            xdotool("key", "--delay", "120", *"unlock")
            wait_for("the lock to end", lambda: program.size() not in (None, (WIDTH, HEIGHT)), 10,
                     0.3)
        finally:
            program.close()
    finally:
        run("wineserver", "-w")
        run("wine", "reg", "delete", desktop, "/v", "LogPixels", "/f")
        run("wineserver", "-w")
    if wininfo(tool, "dpi") != "96":
        raise Failure("Wine stayed at %s dpi" % wininfo(tool, "dpi"))


def two_monitors(exe, data, shots, tool, log):
    if shutil.which("Xephyr") is None:
        raise Failure("Xephyr is missing (Debian's xserver-xephyr)")
    outer = start_x_server(screen="%dx%dx24" % (2 * WIDTH, HEIGHT))
    display = os.environ["DISPLAY"]
    inner = None
    try:
        read_end, write_end = os.pipe()
        inner = subprocess.Popen(
            ["Xephyr", "-displayfd", str(write_end), "-noreset", "-no-host-grab", "+xinerama",
             "-extension", "RANDR", "-screen", "%dx%d" % (WIDTH, HEIGHT), "-origin",
             "%d,0" % WIDTH, "-screen", "%dx%d" % (WIDTH, HEIGHT)],
            env=dict(os.environ, DISPLAY=outer.display), pass_fds=(write_end,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            raise Failure("Xephyr did not start")
        os.environ["DISPLAY"] = ":" + number
        monitors = wininfo(tool, "monitors").splitlines()
        if monitors != ["0 0 %d %d" % (WIDTH, HEIGHT), "%d 0 %d %d" % (WIDTH, WIDTH, HEIGHT)]:
            raise Failure("Wine sees the monitors %s" % monitors)
        window_manager = Openbox()
        try:
            program = WineProgram(exe, data, log, True)
            try:
                right = (WIDTH, 0, WIDTH, HEIGHT)
                before = settled()
                width, _, rgb = before
                i = 3 * (HEIGHT // 2 * width + WIDTH + WIDTH // 2)
                if not (rgb[i] > 240 and rgb[i + 1] > 240 and rgb[i + 2] < 235):
                    raise Failure("the other monitor is not covered: %s" % (tuple(rgb[i:i + 3]),))
                xdotool("key", "a")
                check_big(screen(), "the key, on the other monitor's cover", right)
                time.sleep(0.15)
                save(["root"], os.path.join(shots, "windows-two-monitors.png"))
                typed = settled()
                xdotool("mousemove", str(WIDTH + 300), "300", "click", "1")
                check_big(screen(), "a click on the other monitor's cover", right)
                if crop(settled(), (0, 0, WIDTH, HEIGHT)) == crop(typed, (0, 0, WIDTH, HEIGHT)):
                    raise Failure("a click on the cover typed nothing in the locked window")
                xdotool("key", "--delay", "120", *"unlock")
                wait_for("the lock to end", lambda: program.size() not in (None, (WIDTH, HEIGHT)),
                         10, 0.3)
            finally:
                program.close()
        finally:
            window_manager.terminate()
            window_manager.wait()
    finally:
        run("wineserver", "-w")
        os.environ["DISPLAY"] = display
        if inner is not None:
            stop(inner)
        stop(outer)


def step(text):
    print("== " + text, flush=True)


def main():
    parts = sys.argv[5:] or ["locked", "150", "monitors"]
    if len(sys.argv) < 5 or not set(parts) <= {"locked", "150", "monitors"}:
        sys.exit("usage: check_locked.py <installed pomupochi.exe> <data folder> "
                 "<screenshots folder> <wininfo.exe> [locked|150|monitors ...]")
    exe, data, shots, tool = (os.path.abspath(a) for a in sys.argv[1:5])
    # Started locked, the program types sentence 1 (text2.txt): the check's own sentence for
    # now, the parent's back at the end, as pomupochi.ini.
    kept = {}
    for name in ("pomupochi.ini", "text2.txt"):
        path = os.path.join(data, name)
        kept[path] = open(path, "rb").read() if os.path.exists(path) else None
    with open(os.path.join(data, "text2.txt"), "wb") as f:
        f.write(SENTENCE.encode("cp932"))
    log_path = os.path.join(tempfile.mkdtemp(prefix="pomu-locked-"), "program.log")
    try:
        with open(log_path, "w+b") as log:
            try:
                window_manager = Openbox()
                try:
                    if "locked" in parts:
                        step("Locked under openbox, with notepad given the focus")
                        locked(exe, data, shots, tool, log)
                    if "150" in parts:
                        step("At 150 %")
                        at_150_percent(exe, data, shots, tool, log)
                finally:
                    window_manager.terminate()
                    window_manager.wait()
                if "monitors" in parts:
                    step("Two monitors")
                    two_monitors(exe, data, shots, tool, log)
            except BaseException:
                log.seek(0)
                print("the program's output:\n" + log.read().decode("utf-8", "replace")[-3000:])
                raise
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)
    finally:
        for path, contents in kept.items():
            if contents is None:
                with contextlib.suppress(FileNotFoundError):
                    os.remove(path)
            else:
                with open(path, "wb") as f:
                    f.write(contents)


if __name__ == "__main__":
    main()
