#!/usr/bin/python3
"""The real sound path, measured as a user meets it: the program on an X server (Xvfb) playing
through a real sound server (PulseAudio, then PipeWire with WirePlumber and pipewire-pulse),
each started here with a null sink whose monitor is recorded, against two Qt programs.

    bench_sound_path.py --program P --bare B --sound S [--samejob Q] [--voice-bank K]
                        [--programs bare,samejob,pom,voice,words]
                        [--servers pulseaudio,pipewire] [--ready-rounds 3] [--startup-only]
                        [--starts 9] [--presses 30] [--idle 60] [--mash 200] [--mash-rounds 3]
                        [--mash-rates 40,400] [--program-env NAME=VALUE ...]

The programs measured (--programs):
- bare: a bare Qt program with a label, which draws nothing on a key and plays nothing: the
  floor;
- samejob: a Qt program doing the same visible job the obvious way (the name in a large label,
  a read-only QPlainTextEdit to which each key appends the next character of the welcome
  sentence, sound.wav played with Qt Multimedia's QSoundEffect, not restarted while it sounds):
  the yardstick for CPU per key and start-up;
- pom: the program as it starts by default, every key playing the key sound;
- voice: the program with its voice on (a pomupochi.ini with voice=true in the folder it starts
  in), every key that types a kana of the welcome sentence reading it aloud;
- words: the program with ことば on (words=true), the key that types a phrase's last character
  playing the key sound and then the phrase; measured where Open JTalk and its dictionary are
  installed.

Prints one table per server:
- exec -> window mapped (median of --starts, the programs taking turns), the main thread's CPU
  until then, and peak memory then;
- with ことば measured, memory once the program has settled after its start, with the key sound
  and with ことば (median of --ready-rounds, taking turns): resident and proportional memory
  once the welcome sentence's phrases are ready (its synthesisers have come and gone), and the
  synthesisers apart: how many ran at once, one's peak memory (the benchmark runs each phrase
  as the program does beforehand), how long after the window was mapped the last one ended,
  and how many were still running a second later;
- key -> the clip's first sample: the key dated by the X server's own time stamp (RECORD), the
  sound by the recorded monitor: its first sample above a few units, the monitor being exact
  zeros in silence (a voice starts softly, 12-50 ms of it under the level at which a press
  counts as heard); median, 90th percentile and presses that stayed silent; for the voice also
  the kana presses alone; and how many presses sounded like the clip each should play, by their
  loudness in 10 ms steps (a check that the voice, not the key sound, was heard). With ことば
  the presses go on through the whole welcome sentence (its phrases ready first), the key after
  each phrase's last coming 0.4 s after it, and the phrase's start after the key's clip ends is
  measured on the recording's own samples: its first sample above THRESHOLD after the clip's end, less the
  phrase's own lead to that level (the synthesiser's rendering, trimmed and levelled as the
  program does it); the key sound with ことば on against it off, the keys pressed while a phrase
  sounds left out; and those keys apart: each clip found in the recording by its waveform (the
  phrase is loud until the clip cuts it), the first sample of the best match, beside the other
  keys found the same way. A press
  between whose key and sound the recording lacks more than 25 ms (a busy machine) is left out
  and counted as not dated;
- the same for the first press after --idle seconds without keys;
- with SDL_AUDIODRIVER given in --program-env, how often the program opened SDL's audio
  output: while keys come every half second, for the first press after the pause, and while a
  key is mashed (on the sound servers the program's own streams are used and SDL not at all);
- the reference tone: the benchmark's own player with 5 ms pieces through the PulseAudio
  protocol, request -> first sample, which is what the measuring chain itself adds; on PipeWire
  also one through SDL's PipeWire driver with the program's format and buffer; the tones sound
  after the keys, once the program's output has paused;
- on PipeWire, what it was measured with: its version, whether it applied its virtual-machine
  settings (a longer shortest cycle), and the latency each playback stream asked for;
- CPU and wake-ups while waiting for keys (the program and the sound server), counted from
  when the program's output has closed after the last key (its quiet time, plus the interval
  at which it looks, plus a margin), and CPU per key while a key is mashed --mash times at each
  of --mash-rates presses a second: the median of --mash-rounds rounds, the programs taking
  turns on fresh copies, since one machine's pace drifts by more than the difference measured;
- presses lost while mashing at 400 a second: a further copy of each program that types, with
  its accessibility switched on, is mashed and its typed text's length read over AT-SPI (on a
  private session bus of the benchmark's own; the copies measured above run without it, since
  reporting each change costs time).
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave
from array import array

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from soundservers import (RATE, Failure, OutputOpens, Recorder,  # noqa: E402
                          ReferenceTone, SdlReferenceTone, SoundServer, WakeCount, cpu_ms_precise, cpu_seconds,
                          peak_memory_kib, start_x_server, stop)
from xkeys import KeyClock  # noqa: E402
from harness import start_accessibility_bus, wait_for  # noqa: E402
import clipmatch  # noqa: E402

THRESHOLD = 300  # of 32767; the key sound passes it from its fourth sample on
# Of 32767: a clip's first samples pass it (a voice fades in from its very first one), nothing
# else does: the monitor's silence is exact zeros. A sound is dated by this, heard by THRESHOLD.
QUIET = 4
# The program closes its output this long after the last key: its quiet time (3 s) and the
# interval at which it looks (0.5 s), plus a margin.
OUTPUT_CLOSED_AFTER = 3.0 + 0.5 + 1.0
# Presses a second for counting lost presses.
LOST_RATE = 400
# A recorded sound is the clip it should be when their loudness, in steps of ENVELOPE_STEP
# seconds, goes up and down alike: correlated at least this much (the voice of a kana and the
# key sound correlate at most 0.6; the same clip, resampled by the server, above 0.98).
ENVELOPE_STEP = 0.01
SAME_CLIP = 0.9
# Sound missing from the recording between a key and its sound, beyond which the press is left
# out as not dated: its start may have been lost. Below it, the dating moves when PipeWire
# changes its cycle (from 1024 frames, 21 ms, to the program's 128 as its stream starts); on a
# busy machine a recorder that fell behind, or a stalled graph, leaves 100 ms and more missing.
LOST_IN_RECORDING = 0.025
# What a freshly started program types, one character a key, over and over.
WELCOME = "おとうさん、おかあさん、はじめまして。もっといろいろお話したいから、設定メニューを選んでね。"
# Kana the program never reads aloud: a small tsu is a pause.
UNVOICED_KANA = "っッ"
PROGRAMS = ("bare", "samejob", "pom", "voice", "words")
# What a phrase ends before (core/phrases.cpp), and how the program has the synthesiser speak
# (sound/speechsetup.cpp) and trims and levels what it says (sound/speech.cpp).
PHRASE_BREAKS = "、。，．！？!? 　\r\n"
SYNTHESISER = "open_jtalk"
DICTIONARY = "/var/lib/mecab/dic/open-jtalk/naist-jdic"
SPEECH_VOICE = "nitech_jp_atr503_m001.htsvoice"
SPEECH_OPTIONS = ["-fm", "6", "-a", "0.60", "-r", "0.9"]
SPEECH_LEVEL, SPEECH_LEAD, SPEECH_FADE_IN = 300, 0.005, 0.003
SPEECH_RMS, SPEECH_PEAK = 32767 * 0.1, 32767 * 0.708
# The key after a phrase's last comes this long after it, while the phrase sounds (the key's
# clip lasts 0.22 s, the shortest phrase of the welcome sentence 0.44 s).
WHILE_PHRASE = 0.4
# A clip found by its waveform: the first MATCH_SECONDS of it, looked for in the first
# MATCH_WITHIN seconds after the key, must correlate at least MATCH_LEAST.
MATCH_SECONDS, MATCH_WITHIN, MATCH_LEAST = 0.02, 0.1, 0.9
# The phrase is to start at the latest this long after the key's clip ends.
PHRASE_DELAY_GOAL_MS = 100


class Variant:
    """One program as measured: its binary, the clip it plays (None: it plays nothing), and
    whether it starts with the voice or ことば on."""

    def __init__(self, key, label, binary, sound=None, voice=False, words=False):
        self.key, self.label, self.binary, self.sound, self.voice = key, label, binary, sound, voice
        self.words = words
        self.ours = key in ("pom", "voice", "words")


class Program:
    def __init__(self, variant, env):
        self.folder = tempfile.mkdtemp(prefix="pomu-bench-")
        if variant.sound:
            shutil.copy(variant.sound, os.path.join(self.folder, "sound.wav"))
        if variant.voice or variant.words:
            with open(os.path.join(self.folder, "pomupochi.ini"), "w") as f:
                f.write("[General]\n%s%s" % ("voice=true\n" if variant.voice else "",
                                              "words=true\n" if variant.words else ""))
        self.started = time.monotonic()
        self.proc = subprocess.Popen([variant.binary], cwd=self.folder, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        stop(self.proc)
        shutil.rmtree(self.folder, ignore_errors=True)


class Clips:
    """What each press of a freshly started program plays, to date its sound by the clip's
    first sample rather than by its first loud one: the key sound, or with the voice on the
    voice of the kana the press types (from the voice bank, whose layout
    tools/voice_bank.py describes)."""

    def __init__(self, sound, bank=None):
        self.pom = self._wave(sound)
        self.voices = self._bank(bank) if bank else {}

    @staticmethod
    def _wave(path):
        with wave.open(path) as w:
            if w.getsampwidth() != 2:
                return array("h"), w.getframerate()
            samples = array("h", w.readframes(w.getnframes()))
            return samples[::w.getnchannels()], w.getframerate()

    @staticmethod
    def _bank(path):
        with open(path, "rb") as f:
            data = f.read()
        rate, count = struct.unpack_from("<I", data, 20)[0], struct.unpack_from("<I", data, 28)[0]
        samples = array("h", data[36 + 12 * count:])
        voices = {}
        for i in range(count):
            kana, first, frames = struct.unpack_from("<III", data, 36 + 12 * i)
            voices[chr(kana)] = (samples[first:first + frames], rate)
        return voices

    def is_voice(self, press):
        kana = WELCOME[press % len(WELCOME)]
        return kana in self.voices and kana not in UNVOICED_KANA

    def clip(self, press):
        return self.voices[WELCOME[press % len(WELCOME)]] if self.is_voice(press) else self.pom

    def lead(self, press):
        """Seconds from the clip's first sample to its first one louder than QUIET."""
        samples, rate = self.clip(press)
        return next((i for i, v in enumerate(samples) if abs(v) > QUIET), 0) / rate

    def seconds(self, press):
        """The clip's length from its first sample louder than QUIET."""
        samples, rate = self.clip(press)
        return len(samples) / rate - self.lead(press)

    def envelope(self, press):
        """The clip's loudness in steps, from its first sample louder than QUIET."""
        samples, rate = self.clip(press)
        return envelope(samples[int(round(self.lead(press) * rate)):], rate)


def envelope(samples, rate):
    """Root mean square of each ENVELOPE_STEP seconds of `samples`."""
    step = int(ENVELOPE_STEP * rate)
    return [(sum(v * v for v in samples[i:i + step]) / step) ** 0.5
            for i in range(0, len(samples) - step + 1, step)]


def correlation(a, b):
    n = min(len(a), len(b))
    if n < 2:
        return 0.0
    a, b = a[:n], b[:n]
    mean_a, mean_b = sum(a) / n, sum(b) / n
    spread_a = sum((x - mean_a) ** 2 for x in a) ** 0.5
    spread_b = sum((y - mean_b) ** 2 for y in b) ** 0.5
    if not spread_a or not spread_b:
        return 0.0
    return sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b)) / (spread_a * spread_b)


def find_voice_bank(program):
    """The voice bank where the program looks for it: beside it, else in ../share/pomupochi."""
    folder = os.path.dirname(program)
    for path in (os.path.join(folder, "kana.bank"),
                 os.path.join(folder, "..", "share", "pomupochi", "kana.bank")):
        if os.path.exists(path):
            return os.path.normpath(path)
    return None


def find_speech_voice(program):
    """The voice ことば speaks with, where the program looks for it."""
    folder = os.path.dirname(program)
    for path in (os.path.join(folder, SPEECH_VOICE),
                 os.path.join(folder, "..", "share", "pomupochi", SPEECH_VOICE)):
        if os.path.exists(path):
            return os.path.normpath(path)
    return None


def ends_phrase(press):
    """Whether the press types the last character of a phrase of the welcome sentence."""
    at = press % len(WELCOME)
    return WELCOME[at] not in PHRASE_BREAKS and (
        at == len(WELCOME) - 1 or WELCOME[at + 1] in PHRASE_BREAKS)


def phrase_of(press):
    """The phrase whose last character the press types."""
    end = press % len(WELCOME) + 1
    begin = end
    while begin > 0 and WELCOME[begin - 1] not in PHRASE_BREAKS:
        begin -= 1
    return WELCOME[begin:end]


class PhraseLeads:
    """The time from a phrase's first sample, as the program plays it, to its first one above
    THRESHOLD: the synthesiser's rendering of it with the program's voice and settings, trimmed
    and levelled as the program does it. Also the synthesiser's peak memory over those runs
    (each run as the program runs it, one phrase a process)."""

    def __init__(self, voice):
        self.voice, self.leads, self.peak_kib = voice, {}, 0

    def lead(self, text):
        if text not in self.leads:
            with tempfile.TemporaryDirectory() as work:
                wave_file = os.path.join(work, "phrase.wav")
                synthesiser = subprocess.Popen(
                    [SYNTHESISER, "-x", DICTIONARY, "-m", self.voice] + SPEECH_OPTIONS
                    + ["-ow", wave_file], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                    stderr=subprocess.DEVNULL)
                synthesiser.stdin.write(text.encode() + b"\n")
                synthesiser.stdin.close()
                # Its high-water mark, read until it ends: the rusage of a child counts the
                # memory of the process it was forked from, this one, until its exec.
                peak = 0
                while synthesiser.poll() is None:
                    peak = max(peak, process_status(synthesiser.pid, "VmHWM"))
                    time.sleep(0.001)
                if synthesiser.returncode != 0:
                    raise Failure("the synthesiser failed for %s" % text)
                self.peak_kib = max(self.peak_kib, peak)
                samples, rate = Clips._wave(wave_file)
            loud = [i for i, v in enumerate(samples) if abs(v) > SPEECH_LEVEL]
            begin = max(0, loud[0] - int(SPEECH_LEAD * rate))
            voice = samples[begin:loud[-1] + 1]
            rms = (sum(v * v for v in voice) / len(voice)) ** 0.5
            gain = min(SPEECH_RMS / max(rms, 1.0), SPEECH_PEAK / max(abs(v) for v in voice))
            fade = int(SPEECH_FADE_IN * rate)
            self.leads[text] = next(i for i, v in enumerate(voice)
                                    if abs(v * gain * min(1.0, i / fade)) > THRESHOLD) / rate
        return self.leads[text]


def process_status(pid, field):
    """A field of /proc/PID/status in kiB (0 when gone)."""
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def proportional_kib(pid):
    with open("/proc/%d/smaps_rollup" % pid) as f:
        return next(int(line.split()[1]) for line in f if line.startswith("Pss:"))


def children(pid):
    """The processes `pid` started that still run (the synthesisers), zombies left out."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if fields[1] == str(pid) and fields[0] != "Z":
            found.append(int(entry))
    return found


def watch_synthesisers(pid, since, settled=0.5, timeout=20.0):
    """Until `pid`'s synthesisers have come and gone (none for `settled` seconds, `since` at
    least 2 s ago): how many ran at once at most, and when the last one was seen running."""
    most, last = 0, None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        running = children(pid)
        most = max(most, len(running))
        now = time.monotonic()
        if running:
            last = now
        elif now - since > 2.0 and now - (last or since) > settled:
            break
        time.sleep(0.005)
    return most, last


def median(values):
    return statistics.median(values) if values else float("nan")


def p90(values):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.9 * (len(ordered) - 1))))]


def start_and_map(keys, variant, env):
    keys.drain()
    program = Program(variant, env)
    mapped, window = keys.wait_mapped()
    figures = {"ms": (mapped - program.started) * 1000, "kib": peak_memory_kib(program.proc.pid),
               "cpu": cpu_ms_precise(program.proc.pid, main_thread_only=True)}
    return program, figures, window


def measure_starts(keys, variants, starts, env):
    """Start-up figures of every program, the programs taking turns."""
    figures = {v.key: {"ms": [], "kib": [], "cpu": []} for v in variants}
    for _ in range(starts):
        for variant in variants:
            program, measured, _ = start_and_map(keys, variant, env)
            for key, value in measured.items():
                figures[variant.key][key].append(value)
            time.sleep(0.3)
            program.close()
            time.sleep(0.2)
    return figures


def measure_settled(keys, variants, rounds, env):
    """Memory once the program has settled after its start, with the key sound and with
    ことば (the welcome sentence's phrases ready), the two taking turns; and the synthesisers
    ことば ran, apart."""
    measured = [v for v in variants if v.key in ("pom", "words")]
    figures = {v.key: {"rss": [], "pss": [], "hwm": [], "most": [], "done": [], "left": []}
               for v in measured}
    for _ in range(rounds):
        for variant in measured:
            program, _, _ = start_and_map(keys, variant, env)
            mapped = time.monotonic()
            try:
                most, last = watch_synthesisers(program.proc.pid, mapped)
                time.sleep(1.0)
                f = figures[variant.key]
                pid = program.proc.pid
                f["rss"].append(process_status(pid, "VmRSS"))
                f["pss"].append(proportional_kib(pid))
                f["hwm"].append(process_status(pid, "VmHWM"))
                f["most"].append(most)
                f["done"].append((last - mapped) * 1000 if last else float("nan"))
                f["left"].append(len(children(pid)))
            finally:
                program.close()
            time.sleep(0.2)
    return figures


def warm_up(keys, copy):
    """A copy that plays types a little first, so that its sound output is open as it is while
    a baby mashes."""
    mash_cost(keys, copy.proc.pid, 20, 40)
    time.sleep(0.5)


def more_mash_rounds(keys, args, env, server_pids, variants, results):
    """Further rounds of mashing on fresh copies, the programs taking turns; each figure
    becomes the median of its rounds (the first round was measured on the copies above)."""
    rounds = {v.key: {rate: [cost] for rate, cost in results[v.key]["mash"].items()}
              for v in variants}
    for _ in range(args.mash_rounds - 1):
        for variant in variants:
            copy, _, window = start_and_map(keys, variant, env)
            try:
                keys.focus(window)
                time.sleep(1)
                if variant.sound is not None:
                    warm_up(keys, copy)
                for rate in args.mash_rates:
                    rounds[variant.key][rate].append(
                        mash_cost(keys, copy.proc.pid, args.mash, rate, server_pids))
            finally:
                copy.close()
    for variant in variants:
        results[variant.key]["mash"] = {rate: median_costs(costs)
                                        for rate, costs in rounds[variant.key].items()}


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


class Heard:
    """What the recording holds after one press."""

    def __init__(self, press, ms=None, same=False, dated=True):
        self.press = press  # its number since the program started
        self.ms = ms  # key -> the clip's first sample; None: nothing heard, or not dated
        self.same = same  # the sound was the clip the press plays
        self.dated = dated  # False: the recorder lost samples around it


def key_to_sound(recorder, key_times, clips, first_press):
    """What each press in `key_times` was heard as."""
    found = []
    for n, key in enumerate(key_times):
        press = first_press + n
        heard = recorder.onset(key - 0.002, THRESHOLD)
        # Samples missing between the key and its sound: its start may be among them.
        if recorder.lost(key - 0.002, heard or key + 0.4) > LOST_IN_RECORDING:
            found.append(Heard(press, dated=False))
            continue
        if heard is None:
            found.append(Heard(press))
            continue
        start = recorder.onset(key - 0.002, QUIET, within=heard - key + 0.003)
        recorded = envelope(recorder.segment(start, clips.seconds(press)), RATE)
        found.append(Heard(press, (start - key - clips.lead(press)) * 1000,
                           correlation(recorded, clips.envelope(press)) >= SAME_CLIP))
    return found


class PhraseHeard:
    """A phrase after the key that ends it: its delay after the key's clip, in ms (None: not
    heard; not dated: the recorder lost samples)."""

    def __init__(self, press, ms=None, dated=True):
        self.press, self.ms, self.dated = press, ms, dated


def phrase_delays(recorder, key_times, clips, leads):
    """For each press that ends a phrase, the phrase's start after the key's clip ends, on the
    recording's own samples: where the clip's first sample lies, its length, and the phrase's
    first sample above THRESHOLD less the phrase's own lead to it. The search starts 5 ms before
    the clip's end, where the key sound has long been softer than THRESHOLD."""
    found = []
    for press, key in enumerate(key_times):
        if not ends_phrase(press):
            continue
        first = recorder._index(key - 0.002)
        last = recorder._index(key + 0.4)
        begins = next((i for i in range(first, last) if abs(recorder.samples[i]) > QUIET), None)
        if recorder.lost(key - 0.002, key + clips.seconds(press) + 0.3) > LOST_IN_RECORDING:
            found.append(PhraseHeard(press, dated=False))
            continue
        if begins is None:
            found.append(PhraseHeard(press))
            continue
        ends = begins + int(round(clips.seconds(press) * RATE))
        end = min(len(recorder.samples), ends + int(0.5 * RATE))
        voiced = next((i for i in range(ends - int(0.005 * RATE), end)
                       if abs(recorder.samples[i]) > THRESHOLD), None)
        found.append(PhraseHeard(press, None if voiced is None else
                                 ((voiced - ends) / RATE - leads.lead(phrase_of(press))) * 1000))
    return found


def clip_by_waveform(recorder, key, clip, press):
    """The key's clip found in the recording by its waveform, where another sound may be loud
    until the clip cuts it: the best match of its first MATCH_SECONDS from the key on, at the
    matching rate of clipmatch, then to the sample."""
    if recorder.lost(key - 0.002, key + MATCH_WITHIN + MATCH_SECONDS) > LOST_IN_RECORDING:
        return Heard(press, dated=False)
    first = recorder._index(key - 0.002)
    length = int(MATCH_SECONDS * RATE)
    window = recorder.samples[first:first + int(MATCH_WITHIN * RATE) + length]
    step = clipmatch.MATCH_STEP
    wanted = clip.samples[:length]

    def best(recorded, pattern, offsets):
        energy = sum(v * v for v in pattern) ** 0.5
        found = (-1.0, 0)
        for o in offsets:
            part = recorded[o:o + len(pattern)]
            power = sum(v * v for v in part) ** 0.5
            if power and len(part) == len(pattern):
                found = max(found, (sum(a * b for a, b in zip(part, pattern)) / power / energy, o))
        return found

    coarse = clipmatch.step_sums(window, step)
    pattern = clipmatch.step_sums(wanted, step)
    score, at = best(coarse, pattern, range(len(coarse) - len(pattern) + 1))
    if score < MATCH_LEAST:
        return Heard(press)
    score, at = best(window, wanted, range(max(0, at * step - step), at * step + step + 1))
    return Heard(press, (recorder._date(first + at) - key) * 1000, score >= MATCH_LEAST)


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


def presses_lost(keys, variant, env, bus, presses, rate):
    """Mashes a copy of a program with its accessibility on and counts the characters it
    typed against the presses sent: how many presses were lost."""
    import pyatspi

    env = dict(env, DBUS_SESSION_BUS_ADDRESS=bus.address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    keys.drain()
    program = Program(variant, env)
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


def measure_floor(keys, variant, args, env, server):
    """The bare program's cost of waiting and of keys."""
    bare, _, window = start_and_map(keys, variant, env)
    try:
        keys.focus(window)
        time.sleep(1)
        idle, wake = idle_cost([bare.proc.pid], min(args.idle, 10))
        mash = {rate: mash_cost(keys, bare.proc.pid, args.mash, rate, server.pids())
                for rate in args.mash_rates}
        return {"idle": idle[bare.proc.pid], "wake": wake[bare.proc.pid], "mash": mash}
    finally:
        bare.close()


def measure_yardstick(keys, variant, args, env, server, clips):
    """The same-job Qt program: key -> sound with keys half a second apart, what waiting costs
    afterwards, and CPU per key while mashing."""
    # The recorder runs first: a null sink nobody reads renders ahead in long blocks, and a
    # new stream on it waits about a second, which no sound card does.
    recorder = Recorder(server)
    time.sleep(1.0)
    program, _, window = start_and_map(keys, variant, env)
    try:
        keys.focus(window)
        time.sleep(2.0)
        key_times = []
        for _ in range(args.presses):
            key_times.append(keys.press())
            time.sleep(0.5)
        recorder.stop()
        heard = key_to_sound(recorder, key_times, clips, 0)
        time.sleep(OUTPUT_CLOSED_AFTER - 0.5)
        idle, wake = idle_cost([program.proc.pid], min(args.idle, 10))
        mash = {rate: mash_cost(keys, program.proc.pid, args.mash, rate, server.pids())
                for rate in args.mash_rates}
        return {"heard": heard, "idle": idle[program.proc.pid], "wake": wake[program.proc.pid],
                "mash": mash, "alive": program.proc.poll() is None}
    finally:
        program.close()


def measure_ours(kind, keys, variant, args, env, server, clips, tones_too):
    """The program: key -> sound (and with ことば each phrase's start after its key's clip), the
    reference tones (if `tones_too`), what waiting costs once its output has closed, the first
    press after it, and CPU per key while mashing."""
    recorder = Recorder(server)
    time.sleep(1.0)
    program, _, window = start_and_map(keys, variant, env)
    try:
        opens = OutputOpens(program.proc.pid)
        keys.focus(window)
        time.sleep(2.0)
        presses = args.presses
        if variant.words:  # through the whole sentence, once its phrases are ready
            presses = max(presses, len(WELCOME))
            watch_synthesisers(program.proc.pid, time.monotonic() - 2.0)
        key_times = []
        streams = []
        for i in range(presses):
            key_times.append(keys.press())
            # the clip has ended; after a phrase's last key, the phrase sounds
            time.sleep(WHILE_PHRASE if variant.words and ends_phrase(i) else 0.5)
            if kind == "pipewire" and i == 1:
                streams = server.playback_streams()  # what the program's stream asked for
        time.sleep(0.5)
        opens_pressing = opens.count()
        # The reference tones sound after the keys, never among them, and once the program's
        # output has paused: on PipeWire the shortest cycle any running stream asks for is the
        # whole graph's, so one's request would set the other's latency too. On PipeWire a
        # second tone plays through PipeWire's own protocol, as the program does.
        time.sleep(OUTPUT_CLOSED_AFTER - 0.5)
        references = []
        if tones_too:
            tones = [ReferenceTone(server)] + (
                [SdlReferenceTone(server)] if kind == "pipewire" else [])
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
        heard = key_to_sound(recorder, key_times, clips, 0)
        phrases, during, silence = [], [], []
        if variant.words:
            phrases = phrase_delays(recorder, key_times, clips, args.phrase_leads)
            pom = clipmatch.Clip("pom", *Clips._wave(variant.sound))
            # and the keys onto silence found the same way, to compare like with like
            by_waveform = [clip_by_waveform(recorder, key, pom, i)
                           for i, key in enumerate(key_times)]
            during = [h for h in by_waveform if h.press > 0 and ends_phrase(h.press - 1)]
            silence = [h for h in by_waveform if h not in during]
            heard = [h for h in heard if not (h.press > 0 and ends_phrase(h.press - 1))]
        for tone in (tones if tones_too else []):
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
        after_idle = key_to_sound(recorder, [after_idle_key], clips, presses)[0]
        opens_after_idle = opens.count()

        mash = {rate: mash_cost(keys, program.proc.pid, args.mash, rate, server.pids())
                for rate in args.mash_rates}
        opens_mash = opens.count()
        opens.stop()
        return {
            "heard": heard, "phrases": phrases, "during": during, "silence": silence,
            "references": references,
            "after_idle": after_idle,
            "idle": program_idle, "wake": program_wakeups,
            "server_idle": sum(idle[p] for p in server.pids()),
            "server_wake": sum(wake[p] for p in server.pids()),
            "mash": mash, "alive": program.proc.poll() is None, "streams": streams,
            "opens": {"pressing": opens_pressing, "idle": opens_idle - opens_pressing,
                      "after_idle": opens_after_idle - opens_idle,
                      "mash": opens_mash - opens_after_idle},
        }
    finally:
        program.close()


def run_server(kind, args, display):
    server = SoundServer(kind)
    keys = None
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
        variants = args.variants
        results = {"starts": measure_starts(keys, variants, args.starts, env)}
        if any(v.words for v in variants):
            results["settled"] = measure_settled(keys, variants, args.ready_rounds, env)
        if args.startup_only:
            return results
        tones_played = False
        for variant in variants:
            if variant.key == "bare":
                results["bare"] = measure_floor(keys, variant, args, env, server)
            elif variant.key == "samejob":
                results["samejob"] = measure_yardstick(keys, variant, args, env, server,
                                                       Clips(variant.sound))
            else:
                clips = Clips(variant.sound, args.voice_bank if variant.voice else None)
                results[variant.key] = measure_ours(kind, keys, variant, args, env, server,
                                                    clips, not tones_played)
                tones_played = True
        more_mash_rounds(keys, args, env, server.pids(), variants, results)
        for variant in variants:
            if variant.key != "bare" and args.accessibility:
                try:
                    results[variant.key]["lost"] = "%d" % presses_lost(
                        keys, variant, env, args.accessibility, args.mash, LOST_RATE)
                except Failure as failure:  # a busy machine: the rest of the table stands
                    results[variant.key]["lost"] = "not counted (%s)" % failure
        if kind == "pipewire":
            results["settings"] = server.pipewire_settings()
        return results
    finally:
        if keys is not None:
            keys.close()
        server.close()


def print_pipewire_setup(r):
    """What the PipeWire figures were measured with: the graph's settings (a PipeWire that
    thinks it runs in a virtual machine raises its shortest cycle to 1024 frames, 21 ms) and
    what each playback stream of the program asked for."""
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
    streams = next((r[k]["streams"] for k in ("pom", "voice", "words") if k in r), [])
    for props in streams:
        api = props.get("client.api")
        line = "- stream \"%s\" of %s (%s): node.latency %s" % (
            props.get("node.name"), props.get("application.name"),
            "through pipewire-pulse" if api == "pipewire-pulse" else
            "PipeWire's own protocol", props.get("node.latency"))
        if "pulse.attr.tlength" in props:
            line += ", kept queued: %s bytes (tlength)" % props["pulse.attr.tlength"]
        print(line)
    print()


def verdict(met):
    return "met" if met else "**not met**"


def print_table(kind, r, args):
    keys = [v.key for v in args.variants]
    ours = [k for k in keys if k in ("pom", "voice", "words")]
    name = {"pulseaudio": "PulseAudio", "pipewire": "PipeWire + WirePlumber + pipewire-pulse"}[kind]
    print("\n### %s\n" % name)
    if kind == "pipewire" and not args.startup_only:
        print_pipewire_setup(r)
    print("| figure | %s | goal |" % " | ".join(v.label for v in args.variants))
    print("|---%s|---|" % ("|---" * len(keys)))

    def row(label, cells, goal=""):
        print("| %s | %s | %s |" % (label, " | ".join(cells.get(k, "") for k in keys), goal))

    starts = r["starts"]
    for key, label, scale, unit, digits in (
            ("ms", "exec → window mapped, median of %d" % args.starts, 1, "ms", 0),
            ("cpu", "main thread's CPU time until mapped, median", 1, "ms", 0),
            ("kib", "peak memory when mapped, median", 1024, "MiB", 1)):
        cells = {}
        for k in keys:
            value = median(starts[k][key]) / scale
            cells[k] = "%.*f %s" % (digits, value, unit)
            ratios = ["%.2f× %s" % (median(starts[k][key]) / median(starts[b][key]), word)
                      for b, word in (("bare", "bare"), ("samejob", "same-job"))
                      if b in starts and b != k and k != "bare"]
            if ratios:
                cells[k] += " (%s)" % ", ".join(ratios)
        goal = ""
        if key == "ms" and ours:
            mapped = {k: median(starts[k]["ms"]) for k in keys}
            met = all(("bare" not in mapped or mapped[k] <= 1.1 * mapped["bare"]) and
                      ("samejob" not in mapped or mapped[k] <= mapped["samejob"]) for k in ours)
            goal = "%s: %s" % (" and ".join(
                g for b, g in (("samejob", "≤ same-job"), ("bare", "≤ 1.1× bare")) if b in mapped),
                verdict(met))
        row(label, cells, goal)
    if "settled" in r:
        print_settled(r["settled"], row, args)

    sounding = [k for k in keys if k != "bare"]
    if not sounding or args.startup_only:
        return
    cells, silent_cells, match_cells = {}, {}, {}
    for k in sounding:
        dated = [h for h in r[k]["heard"] if h.dated]
        times = [h.ms for h in dated if h.ms is not None]
        cells[k] = "%.1f / %.1f ms" % (median(times), p90(times))
        if len(dated) < len(r[k]["heard"]):
            cells[k] += " (%d not dated: the recorder lost samples)" % (
                len(r[k]["heard"]) - len(dated))
        silent_cells[k] = "%d of %d" % (len(dated) - len(times), len(dated))
        match_cells[k] = "%d of %d" % (sum(1 for h in dated if h.same), len(dated))
    row("key → the clip's first sample, median / p90 (%d presses 0.5 s apart%s)" % (
        args.presses, "; with ことば %d, less the keys pressed while a phrase sounds" % len(WELCOME)
        if "words" in sounding else ""), cells, "≤ 5 ms median")
    if "words" in sounding and "pom" in sounding:
        print_words_sound(r, row)
    if "voice" in sounding:
        clips = Clips(args.sound, args.voice_bank)
        voiced = [h for h in r["voice"]["heard"] if h.dated and clips.is_voice(h.press)]
        times = [h.ms for h in voiced if h.ms is not None]
        met = times and median(times) <= 5 and len(times) == len(voiced)
        row("key → the voice's first sample, kana presses only, median / p90",
            {"voice": "%.1f / %.1f ms (%d presses)" % (median(times), p90(times), len(voiced))},
            "≤ 5 ms median, none silent: %s" % verdict(met))
    row("presses without sound", silent_cells, "0")
    row("presses that sounded like the clip they play (voice or key sound; loudness in 10 ms "
        "steps)", match_cells, "all")
    after = {}
    for k in ours:
        heard = r[k]["after_idle"]
        after[k] = ("%.1f ms" % heard.ms if heard.ms is not None else
                    "**silent**" if heard.dated else "not dated")
    if after:
        row("first press after %d s without keys" % args.idle, after, "heard")
    labels = ["reference tone, the benchmark's own PulseAudio stream of 5 ms pieces: request → "
              "first sample, median / p90",
              "reference tone through SDL's PipeWire driver, the program's format and buffer"]
    tone_owner = next((k for k in ours if r[k]["references"]), None)
    if tone_owner:
        for label, (reference, silent) in zip(labels, r[tone_owner]["references"]):
            row(label, {tone_owner: "%.1f / %.1f ms (%d silent)"
                        % (median(reference), p90(reference), silent)})
    if ours and "SDL_AUDIODRIVER" in args.program_env:
        row("SDL output opened: from the start through %d presses 0.5 s apart / while waiting / "
            "for the first press after it / while mashing %d presses" % (args.presses, args.mash),
            {k: "%d / %d / %d / %d" % (r[k]["opens"]["pressing"], r[k]["opens"]["idle"],
                                       r[k]["opens"]["after_idle"], r[k]["opens"]["mash"])
             for k in ours}, "1 / 0 / 1 / 0")
    waiting = [k for k in keys if "idle" in r.get(k, {})]
    row("CPU while waiting for keys, from %.1f s after the last key" % OUTPUT_CLOSED_AFTER,
        {k: "%.2f %%" % r[k]["idle"] for k in waiting}, "≤ 1 %")
    row("wake-ups per second while waiting, from then on",
        {k: "%.1f" % r[k]["wake"] for k in waiting})
    if ours:
        row("sound server's CPU while the program waits",
            {k: "%.2f %% (%.0f wake-ups/s)" % (r[k]["server_idle"], r[k]["server_wake"])
             for k in ours})
    for rate in args.mash_rates:
        cells = {}
        for k in keys:
            cost, server_cost = r[k]["mash"][rate]
            cells[k] = "%.2f ms (%.2f ms)" % (cost, server_cost)
            ratios = ["%.1f× %s" % (cost / r[b]["mash"][rate][0], word)
                      for b, word in (("bare", "bare"), ("samejob", "same-job"))
                      if b in r and b != k and k != "bare"]
            if ratios:
                cells[k] += ", " + ", ".join(ratios)
        goals = []
        if ours and "samejob" in r:
            goals.append("≤ 1× same-job: %s" % verdict(all(
                r[k]["mash"][rate][0] <= r["samejob"]["mash"][rate][0] for k in ours)))
        if "pom" in r and "voice" in r:
            goals.append("voice ≤ pom: %s" % verdict(
                r["voice"]["mash"][rate][0] <= r["pom"]["mash"][rate][0]))
        row("CPU per key while mashing (%d presses, %d/s, median of %d rounds): program "
            "(sound server)" % (args.mash, rate, args.mash_rounds), cells, "; ".join(goals))
    lost = {k: r[k]["lost"] if "lost" in r[k] else "not counted (no AT-SPI)"
            for k in sounding}
    row("presses lost while mashing %d presses at %d/s" % (args.mash, LOST_RATE), lost, "0")
    for k in sounding:
        if not r[k]["alive"]:
            print("\n**%s had ended by the end of its run**" % k)


def print_settled(settled, row, args):
    """The rows of measure_settled()."""
    def mib(k, key):
        return median(settled[k][key]) / 1024

    rounds = "median of %d, taking turns" % args.ready_rounds
    for key, label in (("rss", "resident memory (VmRSS) once settled after the start, the "
                        "welcome sentence's phrases ready with ことば, %s" % rounds),
                       ("pss", "its proportional share (Pss)"),
                       ("hwm", "peak memory (VmHWM) by then")):
        cells = {k: "%.1f MiB" % mib(k, key) for k in settled}
        goal = ""
        if "pom" in settled and "words" in settled:
            more = mib("words", key) - mib("pom", key)
            cells["words"] += " (%+.1f MiB)" % more
            if key == "rss":
                goal = "≤ 10 MiB more than ことば off: %s" % verdict(more <= 10)
        row(label, cells, goal)
    if "words" in settled:
        w = settled["words"]
        row("the synthesisers, apart: most at once / one's peak memory (run by the benchmark on "
            "each phrase as the program runs it) / the last one ended after the window was "
            "mapped / still running a second later",
            {"words": "%d / %.1f MiB / %.0f ms / %d" % (
                max(w["most"]), args.phrase_leads.peak_kib / 1024, median(w["done"]), max(w["left"]))},
            "none left: %s" % verdict(max(w["left"]) == 0))


def print_words_sound(r, row):
    """With ことば: the key sound against ことば off, and each phrase's start after its key's
    clip."""
    def medians(k):
        return median([h.ms for h in r[k]["heard"] if h.dated and h.ms is not None])

    more = medians("words") - medians("pom")
    row("key → the clip's first sample with ことば on, less with it off (medians)",
        {"words": "%+.1f ms" % more}, "unchanged (≤ +0.5 ms): %s" % verdict(more <= 0.5))
    def by_waveform(found):
        times = [h.ms for h in found if h.dated and h.ms is not None]
        silent = sum(1 for h in found if h.dated and h.ms is None)
        undated = len(found) - len(times) - silent
        return times, silent, "%.1f / %.1f ms (%d presses%s%s)" % (
            median(times), max(times, default=float("nan")), len(times),
            ", %d not heard" % silent if silent else "",
            ", %d not dated" % undated if undated else "")

    times, silent, cell = by_waveform(r["words"]["during"])
    quiet, _, quiet_cell = by_waveform(r["words"]["silence"])
    row("key while a phrase sounds (%.1f s after its last key) → the clip's first sample, found "
        "by its waveform, median / longest; the keys onto silence found the same way"
        % WHILE_PHRASE, {"words": "%s; onto silence %s" % (cell, quiet_cell)},
        "≤ 5 ms median, none silent: %s" % verdict(times and not silent and median(times) <= 5))
    phrases = r["words"]["phrases"]
    delays = [h.ms for h in phrases if h.dated and h.ms is not None]
    silent = sum(1 for h in phrases if h.dated and h.ms is None)
    undated = sum(1 for h in phrases if not h.dated)
    cell = "%.1f / %.1f ms (%d phrases" % (median(delays), max(delays, default=float("nan")),
                                           len(delays))
    cell += ", %d not heard" % silent if silent else ""
    cell += ", %d not dated" % undated if undated else ""
    row("the phrase's start after its key's clip ends, median / longest", {"words": cell + ")"},
        "≤ %d ms, every phrase heard: %s" % (PHRASE_DELAY_GOAL_MS, verdict(
            delays and not silent and max(delays) <= PHRASE_DELAY_GOAL_MS)))


def choose_variants(args):
    """The programs to measure, in the order they take turns; says why any is left out."""
    made = {"bare": lambda: Variant("bare", "bare Qt", args.bare),
            "samejob": lambda: Variant("samejob", "same-job Qt", args.samejob, args.sound),
            "pom": lambda: Variant("pom", "ぽむポチポチ", args.program, args.sound),
            "voice": lambda: Variant("voice", "ぽむポチポチ, voice on", args.program, args.sound,
                                     voice=True),
            "words": lambda: Variant("words", "ぽむポチポチ, ことば on", args.program, args.sound,
                                     words=True)}
    variants = []
    for key in args.programs.split(","):
        if key not in made:
            raise SystemExit("unknown program %r: choose from %s" % (key, ",".join(PROGRAMS)))
        if key == "samejob" and not args.samejob:
            print("The same-job Qt program is not measured: not built (no Qt Multimedia).")
            continue
        if key == "voice" and not args.voice_bank:
            print("The voice is not measured: no kana.bank beside the program or in "
                  "../share/pomupochi.")
            continue
        if key == "words" and not (shutil.which(SYNTHESISER) and os.path.isdir(DICTIONARY)
                                   and args.speech_voice):
            print("ことば is not measured: Open JTalk, its dictionary (%s) or the voice (%s "
                  "beside the program or in ../share/pomupochi) is missing."
                  % (DICTIONARY, SPEECH_VOICE))
            continue
        variants.append(made[key]())
    return variants


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--bare", required=True)
    parser.add_argument("--samejob", help="the same-job Qt program (left out without it)")
    parser.add_argument("--sound", required=True)
    parser.add_argument("--voice-bank", help="the voice bank the program reads (by default "
                        "found where the program looks for it)")
    parser.add_argument("--programs", default=",".join(PROGRAMS),
                        help="which programs to measure, comma-separated, from %s"
                             % ",".join(PROGRAMS))
    parser.add_argument("--servers", default="pulseaudio,pipewire")
    parser.add_argument("--starts", type=int, default=9)
    parser.add_argument("--ready-rounds", type=int, default=3,
                        help="starts measured for memory once settled, with ことば on and off")
    parser.add_argument("--startup-only", action="store_true",
                        help="measure the starts and nothing else (a minute or two)")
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
    if args.samejob:
        args.samejob = os.path.abspath(args.samejob)
    args.voice_bank = (os.path.abspath(args.voice_bank) if args.voice_bank
                       else find_voice_bank(args.program))
    args.speech_voice = find_speech_voice(args.program)
    args.phrase_leads = PhraseLeads(args.speech_voice)
    if args.speech_voice and shutil.which(SYNTHESISER):
        for press in range(len(WELCOME)):  # the synthesiser's figures, before the programs run
            if ends_phrase(press):
                args.phrase_leads.lead(phrase_of(press))
    args.variants = choose_variants(args)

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
