#!/usr/bin/python3
"""Real-window checks of the program on a Wayland compositor, with real key events.

    dbus-run-session -- /usr/bin/python3 pomu_wayland.py <case> <program> <sound.wav>

Each case gets its own headless sway and no X server, so the program runs on Qt's native
Wayland platform. Sway refuses to run as root: started by root (as in CI), the compositor
runs as the unprivileged user pomu-wayland, created on first use, while the program and the
checks stay with the caller and reach the compositor through the full path of its socket.
Keys come from wtype (a virtual keyboard), pictures from grim, the windows with their titles
and application ids from sway's tree; widgets are read over AT-SPI. The cases that need
nothing but a window, keys and pictures are the X11 ones, run here with a Wayland program.

The case "screenshot" checks nothing: it writes docs/screenshots/wayland.png.
"""
import functools
import glob
import json
import os
import pwd
import shutil
import subprocess
import tempfile
import time

import pomu_e2e  # also puts tests/support on the path
from harness import Failure, finish, wait_for
from pomu_e2e import TITLE, Program, wait_text

SWAY_USER = "pomu-wayland"
# A slow, fixed key repeat, so that the characters a held key types can be counted.
REPEAT_DELAY_MS = 250
REPEAT_RATE = 10
HOLD_MS = 3000
SWAY_CONFIG = """\
output HEADLESS-1 resolution 1024x768 position 0 0
xwayland disable
input type:keyboard {
    repeat_delay %d
    repeat_rate %d
}
""" % (REPEAT_DELAY_MS, REPEAT_RATE)
MODIFIER_KEYS = {"alt": "Alt_L", "ctrl": "Control_L", "shift": "Shift_L"}


def run(*args):
    done = subprocess.run(args, capture_output=True, timeout=15)
    if done.returncode != 0:
        raise Failure("%s failed: %s" % (" ".join(args), done.stderr.decode(errors="replace")))
    return done.stdout


def sway_account():
    """(uid, gid) to run sway as when the caller is root, else None."""
    if os.geteuid() != 0:
        return None
    try:
        entry = pwd.getpwnam(SWAY_USER)
    except KeyError:
        done = subprocess.run(["useradd", "--system", "--no-create-home", "--home-dir",
                               "/nonexistent", "--shell", "/usr/sbin/nologin", SWAY_USER],
                              capture_output=True, text=True)
        if done.returncode not in (0, 9):  # 9: created meanwhile by another case
            raise Failure("cannot create the user %s: %s" % (SWAY_USER, done.stderr))
        entry = pwd.getpwnam(SWAY_USER)
    return entry.pw_uid, entry.pw_gid


class Compositor:
    """A headless sway, and one virtual keyboard that lives as long as it does: every wtype
    run adds a keyboard of its own and removes it again, and a seat left without any keyboard
    makes the program drop its own and miss the first key of the next run."""

    def __init__(self, extra_config="", keyboard_seconds=pomu_e2e.CASE_SECONDS * 2):
        """extra_config: more lines of sway's configuration, read after the usual ones."""
        self.extra_config = extra_config
        self.keyboard_seconds = keyboard_seconds
        self.runtime = tempfile.mkdtemp(prefix="pomu-sway-")
        self.program_runtime = tempfile.mkdtemp(prefix="pomu-xdg-")
        self.proc = self.keyboard = None
        try:
            self._start()
        except BaseException:
            self.terminate()
            self.wait()
            raise

    def _start(self):
        with open(os.path.join(self.runtime, "config"), "w") as f:
            f.write(SWAY_CONFIG + self.extra_config)
        account = sway_account()
        as_user = {}
        if account:
            os.chown(self.runtime, *account)
            as_user = dict(user=account[0], group=account[1], extra_groups=[])
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.runtime,
               "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        log_name = os.path.join(self.program_runtime, "sway.log")
        with open(log_name, "wb") as log:
            self.proc = subprocess.Popen(["sway", "-c", os.path.join(self.runtime, "config")],
                                         cwd=self.runtime, env=env, stdout=log,
                                         stderr=subprocess.STDOUT, **as_user)

        def sockets():
            if self.proc.poll() is not None:
                with open(log_name, errors="replace") as log:
                    raise Failure("sway ended with code %d:\n%s"
                                  % (self.proc.returncode, log.read()[-2000:]))
            display = [p for p in glob.glob(os.path.join(self.runtime, "wayland-*"))
                       if not p.endswith(".lock")]
            ipc = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            return display and ipc and (display[0], ipc[0])

        display, ipc = wait_for("sway's sockets", sockets)
        # The program and the tools find the compositor by the full path of its socket and
        # keep a runtime folder of their own: sway's belongs to its user.
        os.environ.pop("DISPLAY", None)
        os.environ.update(WAYLAND_DISPLAY=display, SWAYSOCK=ipc,
                          XDG_RUNTIME_DIR=self.program_runtime)
        wait_for("sway's output", lambda: json.loads(run("swaymsg", "-r", "-t", "get_outputs")))
        self.keyboard = subprocess.Popen(["wtype", "-s", str(self.keyboard_seconds * 1000)])

    def terminate(self):
        if self.keyboard:
            self.keyboard.kill()
        if self.proc:
            self.proc.terminate()

    def wait(self):
        if self.keyboard:
            finish(self.keyboard)
        if self.proc:
            finish(self.proc)
        shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.program_runtime, ignore_errors=True)


def views():
    """Every window in sway's tree."""
    found = []

    def walk(node):
        if "pid" in node:
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            walk(child)

    walk(json.loads(run("swaymsg", "-r", "-t", "get_tree")))
    return found


def wtype_args(key):
    """wtype's arguments for an xdotool key name such as "a", "Tab" or "alt+f": modifiers
    are pressed as keys of their own, as on a real keyboard."""
    *modifiers, name = key.split("+")
    args = []
    for m in modifiers:
        args += ["-P", MODIFIER_KEYS[m], "-M", m]
    args += ["-k", name]
    for m in reversed(modifiers):
        args += ["-m", m, "-p", MODIFIER_KEYS[m]]
    return args


class WaylandProgram(Program):
    """The program on the compositor; windows are sway's views, with their ids."""

    def __init__(self, binary, sound, with_sound=True, env=None):
        super().__init__(binary, sound, with_sound,
                         env=dict(env or {}, QT_QPA_PLATFORM="wayland"))

    def views(self):
        return [v for v in views() if v["pid"] == self.proc.pid]

    def view(self, wid):
        for v in self.views():
            if v["id"] == wid:
                return v
        raise Failure("window %s is gone" % wid)

    def windows(self):
        return {v["id"]: v["name"] for v in self.views()}

    def wait_keyboard(self, wid):
        """Only the compositor gives a window the keyboard, as it does to a new window and
        back to the main window after a dialog: wait for it instead of taking it."""
        wait_for("window %s to have the keyboard" % wid, lambda: self.view(wid)["focused"], 5)

    def keys(self, wid, *keys):
        self.wait_keyboard(wid)
        self.press(*keys)

    def press(self, *keys):
        args = []
        for key in keys:
            args += wtype_args(key) + ["-s", "60"]
        run("wtype", *args)

    def type_text(self, wid, text):
        self.keys(wid, "ctrl+a")
        run("wtype", "-d", "60", "--", text)
        wait_for("the typed text", lambda: self.focused_text() == text, 5)

    def screenshot(self, wid):
        view = self.view(wid)
        outer, inner = view["rect"], view["window_rect"]
        geometry = "%d,%d %dx%d" % (outer["x"] + inner["x"], outer["y"] + inner["y"],
                                    inner["width"], inner["height"])
        return pomu_e2e.read_ppm(run("grim", "-t", "ppm", "-g", geometry, "-"))


CASES = {
    name: functools.partial(getattr(pomu_e2e, name), make=WaylandProgram)
    for name in ("three_keys_type", "menu_keyboard_mode_shows", "quit_from_menu",
                 "settings_write_name", "missing_sound_error_box")
}


def case(function):
    CASES[function.__name__] = function
    return function


@case
def window_appears(binary, sound):
    """The main window appears with its caption and the default name in the title; its
    application id names the desktop entry, through which a Wayland desktop shows the
    program's name and icon."""
    program = WaylandProgram(binary, sound)
    try:
        wid = program.window_named(TITLE)
        app_id = program.view(wid)["app_id"]
        entry = os.path.basename(pomu_e2e.DESKTOP_ENTRY)
        if app_id + ".desktop" != entry:
            raise Failure("application id %r does not name the desktop entry %s"
                          % (app_id, entry))
        pomu_e2e.check_fresh_window(program)
    finally:
        program.close()


@case
def held_key_repeats(binary, sound):
    """A key held down types one character, then more at the compositor's repeat rate (made
    by the program itself on Wayland: a key repeated twice over, by the compositor and by the
    program, would type about twice as fast), and no more once it is released. The rate is
    counted while the key is still down: when a release reaches a busy program cannot be told
    from here, and every repeat until then types a character."""
    program = WaylandProgram(binary, sound)
    try:
        wid = program.window_named(TITLE)
        program.keys(wid, "a")
        wait_text(program, "お")

        def typed():
            """(time, characters typed), the time halfway through reading them."""
            asked = time.monotonic()
            count = len(program.typed_text())
            return (asked + time.monotonic()) / 2, count

        holding = subprocess.Popen(["wtype", "-P", "b", "-s", str(HOLD_MS), "-p", "b"])
        try:
            wait_for("the held key's first character", lambda: typed()[1] > 1, 5)
            time.sleep(REPEAT_DELAY_MS / 1000 + 0.2)
            first = typed()
            time.sleep(1.0)
            last = typed()
            if holding.poll() is not None:
                raise Failure("the key was released before its repeats were counted")
        finally:
            finish(holding, HOLD_MS / 1000 + 5)
        rate = (last[1] - first[1]) / (last[0] - first[0])
        # Repeat timers fire late on a busy machine, never early.
        if not REPEAT_RATE / 2 <= rate <= REPEAT_RATE * 1.5:
            raise Failure("a held key typed %.1f characters a second, expected %d"
                          % (rate, REPEAT_RATE))

        def settled():
            before = typed()[1]
            time.sleep(0.5)
            return typed()[1] == before

        wait_for("the key to stop repeating once released", settled, 5)
    finally:
        program.close()


@case
def screenshot(binary, sound):
    program = WaylandProgram(binary, sound)
    try:
        wid = program.window_named(TITLE)
        program.keys(wid, *"asdfghjkl")
        wait_for("nine characters", lambda: len(program.typed_text()) == 9, 5)
        time.sleep(0.5)
        view = program.view(wid)
        outer, title_bar = view["rect"], view["deco_rect"]
        geometry = "%d,%d %dx%d" % (outer["x"], title_bar["y"], outer["width"],
                                    outer["height"] + title_bar["height"])
        shots = os.path.join(os.path.dirname(pomu_e2e.DESKTOP_ENTRY), "..", "docs",
                             "screenshots")
        run("grim", "-g", geometry, os.path.join(shots, "wayland.png"))
    finally:
        program.close()


if __name__ == "__main__":
    pomu_e2e.main(CASES, Compositor)
