#!/usr/bin/python3
"""What a baby sees at each key of the locked program, and what it costs, measured on an X
server of its own (Xvfb, 1920 x 1080, under openbox, since a window fills the screen only where
a window manager follows its full-screen request) with a PulseAudio server of its own (a null
sink), side by side in one run:

    bench_big_character.py --program P --bare B [--samejob Q] --sound S [--seconds 20] [--rounds 3]

(build/bench/bench_big_character passes the paths.) The programs measured:
- on: the program started locked (POMUPOCHI_LOCKED=1) in a fresh folder with sound.wav, as a
  parent first meets it: each key shows the typed character big, which then glides into the text;
- off: the same with おおきなもじ switched off in its pomupochi.ini: the locked view with the plain
  character;
- bambam: Debian's bambam package (apt-get install bambam), a baby-keyboard program that draws a
  big letter or a picture at each key, started on the same screen and sent the same keys.

What it prints:
- key -> first pixels: every change of the screen is reported by the X server's DAMAGE extension
  (on the root window, which covers every window on it), dated in the server's own milliseconds,
  the clock that dates the key press sent through XTEST (RECORD); the median and 90th percentile
  of presses 2 s apart, and the same for the big character's first pixels: changes that touch
  and together are at least 15 % of the screen high (a repaint covers a glyph's ink: 、 shown
  40 % of the screen high changes 16 % of it, a line of typed text 6 %), and how much they
  cover;
- the motion that follows: updates closer together than a few milliseconds count as one (one
  repaint flushed as several rectangles); how long the character stays still after appearing,
  updates a second from its first movement to the last update, the longest gap between them,
  how much of the screen each covers, key -> the last update, and the program's CPU per press;
- waiting for keys, from 4.5 s after the last key (when the sound output has closed): CPU,
  wake-ups (voluntary context switches of all threads) and screen updates; locked, the program
  looks after its keyboard grab a few times a second, so the copy switched off is the floor;
- mashing one key 20 times a second for --seconds: CPU of the program, of the X server (which
  copies what a program draws onto the screen) and of the sound server, the median of --rounds
  rounds in which the programs take turns on fresh copies; key -> first pixels while mashing,
  the big character's before the next key, keys after which nothing changed before the next
  one, and peak memory (VmHWM) at the end;
- start-up as bench_sound_path measures it (its own code, the programs taking turns, before
  openbox starts): exec -> window mapped, the main thread's CPU until then and peak memory
  (VmHWM), for the bare and the same-job Qt programs and the program started as usual,
  unlocked, 15 starts each (medians of fewer move by a tenth from run to run).

Run it with Debian's python3 (python3-xlib), after bash tools/setup.sh test has installed the
rest. About six minutes with the defaults.
"""
import argparse
import bisect
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from Xlib import X, display  # noqa: E402
from Xlib.error import XError  # noqa: E402
from Xlib.ext import damage  # noqa: E402

from bench_sound_path import Variant, measure_starts, median, p90, press_steadily  # noqa: E402
from soundservers import (Failure, SoundServer, WakeCount, cpu_ms_precise,  # noqa: E402
                          peak_memory_kib, start_x_server, stop, wait_for)
from xkeys import KeyClock  # noqa: E402

WIDTH, HEIGHT = 1920, 1080
# A piece of an update (the changes that touch) at least this share of the screen high draws a
# big character. A repaint covers a glyph's ink, not its whole height: 、 shown 40 % of the
# screen high changes 16 % of it; a line of the typed text changes 6 %, 12 % where it wraps.
BIG = 0.15
# Changes of the screen this close together belong to one update.
SAME_UPDATE = 0.004
# Seconds between the presses whose motion is measured: the character has long settled.
PRESS_GAP = 2.0
PRESSES = 12
MASH_RATE = 20
# The program closes its sound output 3.5 s after the last key; waiting is measured from then on.
OUTPUT_CLOSED_AFTER = 4.5
IDLE_SECONDS = 10.0
STARTS = 15
BAMBAM = "/usr/games/bambam"
# What the program keeps in pomupochi.ini for おおきなもじ; older programs ignore it.
BIG_CHARACTER_OFF = "[General]\nbigCharacter=false\n"


class ScreenChanges:
    """Every change of the screen from now on, as the X server reports it (DAMAGE, each
    rectangle drawn), with the server's time stamp as CLOCK_MONOTONIC seconds."""

    def __init__(self, name):
        self.display = display.Display(name)
        if not self.display.has_extension("DAMAGE"):
            raise Failure("the X server has no DAMAGE extension")
        # A client must ask for the version before anything else of the extension.
        self.display.damage_query_version()
        self.notify = (self.display.query_extension("DAMAGE").first_event +
                       damage.DamageNotifyCode)
        self.display.screen().root.damage_create(damage.DamageReportRawRectangles)
        self.display.sync()
        # In the server's order, which is the order of its time stamps.
        self.changes = []  # (time, x, y, width, height)
        self.times = []
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        while not self.stopping.is_set():
            while self.display.pending_events():
                event = self.display.next_event()
                if event.type == self.notify:
                    area = event.area
                    moment = KeyClock._to_monotonic(event.timestamp)
                    with self.lock:
                        self.changes.append((moment, area.x, area.y, area.width, area.height))
                        self.times.append(moment)
            select.select([self.display.fileno()], [], [], 0.1)

    def updates(self, start, end=float("inf")):
        """The updates between two moments, changes less than SAME_UPDATE apart taken as one
        update: (time of its first change, its changes as boxes (x0, y0, x1, y1))."""
        with self.lock:
            changes = self.changes[bisect.bisect_left(self.times, start):
                                   bisect.bisect_left(self.times, end)]
        found = []
        last = None
        for t, x, y, w, h in changes:
            if last is None or t - last > SAME_UPDATE:
                found.append((t, []))
            found[-1][1].append((x, y, x + w, y + h))
            last = t
        return found

    def wait_still(self, quiet=1.0, seconds=20.0):
        """Waits until nothing has changed for `quiet` seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                last = self.changes[-1][0] if self.changes else 0.0
            if time.monotonic() - last >= quiet:
                return
            time.sleep(0.1)
        raise Failure("the screen kept changing")

    def close(self):
        self.stopping.set()
        self.thread.join()
        self.display.close()


def bounds(boxes):
    return (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
            max(b[3] for b in boxes))


def height(box):
    return box[3] - box[1]


def area_share(box):
    return (box[2] - box[0]) * (box[3] - box[1]) / (WIDTH * HEIGHT)


def touching(a, b):
    return a[0] <= b[2] and b[0] <= a[2] and a[1] <= b[3] and b[1] <= a[3]


def pieces(boxes):
    """The bounding boxes of the groups of boxes that touch: the server reports a repainted
    region as bands, one rectangle per band."""
    merged = []
    for box in boxes:
        while True:
            other = next((m for m in merged if touching(m, box)), None)
            if other is None:
                break
            merged.remove(other)
            box = bounds([box, other])
        merged.append(box)
    return merged


def big_part(update):
    """The pieces of an update that draw a big character, or none."""
    return [b for b in pieces(update[1]) if height(b) >= BIG * HEIGHT]


class Copy:
    """One running copy of a measured program, in a fresh folder, its window mapped and
    focused, and ready for keys."""

    def __init__(self, kind, args, keys, screen, env):
        self.kind = kind
        self.folder = tempfile.mkdtemp(prefix="pomu-bigbench-")
        keys.drain()
        if kind == "bambam":
            argv = [BAMBAM]
        else:
            shutil.copy(args.sound, os.path.join(self.folder, "sound.wav"))
            if kind == "off":
                with open(os.path.join(self.folder, "pomupochi.ini"), "w") as f:
                    f.write(BIG_CHARACTER_OFF)
            argv = [args.program]
            env = dict(env, POMUPOCHI_LOCKED="1")
        self.proc = subprocess.Popen(argv, cwd=self.folder, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.pid = self.proc.pid
        try:
            keys.focus(wait_full_screen(keys, self.pid))
            screen.wait_still(0.5)
            if kind == "bambam":
                keys.press()  # past its welcome screen; then it loads its sounds and pictures
                time.sleep(2.0)
            # A few keys first: the sound output is open, as while a baby plays.
            press_steadily(keys, 5, 4)
            time.sleep(0.5)
            screen.wait_still(0.5)
        except BaseException:
            self.close()
            raise

    def close(self):
        stop(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def wait_full_screen(keys, pid, seconds=20.0):
    """The window of process `pid` once the window manager shows it over the whole screen."""
    x = keys.control
    clients, owner = x.intern_atom("_NET_CLIENT_LIST"), x.intern_atom("_NET_WM_PID")

    def shown():
        listed = keys.root.get_full_property(clients, X.AnyPropertyType)
        for wid in listed.value if listed else []:
            window = x.create_resource_object("window", wid)
            try:
                pids = window.get_full_property(owner, X.AnyPropertyType)
                if pids and pids.value[0] == pid and window.get_attributes().map_state == \
                        X.IsViewable:
                    geometry = window.get_geometry()
                    if (geometry.width, geometry.height) == (WIDTH, HEIGHT):
                        return window
            except XError:  # gone meanwhile
                pass
        return None

    return wait_for("a full-screen window", shown, seconds)


class WindowManager:
    """openbox with its default configuration, kept out of the user's own files: a locked
    window fills the screen only where a window manager follows its full-screen request."""

    def __init__(self, name):
        self.folder = tempfile.mkdtemp(prefix="pomu-bigbench-wm-")
        env = dict(os.environ, DISPLAY=name, HOME=self.folder, XDG_CONFIG_HOME=self.folder,
                   XDG_CACHE_HOME=self.folder)
        self.proc = subprocess.Popen(["openbox", "--sm-disable"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        check = display.Display(name)
        try:
            wait_for("openbox", lambda: check.screen().root.get_full_property(
                check.intern_atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType))
        finally:
            check.close()

    def close(self):
        stop(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def measure_presses(copy, keys, screen):
    """Presses PRESS_GAP apart: what each shows and how it moves; then what waiting costs."""
    found = {"first": [], "big": [], "big_height": [], "big_share": [], "still": [], "rate": [],
             "gap": [], "share": [], "settled": []}
    key_times = []
    cpu = cpu_ms_precise(copy.pid)
    for _ in range(PRESSES):
        key_times.append(keys.press())
        time.sleep(PRESS_GAP)
    found["cpu_per_press"] = (cpu_ms_precise(copy.pid) - cpu) / PRESSES
    for key in key_times:
        updates = screen.updates(key, key + PRESS_GAP - 0.05)
        if not updates:
            continue
        found["first"].append((updates[0][0] - key) * 1000)
        big = next((u for u in updates if big_part(u)), None)
        if big:
            found["big"].append((big[0] - key) * 1000)
            found["big_height"].append(height(bounds(big_part(big))))
            found["big_share"].append(area_share(bounds(big_part(big))) * 100)
        found["settled"].append((updates[-1][0] - key) * 1000)
        motion = updates[1:]
        if len(motion) >= 2:
            found["still"].append((motion[0][0] - updates[0][0]) * 1000)
            found["rate"].append((len(motion) - 1) / (motion[-1][0] - motion[0][0]))
            found["gap"].append(max(b[0] - a[0] for a, b in zip(motion, motion[1:])) * 1000)
            found["share"].append(median([area_share(bounds(u[1])) for u in motion]) * 100)
    found["presses"] = len(key_times)
    time.sleep(OUTPUT_CLOSED_AFTER - PRESS_GAP)
    cpu, wake, start = cpu_ms_precise(copy.pid), WakeCount(copy.pid), time.monotonic()
    time.sleep(IDLE_SECONDS)
    waited = time.monotonic() - start
    found["idle_cpu"] = (cpu_ms_precise(copy.pid) - cpu) / (waited * 1000) * 100
    found["idle_wake"] = wake.count() / waited
    found["idle_updates"] = len(screen.updates(start, start + waited))
    return found


def measure_mash(copy, keys, screen, seconds, x_server_pid, sound_server_pids):
    """Mashing at MASH_RATE keys a second for `seconds`: CPU of the program, the X server and
    the sound server as % of one core, and what the screen did after each key."""
    presses = int(seconds * MASH_RATE)
    key_times = []
    pids = [copy.pid, x_server_pid] + list(sound_server_pids)
    before = [cpu_ms_precise(p) for p in pids]
    start = time.monotonic()
    for i in range(presses):
        key_times.append(keys.press())
        time.sleep(max(0.0, start + (i + 1) / MASH_RATE - time.monotonic()))
    elapsed = time.monotonic() - start
    used = [cpu_ms_precise(p) - b for p, b in zip(pids, before)]
    time.sleep(0.3)
    first, big, unseen = [], [], 0
    for key, following in zip(key_times, key_times[1:] + [key_times[-1] + 1.0 / MASH_RATE]):
        updates = screen.updates(key, following)
        if updates:
            first.append((updates[0][0] - key) * 1000)
        else:
            unseen += 1
        shown = next((u for u in updates if big_part(u)), None)
        if shown:
            big.append((shown[0] - key) * 1000)
    return {"cpu": used[0] / (elapsed * 1000) * 100,
            "x": used[1] / (elapsed * 1000) * 100,
            "sound": sum(used[2:]) / (elapsed * 1000) * 100,
            "first": first, "big": big, "unseen": unseen, "presses": presses,
            "kib": peak_memory_kib(copy.pid),
            "rate": len(screen.updates(key_times[0], key_times[-1])) / (
                key_times[-1] - key_times[0])}


def fmt(value, digits=1, unit=""):
    return "–" if value != value else "%.*f%s" % (digits, value, unit)


def spread(values, unit=" ms"):
    if not values:
        return "none seen"
    return "%s / %s%s" % (fmt(median(values)), fmt(p90(values)), unit)


def print_table(labels, results, args):
    kinds = list(labels)
    print("\n| figure | %s | goal |" % " | ".join(labels[k] for k in kinds))
    print("|---%s|---|" % ("|---" * len(kinds)))

    def row(label, cell, goal=""):
        cells = []
        for k in kinds:
            try:
                cells.append(cell(results[k]))
            except (KeyError, ZeroDivisionError):
                cells.append("")
        print("| %s | %s | %s |" % (label, " | ".join(cells), goal))

    def verdict(met):
        return "met" if met else "**not met**"

    press = {k: results[k]["presses"] for k in kinds if "presses" in results[k]}
    first = {k: median(press[k]["first"]) for k in press}
    goal = ""
    if "on" in first and "off" in first:
        goal = "on ≤ off: %s" % verdict(first["on"] <= first["off"])
    row("key → first pixels, median / p90 (%d presses %g s apart)" % (PRESSES, PRESS_GAP),
        lambda r: spread(r["presses"]["first"]), goal)
    big = press.get("on", {}).get("big", [])
    row("key → the big character's first pixels (changes ≥ %d %% of the screen high), median / "
        "p90" % (BIG * 100),
        lambda r: spread(r["presses"]["big"]) + (" (%d of %d presses)" % (
            len(r["presses"]["big"]), r["presses"]["presses"]) if r["presses"]["big"] else ""),
        "on ≤ off's first pixels: %s" % verdict(
            bool(big) and "off" in first and median(big) <= first["off"]) if "off" in first else "")
    row("the big character's first pixels: their height (the glyph's ink) and the share of the "
        "screen, median",
        lambda r: "%d px (%d %% of the height), %.0f %% of the screen" % (
            median(r["presses"]["big_height"]), median(r["presses"]["big_height"]) / HEIGHT * 100,
            median(r["presses"]["big_share"])) if r["presses"]["big_height"] else "")
    row("still after appearing (first update → the next), median",
        lambda r: fmt(median(r["presses"]["still"]), 0, " ms") if r["presses"]["still"] else "")
    rates = press.get("on", {}).get("rate", [])
    row("updates a second while moving (its first movement → the last update), median",
        lambda r: fmt(median(r["presses"]["rate"]), 1) if r["presses"]["rate"] else "",
        "≥ 30: %s" % verdict(bool(rates) and median(rates) >= 30) if "on" in press else "")
    row("longest gap between updates while moving, median of presses",
        lambda r: fmt(median(r["presses"]["gap"]), 0, " ms") if r["presses"]["gap"] else "")
    row("screen area each update while moving covers, median",
        lambda r: fmt(median(r["presses"]["share"]), 1, " %") if r["presses"]["share"] else "")
    row("key → last update (settled), median",
        lambda r: fmt(median(r["presses"]["settled"]), 0, " ms"))
    row("CPU per key pressed %g s apart: all it used in those %g s" % (PRESS_GAP, PRESS_GAP),
        lambda r: fmt(r["presses"]["cpu_per_press"], 2, " ms"))
    idle_goal = ""
    if "on" in press and "off" in press:
        # Locked, the program looks after its keyboard grab a few times a second whether or not
        # it shows big characters: the switched-off copy is the floor.
        on, off = press["on"], press["off"]
        idle_goal = "on: 0 updates, CPU and wake-ups ≤ off's: %s" % verdict(
            on["idle_updates"] == 0 and on["idle_wake"] <= off["idle_wake"] + 1 and
            on["idle_cpu"] <= off["idle_cpu"] + 0.05)
    row("waiting for keys %g s, from %.1f s after the last key: CPU / wake-ups a second / "
        "screen updates" % (IDLE_SECONDS, OUTPUT_CLOSED_AFTER),
        lambda r: "%.2f %% / %.1f / %d" % (r["presses"]["idle_cpu"], r["presses"]["idle_wake"],
                                           r["presses"]["idle_updates"]), idle_goal)
    mash = {k: results[k]["mash"] for k in kinds if results[k].get("mash")}

    def mash_median(k, key):
        return median([m[key] for m in mash[k]])

    goal = ""
    if "on" in mash and "bambam" in mash:
        goal = "on ≤ ½ bambam: %s" % verdict(mash_median("on", "cpu") <= 0.5 * mash_median(
            "bambam", "cpu"))

    def cpu_cell(r):
        k = next(k for k in kinds if results[k] is r)
        cell = "%.1f %% (%.1f %%, %.1f %%)" % (mash_median(k, "cpu"), mash_median(k, "x"),
                                               mash_median(k, "sound"))
        if "bambam" in mash and k != "bambam":
            cell += ", %.2f× bambam" % (mash_median(k, "cpu") / mash_median("bambam", "cpu"))
        return cell

    row("CPU while mashing %d keys a second for %g s, %% of one core, median of %d rounds: "
        "program (X server, sound server)" % (MASH_RATE, args.seconds, args.rounds), cpu_cell,
        goal)
    row("while mashing: key → first pixels, median / p90, all rounds",
        lambda r: spread([t for m in r["mash"] for t in m["first"]]))
    row("while mashing: key → the big character's first pixels before the next key, median / "
        "p90, all rounds",
        lambda r: spread([t for m in r["mash"] for t in m["big"]]) + " (%d of %d keys)" % (
            sum(len(m["big"]) for m in r["mash"]), sum(m["presses"] for m in r["mash"])))
    row("while mashing: keys after which nothing changed before the next key (the typed text "
        "stops showing once it fills the area, after about 400 characters here)",
        lambda r: "%d of %d" % (sum(m["unseen"] for m in r["mash"]),
                                sum(m["presses"] for m in r["mash"])))
    row("while mashing: updates a second, median of rounds",
        lambda r: fmt(median([m["rate"] for m in r["mash"]]), 1))
    row("peak memory (VmHWM) after mashing, median of rounds",
        lambda r: fmt(median([m["kib"] for m in r["mash"]]) / 1024, 1, " MiB"))


def print_starts(variants, figures):
    keys = [v.key for v in variants]
    print("\n| start-up, %d starts each, the programs taking turns | %s | goal |" % (
        STARTS, " | ".join(v.label for v in variants)))
    print("|---%s|---|" % ("|---" * len(keys)))

    def ratios(k, what):
        found = ["%.2f× %s" % (median(figures[k][what]) / median(figures[b][what]), word)
                 for b, word in (("bare", "bare"), ("samejob", "same-job"))
                 if b in figures and b != k]
        return " (%s)" % ", ".join(found) if found and k == "pom" else ""

    ms = {k: median(figures[k]["ms"]) for k in keys}
    kib = {k: median(figures[k]["kib"]) for k in keys}
    cpu = {k: median(figures[k]["cpu"]) for k in keys}
    met = ms["pom"] <= 1.1 * ms["bare"] and ("samejob" not in ms or ms["pom"] <= ms["samejob"])
    print("| exec → window mapped, median | %s | %s1.1× bare: %s |" % (
        " | ".join("%.0f ms%s" % (ms[k], ratios(k, "ms")) for k in keys),
        "≤ same-job and ≤ " if "samejob" in ms else "≤ ", "met" if met else "**not met**"))
    print("| main thread's CPU until mapped, median | %s | |" % " | ".join(
        "%.0f ms%s" % (cpu[k], ratios(k, "cpu")) for k in keys))
    print("| peak memory (VmHWM) when mapped, median | %s | ≤ 1.3× bare: %s |" % (
        " | ".join("%.1f MiB%s" % (kib[k] / 1024, ratios(k, "kib")) for k in keys),
        "met" if kib["pom"] <= 1.3 * kib["bare"] else "**not met**"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--samejob", help="the same-job Qt program (left out without it)")
    parser.add_argument("--sound", required=True)
    parser.add_argument("--seconds", type=float, default=20.0,
                        help="how long each round of mashing lasts")
    parser.add_argument("--rounds", type=int, default=3,
                        help="rounds of mashing, the programs taking turns on fresh copies")
    args = parser.parse_args()
    args.program, args.bare, args.sound = (os.path.abspath(p)
                                           for p in (args.program, args.bare, args.sound))
    missing = SoundServer.missing_programs("pulseaudio") + (
        ["openbox"] if shutil.which("openbox") is None else [])
    if missing:
        raise SystemExit("missing %s: bash tools/setup.sh test installs them" % ", ".join(missing))
    labels = {"on": "ぽむポチポチ locked, おおきなもじ on", "off": "おおきなもじ off"}
    if os.path.exists(BAMBAM):
        labels["bambam"] = "bambam"
    else:
        print("bambam is not measured: apt-get install bambam")

    print("Load at start: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
    x_server = start_x_server(screen="%dx%dx24" % (WIDTH, HEIGHT))
    server = SoundServer("pulseaudio")
    keys = screen = window_manager = None
    try:
        server.start()
        env = dict(os.environ, DISPLAY=x_server.display, QT_QPA_PLATFORM="xcb", **server.env())
        env.pop("SDL_AUDIODRIVER", None)
        keys = KeyClock(x_server.display)
        variants = [Variant("bare", "bare Qt", args.bare)]
        if args.samejob:
            variants.append(Variant("samejob", "same-job Qt", os.path.abspath(args.samejob),
                                    args.sound))
        variants.append(Variant("pom", "ぽむポチポチ", args.program, args.sound))
        starts = measure_starts(keys, variants, STARTS, env)

        window_manager = WindowManager(x_server.display)

        screen = ScreenChanges(x_server.display)
        results = {k: {"mash": []} for k in labels}
        for kind in labels:
            copy = Copy(kind, args, keys, screen, env)
            try:
                results[kind]["presses"] = measure_presses(copy, keys, screen)
            finally:
                copy.close()
        for _ in range(args.rounds):
            for kind in labels:
                copy = Copy(kind, args, keys, screen, env)
                try:
                    results[kind]["mash"].append(measure_mash(copy, keys, screen, args.seconds,
                                                              x_server.pid, server.pids()))
                finally:
                    copy.close()
        print_table(labels, results, args)
        print_starts(variants, starts)
    finally:
        if screen is not None:
            screen.close()
        if keys is not None:
            keys.close()
        if window_manager is not None:
            window_manager.close()
        server.close()
        stop(x_server)
    print("\nLoad at the end: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
