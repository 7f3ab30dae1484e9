#!/usr/bin/python3
"""The key sound through a real sound server that goes away, hangs, or is left alone.

    dbus-run-session -- /usr/bin/python3 sound_server_test.py <case> <program> <sound.wav>

Each case starts its own X server, its own sound server (PulseAudio, or PipeWire with
WirePlumber and pipewire-pulse) with a null sink whose monitor it records, and the program
playing through it. A key press is heard; then
- restart, sinkremoved: the server is stopped (or the sink removed), keys still type and no
  error box appears; then the server (or the sink) is back and the next key press is heard
  again, with the same program still running;
- restartquiet: the same, with the server stopped once the output has paused after a quiet
  while;
- hung: the server is frozen (SIGSTOP) with the output open; keys still type, and File > Quit
  ends the program within 3.5 s with exit code 0;
- quiet: once the output has closed after the last key, the program sleeps: about no wake-ups
  a second. The alsa-quiet case has no server: SDL's ALSA driver plays into ALSA's null device;
- pause: a key seconds after the output paused or closed for quiet is heard, and so is the next;
- voice: with the voice on (from pomupochi.ini at start), each key that types a kana plays that
  kana's clip from the voice bank, recognised in the recording against the bank's samples and
  dated from the X server's time of the key; punctuation plays the key sound. Switched off and
  on through the Settings menu, it is remembered across restarts in the same folder;
- soundoff: with the sound off (from pomupochi.ini), keys type, nothing is recorded and the
  server never sees the program as a client; switched on through the Settings menu, the next
  key is heard;
- words: with ことば on (from pomupochi.ini), the key that ends a phrase plays its sound and
  then the phrase, recognised against the synthesiser's own rendering of it (お話 as おはなし);
  the other keys play their sound alone; with the kana voice on too, each kana is still heard
  at its key; with ことば off, the key that ends a phrase plays its sound alone.
"""
import configparser
import contextlib
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
import clipmatch  # noqa: E402
import pomu_e2e as e2e  # noqa: E402
import soundservers  # noqa: E402
from harness import (Failure, case_arguments, run_case, start_accessibility_bus,  # noqa: E402
                     start_x_display, wait_for)
from clipmatch import THRESHOLD  # noqa: E402
from soundservers import Recorder, SoundServer  # noqa: E402

CASE_SECONDS = 90
# The output closes this long after the last key: its quiet time (3 s), plus the half second
# between its looks at it, plus room for a slow machine.
OUTPUT_CLOSED_WITHIN = 3.0 + 0.5 + 3.0
QUIET_SECONDS = 4.0
PAUSE_SECONDS = 2.0
QUIET_WAKEUPS_PER_SECOND = 1.0
QUIT_SECONDS = 3.5


def press_and_hear(program, wid, recorder, key):
    """One key press: it types one more character and the clip shows up in the recording."""
    before = program.typed_text()
    bookmark = recorder.received()
    program.keys(wid, key)
    wait_for("the key to type", lambda: len(program.typed_text()) == len(before) + 1, 5)
    # The whole clip, not a click: at least a tenth of its length is loud. A stream the server
    # has just seen may wait for the sink's current block: a few seconds.
    wait_for("the clip in the recorded sink after key %s" % key,
             lambda: recorder.loud_since(bookmark, THRESHOLD) > soundservers.RATE // 50, 8)


def press_while_down(program, wid):
    before = program.typed_text()
    program.keys(wid, "b", "c")
    wait_for("keys to type without a sound server",
             lambda: len(program.typed_text()) == len(before) + 2, 5)
    time.sleep(1.0)  # time for the output to notice, and for any error box to appear
    program.check_running()
    names = list(program.windows().values())
    if names != [e2e.TITLE]:
        raise Failure("windows while the sound was down: %s" % names)


def threads(pid):
    """{thread id: (name, voluntary and involuntary context switches so far)}"""
    found = {}
    folder = "/proc/%d/task" % pid
    for task in os.listdir(folder):
        try:
            with open(os.path.join(folder, task, "status")) as f:
                fields = dict(line.split(":", 1) for line in f if ":" in line)
        except (FileNotFoundError, ProcessLookupError):
            continue  # a thread that ended meanwhile
        found[task] = (fields["Name"].strip(), int(fields["voluntary_ctxt_switches"]) +
                       int(fields["nonvoluntary_ctxt_switches"]))
    return found


def wakeups(pid, seconds):
    """The program's wake-ups a second over `seconds`, and by thread."""
    before = threads(pid)
    time.sleep(seconds)
    after = threads(pid)
    woken = {after[t][0]: n - before.get(t, (None, 0))[1] for t, (_, n) in after.items()}
    return sum(woken.values()) / seconds, woken


def check_quiet(program, gone=("SDLAudioP",)):
    """Once the output has closed or paused after the last key (SDL's threads named `gone` have
    ended, and the program's own outputs have stopped waking it), the program sleeps until the
    next key."""
    pid = program.proc.pid
    wait_for("the output to close after the last key",
             lambda: not any(name.startswith(gone) for name, _ in threads(pid).values()),
             OUTPUT_CLOSED_WITHIN)
    wait_for("the output to stop waking the program after the last key",
             lambda: wakeups(pid, 0.5)[0] <= QUIET_WAKEUPS_PER_SECOND, OUTPUT_CLOSED_WITHIN)
    program.check_running()
    rate, woken = wakeups(pid, QUIET_SECONDS)
    print("wake-ups while quiet: %.2f a second; by thread: %s" % (rate, woken))
    if rate > QUIET_WAKEUPS_PER_SECOND:
        raise Failure("%.1f wake-ups a second while waiting for keys, with the output closed"
                      % rate)


def quit_within(program, wid, seconds):
    program.keys(wid, "alt+f")
    program.wait_menu("ファイル（F）")
    started = time.monotonic()
    program.press("q")
    program.wait_exit(0, seconds)
    print("quit took %.2f s" % (time.monotonic() - started))


def freeze(server, on):
    for pid in server.pids():
        os.kill(pid, signal.SIGSTOP if on else signal.SIGCONT)


def run_alsa_quiet(binary, sound):
    """SDL's ALSA driver, with no sound server, into ALSA's null device."""
    home = tempfile.mkdtemp(prefix="pomu-alsa-")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")
    program = e2e.Program(binary, sound, env={"SDL_AUDIODRIVER": "alsa", "HOME": home,
                                              "PULSE_SERVER": None, "PIPEWIRE_RUNTIME_DIR": None})
    try:
        wid = program.window_named(e2e.TITLE)
        before = program.typed_text()
        program.keys(wid, "a")
        wait_for("the key to type", lambda: len(program.typed_text()) == len(before) + 1, 5)
        wait_for("the output to open on ALSA's null device",
                 lambda: any(name.startswith("SDLAudioP")
                             for name, _ in threads(program.proc.pid).values()), 5)
        check_quiet(program)
    finally:
        program.close()
        shutil.rmtree(home, ignore_errors=True)


# --- the voice and the sound switched off ---------------------------------------------------

# What the program types from the start: the welcome sentence.
WELCOME = "おとうさん、おかあさん、"
PREFERENCES = "pomupochi.ini"
# Key (the X server's time of the key-down) to the clip's first sample in the recording: the
# benchmark's goal is a median of 5 ms, which it meets on these servers; the test allows twice
# that for a busy machine. A single press, which may be one that opens the output again after a
# quiet while, gets half a second.
MEDIAN_LATENCY_SECONDS = 0.010
LATENCY_SECONDS = 0.5
# With the sound off, the recording and the server's clients are watched this long after the
# last key.
SILENT_SECONDS = 2.0


def clips_of_case(binary, sound):
    """The key sound ("pom") and the voices of the welcome sentence's kana, as the sink plays
    them."""
    return clipmatch.clips_of(binary, sound, WELCOME)


def press_and_recognise(program, wid, keys, recorder, clips, typed, expected):
    """One key press (sent by `keys`, dated by the X server) types the character `typed` and
    plays the clip named `expected`; returns the time from the key-down to the clip's first
    sample."""
    e2e.xdotool("windowfocus", "--sync", wid)
    before = program.typed_text()
    bookmark = recorder.received()
    key_time = keys.press()
    wait_for("the key to type", lambda: len(program.typed_text()) == len(before) + 1, 5)
    if program.typed_text()[-1] != typed:
        raise Failure("the key typed %r, expected %r" % (program.typed_text()[-1], typed))
    latency, summary = clipmatch.hear(recorder, clips, bookmark, key_time, expected,
                                      "the key that typed " + typed)
    print("%s typed, %s heard %.1f ms after the key (similarity: %s)"
          % (typed, expected, latency * 1000, summary))
    return latency


class ProgramIn(e2e.Program):
    """The program in a folder of its own, with pomupochi.ini written there before it starts,
    and started again in the same folder as a parent would the next day."""

    def __init__(self, binary, sound, env, preferences=None):
        self.folder = tempfile.mkdtemp(prefix="pomu-sound-")
        shutil.copy(sound, self.path("sound.wav"))
        if preferences is not None:
            with open(self.path(PREFERENCES), "w") as f:
                f.write("[General]\n" + "".join("%s=%s\n" % item for item in preferences.items()))
        self.binary = binary
        self.env = {name: value for name, value in dict(
            os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb",
            **env).items() if value is not None}
        self.log = open(self.path("program.log"), "w+b")
        self.start()

    def start(self):
        self.proc = subprocess.Popen([self.binary], cwd=self.folder, env=self.env,
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self._app = None

    def restart(self, wid):
        """File > Quit (Alt and F type as any key does), then the program again; its window."""
        quit_within(self, wid, QUIT_SECONDS)
        self.start()
        return self.window_named(e2e.TITLE)

    def preferences(self):
        """What pomupochi.ini holds: {key: value} of its [General] section."""
        parser = configparser.ConfigParser()
        parser.optionxform = str  # the keys as written
        parser.read(self.path(PREFERENCES))
        return dict(parser["General"]) if parser.has_section("General") else {}


def choose_in_settings(program, wid, mnemonic, key, value):
    """The Settings menu's item with `mnemonic`, from the keyboard as a parent chooses it; its
    choice `key` is then stored as `value`. Alt and S each type a character, as any key does."""
    before = program.typed_text()
    program.keys(wid, "alt+s")
    program.wait_menu("設定（S）")
    program.press(mnemonic)
    wait_for("the menu to close", lambda: program.open_menu() is None, 5)
    wait_for("Alt and S to type", lambda: len(program.typed_text()) == len(before) + 2, 5)
    try:
        wait_for("the choice stored", lambda: program.preferences().get(key) == value, 5)
    except Failure:
        raise Failure("%s holds %s, expected %s=%s"
                      % (PREFERENCES, program.preferences(), key, value))
    time.sleep(0.5)  # what Alt and S played has ended


def dating_recorder(server):
    """A recorder of the sink that already dates what it records: a server that has just
    started may hand over its first part of a second in one late burst."""
    recorder = Recorder(server)
    wait_for("the recording to run", lambda: recorder.received() > soundservers.RATE // 2, 5)
    return recorder


def start_program(server, binary, sound, preferences):
    # The output the program picks itself: the server's own client library.
    return ProgramIn(binary, sound, dict(server.env(), SDL_AUDIODRIVER=None), preferences)


def start_recorded(cleanup, server, binary, sound, preferences):
    """A dating recorder of the sink, the X server's keys and the program started with
    `preferences`, each ended by `cleanup` (an ExitStack)."""
    from xkeys import KeyClock

    recorder = dating_recorder(server)
    cleanup.callback(recorder.stop)
    keys = KeyClock(os.environ["DISPLAY"])
    cleanup.callback(keys.close)
    program = start_program(server, binary, sound, preferences)
    cleanup.callback(program.close)
    return recorder, keys, program


def check_latencies(latencies):
    ms = sorted(1000 * t for t in latencies)
    median = statistics.median(ms)
    print("key -> clip: median %.1f ms, longest %.1f ms over %d presses"
          % (median, ms[-1], len(ms)))
    if median > MEDIAN_LATENCY_SECONDS * 1000 or ms[-1] > LATENCY_SECONDS * 1000:
        raise Failure("the clips began %.1f ms (median) and at most %.1f ms after their keys; "
                      "allowed: %.0f ms and %.0f ms" % (median, ms[-1],
                                                         MEDIAN_LATENCY_SECONDS * 1000,
                                                         LATENCY_SECONDS * 1000))


def run_voice(server, binary, sound):
    """The voice on from pomupochi.ini: お, と, う, さ, ん read aloud in order, 、 the key sound;
    off through the menu, a kana plays the key sound; off kept across a restart; on through the
    menu, a kana is read aloud again; on kept across a restart."""
    clips = clips_of_case(binary, sound)
    latencies = []
    with contextlib.ExitStack() as cleanup:
        recorder, keys, program = start_recorded(cleanup, server, binary, sound, {"voice": "true"})

        def press(typed, expected):
            latencies.append(press_and_recognise(program, wid, keys, recorder, clips, typed,
                                                 expected))

        wid = program.window_named(e2e.TITLE)
        for kana in "おとうさん":
            press(kana, kana)
        press("、", "pom")
        choose_in_settings(program, wid, "y", "voice", "false")  # Alt+S typed お and か
        press("あ", "pom")
        wid = program.restart(wid)
        press("お", "pom")
        choose_in_settings(program, wid, "y", "voice", "true")  # Alt+S typed と and う
        press("さ", "さ")
        wid = program.restart(wid)
        press("お", "お")
        program.check_running()
    check_latencies(latencies)


class ClientWatch:
    """Watches the sound server's clients and playback streams from now on, for any of the
    process `pid`."""

    def __init__(self, server, pid):
        self.server = server
        self.pid = pid
        self.seen = []
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def look(self):
        """What of the process the server lists now, as (what, its name)."""
        found = []
        for what in ("clients", "sink-inputs"):
            listing = self.server.pactl("list", what, check=False).stdout
            for block in listing.split("\n\n"):
                if 'application.process.id = "%d"' % self.pid in block:
                    name = next((line.strip() for line in block.splitlines()
                                 if line.strip().startswith("application.name")), "")
                    found.append((what, name))
        return found

    def _run(self):
        while not self.stopping.wait(0.1):
            self.seen += self.look()

    def stop(self):
        self.stopping.set()
        self.thread.join()


def run_soundoff(server, binary, sound):
    """The sound off from pomupochi.ini: keys type, nothing is recorded, the server never has
    the program as a client; on through the menu, the next key is heard, and only now does the
    server list the program (which shows that the watch would have seen it)."""
    clips = clips_of_case(binary, sound)
    with contextlib.ExitStack() as cleanup:
        recorder, keys, program = start_recorded(cleanup, server, binary, sound, {"sound": "false"})
        watch = ClientWatch(server, program.proc.pid)
        cleanup.callback(watch.stop)
        wid = program.window_named(e2e.TITLE)
        bookmark = recorder.received()
        program.keys(wid, "a", "b", "c")
        wait_for("the keys to type with the sound off", lambda: program.typed_text() == "おとう",
                 5)
        time.sleep(SILENT_SECONDS)
        program.check_running()
        watch.stop()
        if watch.seen:
            raise Failure("with the sound off the server saw the program: %s"
                          % sorted(set(watch.seen)))
        if recorder.loud_since(bookmark, THRESHOLD):
            raise Failure("the keys sounded with the sound off")
        choose_in_settings(program, wid, "o", "sound", "true")  # Alt+S typed さ and ん
        if recorder.loud_since(bookmark, THRESHOLD):
            raise Failure("Alt+S sounded with the sound off")
        # The first key with the sound on opens the output.
        latency = press_and_recognise(program, wid, keys, recorder, clips, "、", "pom")
        if latency > LATENCY_SECONDS:
            raise Failure("the first key with the sound on was heard %.0f ms after it"
                          % (latency * 1000))
        wait_for("the server to list the program once it plays", watch.look, 5)
        program.check_running()


# --- ことば ----------------------------------------------------------------------------------

DICTIONARY = "/var/lib/mecab/dic/open-jtalk/naist-jdic"
VOICE_NAME = "nitech_jp_atr503_m001.htsvoice"
# How the program has the synthesiser speak (sound/speechsetup.cpp).
SPEECH_OPTIONS = ["-fm", "6", "-a", "0.60", "-r", "0.9"]
# The phrase starts at the latest this long after the key's clip ends.
PHRASE_DELAY_SECONDS = 0.1
# With ことば off, the key that ends a phrase is followed by this long of silence.
NO_PHRASE_SECONDS = 1.5


def speech_reference(binary, text):
    """The synthesiser's own rendering of `text` with the program's voice and settings, the
    silence before and after the voice cut off, as the sink plays it."""
    folder = os.path.dirname(binary)
    voice = os.path.join(folder, VOICE_NAME)
    if not os.path.exists(voice):
        voice = os.path.normpath(os.path.join(folder, "..", "share", "pomupochi", VOICE_NAME))
    with tempfile.TemporaryDirectory() as work:
        wave_file = os.path.join(work, "reference.wav")
        subprocess.run(["open_jtalk", "-x", DICTIONARY, "-m", voice] + SPEECH_OPTIONS +
                       ["-ow", wave_file], input=text.encode(), check=True)
        rate, samples = clipmatch.key_sound(wave_file)
    # Cut where the program cuts it: 5 ms before the voice passes the level it takes for the
    # voice, 40 ms after it last does.
    first = clipmatch.first_above(samples, THRESHOLD)
    last = max(i for i in range(len(samples)) if abs(samples[i]) > THRESHOLD)
    first = max(0, first - rate * 5 // 1000)
    last = min(len(samples), last + rate * 40 // 1000)
    return clipmatch.Clip(text, samples[first:last], rate)


def wait_rendered(program):
    """Until the program has rendered its phrases: its synthesisers have come and gone."""
    time.sleep(1.0)

    def synthesisers():
        found = 0
        for pid in os.listdir("/proc"):
            try:
                with open("/proc/%s/stat" % pid) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except (OSError, IndexError):
                continue
            if fields[1] == str(program.proc.pid):
                found += 1
        return found

    wait_for("the phrases to be rendered", lambda: synthesisers() == 0, 20)
    time.sleep(0.2)


def press_and_hear_phrase(program, wid, keys, recorder, key_clips, key_expected, phrases,
                          phrase_expected, typed):
    """One key types `typed`, plays the clip `key_expected` and, the moment it ends, the phrase
    `phrase_expected` (None: nothing after the clip for NO_PHRASE_SECONDS). Returns the key's
    latency and the phrase's delay after the clip's end."""
    e2e.xdotool("windowfocus", "--sync", wid)
    before = program.typed_text()
    bookmark = recorder.received()
    key_time = keys.press()
    wait_for("the key to type", lambda: len(program.typed_text()) == len(before) + 1, 5)
    if program.typed_text()[-1] != typed:
        raise Failure("the key typed %r, expected %r" % (program.typed_text()[-1], typed))
    wait_for("the key's clip", lambda: recorder.loud_since(bookmark, THRESHOLD) > 0, 8)
    clip = key_clips[key_expected]
    longest = max(len(p.samples) for p in phrases.values()) if phrase_expected else 0
    begins = clipmatch.first_above(recorder.samples, clipmatch.FAINT, bookmark)
    cut = begins + len(clip.samples)
    wait_for("the phrase recorded", lambda: recorder.received() >= cut + longest
             + int((NO_PHRASE_SECONDS + PHRASE_DELAY_SECONDS) * soundservers.RATE), 15)
    recorded = recorder.samples[bookmark:]
    # Whole steps of the matching rate, a sample or two of the phrase included.
    step = clipmatch.MATCH_STEP
    start, summary = clipmatch.recognise(recorded[:-(-(cut - bookmark) // step) * step],
                                         key_clips, key_expected)
    loud = clipmatch.first_above(recorded, THRESHOLD)
    onset = recorder.onset(key_time - 0.002, THRESHOLD, within=2.0)
    if onset is None:
        raise Failure("the recording cannot date the key's clip")
    latency = onset + (start - loud) / soundservers.RATE - key_time
    after = recorder.samples[cut:cut + longest + int((NO_PHRASE_SECONDS + 0.3) * soundservers.RATE)]
    phrase_begins = clipmatch.first_above(after, clipmatch.FAINT)
    if phrase_expected is None:
        if sum(1 for v in after if abs(v) > THRESHOLD) > clipmatch.AFTER_CLIP_LOUD:
            raise Failure("something sounded after %s's clip, with ことば off" % typed)
        print("%s typed, %s heard %.1f ms after the key (%s), nothing after it"
              % (typed, key_expected, latency * 1000, summary))
        return latency, None
    if phrase_begins is None:
        raise Failure("no phrase after %s's clip" % typed)
    delay = phrase_begins / soundservers.RATE
    if delay > PHRASE_DELAY_SECONDS:
        raise Failure("the phrase began %.0f ms after the key's clip" % (delay * 1000))
    _, phrase_summary = clipmatch.recognise(after, phrases, phrase_expected)
    print("%s typed, %s heard %.1f ms after the key (%s), then %s %.1f ms after its end (%s)"
          % (typed, key_expected, latency * 1000, summary, phrase_expected, delay * 1000,
             phrase_summary))
    return latency, delay


def choose_sentence1(program, wid):
    """設定 > 文章1 from the keyboard; Alt and S type, as any key does."""
    before = program.typed_text()
    program.keys(wid, "alt+s")
    program.wait_menu("設定（S）")
    program.press("1")
    wait_for("the menu to close", lambda: program.open_menu() is None, 5)
    wait_for("Alt and S to type", lambda: len(program.typed_text()) == len(before) + 2, 5)
    time.sleep(0.5)  # what Alt and S played has ended


def run_words(server, binary, sound):
    """ことば on from pomupochi.ini: the welcome sentence's おとうさん and おかあさん spoken
    after the keys that end them, 、 and the other keys their sound alone; お話 as おはなし;
    then with the kana voice as well, and last with ことば off."""
    key_clips = clips_of_case(binary, sound)
    phrases = {text: speech_reference(binary, text)
               for text in ("おとうさん", "おかあさん", "はじめまして")}
    reading = {text: speech_reference(binary, text) for text in ("おはなし", "おわ")}
    latencies, delays = [], []
    with contextlib.ExitStack() as cleanup:
        recorder, keys, program = start_recorded(cleanup, server, binary, sound,
                                                 {"words": "true"})
        with open(program.path("text2.txt"), "wb") as f:
            f.write("お話".encode("cp932"))
        wid = program.window_named(e2e.TITLE)
        wait_rendered(program)

        def press(typed, expected, phrase=None, candidates=phrases):
            latency, delay = press_and_hear_phrase(program, wid, keys, recorder, key_clips,
                                                   expected, candidates, phrase, typed)
            latencies.append(latency)
            if delay is not None:
                delays.append(delay)

        for kana in "おとうさ":
            press(kana, "pom")
        press("ん", "pom", "おとうさん")
        press("、", "pom")
        for kana in "おかあさ":
            press(kana, "pom")
        press("ん", "pom", "おかあさん")
        choose_sentence1(program, wid)
        wait_rendered(program)
        press("お", "pom")
        press("話", "pom", "おはなし", reading)

        with open(program.path(PREFERENCES), "w") as f:
            f.write("[General]\nwords=true\nvoice=true\n")
        wid = program.restart(wid)
        wait_rendered(program)
        for kana in "おとうさ":
            press(kana, kana)
        press("ん", "ん", "おとうさん")

        with open(program.path(PREFERENCES), "w") as f:
            f.write("[General]\nwords=false\n")
        wid = program.restart(wid)
        program.keys(wid, "a", "b", "c", "d")
        wait_for("four keys to type", lambda: len(program.typed_text()) == 4, 5)
        time.sleep(0.5)
        press("ん", "pom", None)
        program.check_running()
    check_latencies(latencies)
    print("phrase after the key's clip: median %.1f ms, longest %.1f ms over %d phrases"
          % (1000 * statistics.median(delays), 1000 * max(delays), len(delays)))


CHOICE_CASES = {"voice": run_voice, "soundoff": run_soundoff,
                "words": run_words}


def run(case, binary, sound):
    kind, _, event = case.partition("-")
    if kind == "alsa":
        return run_alsa_quiet(binary, sound)
    missing = SoundServer.missing_programs(kind)
    if missing:
        raise Failure("%s cannot start: missing %s" % (kind, ", ".join(missing)))
    server = SoundServer(kind)
    recorder = None
    program = None
    try:
        server.start()
        if event in CHOICE_CASES:
            return CHOICE_CASES[event](server, binary, sound)
        recorder = Recorder(server)
        # The output the program picks itself: the server's own client library.
        program = e2e.Program(binary, sound, env=dict(server.env(), SDL_AUDIODRIVER=None))
        wid = program.window_named(e2e.TITLE)
        press_and_hear(program, wid, recorder, "a")
        if kind == "pipewire":
            # PipeWire's own protocol: through its PulseAudio layer a press is heard 15 ms later.
            streams = server.playback_streams()
            if all(props.get("client.api") == "pipewire-pulse" for props in streams):
                raise e2e.Failure("no PipeWire stream of its own, only %s"
                                  % [props.get("node.name") for props in streams])

        if event == "quiet":
            check_quiet(program)
            return
        if event == "pause":
            # Once the output has paused or closed for the quiet while, and some seconds more,
            # each key is heard again.
            wait_for("the output to stop waking the program after the last key",
                     lambda: wakeups(program.proc.pid, 0.5)[0] <= QUIET_WAKEUPS_PER_SECOND,
                     OUTPUT_CLOSED_WITHIN)
            time.sleep(PAUSE_SECONDS)
            press_and_hear(program, wid, recorder, "b")
            time.sleep(PAUSE_SECONDS)
            press_and_hear(program, wid, recorder, "c")
            return
        if event == "hung":
            recorder.stop()
            recorder = None
            freeze(server, True)
            try:
                before = program.typed_text()
                program.keys(wid, "b", "c")
                wait_for("keys to type with the sound server hung",
                         lambda: len(program.typed_text()) == len(before) + 2, 5)
                quit_within(program, wid, QUIT_SECONDS)
            finally:
                freeze(server, False)
            return

        recorder.stop()
        recorder = None
        if event == "restartquiet":
            # After 3 quiet seconds the output stops asking for sound but keeps its stream: the
            # server's end must still be noticed then.
            time.sleep(4.5)
        if event.startswith("restart"):
            server.stop()
        else:
            server.remove_sink()
        press_while_down(program, wid)

        if event.startswith("restart"):
            server.start()
        else:
            server.add_sink()
        recorder = Recorder(server)
        press_and_hear(program, wid, recorder, "d")
        press_and_hear(program, wid, recorder, "e")
        program.check_running()
    except Failure:
        log = server.log_text().strip()
        if log:
            print("sound server output:\n" + log[-3000:], file=sys.stderr)
        raise
    finally:
        if recorder is not None:
            recorder.stop()
        if program is not None:
            program.close()
        server.close()


CASES = ["%s-%s" % (kind, event) for kind in SoundServer.KINDS
         for event in ("restart", "restartquiet", "sinkremoved", "hung", "quiet", "pause",
                       *CHOICE_CASES)] + ["alsa-quiet"]


def main():
    case, (binary, sound) = case_arguments(CASES, "program", "sound.wav")
    run_case(case, lambda: run(case, binary, sound), [start_x_display, start_accessibility_bus],
             CASE_SECONDS)


if __name__ == "__main__":
    main()
