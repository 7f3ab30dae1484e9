#!/usr/bin/python3
"""Real-window checks of the program with a real Japanese input method (Mozc), through IBus or
through Fcitx 5, on an X server (the checks named wayland_* on a headless sway), with real key
events.

    /usr/bin/python3 pomu_ime.py <case> <program> <sound.wav>

A case name is <framework>-<check>, the framework ibus or fcitx5. Mozc's converter refuses to
run as root and would then compose nothing, and IBus accepts clients of its own user only: so
when started by root (as in CI) the whole case, the program included, runs as the unprivileged
user pomu-ime, created on first use, with a fresh home folder (where IBus writes the address of
its bus and Fcitx 5 reads its profile) and a copy of the program in it. Each case has its own
display, its own session bus (without service files, so nothing is started behind the test's
back), accessibility bus and input method, and ends Mozc's converter itself: it outlives its
client.

The check "screenshot" checks nothing: it writes docs/screenshots/settings-<framework>.png,
the settings dialog composing たろう right after it opened.
"""
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import pomu_e2e  # also puts tests/support on the path
import pomu_wayland
from harness import (Failure, run_case, start_accessibility_bus, start_x_display, stop,
                     wait_for)
from pomu_e2e import TITLE, Program, xdotool

IME_USER = "pomu-ime"
HERE = os.path.dirname(os.path.abspath(__file__))
SCREENSHOTS = os.path.join(HERE, "..", "..", "docs", "screenshots")
# A session bus like the desktop's, but one that starts no service on demand: a second Fcitx 5
# started by the bus would fight the test's own over the input method's name.
SESSION_BUS_CONFIG = """\
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""
FCITX5_PROFILE = """\
[Groups/0]
Name=Default
Default Layout=us
DefaultIM=mozc

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=mozc
Layout=

[GroupOrder]
0=Default
"""
IBUS_MOZC_CONFIG = """\
engines {
  name : "mozc-jp"
  longname : "Mozc"
  layout : "default"
  layout_variant : ""
  layout_option : ""
  rank : 80
}
active_on_launch: %s
"""
# Keys a baby may press, the input method's own keys among them: each must type one character.
BABY_KEYS = ["a", "Zenkaku_Hankaku", "Henkan", "Muhenkan", "Hiragana_Katakana", "k", "space",
             "Return", "BackSpace", "Escape"]
# The key the dialog's hint names.
HINT_KEY = "半角/全角"
WELCOME = "おとうさん、おかあさん、はじめまして。"
# How long the program may take to answer while the input method is stopped: a call waited for
# on the window's thread would hold it for its whole timeout (1 s).
ANSWER_SECONDS = 0.2


def run(*args, **kwargs):
    done = subprocess.run(args, capture_output=True, text=True, timeout=15, **kwargs)
    if done.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout


# --- the input methods ----------------------------------------------------------------------

def processes(*names):
    """Ids of the processes with one of these names that this case started (by our home
    folder)."""
    home = ("HOME=" + os.environ["HOME"]).encode()
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/comm" % pid) as f:
                if f.read().strip() not in names:
                    continue
            with open("/proc/%s/environ" % pid, "rb") as f:
                if home in f.read().split(b"\0"):
                    found.append(int(pid))
        except OSError:
            pass
    return found


def mozc_servers():
    """Mozc's converter and candidate-window renderer started in this case; both outlive
    their client."""
    return processes("mozc_server", "mozc_renderer")


class InputMethod:
    """An input-method daemon started by the test, and the Mozc converter it starts."""

    env = {}

    def __init__(self, args):
        self.log = open(os.path.join(os.environ["HOME"], self.name + ".log"), "w+b")
        self.proc = subprocess.Popen(args, stdout=self.log, stderr=subprocess.STDOUT)
        try:
            wait_for(self.name + " to be ready", self.ready, 20, 0.2)
        except BaseException:
            self.terminate()
            self.wait()
            raise

    def ready(self):
        if self.proc.poll() is not None:
            self.log.seek(0)
            raise Failure("%s ended with code %d:\n%s" % (
                self.name, self.proc.returncode, self.log.read().decode(errors="replace")[-2000:]))
        return self._ready()

    def pause(self):
        """Stops the daemon where it is, as one stuck in a loop of its own: it takes no
        request and answers none until resume()."""
        os.kill(self.proc.pid, signal.SIGSTOP)

    def resume(self):
        os.kill(self.proc.pid, signal.SIGCONT)

    def terminate(self):
        if self.proc.poll() is None:
            self.resume()  # a stopped process ends only once it runs again
            self.proc.terminate()

    def wait(self):
        stop(self.proc)
        for pid in mozc_servers():
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        try:
            wait_for("Mozc's converter to end", lambda: not mozc_servers(), 5)
        except Failure:
            for pid in mozc_servers():
                os.kill(pid, signal.SIGKILL)
        self.log.close()


class IBus(InputMethod):
    name = "ibus"
    env = {"QT_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus"}

    def __init__(self, on_by_default=False, japanese=True):
        self.engine = "mozc-jp" if japanese else "xkb:us::eng"
        folder = os.path.join(os.environ["HOME"], ".config", "mozc")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "ibus_config.textproto"), "w") as f:
            f.write(IBUS_MOZC_CONFIG % on_by_default)
        # No panel, no settings service, no XIM server: the program talks to the daemon's own
        # bus, the engine is chosen below.
        super().__init__(["ibus-daemon", "--single", "--panel=disable", "--config=disable",
                          "--emoji-extension=disable", "--cache=none"])
        wait_for("the engine " + self.engine, self._engine, 20, 0.5)
        # The panel shows the focused context's input mode, and so does the test's stand-in.
        self.modes = open(os.path.join(os.environ["HOME"], "ibus-panel.log"), "w+")
        self.panel = subprocess.Popen([sys.executable, os.path.join(HERE, "ibus_panel.py")],
                                      stdout=self.modes, stderr=subprocess.STDOUT)
        try:
            wait_for("the panel's stand-in", lambda: self.mode_lines()[:1] == ["ready"], 10)
        except BaseException:
            self.terminate()
            self.wait()
            raise

    def mode_lines(self):
        if self.panel.poll() is not None:
            raise Failure("the panel's stand-in ended: %r" % self.mode_lines_text())
        return self.mode_lines_text().splitlines()

    def mode_lines_text(self):
        with open(self.modes.name) as f:
            return f.read()

    def mode(self):
        """The input mode's symbol the panel shows now."""
        return self.mode_lines()[-1]

    def terminate(self):
        if getattr(self, "panel", None):
            self.panel.terminate()
        super().terminate()

    def wait(self):
        if getattr(self, "panel", None):
            stop(self.panel)
            self.modes.close()
        super().wait()

    def _ready(self):
        return subprocess.run(["ibus", "address"], capture_output=True, text=True,
                              timeout=15).stdout.startswith("unix:")

    def _engine(self):
        subprocess.run(["ibus", "engine", self.engine], capture_output=True, timeout=15)
        return run("ibus", "engine").strip() == self.engine

    def wait_switched_on(self):
        """The switch is made as soon as the dialog's box has the keyboard; a parent's first
        key comes later than the test's."""
        wait_for("Mozc in hiragana", lambda: self.mode() == "あ", 5)

    def program_input_method_on(self):
        """Qt keeps one IBus context for the whole program, and leaves it focused while the
        main window has the keyboard: whether Mozc shows as on there."""
        return self.mode() != "A"


class Fcitx5(InputMethod):
    name = "fcitx5"
    env = {"QT_IM_MODULE": "fcitx", "XMODIFIERS": "@im=fcitx"}

    def __init__(self, on_by_default=False, japanese=True):
        folder = os.path.join(os.environ["HOME"], ".config", "fcitx5")
        os.makedirs(folder, exist_ok=True)
        profile = FCITX5_PROFILE
        if not japanese:
            profile = profile.replace("DefaultIM=mozc", "DefaultIM=keyboard-us").replace(
                "[Groups/0/Items/1]\nName=mozc\nLayout=\n\n", "")
        with open(os.path.join(folder, "profile"), "w") as f:
            f.write(profile)
        with open(os.path.join(folder, "config"), "w") as f:
            f.write("[Behavior]\nActiveByDefault=%s\n" % on_by_default)
        super().__init__(["fcitx5", "--disable=wayland,waylandim,notificationitem,kimpanel",
                          "--verbose=default=3"])

    def _ready(self):
        names = run("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                    "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames")
        return "org.fcitx.Fcitx5" in names

    def wait_switched_on(self):
        """Fcitx creates the window's input context asynchronously, and the switch waits for
        it; a parent's first key comes later than the test's."""
        def active():
            return run("dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5",
                       "/controller", "org.fcitx.Fcitx.Controller1.State").split()[-1] == "2"

        wait_for("the input method to be on", active, 5)

    def program_input_method_on(self):
        """Whether Fcitx has one of the program's input contexts focused and taking input
        (not marked disabled, capability bit 40), from its report of the contexts."""
        for line in self.report().splitlines():
            fields = dict(f.split(":", 1) for f in line.split() if ":" in f)
            if (fields.get("program") == "pomupochi" and fields.get("focus") == "1"
                    and not int(fields.get("cap", "0"), 16) & (1 << 40)):
                return True
        return False

    def report(self):
        return run("dbus-send", "--session", "--print-reply", "--dest=org.fcitx.Fcitx5",
                   "/controller", "org.fcitx.Fcitx.Controller1.DebugInfo")


FRAMEWORKS = {"ibus": IBus, "fcitx5": Fcitx5}


# --- checks ---------------------------------------------------------------------------------

def write_settings(program):
    """All three settings files present, so that the dialog switches the input method on."""
    for name, text in (("text1.txt", ""), ("text2.txt", ""), ("text3.txt", "")):
        with open(program.path(name), "wb") as f:
            f.write(text.encode("cp932"))


def keys_type_one_each(program, wid, keys, sentence):
    """Each key, pressed on its own, types exactly the next character of the sentence (which
    starts over once used up): none composed by the input method, none swallowed."""
    typed = program.typed_text()
    for n, key in enumerate(keys):
        program.keys(wid, key)
        expected = typed + sentence[n % len(sentence)]
        try:
            wait_for("the key %s to type" % key, lambda: program.typed_text() == expected, 5)
        except Failure:
            raise Failure("after %s the typing area shows %r, expected %r"
                          % (key, program.typed_text(), expected))
        typed = expected
    time.sleep(0.3)
    if program.typed_text() != typed:
        raise Failure("typing went on by itself: %r" % program.typed_text())


def open_settings(program, wid, framework=None):
    """Opens the settings dialog; with `framework`, returns once its input method is on."""
    program.keys(wid, "alt+s")
    program.wait_menu("設定（S）")
    program.press("s")
    dialog = program.window_named("設定")
    # Without a window manager nobody else gives the new window the keyboard.
    xdotool("windowfocus", "--sync", dialog)
    if framework:
        framework.wait_switched_on()
    return dialog


def compose(program, dialog, romaji, expected):
    """Types romaji into the box with the keyboard and commits it with Return; the box then
    holds `expected` and nothing else (Return neither became a new line nor pressed OK)."""
    xdotool("windowfocus", "--sync", dialog)
    program.press(*romaji)
    program.press("Return")
    try:
        wait_for("the composed text " + expected, lambda: program.focused_text() == expected, 5)
    except Failure:
        raise Failure("the box holds %r, expected %r" % (program.focused_text(), expected))
    time.sleep(0.3)
    if dialog not in program.windows():
        raise Failure("Return closed the dialog")
    if program.focused_text() != expected:
        raise Failure("the box holds %r after Return, expected %r"
                      % (program.focused_text(), expected))


def check_files(program, expected):
    for name, text in expected.items():
        def stored():
            with open(program.path(name), "rb") as f:
                return f.read()
        try:
            wait_for(name, lambda: stored() == text.encode("cp932"), 5)
        except Failure:
            raise Failure("%s holds %r, expected %s in Shift-JIS" % (name, stored(), text))


class HintReading:
    def hint_shown(self):
        import pyatspi

        hint = pyatspi.findDescendant(self.app(), lambda a: a.getRole() == pyatspi.ROLE_LABEL
                                      and HINT_KEY in a.name)
        return hint is not None and hint.getState().contains(pyatspi.STATE_SHOWING)


class ImeProgram(HintReading, Program):
    pass


class WaylandImeProgram(HintReading, pomu_wayland.WaylandProgram):
    def __init__(self, binary, sound, env):
        Program.__init__(self, binary, sound, env=dict(env, QT_QPA_PLATFORM="wayland"))


def main_window_types(framework, make=ImeProgram):
    """Mozc on in hiragana in every new input context, and still every key in the main window
    types one character of the sentence, the input method's keys too."""
    program = make(BINARY, SOUND, env=framework.env)
    try:
        wid = program.window_named(TITLE)
        keys_type_one_each(program, wid, BABY_KEYS, WELCOME)
    finally:
        program.close()


def settings_open_in_hiragana(framework):
    """The settings dialog opens with Mozc on in hiragana, no input-method key pressed: romaji
    typed into each box and committed with Return is stored as kana in Shift-JIS. Back in the
    main window keys type the sentence again, one character each, the input method off."""
    program = ImeProgram(BINARY, SOUND, env=framework.env)
    try:
        write_settings(program)
        wid = program.window_named(TITLE)
        dialog = open_settings(program, wid, framework)
        compose(program, dialog, "tarou", "たろう")
        program.press("Tab")
        compose(program, dialog, "aiu", "あいう")
        program.press("Tab")
        compose(program, dialog, "kakiku", "かきく")
        program.press("shift+Tab", "shift+Tab", "Return")
        wait_for("the dialog to close", lambda: dialog not in program.windows(), 5)
        check_files(program, {"text1.txt": "たろう", "text2.txt": "あいう",
                              "text3.txt": "かきく"})
        # OK made sentence 1 the one typed, from its start.
        keys_type_one_each(program, wid, ["k", "a"] + BABY_KEYS, "あいう")
        if framework.program_input_method_on():
            raise Failure("the input method is on while the main window has the keyboard")
        if program.hint_shown():
            raise Failure("the hint to turn Japanese input on showed although it was on")
    finally:
        program.close()


def hint_without_japanese(framework):
    """With no Japanese input method among the parent's, the switch leaves the input method
    as it is and the dialog tells how to turn Japanese input on; the boxes still take keys."""
    program = ImeProgram(BINARY, SOUND, env=framework.env)
    try:
        write_settings(program)
        wid = program.window_named(TITLE)
        dialog = open_settings(program, wid)
        wait_for("the hint to turn Japanese input on", program.hint_shown, 8)
        program.type_text(dialog, "tarou")
        program.press("Return")
        wait_for("the dialog to close", lambda: dialog not in program.windows(), 5)
        check_files(program, {"text1.txt": "tarou"})
    finally:
        program.close()


def ask_to_close(wid):
    """Asks the window to close as a window manager does (WM_DELETE_WINDOW), and returns
    the seconds it took to go off the screen."""
    from Xlib import X, display, error, protocol

    connection = display.Display(os.environ["DISPLAY"])

    def closed():
        try:
            return window.get_attributes().map_state == X.IsUnmapped
        except error.BadWindow:  # Qt destroyed it
            return True

    try:
        window = connection.create_resource_object("window", int(wid))
        request = protocol.event.ClientMessage(
            window=window, client_type=connection.intern_atom("WM_PROTOCOLS"),
            data=(32, [connection.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        start = time.monotonic()
        window.send_event(request, event_mask=X.NoEventMask)
        connection.flush()
        wait_for("the window to close", closed, 10, 0.005)
        return time.monotonic() - start
    finally:
        connection.close()


def stopped_daemon(framework):
    """An input method that stops answering after start-up (stopped with SIGSTOP, as one
    stuck in a loop of its own) costs the parent the switch and nothing else: the settings
    dialog answers the window manager's close at once, and back in the main window a key
    types at once. Asked first while the daemon answers, so that IBus's context is known
    and the main window switches it off after the dialog."""
    program = ImeProgram(BINARY, SOUND, env=framework.env)
    try:
        write_settings(program)
        wid = program.window_named(TITLE)
        area = program.typing_area().queryText()
        dialog = open_settings(program, wid, framework)
        ask_to_close(dialog)
        framework.pause()
        try:
            dialog = open_settings(program, wid)
            typed = area.getText(0, -1)
            # The dialog's switch is under way and has no answer coming.
            time.sleep(0.3)
            closing = ask_to_close(dialog)
            # Right after the dialog, when the main window switches the input method off.
            start = time.monotonic()
            xdotool("windowfocus", "--sync", wid)
            xdotool("key", "k")
            wait_for("the key to type", lambda: area.getText(0, -1) != typed, 10, 0.005)
            typing = time.monotonic() - start
        finally:
            framework.resume()
        print("%s stopped: the dialog closed in %.3f s, a key typed in %.3f s"
              % (framework.name, closing, typing))
        if closing > ANSWER_SECONDS or typing > ANSWER_SECONDS:
            raise Failure("with %s stopped the dialog took %.3f s to close and a key %.3f s to"
                          " type (at most %.1f s each)"
                          % (framework.name, closing, typing, ANSWER_SECONDS))
    finally:
        program.close()


def screenshot(framework):
    program = ImeProgram(BINARY, SOUND, env=framework.env)
    try:
        write_settings(program)
        wid = program.window_named(TITLE)
        dialog = open_settings(program, wid, framework)
        xdotool("windowfocus", "--sync", dialog)
        program.press(*"tarou")
        time.sleep(1.0)
        # Without a desktop's compositor and theme, the candidate windows of Mozc's renderer
        # and of Fcitx show as black boxes over the dialog: hidden for the picture.
        for pid in processes("mozc_renderer", "fcitx5"):
            for window in xdotool("search", "--onlyvisible", "--pid", str(pid)).split():
                xdotool("windowunmap", "--sync", window)
        run("import", "-window", dialog, os.path.join(os.environ["HOME"], "screenshot.png"))
    finally:
        program.close()


def wayland_main_window_types(framework):
    """The same on a Wayland compositor, the program on Qt's Wayland platform."""
    main_window_types(framework, make=WaylandImeProgram)


CHECKS = {f.__name__: f for f in (main_window_types, settings_open_in_hiragana,
                                   hint_without_japanese, stopped_daemon, screenshot,
                                   wayland_main_window_types)}
CASES = ["%s-%s" % (f, c) for f in FRAMEWORKS for c in CHECKS]


# --- running a case as the input method's user ------------------------------------------------

def ime_account():
    try:
        return pwd.getpwnam(IME_USER)
    except KeyError:
        done = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir",
                               "/nonexistent", "--shell", "/usr/sbin/nologin", IME_USER],
                              capture_output=True, text=True)
        if done.returncode not in (0, 9):  # 9: created meanwhile by another case
            sys.exit("cannot create the user %s: %s" % (IME_USER, done.stderr))
        return pwd.getpwnam(IME_USER)


def outer(case, binary, sound):
    """Prepares the home folder, then runs the case in a session bus of its own, as pomu-ime
    when started by root."""
    home = tempfile.mkdtemp(prefix="pomu-ime-")
    try:
        program = os.path.join(home, "pomupochi")
        shutil.copy(binary, program)
        shutil.copy(sound, os.path.join(home, "sound.wav"))
        with open(os.path.join(home, "session.conf"), "w") as f:
            f.write(SESSION_BUS_CONFIG % home)
        os.chmod(home, 0o700)
        command = ["dbus-run-session", "--config-file=" + os.path.join(home, "session.conf"),
                   "--", sys.executable, os.path.abspath(__file__), "--inner", case, program,
                   os.path.join(home, "sound.wav")]
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_RUNTIME_DIR=home, TMPDIR=home)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY", "IBUS_ADDRESS",
                     "QT_IM_MODULE", "XMODIFIERS", "GTK_IM_MODULE"):
            env.pop(name, None)
        if os.geteuid() == 0:
            account = ime_account()
            for root, folders, files in os.walk(home):
                for name in [root] + [os.path.join(root, n) for n in folders + files]:
                    os.chown(name, account.pw_uid, account.pw_gid)
            env.update(USER=IME_USER, LOGNAME=IME_USER)
            command = ["setpriv", "--reuid=%d" % account.pw_uid, "--regid=%d" % account.pw_gid,
                       "--clear-groups", "--"] + command
        done = subprocess.run(command, env=env)
        # Taken in the home folder: the source tree may be closed to pomu-ime.
        picture = os.path.join(home, "screenshot.png")
        if done.returncode == 0 and os.path.exists(picture):
            shutil.copy(picture, os.path.join(SCREENSHOTS, "settings-%s.png"
                                              % case.partition("-")[0]))
        return done.returncode
    finally:
        shutil.rmtree(home, ignore_errors=True)


BINARY = SOUND = None


def main():
    global BINARY, SOUND
    args = sys.argv[1:]
    inner = args[:1] == ["--inner"]
    if inner:
        args = args[1:]
    if len(args) != 3 or args[0] not in CASES:
        sys.exit("usage: %s {%s} <program> <sound.wav>" % (os.path.basename(sys.argv[0]),
                                                           ",".join(CASES)))
    case, binary, sound = args[0], os.path.abspath(args[1]), os.path.abspath(args[2])
    if not inner:
        sys.exit(outer(case, binary, sound))
    BINARY, SOUND = binary, sound
    framework_name, _, check = case.partition("-")
    framework = FRAMEWORKS[framework_name]
    holder = []

    def start_framework():
        holder.append(framework(on_by_default=check.endswith("main_window_types"),
                                japanese=check != "hint_without_japanese"))
        return holder[0]

    display = pomu_wayland.Compositor if check.startswith("wayland_") else start_x_display
    run_case(case, lambda: CHECKS[check](holder[0]),
             [display, start_accessibility_bus, start_framework], 90)


if __name__ == "__main__":
    main()
