#!/usr/bin/python3
"""Real-window checks of the baby lock on an X server (Xvfb, no window manager), with real
key events.

    dbus-run-session -- /usr/bin/python3 pomu_lock.py <case> <program> <sound.wav>

The desktop's bindings under the lock are checked by pomu_smash.py (openbox and sway).
"""
import os
import signal
import time

from pomu_e2e import TITLE, Program, main, wait_text, xdotool
from harness import Failure, wait_for

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


def keyboard_grab_status():
    """What a grab of the keyboard by another client gets: 0 (success) or 1 (already grabbed
    by someone else). A successful grab is given back at once."""
    from Xlib import X, display

    other = display.Display(os.environ["DISPLAY"])
    try:
        root = other.screen().root
        status = root.grab_keyboard(True, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
        if status == X.GrabSuccess:
            other.ungrab_keyboard(X.CurrentTime)
            other.sync()
        return status
    finally:
        other.close()


def lock(program, wid):
    """Settings menu by keyboard, then ロック (L): two key-downs (Alt, S) type."""
    program.keys(wid, "alt+s")
    wait_for("the Settings menu", lambda: len(program.windows()) > 1, 5)
    program.press("l")
    wait_for("the keyboard to be held", lambda: keyboard_grab_status() == 1, 5)


@case
def locked_keys_type_then_unlock(binary, sound):
    """Locked from the menu: Alt+F4, Alt, Super, Menu, F10, Escape and Tab each type and
    nothing closes or opens; another client cannot take the keyboard. The word unlock ends the
    lock: the keyboard is free and Alt+F opens the File menu again."""
    program = Program(binary, sound)
    try:
        wid = program.window_named(TITLE)
        lock(program, wid)
        wait_text(program, "おと")
        program.press("alt+F4", "alt", "super", "Menu", "F10", "Escape", "Tab", "ctrl+Escape")
        # Every key-down types: Alt and F4, Alt, Super, Menu, F10, Escape, Tab, Ctrl and Escape.
        wait_for("ten more characters", lambda: len(program.typed_text()) == 12, 5)
        program.check_running()
        if set(program.windows()) != {wid}:
            raise Failure("a window opened under the lock: %s" % program.windows())
        program.press(*"unlock")
        wait_for("the keyboard to be given back", lambda: keyboard_grab_status() == 0, 5)
        before = set(program.windows())
        program.keys(wid, "alt+f")
        wait_for("the File menu", lambda: set(program.windows()) - before, 5)
    finally:
        program.close()


@case
def killed_while_locked_frees_keyboard(binary, sound):
    """A locked program killed with SIGKILL holds nothing: another client grabs the keyboard
    straight away."""
    program = Program(binary, sound)
    try:
        wid = program.window_named(TITLE)
        lock(program, wid)
        os.killpg(program.proc.pid, signal.SIGKILL)
        program.proc.wait()
        wait_for("the keyboard to be free", lambda: keyboard_grab_status() == 0, 2)
    finally:
        program.close()


@case
def second_start_while_locked(binary, sound):
    """Unlocked, a second start from another folder runs beside the first, as ever. Locked, a
    second start ends at once with code 0, opens no window and writes nothing; the locked copy
    keeps running and keeps the keyboard."""
    first = Program(binary, sound)
    others = []
    try:
        wid = first.window_named(TITLE)
        beside = Program(binary, sound)
        others.append(beside)
        wait_for("a second window", lambda: len(xdotool("search", "--name", TITLE).split()) >= 2,
                 10)
        beside.check_running()
        others.remove(beside)
        beside.close()
        lock(first, wid)
        second = Program(binary, sound)
        others.append(second)
        second.wait_exit(expected=0, seconds=10)
        if sorted(os.listdir(second.folder)) != ["program.log", "sound.wav"]:
            raise Failure("the second start wrote files: %s" % os.listdir(second.folder))
        first.check_running()
        if keyboard_grab_status() != 1:
            raise Failure("the locked copy lost the keyboard to the second start")
    finally:
        first.close()
        for other in others:
            other.close()


@case
def two_locked_starts_at_once(binary, sound):
    """Two copies started locked at the same instant: one ends with code 0, the other is locked
    and holds the keyboard, and one unlock word frees it."""
    env = {"POMUPOCHI_LOCKED": "1"}
    copies = [Program(binary, sound, env=env), Program(binary, sound, env=env)]
    try:
        wait_for("one of the two copies to end",
                 lambda: sum(c.proc.poll() is not None for c in copies) >= 1, 15)
        ended = [c for c in copies if c.proc.poll() is not None]
        running = [c for c in copies if c.proc.poll() is None]
        if len(running) != 1:
            raise Failure("both copies ended")
        ended[0].wait_exit(expected=0, seconds=1)
        wait_for("the keyboard to be held", lambda: keyboard_grab_status() == 1, 5)
        # A second locked copy would be fighting over the keyboard by now.
        time.sleep(2)
        running[0].check_running()
        if sum(c.proc.poll() is None for c in copies) != 1:
            raise Failure("two copies run")
        running[0].press(*"unlock")
        wait_for("the keyboard to be given back", lambda: keyboard_grab_status() == 0, 5)
    finally:
        for copy in copies:
            copy.close()


if __name__ == "__main__":
    main(CASES)
