#!/usr/bin/python3
"""How long the lock takes to hold: from the lock key (設定 > ロック, the L of Alt+S, L) to the
first locked key's character in the typing area, on an X server of its own (Xvfb, no window
manager) with a system bus of its own and a stand-in logind on it (tests/e2e/pomu_logind.py's):

    dbus-run-session -- bench_lock.py all <program> <sound.wav>

(build/bench/bench_lock passes the paths.) Two buses, 5 rounds each on fresh copies:
- prompt: the bus and logind answer at once;
- 4 s late: the bus daemon is stopped (SIGSTOP) from just before the lock key until 4 s after it,
  as a busy or hung-up bus daemon answers late; the inhibitor must be held in the end.

The lock key and the next key go in one xdotool call, 60 ms apart; the text is read through the
accessibility bus, polled. Prints each round's time and the median.
"""
import os
import signal
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from pomu_logind import SystemBus, power_keys_held  # noqa: E402 (puts tests/support on the path)
from harness import wait_for  # noqa: E402
from pomu_e2e import TITLE, main  # noqa: E402

ROUNDS = 5
LATE_SECONDS = 4


def lock_to_first_key(binary, sound, late):
    with SystemBus() as bus:
        program = bus.program(binary, sound)
        resumed = threading.Event()

        def resume():
            os.kill(bus.daemon.pid, signal.SIGCONT)
            resumed.set()

        try:
            wid = program.window_named(TITLE)
            time.sleep(0.5)
            program.keys(wid, "alt+s")
            wait_for("the Settings menu", lambda: len(program.windows()) > 1, 5)
            before = len(program.typed_text())
            if late:
                os.kill(bus.daemon.pid, signal.SIGSTOP)
                threading.Timer(LATE_SECONDS, resume).start()
            started = time.monotonic()
            program.press("l", "x")
            wait_for("the first locked key", lambda: len(program.typed_text()) > before, 30)
            took = time.monotonic() - started
            if late:
                resumed.wait(LATE_SECONDS + 1)
            wait_for("the power keys' inhibitor", lambda: power_keys_held(bus), 15)
            return took
        finally:
            if late and not resumed.is_set():
                os.kill(bus.daemon.pid, signal.SIGCONT)
            program.close()


def everything(binary, sound):
    for name, late in (("prompt bus", False), ("bus %d s late" % LATE_SECONDS, True)):
        times = [lock_to_first_key(binary, sound, late) for _ in range(ROUNDS)]
        print("lock key -> first locked key, %s: median %.2f s (%s)"
              % (name, statistics.median(times), ", ".join("%.2f" % t for t in times)))


if __name__ == "__main__":
    import pomu_e2e
    pomu_e2e.CASE_SECONDS = 180
    main({"all": everything})
