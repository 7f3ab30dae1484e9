#!/usr/bin/python3
"""Real-window checks of the power keys under the baby lock: the logind inhibitor it holds, and
the keys themselves, with real key events.

    dbus-run-session -- /usr/bin/python3 pomu_logind.py <case> <program> <sound.wav>

The case power_keys_type_while_locked_wayland runs on a headless sway (pomu_wayland.py), the
others on Xvfb without a window manager.

Each case starts a system bus of its own (dbus-daemon with tests/support/systembus.conf, on a
socket in a temporary folder, given to the program as DBUS_SYSTEM_BUS_ADDRESS) and on it, where
the case wants one, a stand-in logind: python3-dbusmock's logind template, whose Inhibit hands
out the write end of a pipe and drops the inhibitor from ListInhibitors once every copy of that
end is closed, as logind does.
"""
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

import dbus

import pomu_wayland  # also puts tests/support on the path
from pomu_e2e import TITLE, Program, main, wait_text
from pomu_lock import keyboard_grab_status, lock
from harness import Failure, finish, start_x_display, stop, wait_for

POWER_KEYS = "handle-power-key:handle-suspend-key:handle-hibernate-key"
LOGIND = ("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager")
# What the program logs when it locks without the inhibitor.
NOT_KEPT = "power keys not kept"

BUS_CONFIG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                          "systembus.conf")

CASES = {}


def case(function):
    CASES[function.__name__] = function
    return function


class SystemBus:
    """A private system bus, with a stand-in logind on it: "template" (dbusmock's logind),
    "refusing" (an Inhibit that answers as logind does when polkit says no) or None. The bus,
    the stand-in and the folder go again on leaving the block, however it is left."""

    def __init__(self, logind="template"):
        self.logind = logind
        self.folder = tempfile.mkdtemp(prefix="pomu-system-bus-")
        self.daemon = None
        self.standin = None
        self.connection = None

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _start(self):
        read_end, write_end = os.pipe()
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--nofork", "--config-file=" + BUS_CONFIG,
             "--address=unix:path=" + os.path.join(self.folder, "socket"),
             "--print-address=%d" % write_end], pass_fds=(write_end,),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as address:
            ready = select.select([address], [], [], 10)[0]
            self.address = address.readline().strip() if ready else ""
        if not self.address:
            raise Failure("the private system bus did not start")
        self.connection = dbus.bus.BusConnection(self.address)
        if self.logind is None:
            return
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        command = (["-t", "logind"] if self.logind == "template" else list(LOGIND))
        self.standin = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--system",
                                         *command], env=env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the stand-in logind", lambda: self.connection.name_has_owner(LOGIND[0]), 10)
        if self.logind == "refusing":
            mock = dbus.Interface(self.connection.get_object(LOGIND[0], LOGIND[1]),
                                  "org.freedesktop.DBus.Mock")
            mock.AddMethod(LOGIND[2], "Inhibit", "ssss", "h",
                           'raise dbus.exceptions.DBusException("Permission denied",'
                           ' name="org.freedesktop.DBus.Error.AccessDenied")')

    def __exit__(self, *_):
        if self.connection is not None:
            self.connection.close()
        for process in (self.standin, self.daemon):
            if process is not None:
                stop(process)
        shutil.rmtree(self.folder, ignore_errors=True)

    def inhibitors(self):
        """(what, who, mode) of every inhibitor the stand-in logind holds."""
        manager = dbus.Interface(self.connection.get_object(LOGIND[0], LOGIND[1]), LOGIND[2])
        return [(str(what), str(who), str(mode))
                for what, who, _why, mode, _uid, _pid in manager.ListInhibitors()]

    def program(self, binary, sound, env=None, make=Program):
        """The program on this bus, logging the lock's decisions."""
        return make(binary, sound, env=dict({"DBUS_SYSTEM_BUS_ADDRESS": self.address,
                                             "QT_LOGGING_RULES": "pomupochi.lock.info=true"},
                                            **(env or {})))


def program_log(program):
    with open(program.path("program.log"), encoding="utf-8", errors="replace") as f:
        return f.read()


def power_keys_held(bus):
    return bus.inhibitors() == [(POWER_KEYS, "pomupochi", "block")]


@case
def inhibitor_held_while_locked(binary, sound):
    """Unlocked, the program holds no inhibitor. Locked from the menu it holds a block inhibitor
    for the power, suspend and hibernate keys; the unlock word gives it back, and a second lock
    takes it again."""
    with SystemBus() as bus:
        program = bus.program(binary, sound)
        try:
            wid = program.window_named(TITLE)
            if bus.inhibitors():
                raise Failure("an inhibitor before the lock: %s" % bus.inhibitors())
            for _ in range(2):
                lock(program, wid)
                wait_for("the power keys' inhibitor", lambda: power_keys_held(bus), 5)
                program.press(*"unlock")
                wait_for("the keyboard to be given back", lambda: keyboard_grab_status() == 0, 5)
                wait_for("the inhibitor to be given back", lambda: not bus.inhibitors(), 5)
            program.check_running()
            if NOT_KEPT in program_log(program):
                raise Failure("the program logged the power keys as not kept")
        finally:
            program.close()


@case
def killed_while_locked_gives_inhibitor_back(binary, sound):
    """A copy started locked and killed with SIGKILL leaves no inhibitor behind."""
    with SystemBus() as bus:
        program = bus.program(binary, sound, env={"POMUPOCHI_LOCKED": "1"})
        try:
            wait_for("the power keys' inhibitor", lambda: power_keys_held(bus), 15)
            os.killpg(program.proc.pid, signal.SIGKILL)
            finish(program.proc)
            wait_for("the inhibitor to go", lambda: not bus.inhibitors(), 2)
        finally:
            program.close()


def locks_without_inhibitor(binary, sound, logind, bus_address=None):
    """Started locked where no inhibitor can be had: the program holds the keyboard, keys type,
    the unlock word ends the lock, and the missing inhibitor is logged once."""
    with SystemBus(logind) as bus:
        env = {"POMUPOCHI_LOCKED": "1"}
        if bus_address is not None:
            env["DBUS_SYSTEM_BUS_ADDRESS"] = bus_address
        program = bus.program(binary, sound, env=env)
        try:
            program.window_named(TITLE)
            wait_for("the keyboard to be held", lambda: keyboard_grab_status() == 1, 10)
            wait_for("the missing inhibitor in the log",
                     lambda: NOT_KEPT in program_log(program), 10)
            program.press("a", "alt+F4", "XF86PowerOff")
            wait_text(program, "おとうさ")
            program.press(*"unlock")
            wait_for("the keyboard to be given back", lambda: keyboard_grab_status() == 0, 5)
            program.check_running()
            lines = [line for line in program_log(program).splitlines() if NOT_KEPT in line]
            if len(lines) != 1:
                raise Failure("the missing inhibitor was logged %d times" % len(lines))
        finally:
            program.close()


@case
def locks_without_logind(binary, sound):
    locks_without_inhibitor(binary, sound, logind=None)


@case
def locks_when_logind_refuses(binary, sound):
    locks_without_inhibitor(binary, sound, logind="refusing")


@case
def locks_without_system_bus(binary, sound):
    locks_without_inhibitor(binary, sound, logind=None,
                            bus_address="unix:path=/nonexistent/pomupochi-system-bus")


@case
def locks_at_once_while_the_system_bus_hangs(binary, sound):
    """Started locked with a system bus that takes connections and never answers (the kernel
    queues them on a socket nobody accepts on, as for a hung bus daemon): the keyboard is held
    and keys type at once, the unlock word ends the lock, and the missing inhibitor is logged
    once."""
    folder = tempfile.mkdtemp(prefix="pomu-silent-bus-")
    silent = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        path = os.path.join(folder, "socket")
        silent.bind(path)
        silent.listen(8)
        program = Program(binary, sound, env={"DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + path,
                                              "QT_LOGGING_RULES": "pomupochi.lock.info=true",
                                              "POMUPOCHI_LOCKED": "1"})
        try:
            program.window_named(TITLE)
            wait_for("the keyboard to be held", lambda: keyboard_grab_status() == 1, 5)
            program.press("a", "b")
            wait_text(program, "おと")
            program.press(*"unlock")
            wait_for("the keyboard to be given back", lambda: keyboard_grab_status() == 0, 5)
            wait_for("the missing inhibitor in the log",
                     lambda: NOT_KEPT in program_log(program), 10)
            program.check_running()
            lines = [line for line in program_log(program).splitlines() if NOT_KEPT in line]
            if len(lines) != 1:
                raise Failure("the missing inhibitor was logged %d times" % len(lines))
        finally:
            program.close()
    finally:
        silent.close()
        shutil.rmtree(folder, ignore_errors=True)


@case
def inhibitor_follows_a_slow_bus(binary, sound):
    """Locked from the menu while the system bus daemon is stopped (it answers once it goes on,
    as a slow or busy one does): the first locked key types while the bus still says nothing,
    and the inhibitor is held once it answers."""
    with SystemBus() as bus:
        program = bus.program(binary, sound)
        stopped = False
        try:
            wid = program.window_named(TITLE)
            os.kill(bus.daemon.pid, signal.SIGSTOP)
            stopped = True
            lock(program, wid)
            typed = len(program.typed_text())
            program.press("x")
            wait_for("the first locked key while the bus is stopped",
                     lambda: len(program.typed_text()) == typed + 1, 5)
            os.kill(bus.daemon.pid, signal.SIGCONT)
            stopped = False
            wait_for("the power keys' inhibitor", lambda: power_keys_held(bus), 5)
            program.check_running()
        finally:
            if stopped:
                os.kill(bus.daemon.pid, signal.SIGCONT)
            program.close()


@case
def power_keys_type_while_locked(binary, sound):
    """Locked, the power, sleep and suspend keys each type a character as any key does, and the
    program keeps running; the inhibitor is held meanwhile."""
    from Xlib import XK, display

    XK.load_keysym_group("xf86")
    keymap = display.Display(os.environ["DISPLAY"])
    try:
        for name in ("PowerOff", "Sleep", "Suspend"):
            # Else xdotool would map the key itself for the moment of the press.
            if not keymap.keysym_to_keycode(XK.string_to_keysym("XF86_" + name)):
                raise Failure("the X server's keymap has no XF86%s" % name)
    finally:
        keymap.close()
    with SystemBus() as bus:
        program = bus.program(binary, sound, env={"POMUPOCHI_LOCKED": "1"})
        try:
            program.window_named(TITLE)
            wait_for("the power keys' inhibitor", lambda: power_keys_held(bus), 15)
            program.press("XF86PowerOff", "XF86Sleep", "XF86Suspend")
            wait_text(program, "おとう")
            program.check_running()
            if not power_keys_held(bus):
                raise Failure("the inhibitor went while locked: %s" % bus.inhibitors())
        finally:
            program.close()


@case
def power_keys_type_while_locked_wayland(binary, sound):
    """The same on a Wayland compositor (sway), the keys sent by a virtual keyboard."""
    with SystemBus() as bus:
        program = bus.program(binary, sound, env={"POMUPOCHI_LOCKED": "1"},
                              make=pomu_wayland.WaylandProgram)
        try:
            wid = program.window_named(TITLE)
            wait_for("the power keys' inhibitor", lambda: power_keys_held(bus), 15)
            program.keys(wid, "XF86PowerOff", "XF86Sleep", "XF86Suspend")
            wait_text(program, "おとう")
            program.check_running()
        finally:
            program.close()


if __name__ == "__main__":
    on_wayland = sys.argv[1:2] == ["power_keys_type_while_locked_wayland"]
    main(CASES, pomu_wayland.Compositor if on_wayland else start_x_display)
