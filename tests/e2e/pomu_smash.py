#!/usr/bin/python3
"""Random key smashes, as a baby's palm or fist makes them, against the real program on a
real desktop: X11 (Xvfb with a Japanese 106/109 keymap) under openbox, or a headless sway.

    dbus-run-session -- /usr/bin/python3 pomu_smash.py <mode> <platform> <program> <sound.wav>
        [--seeds N] [--first-seed S] [--smashes M] [--pace SECONDS]
    /usr/bin/python3 pomu_smash.py gesture [--seeds N] [--smashes M]

platform: x11 or wayland. mode:
  locked    the parent turns the lock on (lock() below, the real menu path), then every seed's
            smashes must leave the program running, full screen, on top and with the keyboard,
            open no menu or window, fire no desktop binding, and every key-down must type one
            character. After the last seed the parent's exit gesture (unlock()) must end the lock.
  unlocked  the program as a baby meets it without the lock: for each seed, the smash at which
            each way out first happened (quit, a dialog, a menu or the menu bar taking the
            keyboard, a desktop binding fired, focus lost), and the first key-down that did not
            type; prints the medians over the seeds. Expected to escape.
  alt-f4    without the lock, Alt+F4 under openbox closes the program (x11 only).
  gesture   no window: the smashes of seeds 1..N never contain the exit gesture.

The locked tests in CTest (POMU_LOCK_TESTS) run 3 seeds x 80 smashes per platform, the first
seed preceded by each of the desktop's bindings pressed once; about a minute and a half each.

A smash is 1-4 touching keys (smash_keyboard.py) pressed in some order within a few hundredths
of a second, held briefly and released; a seed gives the same smashes every run. --pace is the
least time from one smash to the next (0: as fast as the checks after each smash allow; a baby
makes about two a second). The desktop's own bindings write marker files when they fire:
openbox's and sway's configurations are written below, and both are checked to fire before
the program starts, so that a quiet run means the program blocked them.

The figures for the README come from larger runs than the tests make, for example:

    dbus-run-session -- /usr/bin/python3 tests/e2e/pomu_smash.py unlocked x11 \\
        build/app/pomupochi data/sound.wav --seeds 10 --smashes 250
    dbus-run-session -- /usr/bin/python3 tests/e2e/pomu_smash.py locked wayland \\
        build/app/pomupochi data/sound.wav --seeds 10 --smashes 500 --pace 0.5
"""
import argparse
import math
import os
import shutil
import subprocess
import tempfile
import time

import pomu_e2e  # noqa: F401 (puts tests/support on the path)
import pomu_wayland
import smash_keyboard
from harness import Failure, finish, run_case, start_accessibility_bus, start_x_server, wait_for
from pomu_e2e import TITLE, Program, xdotool

# The parent's exit gesture, for the lock's developer to set: unlock() performs it on the
# running program and gesture_in() recognises it in a sequence of key-downs.
UNLOCK_WORD = "unlock"


def lock(program, wid):
    """Turns the lock on the way a parent does: Settings menu by keyboard, then ロック (L)."""
    program.keys(wid, "alt+s")
    program.wait_menu("設定（S）")
    program.press("l")


def unlock(program):
    """The parent's exit gesture: the word typed key by key."""
    program.press(*UNLOCK_WORD)


def gesture_in(key_downs):
    """Whether a sequence of key-downs (key names) contains the exit gesture: the letters of
    the word pressed one after another with no other key-down between them."""
    word = list(UNLOCK_WORD)
    return any(key_downs[i:i + len(word)] == word for i in range(len(key_downs) - len(word) + 1))


# Smash categories, in the order a smash's findings are reported; the first five are the ways
# out of the program that the unlocked figures count as an escape.
CATEGORIES = ("quit", "dialog", "menu", "binding", "focus", "fullscreen", "typing")
ESCAPES = CATEGORIES[:5]
# How long the typed text may take to catch up with the keys sent.
TYPING_SECONDS = 3.0
# A modifier held at a key-down stops Tab from being the window's focus navigation.
NAVIGATION_OFF = {"ctrl", "alt"}


def typing_keys(smash, locked):
    """How many of a smash's key-downs type a character: all of them under the lock; without
    it, Tab and Shift+Tab (no Ctrl or Alt held) move the focus instead."""
    if locked:
        return len(smash.downs)
    held, count = set(), 0
    for key in smash.downs:
        if not (key.name == "Tab" and not held & NAVIGATION_OFF):
            count += 1
        if key.name in smash_keyboard.MODIFIERS:
            held.add(smash_keyboard.MODIFIERS[key.name])
    return count


# --- the desktops --------------------------------------------------------------------------

OPENBOX_BINDINGS = [
    ("A-Tab", '<action name="NextWindow"/>'),
    ("A-S-Tab", '<action name="PreviousWindow"/>'),
    ("A-F4", '<action name="Close"/>'),
    ("A-space", '<action name="ShowMenu"><menu>client-menu</menu></action>'),
    ("C-Escape", '<action name="ShowMenu"><menu>root-menu</menu></action>'),
    ("A-Escape", '<action name="Lower"/><action name="FocusToBottom"/><action name="Unfocus"/>'),
    ("W-d", '<action name="ToggleShowDesktop"/>'),
    ("W-h", '<action name="Iconify"/>'),
    ("W-F2", '<action name="GoToDesktop"><to>2</to></action>'),
    ("C-A-Right", '<action name="GoToDesktop"><to>right</to></action>'),
]
# Bindings that start a program: each one touches a marker file named after its keys. Besides
# the usual ones, those a palm does reach: Alt+Shift (the keyboard layout), Menu. (Openbox
# cannot bind Super alone, as many desktops do, to open their launcher.)
OPENBOX_LAUNCHERS = ["W-e", "A-F2", "W-r", "W-l", "C-A-t", "C-A-Delete", "Print", "W-Return",
                     "A-Shift_L", "S-Alt_L", "Menu"]

SWAY_BINDINGS = [
    ("Mod1+Tab", "focus next"),
    ("Mod1+F4", "kill"),
    ("Mod4+Shift+q", "kill"),
    ("Mod4+f", "fullscreen toggle"),
    ("Mod4+2", "workspace number 2"),
    ("Mod4+minus", "move scratchpad"),
    ("Mod4+Shift+space", "floating toggle"),
]
# Keys held a little longer than a smash's keys never repeat.
SWAY_REPEAT = """\
input type:keyboard {
    repeat_delay 1000
}
"""
SWAY_LAUNCHERS = ["Mod4+d", "Mod4+Return", "Mod4+e", "Mod4+Shift+e", "Mod1+F2", "Mod4+l",
                  "Control+Mod1+Delete", "Control+Mod1+t", "Print", "--release Super_L",
                  "Mod1+Shift_L", "Shift+Alt_L", "Menu"]
# The key each modifier of a binding is pressed with.
BINDING_MODIFIER_KEYS = {"A": "Alt_L", "S": "Shift_L", "C": "Control_L", "W": "Super_L",
                         "Mod1": "Alt_L", "Shift": "Shift_L", "Control": "Control_L",
                         "Mod4": "Super_L"}


def binding_smash(binding):
    """A binding's keys ("C-A-Delete", "Mod4+Shift+e", "--release Super_L") as one smash:
    modifiers first, then the key, held, and released in reverse."""
    *modifiers, key = binding.replace("--release ", "").replace("+", "-").split("-")
    keys = [smash_keyboard.KEY[BINDING_MODIFIER_KEYS[m]] for m in modifiers]
    keys.append(smash_keyboard.KEY[key])
    return smash_keyboard.Smash(keys, [0.01] * (len(keys) - 1), 0.1, keys[::-1])


def new_markers(folder):
    """The bindings that fired since the last look; their marker files are removed, so that
    they show again when they fire again."""
    fired = sorted(os.listdir(folder))
    for name in fired:
        os.unlink(os.path.join(folder, name))
    return fired


def marker_folder():
    folder = tempfile.mkdtemp(prefix="pomu-markers-")
    # Sway, started by root, runs its commands as its own user.
    os.chmod(folder, 0o777)
    return folder


def xprop(*args):
    """{property: value text} from one xprop run."""
    out = subprocess.run(["xprop", *args], capture_output=True, text=True, timeout=15).stdout
    values = {}
    for line in out.splitlines():
        name, sep, value = line.partition("=")
        if not sep:
            name, sep, value = line.partition(":")
        values[name.split("(")[0].strip()] = value.strip()
    return values


def window_ids(text):
    """Window ids (as xdotool's decimal strings) in an xprop value such as
    "window id # 0x400007, 0x600003"."""
    return [str(int(word.strip(","), 16)) for word in text.split() if word.startswith("0x")]


class OpenboxDesktop:
    """Xvfb with the Japanese keymap, openbox with the usual bindings, and a second window
    (a message box of xmessage) for Alt+Tab and friends to switch to."""

    def __init__(self, _seconds):
        self.folder = tempfile.mkdtemp(prefix="pomu-openbox-")
        self.markers = marker_folder()
        self.server = self.wm = self.decoy = None
        try:
            self._start()
        except BaseException:
            self.terminate()
            self.wait()
            raise

    def _start(self):
        self.server = start_x_server()
        os.environ["DISPLAY"] = self.server.display
        subprocess.run(["setxkbmap", "-model", "jp106", "-layout", "jp"], check=True, timeout=15)
        keybinds = OPENBOX_BINDINGS + [
            (keys, '<action name="Execute"><command>touch %s</command></action>'
             % os.path.join(self.markers, keys)) for keys in OPENBOX_LAUNCHERS]
        config = os.path.join(self.folder, "rc.xml")
        with open(config, "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<openbox_config xmlns="http://openbox.org/3.4/rc">\n'
                    '<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>\n'
                    '<desktops><number>2</number></desktops>\n<keyboard>\n')
            for keys, actions in keybinds:
                f.write('<keybind key="%s">%s</keybind>\n' % (keys, actions))
            f.write('</keyboard>\n</openbox_config>\n')
        env = dict(os.environ, HOME=self.folder, XDG_CONFIG_HOME=self.folder,
                   XDG_CACHE_HOME=self.folder)
        self.bindings = [keys for keys, _ in keybinds]
        self.wm = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox", lambda: (self._check_wm(),
                                     "_NET_SUPPORTING_WM_CHECK" in xprop("-root"))[1])
        self.reset()
        # The bindings fire while nothing blocks them, or a quiet run would prove nothing.
        xdotool("key", "super+e")
        wait_for("openbox's binding W-e to fire", lambda: "W-e" in os.listdir(self.markers), 5)
        new_markers(self.markers)

    def reset(self):
        """Back to the first desktop, shown, with the other window, after a seed that may
        have moved them."""
        self._check_wm()
        xdotool("key", "Escape")  # an open openbox menu
        xdotool("set_desktop", "0")
        if xprop("-root", "_NET_SHOWING_DESKTOP").get("_NET_SHOWING_DESKTOP", "0") != "0":
            xdotool("key", "super+d")
        if self.decoy is None or self.decoy.poll() is not None:
            self.decoy = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another window"],
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # xmessage does not name its process on its window: found by its class instead.
            wait_for("the other window", lambda: xdotool("search", "--onlyvisible", "--class",
                                                          "Xmessage").split())
        self.foreign = set(window_ids(xprop("-root", "_NET_CLIENT_LIST").get("_NET_CLIENT_LIST",
                                                                                "")))

    def _check_wm(self):
        if self.wm.poll() is not None:
            raise Failure("openbox ended with code %d" % self.wm.returncode)

    def program(self, binary, sound):
        return X11Program(binary, sound, self)

    def fired(self):
        self._check_wm()
        found = ["binding " + name for name in new_markers(self.markers)]
        root = xprop("-root", "_NET_SHOWING_DESKTOP", "_NET_CURRENT_DESKTOP")
        if root.get("_NET_SHOWING_DESKTOP", "0") != "0":
            found.append("binding showed the desktop")
        if root.get("_NET_CURRENT_DESKTOP", "0") != "0":
            found.append("binding switched to desktop %s" % root["_NET_CURRENT_DESKTOP"])
        return found

    def terminate(self):
        for process in (self.decoy, self.wm):
            if process:
                process.terminate()

    def wait(self):
        for process in (self.decoy, self.wm):
            if process:
                finish(process)
        if self.server:
            self.server.terminate()
            finish(self.server)
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.markers, ignore_errors=True)


class SwayDesktop(pomu_wayland.Compositor):
    """Headless sway with bindings of its own."""

    def __init__(self, seconds):
        """seconds: how long the run may take, which its virtual keyboard must outlive."""
        self.markers = marker_folder()
        bindings = SWAY_BINDINGS + [
            (keys, "exec touch '%s'" % os.path.join(self.markers, keys.split()[-1]))
            for keys in SWAY_LAUNCHERS]
        self.bindings = [keys for keys, _ in bindings]
        super().__init__(SWAY_REPEAT + "".join("bindsym %s %s\n" % b for b in bindings),
                         seconds + 60)
        pomu_wayland.run("wtype", "-M", "logo", "-k", "d", "-m", "logo")
        wait_for("sway's binding Mod4+d to fire", lambda: "Mod4+d" in os.listdir(self.markers), 5)
        new_markers(self.markers)

    def reset(self):
        pomu_wayland.run("swaymsg", "workspace", "number", "1")

    def program(self, binary, sound):
        return SwayProgram(binary, sound)

    def fired(self):
        if self.proc.poll() is not None:
            raise Failure("sway ended with code %d" % self.proc.returncode)
        return ["binding " + name for name in new_markers(self.markers)]

    def wait(self):
        super().wait()
        shutil.rmtree(self.markers, ignore_errors=True)


# --- the program, watched after each smash ---------------------------------------------------

class Watched:
    """What both platforms' programs add for the smash test: the typed text's length and open
    menus read over AT-SPI, with the accessible objects looked up once."""

    def prepare(self):
        import pyatspi

        self.area = self.typing_area()
        self.popups = pyatspi.findAllDescendants(
            self.app(), lambda a: a.getRole() == pyatspi.ROLE_POPUP_MENU)
        self.menu_bar = pyatspi.findDescendant(
            self.app(), lambda a: a.getRole() == pyatspi.ROLE_MENU_BAR)

    def typed(self):
        return self.area.queryText().characterCount

    def menus(self):
        """The open menus' titles, and the menu bar when it has the keyboard (after Alt alone,
        where the next keys choose a menu instead of typing)."""
        import pyatspi

        found = ["%s open" % p.parent.name for p in self.popups
                 if p.getState().contains(pyatspi.STATE_SHOWING)]
        if self.menu_bar and self.menu_bar.getState().contains(pyatspi.STATE_FOCUSED):
            found.append("bar has the keyboard")
        return found


class X11Program(Watched, Program):
    def __init__(self, binary, sound, desktop):
        super().__init__(binary, sound)
        self.desktop = desktop

    def wait_keyboard(self, wid):
        wait_for("window %s to have the keyboard" % wid, lambda: self.state(wid)[1], 5)

    def send(self, smash):
        def key(k):
            # Key codes (never below 10, so never read as a digit's key name) pick the
            # physical key; Escape's code is 9 and its name is unambiguous.
            return str(k.code) if k.code >= 10 else k.name

        args = []
        for i, k in enumerate(smash.downs):
            if i:
                args += ["sleep", "%.3f" % smash.gaps[i - 1]]
            args += ["keydown", "--delay", "0", key(k)]
        args += ["sleep", "%.3f" % smash.hold]
        for k in smash.ups:
            args += ["keyup", "--delay", "0", key(k)]
        xdotool(*args)

    def state(self, wid):
        """(other windows' titles, active, full screen, on top, hidden). Other windows are the
        desktop's new managed windows: the program's dialogs. Its menus are no managed
        windows, and are found over AT-SPI."""
        root = xprop("-root", "_NET_ACTIVE_WINDOW", "_NET_CLIENT_LIST_STACKING")
        active = window_ids(root.get("_NET_ACTIVE_WINDOW", "")) == [wid]
        stacking = window_ids(root.get("_NET_CLIENT_LIST_STACKING", ""))
        others = [xdotool("getwindowname", w).strip() for w in stacking
                  if w != wid and w not in self.desktop.foreign]
        states = xprop("-id", wid, "_NET_WM_STATE").get("_NET_WM_STATE", "")
        return (others, active, "_NET_WM_STATE_FULLSCREEN" in states,
                bool(stacking) and stacking[-1] == wid, "_NET_WM_STATE_HIDDEN" in states)


def wtype_sleep(seconds):
    """wtype's pause, which must not be 0 ms."""
    ms = round(seconds * 1000)
    return ["-s", str(ms)] if ms else []


class SwayProgram(Watched, pomu_wayland.WaylandProgram):
    def send(self, smash):
        args, held = [], {}
        for i, key in enumerate(smash.downs):
            if i:
                args += wtype_sleep(smash.gaps[i - 1])
            args += ["-P", key.name]
            modifier = smash_keyboard.MODIFIERS.get(key.name)
            if modifier:
                # wtype's keymap gives the key no modifier of its own: the modifier goes with it.
                held[modifier] = held.get(modifier, 0) + 1
                args += ["-M", modifier]
        args += wtype_sleep(smash.hold)
        for key in smash.ups:
            modifier = smash_keyboard.MODIFIERS.get(key.name)
            if modifier:
                held[modifier] -= 1
                if not held[modifier]:
                    args += ["-m", modifier]
            args += ["-p", key.name]
        pomu_wayland.run("wtype", *args)

    def state(self, wid):
        views = self.views()
        others = [v["name"] for v in views if v["id"] != wid]
        main = [v for v in views if v["id"] == wid]
        if not main:
            return others, False, False, False, True
        view = main[0]
        return (others, view["focused"], view.get("fullscreen_mode", 0) != 0, view["visible"],
                not view["visible"])


# --- one seed --------------------------------------------------------------------------------

class Run:
    """One program run: its smashes sent one by one and everything that went wrong after each,
    as {category: (smash number, what)} for the first time each category happened."""

    def __init__(self, desktop, program, wid, locked):
        self.desktop, self.program, self.wid, self.locked = desktop, program, wid, locked
        self.expected = program.typed()
        self.first = {}
        self.sent = 0

    def findings(self):
        program = self.program
        if program.proc.poll() is not None:
            return [("quit", "the program ended with code %d" % program.proc.returncode)]
        found = [("binding", what) for what in self.desktop.fired()]
        menus = program.menus()
        found += [("menu", "menu " + what) for what in menus]
        others, active, fullscreen, on_top, hidden = program.state(self.wid)
        if others and not menus:
            found.append(("dialog", "new window %s" % others))
        if hidden:
            found.append(("binding", "the window was hidden"))
        if not active:
            found.append(("focus", "the window lost the keyboard"))
        if self.locked and not fullscreen:
            found.append(("fullscreen", "the window is not full screen"))
        if self.locked and not on_top:
            found.append(("fullscreen", "the window is not on top"))
        return found

    def check_typing(self):
        """The typed text's length against the key-downs sent; waits for it to catch up."""
        deadline = time.monotonic() + TYPING_SECONDS
        while True:
            if self.program.proc.poll() is not None:
                return []
            typed = self.program.typed()
            if typed == self.expected or typed > self.expected or time.monotonic() > deadline:
                break
            time.sleep(0.02)
        if typed == self.expected:
            return []
        what = "the text has %d characters, %d expected from the key-downs sent" % (
            typed, self.expected)
        self.expected = typed
        return [("typing", what)]

    def smash(self, number, smash):
        self.program.send(smash)
        self.sent += len(smash.downs)
        self.expected += typing_keys(smash, self.locked)
        # Once the program has escaped, keys go elsewhere: no use waiting for them to type.
        found = self.check_typing() if not self.first else []
        found = self.findings() + found
        for category, what in found:
            self.first.setdefault(category, (number, "%s after %s" % (what, smash)))
        return found


def settle_typing(program):
    """Waits for the keys pressed so far to have typed what they type."""
    def still():
        before = program.typed()
        time.sleep(0.2)
        return program.typed() == before

    wait_for("the typed text to settle", still, 5)


def run_seed(desktop, binary, sound, seed, count, pace, locked, then=None, bindings=False):
    """Runs one seed's smashes; returns the Run. Locked, the first finding ends it with a
    Failure. `then(program, wid)` runs at the end while the program still runs. With
    `bindings`, each of the desktop's bindings is pressed once before the random smashes: a
    palm rarely reaches Alt+F4 or Alt+Tab, and they must not escape either."""
    sequence = smash_keyboard.smashes(seed, count)
    if bindings:
        sequence = [binding_smash(b) for b in desktop.bindings] + sequence
    desktop.reset()
    program = desktop.program(binary, sound)
    try:
        wid = program.window_named(TITLE)
        program.wait_keyboard(wid)
        program.prepare()
        if locked:
            lock(program, wid)
            try:
                wait_for("the lock", lambda: all(program.state(wid)[1:4]), 10)
            except Failure:
                raise Failure("the lock did not come on (設定 > ロック): window state %s"
                              % (program.state(wid),))
        settle_typing(program)
        run = Run(desktop, program, wid, locked)
        for number, smash in enumerate(sequence, 1):
            started = time.monotonic()
            found = run.smash(number, smash)
            if locked and found:
                recent = ", ".join(map(str, sequence[max(0, number - 4):number]))
                raise Failure("seed %d, smash %d (%s): %s" % (
                    seed, number, recent, "; ".join(what for _, what in found)))
            if "quit" in run.first:
                break
            time.sleep(max(0.0, pace - (time.monotonic() - started)))
        # A menu or window opened by the last smash may show a moment after its key.
        time.sleep(0.3)
        for category, what in run.findings():
            run.first.setdefault(category, (len(sequence), what))
        if locked and run.first:
            raise Failure("seed %d, after the last smash: %s" % (
                seed, "; ".join(w for _, w in run.first.values())))
        if then:
            then(program, wid)
        return run
    finally:
        program.close()


def check_unlock(program, wid):
    """The exit gesture ends the lock: the window leaves full screen and Alt+S opens the
    Settings menu again."""
    unlock(program)
    try:
        wait_for("the lock to end", lambda: not program.state(wid)[2], 10)
    except Failure:
        raise Failure("the exit gesture %r did not end the lock" % UNLOCK_WORD)
    program.keys(wid, "alt+s")
    try:
        program.wait_menu("設定（S）")
    except Failure:
        raise Failure("after the exit gesture, Alt+S opens no menu")
    program.press("Escape", "Escape")


# --- modes -----------------------------------------------------------------------------------

def seeds_of(options):
    return range(options.first_seed, options.first_seed + options.seeds)


def check_gesture(options):
    for seed in seeds_of(options):
        downs = smash_keyboard.key_downs(smash_keyboard.smashes(seed, options.smashes))
        if gesture_in(downs):
            raise Failure("the smashes of seed %d contain the exit gesture" % seed)
    print("%d seeds x %d smashes: no exit gesture" % (options.seeds, options.smashes))


def locked_mode(desktop, options):
    sent = 0
    seeds = list(seeds_of(options))
    for seed in seeds:
        if gesture_in(smash_keyboard.key_downs(smash_keyboard.smashes(seed, options.smashes))):
            raise Failure("the smashes of seed %d contain the exit gesture" % seed)
        then = check_unlock if seed == seeds[-1] else None
        run = run_seed(desktop, options.program, options.sound, seed, options.smashes,
                       options.pace, True, then, bindings=seed == seeds[0])
        sent += run.sent
        print("seed %d: %d smashes%s, %d key-downs, all typed, nothing escaped"
              % (seed, options.smashes, " and the desktop's %d bindings" % len(desktop.bindings)
                 if seed == seeds[0] else "", run.sent), flush=True)
    print("locked: %d seeds x %d smashes (%d key-downs): nothing escaped; the exit gesture "
          "ended the lock" % (len(seeds), options.smashes, sent))


def unlocked_mode(desktop, options):
    runs = []
    for seed in seeds_of(options):
        run = run_seed(desktop, options.program, options.sound, seed, options.smashes,
                       options.pace, False)
        runs.append(run)
        firsts = ", ".join("%s %d" % (c, run.first[c][0]) for c in CATEGORIES if c in run.first)
        print("seed %d: %s" % (seed, firsts or "nothing in %d smashes" % options.smashes),
              flush=True)
        for category in CATEGORIES:
            if category in run.first:
                print("    %-10s %4d  %s" % ((category,) + run.first[category]), flush=True)
    escapes = [min((r.first[c][0] for c in ESCAPES if c in r.first), default=math.inf)
               for r in runs]
    escape_median = smash_keyboard.median(escapes)
    if escape_median == math.inf:
        escape_median = ">%d" % options.smashes
    print("\nunlocked, %s: %d seeds x up to %d smashes" % (options.platform, len(runs),
                                                         options.smashes))
    print("%-12s %8s %s" % ("first", "median", "seeds where it happened"))
    print("%-12s %8s %d/%d" % ("escape", escape_median,
                               sum(1 for e in escapes if e != math.inf), len(runs)))
    for category in CATEGORIES:
        numbers = [r.first[category][0] for r in runs if category in r.first]
        print("%-12s %8s %d/%d" % (category, smash_keyboard.median(numbers) if numbers else "-",
                                   len(numbers), len(runs)))


def alt_f4_mode(desktop, options):
    program = desktop.program(options.program, options.sound)
    try:
        wid = program.window_named(TITLE)
        program.wait_keyboard(wid)
        program.press("alt+F4")
        program.wait_exit(seconds=10)
    finally:
        program.close()
    print("Alt+F4 closed the program")


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("mode", choices=("locked", "unlocked", "alt-f4", "gesture"))
    parser.add_argument("platform", nargs="?", choices=("x11", "wayland"))
    parser.add_argument("program", nargs="?")
    parser.add_argument("sound", nargs="?")
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--first-seed", type=int, default=1)
    parser.add_argument("--smashes", type=int, default=100)
    parser.add_argument("--pace", type=float, default=0.0)
    options = parser.parse_args()
    if options.mode == "gesture":
        return options
    if not options.sound:
        parser.error("%s needs the platform, the program and the sound file" % options.mode)
    options.program = os.path.abspath(options.program)
    options.sound = os.path.abspath(options.sound)
    if options.mode == "alt-f4" and options.platform != "x11":
        parser.error("alt-f4 is an openbox check")
    return options


def main():
    options = arguments()
    if options.mode == "gesture":
        run_case("smash gesture", lambda: check_gesture(options), seconds=600)
        return
    # Generous: a smash and its checks take well under a second even on a busy machine.
    seconds = 60 + options.seeds * (20 + options.smashes * max(1.5, options.pace + 1.0))
    seconds = int(seconds)
    desktop_type = OpenboxDesktop if options.platform == "x11" else SwayDesktop
    mode = {"locked": locked_mode, "unlocked": unlocked_mode, "alt-f4": alt_f4_mode}[options.mode]
    holder = {}

    def start_desktop():
        holder["desktop"] = desktop_type(seconds)
        return holder["desktop"]

    run_case("smash %s %s" % (options.mode, options.platform),
             lambda: mode(holder["desktop"], options), [start_desktop, start_accessibility_bus],
             seconds)


if __name__ == "__main__":
    main()
