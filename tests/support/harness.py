"""What the real-window tests and the sound benchmark share: an X server of their own, the
accessibility bus, waiting, stopping processes and running one case.

Scripts import it by path (sys.path), so it stays free of anything but the standard library.
"""
import os
import select
import signal
import subprocess
import sys
import time


class Failure(Exception):
    pass


def wait_for(what, predicate, seconds=10.0, step=0.1):
    """The first true value of predicate(), asked every `step` seconds for up to `seconds`."""
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


def finish(process, seconds=5.0):
    """Waits for a process that was asked to end, and kills it when it does not in time."""
    try:
        return process.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        process.kill()
        return process.wait()


def stop(process, seconds=5.0):
    if process.poll() is None:
        process.terminate()
    return finish(process, seconds)


def start_x_server(seconds=30.0, screen=None):
    """An Xvfb started by xvfb.sh beside this file, as every script starts it: it picks a free
    display number itself and writes it only once it accepts clients; it does not reset when its
    last client leaves. `screen` ("3840x1080x24") replaces the usual screen size. The display
    name is in the process's `display`."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["sh", os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                  "xvfb.sh"), str(write_end)] +
                              ([screen] if screen else []),
                              pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        ready = select.select([numbers], [], [], seconds)[0]
        number = numbers.readline().strip() if ready else ""
    if not number:
        stop(server)
        raise Failure("Xvfb did not start")
    server.display = ":" + number
    return server


def start_x_display():
    """start_x_server() as this process's DISPLAY, for everything started from here on."""
    server = start_x_server()
    os.environ["DISPLAY"] = server.display
    return server


def start_accessibility_bus():
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def bus_up():
        names = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
            capture_output=True, text=True, timeout=10).stdout
        return "org.a11y.Bus" in names

    try:
        wait_for("the accessibility bus", bus_up)
    except BaseException:
        stop(launcher)
        raise
    return launcher


def case_arguments(cases, *names):
    """(case, absolute paths) from the command line `<script> <case> <names...>`, or exits with
    a usage line."""
    if len(sys.argv) != 2 + len(names) or sys.argv[1] not in cases:
        sys.exit("usage: %s {%s} %s" % (os.path.basename(sys.argv[0]), ",".join(cases),
                                         " ".join("<%s>" % n for n in names)))
    return sys.argv[1], [os.path.abspath(a) for a in sys.argv[2:]]


def run_case(name, case, helpers=(), seconds=60):
    """Runs case() after starting the helpers (functions that return something with terminate()
    and wait(), such as a process) in order, and stops them again in reverse order. Prints
    "ok <name>", or "FAIL <name>: why" and exits with code 1. A case that takes longer than
    `seconds` fails."""
    def out_of_time(*_):
        raise Failure("case took longer than %d s" % seconds)

    signal.signal(signal.SIGALRM, out_of_time)
    signal.alarm(seconds)
    started = []
    try:
        for start in helpers:
            started.append(start())
        case()
    except Failure as failure:
        print("FAIL %s: %s" % (name, failure), file=sys.stderr)
        sys.exit(1)
    finally:
        signal.alarm(0)
        for helper in reversed(started):
            helper.terminate()
            helper.wait()
    print("ok %s" % name)
