"""Private sound servers, X servers and a recorder for the sound benchmarks and tests.

Everything runs in a temporary folder of its own: the servers' sockets, their state and a
session bus for PipeWire's session manager. Nothing of the user's own desktop session is used,
so the same code works for a developer, as root and in CI (no session bus, no XDG_RUNTIME_DIR).
"""
import bisect
import ctypes
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from array import array

from harness import Failure, finish, start_x_server, stop, wait_for  # noqa: F401

RATE = 48000  # the null sink's rate; the recorder reads it mono
SINK = "pomu"


class SoundServer:
    """A PulseAudio or PipeWire (with WirePlumber and pipewire-pulse) server with one null sink
    named "pomu" as the default output; its monitor is what the sink played."""

    KINDS = ("pulseaudio", "pipewire")

    def __init__(self, kind):
        if kind not in self.KINDS:
            raise ValueError(kind)
        self.kind = kind
        self.root = tempfile.mkdtemp(prefix="pomu-sound-")
        self.runtime = os.path.join(self.root, "run")
        os.makedirs(self.runtime, mode=0o700)
        self.socket = os.path.join(self.runtime, "pulse", "native")
        self.processes = []
        self.bus = None
        self.log = open(os.path.join(self.root, "server.log"), "ab")

    @staticmethod
    def missing_programs(kind):
        needed = {"pulseaudio": ["pulseaudio", "pactl"],
                  "pipewire": ["pipewire", "wireplumber", "pipewire-pulse", "pactl", "dbus-daemon"]}
        return [p for p in needed[kind] if shutil.which(p) is None]

    def env(self):
        """What a client of this server needs in its environment."""
        return {"XDG_RUNTIME_DIR": self.runtime, "PULSE_SERVER": "unix:" + self.socket,
                "PIPEWIRE_RUNTIME_DIR": self.runtime}

    def _server_env(self):
        env = dict(os.environ, **self.env(), HOME=self.root,
                   XDG_CONFIG_HOME=os.path.join(self.root, "config"),
                   XDG_STATE_HOME=os.path.join(self.root, "state"))
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        return env

    def _spawn(self, argv):
        process = subprocess.Popen(argv, env=self._server_env(), stdin=subprocess.DEVNULL,
                                   stdout=self.log, stderr=self.log, start_new_session=True)
        self.processes.append(process)
        return process

    def pactl(self, *args, check=True):
        done = subprocess.run(["pactl", *args], env=self._server_env(),
                              capture_output=True, text=True, timeout=10)
        if check and done.returncode != 0:
            raise Failure("pactl %s: %s" % (" ".join(args), done.stderr.strip()))
        return done

    def pipewire_objects(self):
        """PipeWire only: the properties of every object, as pw-dump gives them."""
        done = subprocess.run(["pw-dump"], env=self._server_env(), capture_output=True, text=True,
                              timeout=10)
        return [(item.get("type", "").rpartition(":")[2], (item.get("info") or {}).get("props") or {})
                for item in json.loads(done.stdout or "[]")]

    def playback_streams(self):
        """PipeWire only: the properties of every playback stream. Those of a stream through
        PipeWire's PulseAudio layer have client.api "pipewire-pulse"; PipeWire's own have none."""
        return [props for kind, props in self.pipewire_objects()
                if kind == "Node" and props.get("media.class") == "Stream/Output/Audio"]

    def pipewire_settings(self):
        """PipeWire only: the graph's clock settings and the virtual machine PipeWire thinks it
        runs in, if any (which raises its minimum cycle)."""
        for kind, props in self.pipewire_objects():
            if kind == "Core" and "default.clock.min-quantum" in props:
                return props
        return {}

    def running(self):
        return bool(self.processes) and all(p.poll() is None for p in self.processes)

    def null_sink_module(self):
        for line in self.pactl("list", "short", "modules").stdout.splitlines():
            fields = line.split("\t")
            if len(fields) > 2 and fields[1] == "module-null-sink" and ("sink_name=" + SINK) in fields[2]:
                return fields[0]
        raise Failure("no null sink loaded")

    def remove_sink(self):
        """Removes the null sink, as when a USB headset is unplugged."""
        self.pactl("unload-module", self.null_sink_module())

    def add_sink(self):
        self.pactl("load-module", "module-null-sink", "sink_name=" + SINK, "rate=%d" % RATE)
        # PipeWire's session manager may not know the new sink yet ("Not supported").
        wait_for("the sink to become the default",
                 lambda: self.pactl("set-default-sink", SINK, check=False).returncode == 0)

    def start(self):
        if self.kind == "pulseaudio":
            config = os.path.join(self.root, "server.pa")
            with open(config, "w") as f:
                f.write("load-module module-native-protocol-unix auth-anonymous=1 socket=%s\n"
                        % self.socket)
                f.write("load-module module-null-sink sink_name=%s rate=%d\n" % (SINK, RATE))
                f.write("set-default-sink %s\n" % SINK)
                # As a desktop's default set-up does: with the last sink gone a dummy one takes
                # its streams (SDL 2.26 crashes in its device watch when a PulseAudio server has
                # no default sink at all).
                f.write("load-module module-always-sink\n")
                f.write("load-module module-suspend-on-idle\n")
            os.makedirs(os.path.dirname(self.socket), exist_ok=True)
            # As root PulseAudio warns that it is meant for users, and runs all the same.
            self._spawn(["pulseaudio", "-n", "-F", config, "--daemonize=no", "--exit-idle-time=-1",
                         "--use-pid-file=no", "--log-target=stderr", "--log-level=error"])
        else:
            if self.bus is None:
                # WirePlumber will not run without a session bus; a private one for the run.
                daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                           "--print-address=1"], stdout=subprocess.PIPE,
                                          stderr=self.log, text=True, start_new_session=True)
                self.bus_process = daemon
                self.bus = daemon.stdout.readline().strip()
            # Whatever a server that was stopped left behind would pass for a running one.
            for name in ("pipewire-0", "pipewire-0.lock", "pipewire-0-manager",
                         "pipewire-0-manager.lock", "pulse"):
                path = os.path.join(self.runtime, name)
                if os.path.isdir(path):
                    shutil.rmtree(path, ignore_errors=True)
                elif os.path.exists(path):
                    os.unlink(path)
            self._spawn(["pipewire"])
            wait_for("the PipeWire socket",
                     lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")))
            self._spawn(["wireplumber"])
            self._spawn(["pipewire-pulse"])
        wait_for("the sound server", lambda: self.pactl("info", check=False).returncode == 0)
        if self.kind == "pipewire":
            self.add_sink()
        wait_for("the default sink", lambda: ("Default Sink: " + SINK) in self.pactl("info").stdout)

    def stop(self):
        """Ends the server (not its session bus): as when it crashes or is restarted."""
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in reversed(self.processes):
            finish(process)
        self.processes = []

    def close(self):
        self.stop()
        if getattr(self, "bus_process", None) is not None:
            stop(self.bus_process)
            self.bus_process.stdout.close()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def pids(self):
        return [p.pid for p in self.processes]

    def log_text(self):
        self.log.flush()
        with open(os.path.join(self.root, "server.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")


# --- the server's client library, for recording and for the reference tone -----------------

class _SampleSpec(ctypes.Structure):
    _fields_ = [("format", ctypes.c_int), ("rate", ctypes.c_uint32), ("channels", ctypes.c_uint8)]


class _BufferAttr(ctypes.Structure):
    _fields_ = [("maxlength", ctypes.c_uint32), ("tlength", ctypes.c_uint32),
                ("prebuf", ctypes.c_uint32), ("minreq", ctypes.c_uint32),
                ("fragsize", ctypes.c_uint32)]


_simple = None


def _library():
    global _simple
    if _simple is None:
        lib = ctypes.CDLL("libpulse-simple.so.0")
        lib.pa_simple_new.restype = ctypes.c_void_p
        lib.pa_simple_new.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int,
                                      ctypes.c_char_p, ctypes.c_char_p,
                                      ctypes.POINTER(_SampleSpec), ctypes.c_void_p,
                                      ctypes.POINTER(_BufferAttr), ctypes.POINTER(ctypes.c_int)]
        lib.pa_simple_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                       ctypes.POINTER(ctypes.c_int)]
        lib.pa_simple_write.argtypes = lib.pa_simple_read.argtypes
        lib.pa_simple_free.argtypes = [ctypes.c_void_p]
        _simple = lib
    return _simple


def _open_stream(server, direction, device, attr):
    lib = _library()
    sample_format = _SampleSpec(3, RATE, 1)  # signed 16-bit little-endian, mono
    error = ctypes.c_int(0)
    stream = lib.pa_simple_new(("unix:" + server.socket).encode(), b"pomu-bench", direction,
                               device, b"pomu-bench", ctypes.byref(sample_format), None,
                               ctypes.byref(attr), ctypes.byref(error))
    if not stream:
        raise Failure("cannot open a %s stream on %s (error %d)"
                      % ("recording" if direction == 2 else "playback", server.kind, error.value))
    return stream


class Recorder:
    """Records the null sink's monitor in 1 ms pieces and dates every sample.

    Each piece is stamped with CLOCK_MONOTONIC when it arrives. A sample cannot have been played
    later than it arrived, so each arrival, less the length of what came with and before it
    after a sample, is a latest time for that sample; the earliest of those from the arrivals
    just after it dates it. The remaining error is the monitor's own delay, which the reference
    tone measures. A recorder that falls behind loses samples: arrivals after the loss date the
    samples before it too late, never too early, and the samples after it are dated by those
    arrivals alone."""

    PIECE = RATE // 1000
    # How far after a sample the arrivals that date it go: long enough for the earliest of them
    # to have come without a scheduling delay.
    DATING = 0.3

    def __init__(self, server):
        attr = _BufferAttr(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, self.PIECE * 2)
        self.stream = _open_stream(server, 2, (SINK + ".monitor").encode(), attr)
        self.samples = array("h")
        self.marks = []  # (arrival time, samples received so far)
        self.indexed = (0, [], [])  # marks indexed so far, their counts, their origins
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        lib = _library()
        buffer = ctypes.create_string_buffer(self.PIECE * 2)
        error = ctypes.c_int(0)
        while not self.stopping:
            if lib.pa_simple_read(self.stream, buffer, self.PIECE * 2, ctypes.byref(error)) < 0:
                break
            arrived = time.monotonic()
            self.samples.frombytes(buffer.raw)
            self.marks.append((arrived, len(self.samples)))

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=5)
        _library().pa_simple_free(self.stream)

    def _date(self, index):
        """Time of sample `index`, or None for the last few, which nothing dates yet."""
        if self.indexed[0] != len(self.marks):
            marks = self.marks[:]
            self.indexed = (len(marks), [n for _, n in marks], [t - n / RATE for t, n in marks])
        _, counts, origins = self.indexed
        first = bisect.bisect_right(counts, index)
        last = bisect.bisect_right(counts, index + self.DATING * RATE)
        return min(origins[first:last]) + index / RATE if last > first else None

    def _index(self, moment):
        """The first sample dated at or after `moment`."""
        low, high = 0, len(self.samples)
        while low < high:
            middle = (low + high) // 2
            date = self._date(middle)
            if date is None or date >= moment:
                high = middle
            else:
                low = middle + 1
        return low

    def onset(self, after, threshold, within=0.4):
        """Time of the first sample louder than `threshold` from `after` on, or None."""
        first, last = self._index(after), self._index(after + within)
        for i in range(first, last):
            if abs(self.samples[i]) > threshold:
                return self._date(i)
        return None

    def lost(self, start, end):
        """Seconds of sound that never reached the recorder between two moments (the server
        drops what a recorder that falls behind does not take in time)."""
        first, last = max(0, self._index(start) - 1), self._index(end)
        dates = self._date(first), self._date(last)
        if None in dates:
            return 0.0
        return max(0.0, dates[1] - dates[0] - (last - first) / RATE)

    def segment(self, start, seconds):
        """The samples recorded from `start` on, `seconds` of them (fewer at the end)."""
        first = self._index(start)
        return self.samples[first:first + int(seconds * RATE)]

    def received(self):
        """Samples received so far: a bookmark for loud_since()."""
        return len(self.samples)

    def loud_since(self, bookmark, threshold):
        """Samples louder than `threshold` received after the bookmark. Free of any dating: a
        server that has just started may hand over its first second in one late burst."""
        return sum(1 for v in self.samples[bookmark:] if abs(v) > threshold)


class ReferenceTone:
    """The benchmark's own player: a stream with the same 128-frame pieces and about 5 ms of
    buffer as the program's output, writing silence until asked for a tone. What it measures
    from the request to the recorded tone is the floor of the whole chain."""

    PIECE = 128

    def __init__(self, server):
        attr = _BufferAttr(0xFFFFFFFF, 2 * self.PIECE * 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        self.stream = _open_stream(server, 1, None, attr)
        import math
        tone = [int(12000 * math.cos(2 * math.pi * 1000 * i / RATE)) for i in range(RATE // 50)]
        self.tone = array("h", tone).tobytes()
        self.requested = []
        self.pending = threading.Event()
        self.stopping = False
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def play(self):
        self.requested.append(time.monotonic())
        self.pending.set()

    def _run(self):
        lib = _library()
        error = ctypes.c_int(0)
        silence = bytes(self.PIECE * 2)
        queued = b""
        while not self.stopping:
            if self.pending.is_set():
                self.pending.clear()
                queued = self.tone
            piece, queued = queued[:self.PIECE * 2], queued[self.PIECE * 2:]
            piece += silence[len(piece):]
            if lib.pa_simple_write(self.stream, piece, len(piece), ctypes.byref(error)) < 0:
                break

    def stop(self):
        self.stopping = True
        self.thread.join(timeout=5)
        _library().pa_simple_free(self.stream)


class SdlReferenceTone:
    """The reference tone through SDL's PipeWire driver, as the program plays on PipeWire: the
    clip's format (22050 Hz mono) and the program's buffer there (64 frames). Only one at a
    time: SDL's audio part is per process."""

    FREQUENCY = 22050
    FRAMES = 64

    class _Spec(ctypes.Structure):
        _fields_ = [("freq", ctypes.c_int), ("format", ctypes.c_uint16),
                    ("channels", ctypes.c_uint8), ("silence", ctypes.c_uint8),
                    ("samples", ctypes.c_uint16), ("padding", ctypes.c_uint16),
                    ("size", ctypes.c_uint32), ("callback", ctypes.c_void_p),
                    ("userdata", ctypes.c_void_p)]

    _Callback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char),
                                 ctypes.c_int)

    def __init__(self, server):
        import math
        for name, value in server.env().items():
            os.environ[name] = value  # where SDL's PipeWire driver finds the server
        self.sdl = ctypes.CDLL("libSDL2-2.0.so.0")
        self.sdl.SDL_GetError.restype = ctypes.c_char_p
        self.sdl.SDL_OpenAudioDevice.restype = ctypes.c_uint32
        self.sdl.SDL_SetHint(b"SDL_AUDIODRIVER", b"pipewire")
        self.sdl.SDL_SetHint(b"SDL_AUDIO_DEVICE_APP_NAME", b"pomu-bench")
        if self.sdl.SDL_InitSubSystem(0x10) != 0:
            raise Failure("SDL's PipeWire driver: %s" % self.sdl.SDL_GetError().decode())
        tone = [int(12000 * math.cos(2 * math.pi * 1000 * i / self.FREQUENCY))
                for i in range(self.FREQUENCY // 50)]
        self.tone = array("h", tone).tobytes()
        self.queued = b""
        self.requested = []
        self.pending = threading.Event()
        self.callback = self._Callback(self._fill)  # kept: SDL calls it until closed
        wanted = self._Spec(self.FREQUENCY, 0x8010, 1, 0, self.FRAMES, 0, 0,
                            ctypes.cast(self.callback, ctypes.c_void_p), None)
        self.device = self.sdl.SDL_OpenAudioDevice(None, 0, ctypes.byref(wanted), None, 0)
        if not self.device:
            self.sdl.SDL_QuitSubSystem(0x10)
            raise Failure("SDL's PipeWire driver: %s" % self.sdl.SDL_GetError().decode())
        self.sdl.SDL_PauseAudioDevice(self.device, 0)

    def _fill(self, _, stream, length):
        if self.pending.is_set():
            self.pending.clear()
            self.queued = self.tone
        piece, self.queued = self.queued[:length], self.queued[length:]
        ctypes.memmove(stream, piece + bytes(length - len(piece)), length)

    def play(self):
        self.requested.append(time.monotonic())
        self.pending.set()

    def stop(self):
        self.sdl.SDL_CloseAudioDevice(self.device)
        self.sdl.SDL_QuitSubSystem(0x10)


# --- process figures ----------------------------------------------------------------------

def cpu_seconds(pid):
    """User plus system CPU time of a process, all its threads, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rpartition(")")[2].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class WakeCount:
    """Voluntary context switches of all a process's threads from now on: how often it went to
    sleep, which is how often something woke it. Threads come and go (an audio output opened
    and closed), so each is followed by its id from a watcher thread."""

    def __init__(self, pid):
        self.pid = pid
        self.start = self._read()
        self.last = dict(self.start)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _read(self):
        counts = {}
        try:
            tasks = os.listdir("/proc/%d/task" % self.pid)
        except FileNotFoundError:
            return counts
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/status" % (self.pid, task)) as f:
                    for line in f:
                        if line.startswith("voluntary_ctxt_switches"):
                            counts[task] = int(line.split()[1])
            except (FileNotFoundError, ProcessLookupError):
                pass
        return counts

    def _watch(self):
        while not self.stopping.wait(0.2):
            self.last.update(self._read())

    def count(self):
        self.stopping.set()
        self.thread.join()
        self.last.update(self._read())
        return sum(n - self.start.get(task, 0) for task, n in self.last.items())


class OutputOpens:
    """How often the program opened its audio output from now on: SDL runs each open output on
    a thread of its own named SDLAudioP<number>, so each such thread seen is one opening."""

    def __init__(self, pid):
        self.pid = pid
        self.seen = set(self._outputs())
        self.start = len(self.seen)
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._watch, daemon=True)
        self.thread.start()

    def _outputs(self):
        found = []
        try:
            tasks = os.listdir("/proc/%d/task" % self.pid)
        except FileNotFoundError:
            return found
        for task in tasks:
            try:
                with open("/proc/%d/task/%s/comm" % (self.pid, task)) as f:
                    if f.read().startswith("SDLAudioP"):
                        found.append(task)
            except (FileNotFoundError, ProcessLookupError):
                pass
        return found

    def _watch(self):
        while not self.stopping.wait(0.05):
            self.seen.update(self._outputs())

    def count(self):
        """Openings so far (an output open when counting began counts as one)."""
        self.seen.update(self._outputs())
        return len(self.seen)

    def stop(self):
        self.stopping.set()
        self.thread.join()


def cpu_ms_precise(pid, main_thread_only=False):
    """CPU time of a process so far in milliseconds, from the scheduler's nanosecond counts."""
    total = 0
    tasks = [str(pid)] if main_thread_only else os.listdir("/proc/%d/task" % pid)
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e6


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0
