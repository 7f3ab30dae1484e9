#!/usr/bin/python3
"""Real-window checks of the program on an X server, with real key events.

    dbus-run-session -- /usr/bin/python3 pomu_e2e.py <case> <program> <sound.wav>

The case gets its own Xvfb server (tests/support/harness.py), which picks a free display
number itself: xvfb-run -a guesses one from lock files, and a server that is still shutting
down can leave the next test a display nobody answers on. Each case starts the program in a
fresh temporary folder, drives it with xdotool, reads its widgets over AT-SPI and cleans up
(program killed, folder removed) whatever happens. A case that does not finish within its time
limit fails. The cases that take the program's type (make) run on Wayland too, from
pomu_wayland.py.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import (Failure, case_arguments, run_case, start_accessibility_bus,  # noqa: E402
                     start_x_display, wait_for)

TITLE = "ぽむポチポチ"
SUFFIX = "ポチポチ"
CASE_SECONDS = 60
# The menu bar's rows at the top of the window, above where a menu opens.
MENU_BAR_ROWS = 14
DESKTOP_ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                             "data", "io.github.pomupochi.desktop")


def screenshot_folder():
    """Where the screenshot cases write: POMU_SCREENSHOTS, or the tree's docs/screenshots."""
    return os.environ.get("POMU_SCREENSHOTS") or os.path.join(
        os.path.dirname(DESKTOP_ENTRY), "..", "docs", "screenshots")


def screenshot_of_screen(name):
    """The whole X screen, into the screenshot folder as `name`."""
    subprocess.run(["import", "-window", "root", os.path.join(screenshot_folder(), name)],
                   check=True, timeout=15)


def xdotool(*args):
    done = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=15)
    return done.stdout


class Program:
    """The program under test, started in its own temporary folder."""

    def __init__(self, binary, sound, with_sound=True, env=None, files=None):
        """`files` ({name: bytes}) are laid out in the folder before the program starts."""
        self.folder = tempfile.mkdtemp(prefix="pomu-e2e-")
        if with_sound:
            shutil.copy(sound, os.path.join(self.folder, "sound.wav"))
        for name, content in (files or {}).items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(content)
        full_env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
                        SDL_AUDIODRIVER="dummy")
        full_env.update(env or {})
        full_env = {name: value for name, value in full_env.items() if value is not None}
        self.log = open(os.path.join(self.folder, "program.log"), "w+b")
        self.proc = subprocess.Popen([binary], cwd=self.folder, env=full_env,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self._app = None

    def path(self, name):
        return os.path.join(self.folder, name)

    def close(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.log.seek(0)
        output = self.log.read().decode("utf-8", "replace").strip()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
        if output:
            print("program output:\n" + output, file=sys.stderr)

    # --- windows, through the X server ---------------------------------------------------

    def windows(self):
        """Visible top-level windows of the program: {id: name}."""
        ids = xdotool("search", "--onlyvisible", "--pid", str(self.proc.pid)).split()
        return {wid: xdotool("getwindowname", wid).rstrip("\n") for wid in ids}

    def window_named(self, name, seconds=15.0):
        def find():
            self.check_running()
            for wid, title in self.windows().items():
                if title == name:
                    return wid
            return None

        return wait_for('a window titled "%s"' % name, find, seconds)

    def check_running(self):
        if self.proc.poll() is not None:
            raise Failure("the program ended early with code %s" % self.proc.returncode)

    def keys(self, wid, *keys):
        xdotool("windowfocus", "--sync", wid)
        self.press(*keys)

    def press(self, *keys):
        """Keys (xdotool names) to whatever has the keyboard, an open menu for example."""
        xdotool("key", "--delay", "60", *keys)

    def type_text(self, wid, text):
        """Replaces the text of the box that has the keyboard."""
        xdotool("windowfocus", "--sync", wid)
        xdotool("key", "ctrl+a", "BackSpace")
        # xdotool types a character without a key of its own by mapping it to a spare key for
        # the moment of the key press, and a busy program may read the press only after the
        # mapping is gone, and miss it: one character at a time, typed again when missed.
        for end in range(1, len(text) + 1):
            for _ in range(5):
                xdotool("type", text[end - 1])
                try:
                    wait_for("a character", lambda: self.focused_text() != text[:end - 1], 2)
                    break
                except Failure:
                    pass
            if self.focused_text() != text[:end]:
                raise Failure("typing %r gave %r" % (text, self.focused_text()))

    def screenshot(self, wid):
        """The window's contents, as (width, height, RGB bytes)."""
        done = subprocess.run(["import", "-window", wid, "-depth", "8", "ppm:-"],
                              capture_output=True, timeout=15)
        return read_ppm(done.stdout)

    def wait_exit(self, expected=None, seconds=10.0):
        """Waits for the program to end, with the code `expected` unless that is None."""
        try:
            code = self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end within %g s" % seconds)
        if expected is not None and code != expected:
            raise Failure("the program ended with code %d, expected %d" % (code, expected))
        return code

    # --- widgets, through AT-SPI ------------------------------------------------------------

    def app(self):
        import pyatspi

        if self._app is None:
            def find():
                for app in pyatspi.Registry.getDesktop(0):
                    if app is not None and app.get_process_id() == self.proc.pid:
                        return app
                return None

            self._app = wait_for("the program on the accessibility bus", find)
        return self._app

    def find(self, what, predicate):
        import pyatspi

        return wait_for(what, lambda: pyatspi.findDescendant(self.app(), predicate))

    def typing_area(self):
        import pyatspi

        return self.find("the typing area",
                         lambda a: a.getRole() == pyatspi.ROLE_TEXT and "Text" in a.get_interfaces())

    def typed_text(self):
        text = self.typing_area().queryText()
        return text.getText(0, -1)

    def title_label(self):
        import pyatspi

        return self.find("the title label", lambda a: a.getRole() == pyatspi.ROLE_LABEL
                         and a.name.endswith(SUFFIX))

    def focused_text(self):
        import pyatspi

        box = pyatspi.findDescendant(self.app(), lambda a: "Text" in a.get_interfaces()
                                     and a.getState().contains(pyatspi.STATE_FOCUSED))
        return box.queryText().getText(0, -1) if box is not None else None

    def open_menu(self):
        """The title of the menu that is open, or None."""
        import pyatspi

        menu = pyatspi.findDescendant(
            self.app(), lambda a: a.getRole() == pyatspi.ROLE_POPUP_MENU
            and a.getState().contains(pyatspi.STATE_SHOWING))
        return menu.parent.name if menu is not None else None

    def wait_menu(self, title):
        wait_for("the menu %s to open" % title, lambda: self.open_menu() == title, 5)


# --- cases ---------------------------------------------------------------------------------

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


def wait_text(program, expected):
    try:
        wait_for("the typed text " + expected, lambda: program.typed_text() == expected, 5)
    except Failure:
        raise Failure("typed text is %r, expected %r" % (program.typed_text(), expected))


def check_fresh_window(program):
    """The default name in the title and nothing typed yet."""
    if program.title_label().name != "ぽむ" + SUFFIX:
        raise Failure("title label shows %r" % program.title_label().name)
    if program.typed_text() != "":
        raise Failure("typing area not empty at start")


def read_ppm(data):
    """(width, height, RGB bytes) of a binary PPM picture."""
    match = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    if not match:
        raise Failure("not a PPM picture")
    width, height = int(match.group(1)), int(match.group(2))
    return width, height, data[match.end():match.end() + 3 * width * height]


def highlighted_pixels(picture, rows):
    """Pixels in the top rows of a picture in a strong blue, the menu highlight's colour."""
    width, height, rgb = picture
    end = 3 * width * min(rows, height)
    return sum(1 for i in range(0, end, 3) if rgb[i + 2] > rgb[i] + 80)


def window_icons(wid):
    """{size: top-left ARGB pixel} of the icons the window offers the desktop."""
    out = subprocess.run(["xprop", "-id", wid, "-notype", "32c", "_NET_WM_ICON"],
                         capture_output=True, text=True, timeout=15).stdout
    values = [int(v) for v in out.partition("=")[2].replace(",", " ").split()]
    icons = {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        if width == height and len(values) > 2:
            icons[width] = values[2]
        values = values[2 + width * height:]
    return icons


def desktop_entry_key(key):
    with open(DESKTOP_ENTRY, encoding="utf-8") as f:
        for line in f:
            if line.startswith(key + "="):
                return line.rstrip("\n").partition("=")[2]
    return None


@case
def window_appears(binary, sound):
    """The main window appears with its caption, the default name in the title and the icon
    (green tile) at 32 and 48 px; its class is the one its desktop entry names."""
    program = Program(binary, sound)
    try:
        wid = program.window_named(TITLE)
        out = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], capture_output=True, text=True,
                             timeout=15).stdout
        window_class = out.partition("=")[2].split(",")[-1].strip().strip('"')
        if window_class != desktop_entry_key("StartupWMClass"):
            raise Failure("window class %r, desktop entry names %r"
                          % (window_class, desktop_entry_key("StartupWMClass")))
        try:
            wait_for("the window icon", lambda: {32, 48} <= set(window_icons(wid)), 5)
        except Failure:
            raise Failure("window icon sizes: %s" % sorted(window_icons(wid)))
        icons = window_icons(wid)
        corner = icons[32]
        red, green, blue = (corner >> 16) & 0xFF, (corner >> 8) & 0xFF, corner & 0xFF
        if not green > 2 * max(red, blue):
            raise Failure("icon corner is #%06x, not the green tile" % (corner & 0xFFFFFF))
        check_fresh_window(program)
    finally:
        program.close()


@case
def three_keys_type(binary, sound, make=Program):
    """Three real key presses type the first three characters of the welcome sentence; Tab,
    taken by focus navigation, types nothing."""
    program = make(binary, sound)
    try:
        wid = program.window_named(TITLE)
        program.keys(wid, "a", "Tab", "space", "Tab", "Return")
        wait_text(program, "おとう")
    finally:
        program.close()


@case
def alt_f_opens_file_menu(binary, sound):
    """Alt+F on a real keyboard is two key-downs: Alt types one character, F (with Alt held)
    types the next and opens the File menu as a popup of its own."""
    program = Program(binary, sound)
    try:
        wid = program.window_named(TITLE)
        before = set(program.windows())
        program.keys(wid, "alt+f")
        popup = wait_for("the File menu", lambda: set(program.windows()) - before, 5)
        wait_text(program, "おと")
        xdotool("key", "Escape")
        wait_for("the menu to close", lambda: set(program.windows()) == before, 5)
        program.check_running()
    finally:
        program.close()


@case
def settings_write_name(binary, sound, make=Program):
    """Settings > Settings with a name and sentence 1 typed as Japanese text and Enter: the
    files hold them in Shift-JIS, the title shows the name, Sentence 1 then types the sentence."""
    program = make(binary, sound)
    try:
        wid = program.window_named(TITLE)
        program.keys(wid, "alt+s")
        program.wait_menu("設定（S）")
        program.press("s")
        dialog = program.window_named("設定")
        program.type_text(dialog, "たろう")
        program.keys(dialog, "Tab")
        program.type_text(dialog, "あいう")
        program.keys(dialog, "shift+Tab", "Return")
        wait_for("the dialog to close", lambda: dialog not in program.windows(), 5)
        # The window list can show the dialog gone before its OK handler has written the files.
        for name, expected in (("text1.txt", "たろう"), ("text2.txt", "あいう")):
            def stored():
                with open(program.path(name), "rb") as f:
                    return f.read()
            try:
                wait_for(name, lambda: stored() == expected.encode("cp932"), 5)
            except Failure:
                raise Failure("%s holds %r, expected %s in Shift-JIS" % (name, stored(), expected))
        wait_for("the new title", lambda: program.title_label().name == "たろう" + SUFFIX, 5)
        # Back on the main window, keys type again.
        before = program.typed_text()
        program.keys(wid, "a")
        wait_for("one more character", lambda: len(program.typed_text()) == len(before) + 1, 5)
    finally:
        program.close()


@case
def sentence_from_menu_then_type(binary, sound):
    """Settings > Sentence 1 chosen with the keyboard loads text2.txt; the next key types its
    first character, so the keyboard is back with the main window once the menu closes."""
    program = Program(binary, sound)
    try:
        with open(program.path("text2.txt"), "wb") as f:
            f.write("あいう".encode("cp932"))
        wid = program.window_named(TITLE)
        program.keys(wid, "alt+s")
        wait_for("the Settings menu", lambda: len(program.windows()) > 1, 5)
        xdotool("key", "1")
        wait_for("the menu to close", lambda: len(program.windows()) == 1, 5)
        before = program.typed_text()
        program.keys(wid, "a", "b")
        wait_text(program, before + "あい")
    finally:
        program.close()


@case
def quit_from_menu(binary, sound, make=Program):
    """File > Quit ends the program with code 0 and writes no settings file but text1.txt."""
    program = make(binary, sound)
    try:
        wid = program.window_named(TITLE)
        program.keys(wid, "alt+f")
        program.wait_menu("ファイル（F）")
        program.press("q")
        program.wait_exit(0)
        created = sorted(n for n in os.listdir(program.folder) if n.endswith(".txt"))
        if created != ["text1.txt"]:
            raise Failure("settings files after a plain run: %s" % created)
    finally:
        program.close()


@case
def terminate_signal_ends(binary, sound):
    """SIGTERM, as sent at the end of a desktop session, ends the program."""
    program = Program(binary, sound)
    try:
        program.window_named(TITLE)
        program.proc.send_signal(signal.SIGTERM)
        program.wait_exit(seconds=5)
    finally:
        program.close()


@case
def menu_keyboard_mode_shows(binary, sound, make=Program):
    """Alt+F, then Escape closes the File menu but leaves the menu bar with the keyboard: its
    File title stays highlighted and keys type nothing until a second Escape."""
    program = make(binary, sound)
    try:
        wid = program.window_named(TITLE)

        def highlighted():
            return highlighted_pixels(program.screenshot(wid), MENU_BAR_ROWS)

        if highlighted() > 20:
            raise Failure("the menu bar shows a highlight at start")
        program.keys(wid, "alt+f")
        program.wait_menu("ファイル（F）")
        wait_text(program, "おと")
        program.press("Escape")
        wait_for("the menu to close", lambda: program.open_menu() is None, 5)
        wait_for("the File title highlighted", lambda: highlighted() > 300, 5)
        program.press("a", "b")
        time.sleep(0.3)
        wait_text(program, "おと")
        if highlighted() <= 300:
            raise Failure("the highlight went while the menu bar still had the keyboard")
        program.press("Escape")
        wait_for("the highlight to go", lambda: highlighted() < 20, 5)
        program.press("a")
        wait_text(program, "おとう")
    finally:
        program.close()


@case
def missing_sound_error_box(binary, sound, make=Program):
    """Without sound.wav one error box appears; dismissing it ends the program with code 0."""
    program = make(binary, sound, with_sound=False)
    try:
        box = wait_for("an error box", lambda: (program.check_running(), program.windows())[1])
        if len(box) != 1:
            raise Failure("expected one window, got %s" % box)
        (wid, name), = box.items()
        if name == TITLE:
            raise Failure("the main window appeared without a sound clip")
        import pyatspi

        message = program.find("the error message", lambda a: a.getRole() == pyatspi.ROLE_LABEL
                               and "sound.wav" in a.name)
        if not message.name.strip():
            raise Failure("empty error message")
        program.keys(wid, "Return")
        program.wait_exit(0)
        if any(n.endswith(".txt") for n in os.listdir(program.folder)):
            raise Failure("a settings file was created although start-up failed")
    finally:
        program.close()


@case
def key_plays_clip(binary, sound):
    """A key press sends the clip's samples to the audio output (SDL's file-writing driver)."""
    out = tempfile.NamedTemporaryFile(prefix="pomu-audio-", delete=False)
    out.close()
    program = Program(binary, sound, env={"SDL_AUDIODRIVER": "disk",
                                          "SDL_DISKAUDIOFILE": out.name})
    try:
        with wave.open(sound, "rb") as w:
            clip = w.readframes(w.getnframes())
        wid = program.window_named(TITLE)
        time.sleep(0.5)
        with open(out.name, "rb") as f:
            if clip[len(clip) // 4:len(clip) // 4 + 256] in f.read():
                raise Failure("the clip sounded before any key was pressed")
        program.keys(wid, "a")
        wait_text(program, "お")

        def clip_written():
            with open(out.name, "rb") as f:
                return clip in f.read()

        wait_for("the whole clip in the audio output", clip_written, 10)
    finally:
        program.close()
        os.unlink(out.name)


def main(cases=CASES, start_display=start_x_display):
    name, (binary, sound) = case_arguments(cases, "program", "sound.wav")
    run_case(name, lambda: cases[name](binary, sound), [start_display, start_accessibility_bus],
             CASE_SECONDS)


if __name__ == "__main__":
    main()
