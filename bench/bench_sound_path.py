#!/usr/bin/python3
"""The real sound path, measured as a user meets it: the program on an X server (Xvfb) playing
through a real sound server (PulseAudio, then PipeWire with WirePlumber and pipewire-pulse),
each started here with a null sink whose monitor is recorded, against a bare Qt program.

    bench_sound_path.py --program P --bare B --sound S [--servers pulseaudio,pipewire]
                        [--starts 5] [--presses 30] [--idle 60] [--mash 200] [--mash-rounds 3]
                        [--program-env NAME=VALUE ...]

Prints one table per server:
- exec -> window mapped (median of --starts), and peak memory then, for both programs;
- key -> first sound sample: the key dated by the X server's own time stamp (RECORD), the sound
  by the recorded monitor; median, 90th percentile and presses that stayed silent;
- the same for the first press after --idle seconds without keys;
- how often the program opened its audio output: while keys come every half second, for the
  first press after the pause, and while a key is mashed;
- the reference tone: the benchmark's own player with 5 ms pieces through the PulseAudio
  protocol, request -> first sample, which is what the measuring chain itself adds; on PipeWire
  also one through SDL's PipeWire driver with the program's format and buffer, the path the
  program takes there; the tones sound after the keys, once the program's output has paused;
- on PipeWire, what it was measured with: its version, whether it applied its virtual-machine
  settings (a longer shortest cycle), and the latency each playback stream asked for;
- CPU and wake-ups while waiting for keys (the program and the sound server), counted from
  when the program's output has closed after the last key (its quiet time, plus the interval
  at which it looks, plus a margin), and CPU per key while a key is mashed --mash times at 40
  presses a second: the median of --mash-rounds rounds, the bare program and the program taking
  turns, since one machine's pace drifts by more than the difference measured;
- presses lost while mashing at 400 a second: a further copy of the program, with its
  accessibility switched on, is mashed and its typed text's length read over AT-SPI (on a
  private session bus of the benchmark's own; the copies measured above run without it, since
  reporting each change costs time).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soundservers import (Failure, OutputOpens, Recorder, ReferenceTone,  # noqa: E402
                          SdlReferenceTone, SoundServer, WakeCount, cpu_ms_precise, cpu_seconds,
                          peak_memory_kib, start_x_server, stop)
from xkeys import KeyClock  # noqa: E402
from harness import start_accessibility_bus, wait_for  # noqa: E402

THRESHOLD = 300  # of 32767; the clip passes it from its fourth sample on
# The program closes its output this long after the last key: its quiet time (3 s) and the
# interval at which it looks (0.5 s), plus a margin.
OUTPUT_CLOSED_AFTER = 3.0 + 0.5 + 1.0
# Presses a second for counting lost presses.
LOST_RATE = 400


class Program:
    def __init__(self, binary, sound, env, folder=None):
        self.folder = folder or tempfile.mkdtemp(prefix="pomu-bench-")
        if sound:
            shutil.copy(sound, os.path.join(self.folder, "sound.wav"))
        self.started = time.monotonic()
        self.proc = subprocess.Popen([binary], cwd=self.folder, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        stop(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


def median(values):
    return statistics.median(values) if values else float("nan")


def p90(values):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.9 * (len(ordered) - 1))))]


def start_and_map(keys, binary, sound, env):
    keys.drain()
    program = Program(binary, sound, env)
    mapped, window = keys.wait_mapped()
    figures = {"ms": (mapped - program.started) * 1000, "kib": peak_memory_kib(program.proc.pid),
               "cpu": cpu_ms_precise(program.proc.pid, main_thread_only=True)}
    return program, figures, window


def measure_starts(keys, args, env):
    figures = {"bare": {"ms": [], "kib": [], "cpu": []},
               "program": {"ms": [], "kib": [], "cpu": []}}
    for _ in range(args.starts):
        for name, binary, sound in (("bare", args.bare, None),
                                    ("program", args.program, args.sound)):
            program, measured, _ = start_and_map(keys, binary, sound, env)
            for key, value in measured.items():
                figures[name][key].append(value)
            time.sleep(0.3)
            program.close()
            time.sleep(0.2)
    return figures


def more_mash_rounds(keys, args, env, server_pids, bare_mash, mash):
    """Further rounds of mashing on fresh copies, the bare program and the program taking turns;
    each figure becomes the median of its rounds. The program's copy types a little first, so
    that its sound output is open as it is while a baby mashes."""
    bare_rounds = {rate: [cost] for rate, cost in bare_mash.items()}
    rounds = {rate: [cost] for rate, cost in mash.items()}
    for _ in range(args.mash_rounds - 1):
        for binary, sound, into in ((args.bare, None, bare_rounds),
                                    (args.program, args.sound, rounds)):
            copy, _, window = start_and_map(keys, binary, sound, env)
            try:
                keys.focus(window)
                time.sleep(1)
                if sound is not None:
                    mash_cost(keys, copy.proc.pid, 20, 40)
                    time.sleep(0.5)
                for rate in args.mash_rates:
                    into[rate].append(mash_cost(keys, copy.proc.pid, args.mash, rate,
                                                server_pids))
            finally:
                copy.close()
    return ({rate: median_costs(c) for rate, c in bare_rounds.items()},
            {rate: median_costs(c) for rate, c in rounds.items()})


def median_costs(costs):
    """The medians of (program, sound server) cost pairs."""
    return statistics.median(c[0] for c in costs), statistics.median(c[1] for c in costs)


def idle_cost(pids, seconds):
    cpu = {p: cpu_seconds(p) for p in pids}
    wake = {p: WakeCount(p) for p in pids}
    time.sleep(seconds)
    return ({p: (cpu_seconds(p) - cpu[p]) / seconds * 100 for p in pids},
            {p: wake[p].count() / seconds for p in pids})


def press_steadily(keys, presses, rate):
    """Presses a key `presses` times at `rate` presses a second, on a steady clock."""
    start = time.monotonic()
    for i in range(presses):
        keys.press()
        time.sleep(max(0.0, start + (i + 1) / rate - time.monotonic()))


def mash_cost(keys, pid, presses, rate=40, server_pids=()):
    """CPU per key of the program (and of the sound server, if given) while a key is pressed
    `presses` times at `rate` presses a second, in milliseconds, from the scheduler's own
    nanosecond counts (threads that end on the way are missed: the program's are not)."""
    pids = [pid] + list(server_pids)
    before = [cpu_ms_precise(p) for p in pids]
    press_steadily(keys, presses, rate)
    time.sleep(0.3)
    used = [cpu_ms_precise(p) - b for p, b in zip(pids, before)]
    return used[0] / presses, sum(used[1:]) / presses


class AccessibilityBus:
    """A private session bus with the accessibility bus behind it, for reading the typed text;
    None where the tools for it are missing."""

    @staticmethod
    def start():
        if shutil.which("dbus-daemon") is None or not os.path.exists(
                "/usr/libexec/at-spi-bus-launcher"):
            return None
        try:
            import pyatspi  # noqa: F401  (only checked for here; imported on the bus below)
        except ImportError:
            return None
        bus = AccessibilityBus()
        bus.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       "--print-address=1"], stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, text=True,
                                      start_new_session=True)
        bus.address = bus.daemon.stdout.readline().strip()
        # pyatspi finds its bus through this when first imported, which happens after this.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        bus.launcher = start_accessibility_bus()
        return bus

    def close(self):
        stop(self.launcher)
        stop(self.daemon)


def presses_lost(keys, args, env, bus, presses, rate):
    """Mashes a copy of the program with its accessibility on and counts the characters it
    typed against the presses sent: how many presses were lost."""
    import pyatspi

    env = dict(env, DBUS_SESSION_BUS_ADDRESS=bus.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    keys.drain()
    program = Program(args.program, args.sound, env)
    try:
        _, window = keys.wait_mapped()
        keys.focus(window)

        def typing_area():
            for app in pyatspi.Registry.getDesktop(0):
                if app is not None and app.get_process_id() == program.proc.pid:
                    return pyatspi.findDescendant(
                        app, lambda a: a.getRole() == pyatspi.ROLE_TEXT
                        and "Text" in a.get_interfaces())
            return None

        area = wait_for("the typing area on the accessibility bus", typing_area, 20)
        before = area.queryText().characterCount
        press_steadily(keys, presses, rate)
        typed = [-1, area.queryText().characterCount]
        while typed[-1] != typed[-2]:  # until the text stops growing
            time.sleep(0.5)
            typed.append(area.queryText().characterCount)
        return presses - (typed[-1] - before)
    finally:
        program.close()


def run_server(kind, args, display):
    server = SoundServer(kind)
    keys = None
    programs = []
    try:
        server.start()
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", **server.env())
        if args.accessibility:  # the measured copies run on the caller's session bus, if any
            env.pop("DBUS_SESSION_BUS_ADDRESS")
            if args.own_bus:
                env["DBUS_SESSION_BUS_ADDRESS"] = args.own_bus
        env.pop("SDL_AUDIODRIVER", None)
        env.update(args.program_env)
        keys = KeyClock(display)
        starts = measure_starts(keys, args, env)

        # The bare program's cost of waiting and of keys, for comparison.
        bare, _, window = start_and_map(keys, args.bare, None, env)
        programs.append(bare)
        keys.focus(window)
        time.sleep(1)
        bare_idle, bare_wake = idle_cost([bare.proc.pid], min(args.idle, 10))
        bare_mash = {rate: mash_cost(keys, bare.proc.pid, args.mash, rate, server.pids())
                     for rate in args.mash_rates}
        bare.close()

        # The recorder runs first: a null sink nobody reads renders ahead in long blocks, and a
        # new stream on it waits about a second, which no sound card does.
        recorder = Recorder(server)
        time.sleep(1.0)
        program, _, window = start_and_map(keys, args.program, args.sound, env)
        programs.append(program)
        opens = OutputOpens(program.proc.pid)
        keys.focus(window)
        time.sleep(2.0)
        key_times = []
        streams = []
        for i in range(args.presses):
            key_times.append(keys.press())
            time.sleep(0.5)  # the clip has ended
            if kind == "pipewire" and i == 1:
                streams = server.playback_streams()  # what the program's stream asked for
        time.sleep(0.5)
        opens_pressing = opens.count()
        # The reference tones sound after the keys, never among them, and once the program's
        # output has paused: on PipeWire the shortest cycle any running stream asks for is the
        # whole graph's, so one's request would set the other's latency too. On PipeWire a
        # second tone plays through PipeWire's own protocol, as the program does.
        time.sleep(OUTPUT_CLOSED_AFTER - 0.5)
        tones = [ReferenceTone(server)] + ([SdlReferenceTone(server)] if kind == "pipewire" else [])
        time.sleep(2.0)
        for i in range(args.presses):
            for tone in tones:  # each tone sounds 20 ms
                tone.play()
                time.sleep(0.1)
            time.sleep(0.1)
            if kind == "pipewire" and i == 1:
                named = {(p.get("application.name"), p.get("node.name")) for p in streams}
                streams += [p for p in server.playback_streams()
                            if (p.get("application.name"), p.get("node.name")) not in named]
        for tone in tones:
            tone.stop()
        recorder.stop()
        latencies = [recorder.onset(t - 0.002, THRESHOLD) for t in key_times]
        heard = [(o - t) * 1000 for o, t in zip(latencies, key_times) if o is not None]
        references = []
        for tone in tones:
            onsets = [recorder.onset(t, THRESHOLD, within=0.09) for t in tone.requested]
            references.append(([(o - t) * 1000 for o, t in zip(onsets, tone.requested)
                                if o is not None], onsets.count(None)))

        # A minute (or --idle) without keys: what waiting costs once the output has closed, then
        # the first press after it. The sound server is measured in the first half with nothing
        # recording; the recorder is back for the second half, so that the null sink runs as a
        # sound card would.
        time.sleep(OUTPUT_CLOSED_AFTER - 0.5)
        waiting = args.idle - OUTPUT_CLOSED_AFTER
        program_cpu, program_wake = cpu_seconds(program.proc.pid), WakeCount(program.proc.pid)
        half = waiting / 2
        idle, wake = idle_cost(server.pids(), half)
        recorder = Recorder(server)
        time.sleep(waiting - half)
        program_idle = (cpu_seconds(program.proc.pid) - program_cpu) / waiting * 100
        program_wakeups = program_wake.count() / waiting
        opens_idle = opens.count()
        after_idle_key = keys.press()
        time.sleep(0.5)
        recorder.stop()
        onset = recorder.onset(after_idle_key - 0.002, THRESHOLD)
        after_idle = (onset - after_idle_key) * 1000 if onset is not None else None
        opens_after_idle = opens.count()

        mash = {rate: mash_cost(keys, program.proc.pid, args.mash, rate, server.pids())
                for rate in args.mash_rates}
        opens_mash = opens.count()
        opens.stop()
        alive = program.proc.poll() is None
        program.close()
        bare_mash, mash = more_mash_rounds(keys, args, env, server.pids(), bare_mash, mash)
        lost = (presses_lost(keys, args, env, args.accessibility, args.mash, LOST_RATE)
                if args.accessibility else None)
        server_idle = sum(idle[p] for p in server.pids())
        server_wake = sum(wake[p] for p in server.pids())
        return {
            "starts": starts, "heard": heard, "silent": len(key_times) - len(heard),
            "presses": len(key_times), "references": references, "after_idle": after_idle,
            "idle": program_idle, "wake": program_wakeups,
            "server_idle": server_idle, "server_wake": server_wake, "mash": mash,
            "bare_idle": bare_idle[bare.proc.pid], "bare_wake": bare_wake[bare.proc.pid],
            "bare_mash": bare_mash, "lost": lost, "alive": alive, "streams": streams,
            "opens": {"pressing": opens_pressing, "idle": opens_idle - opens_pressing,
                      "after_idle": opens_after_idle - opens_idle,
                      "mash": opens_mash - opens_after_idle},
            "settings": server.pipewire_settings() if kind == "pipewire" else {},
        }
    finally:
        for p in programs:
            p.close()
        if keys is not None:
            keys.close()
        server.close()


def print_pipewire_setup(r):
    """What the PipeWire figures were measured with: the graph's settings (a PipeWire that
    thinks it runs in a virtual machine raises its shortest cycle to 1024 frames, 21 ms) and
    what each playback stream asked for."""
    settings = r["settings"]
    version = subprocess.run(["pipewire", "--version"], capture_output=True,
                             text=True).stdout.split()
    vm = settings.get("cpu.vm.type") or settings.get("cpu.vm.name")
    if not vm and int(settings.get("default.clock.min-quantum", 0)) >= 1024:
        vm = "a shortest cycle of 1024 frames"
    print("PipeWire %s as installed; %s; graph cycle %s frames by default, down to %s at %s Hz "
          "when a stream asks for less." % (
              version[-1] if version else "?",
              "virtual-machine settings applied (%s)" % vm if vm else
              "no virtual-machine settings applied",
              settings.get("default.clock.quantum"), settings.get("default.clock.min-quantum"),
              settings.get("default.clock.rate")))
    for props in r["streams"]:
        api = props.get("client.api")
        line = "- stream \"%s\" of %s (%s): node.latency %s" % (
            props.get("node.name"), props.get("application.name"),
            "through pipewire-pulse" if api == "pipewire-pulse" else
            "PipeWire's own protocol", props.get("node.latency"))
        if "pulse.attr.tlength" in props:
            line += ", kept queued: %s bytes (tlength)" % props["pulse.attr.tlength"]
        print(line)
    print()


def print_table(kind, r, args):
    bare, prog = r["starts"]["bare"], r["starts"]["program"]
    name = {"pulseaudio": "PulseAudio", "pipewire": "PipeWire + WirePlumber + pipewire-pulse"}[kind]
    print("\n### %s\n" % name)
    if kind == "pipewire":
        print_pipewire_setup(r)
    print("| figure | bare Qt | ぽむポチポチ | goal |")
    print("|---|---|---|---|")
    for key, label, unit, scale, goal in (
            ("ms", "exec → window mapped, median of %d" % args.starts, "ms", 1, "≤ 1.2×"),
            ("cpu", "main thread's CPU time until mapped, median", "ms", 1, ""),
            ("kib", "peak memory when mapped, median", "MiB", 1024, "")):
        ratio = median(prog[key]) / median(bare[key])
        print("| %s | %.*f %s | %.*f %s (%.2f×) | %s |"
              % (label, 1 if unit == "MiB" else 0, median(bare[key]) / scale, unit,
                 1 if unit == "MiB" else 0, median(prog[key]) / scale, unit, ratio, goal))
    print("| key → first sound sample, median / p90 (%d presses) | – | %.1f / %.1f ms | "
          "≤ 5 ms median |" % (r["presses"], median(r["heard"]), p90(r["heard"])))
    print("| presses without sound | – | %d of %d | 0 |" % (r["silent"], r["presses"]))
    after = "%.1f ms" % r["after_idle"] if r["after_idle"] is not None else "**silent**"
    print("| first press after %d s without keys | – | %s | heard |" % (args.idle, after))
    labels = ["reference tone, the benchmark's own PulseAudio stream of 5 ms pieces: request → "
              "first sample, median / p90",
              "reference tone through SDL's PipeWire driver, the program's format and buffer"]
    for label, (reference, silent) in zip(labels, r["references"]):
        print("| %s | %.1f / %.1f ms (%d silent) | | |"
              % (label, median(reference), p90(reference), silent))
    opens = r["opens"]
    print("| output opened: from the start through %d presses 0.5 s apart / while waiting / for "
          "the first press after it / while mashing %d presses | – | %d / %d / %d / %d | "
          "1 / 0 / 1 / 0 |" % (r["presses"], args.mash, opens["pressing"], opens["idle"],
                               opens["after_idle"], opens["mash"]))
    print("| CPU while waiting for keys, from %.1f s after the last key | %.2f %% | %.2f %% | "
          "≤ 1 %% |" % (OUTPUT_CLOSED_AFTER, r["bare_idle"], r["idle"]))
    print("| wake-ups per second while waiting, from then on | %.1f | %.1f | |"
          % (r["bare_wake"], r["wake"]))
    print("| sound server's CPU while the program waits | | %.2f %% (%.0f wake-ups/s) | |"
          % (r["server_idle"], r["server_wake"]))
    for rate in args.mash_rates:
        bare_cost, bare_server = r["bare_mash"][rate]
        cost, server_cost = r["mash"][rate]
        print("| CPU per key while mashing (%d presses, %d/s, median of %d rounds): program "
              "(sound server) | %.2f ms (%.2f ms) | %.2f ms (%.2f ms), %.1f× | %s |"
              % (args.mash, rate, args.mash_rounds, bare_cost, bare_server, cost, server_cost,
                 cost / bare_cost, "≤ 2×" if rate == 40 else ""))
    if r["lost"] is None:
        print("| presses lost while mashing %d presses at %d/s | | not counted (no AT-SPI) | 0 |"
              % (args.mash, LOST_RATE))
    else:
        print("| presses lost while mashing %d presses at %d/s | | %d | 0 |"
              % (args.mash, LOST_RATE, r["lost"]))
    if not r["alive"]:
        print("\n**the program had ended by the end of the run**")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--sound", required=True)
    parser.add_argument("--servers", default="pulseaudio,pipewire")
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--presses", type=int, default=30)
    parser.add_argument("--idle", type=int, default=60)
    parser.add_argument("--mash", type=int, default=200)
    parser.add_argument("--mash-rounds", type=int, default=3)
    parser.add_argument("--mash-rates", default="40,400",
                        help="presses a second while mashing, comma-separated")
    parser.add_argument("--program-env", action="append", default=[], metavar="NAME=VALUE",
                        help="run the programs with this in their environment, e.g. "
                             "SDL_AUDIODRIVER=pulseaudio to measure SDL's PulseAudio driver")
    args = parser.parse_args()
    args.program_env = dict(item.split("=", 1) for item in args.program_env)
    args.idle = max(args.idle, OUTPUT_CLOSED_AFTER + 4)
    args.mash_rates = [int(r) for r in args.mash_rates.split(",")]
    args.program, args.bare, args.sound = (os.path.abspath(p)
                                           for p in (args.program, args.bare, args.sound))

    print("Load at start: %s" % open("/proc/loadavg").read().split(" ", 3)[:3])
    if args.program_env:
        print("Programs run with %s" % " ".join("%s=%s" % kv for kv in args.program_env.items()))
    args.own_bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
    args.accessibility = AccessibilityBus.start()
    x_server = start_x_server()
    display = x_server.display
    try:
        for kind in args.servers.split(","):
            missing = SoundServer.missing_programs(kind)
            if missing:
                print("\n### %s: not measured, missing %s" % (kind, ", ".join(missing)))
                continue
            try:
                results = run_server(kind, args, display)
            except Failure as failure:
                print("\n### %s: failed: %s" % (kind, failure))
                continue
            print_table(kind, results, args)
            sys.stdout.flush()
    finally:
        stop(x_server)
        if args.accessibility:
            args.accessibility.close()
    print("\nLoad at the end: %s" % open("/proc/loadavg").read().split(" ", 3)[:3])


if __name__ == "__main__":
    main()
