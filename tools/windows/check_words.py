#!/usr/bin/python3
"""ことば heard under Wine: a check of check.sh.

    check_words.py <installed pomupochi.exe> <data folder>

DISPLAY and WINEPREFIX come from check.sh. As in check_sound.py, a PulseAudio server of its own
takes Wine's sound and its null sink is recorded. The program starts in the data folder with
ことば on and the kana voice off (pomupochi.ini) and renders the welcome sentence's phrases with
the synthesiser installed beside it; then keys type おとうさん、おかあさん: the keys that end
おとうさん and おかあさん play the key sound and, right after it, the phrase, each recognised
against a rendering of that phrase by the same open_jtalk.exe under Wine; every other key, 、
included, plays the key sound alone.
"""
import configparser
import contextlib
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
sys.path.insert(0, here)
import check_sound  # noqa: E402
import clipmatch  # noqa: E402
import soundservers  # noqa: E402
from harness import Failure, wait_for  # noqa: E402
from soundservers import Recorder, SoundServer  # noqa: E402
from Xlib import XK  # noqa: E402
from xkeys import KeyClock  # noqa: E402

# The welcome sentence's first two phrases, and the phrase each key ends (None: none).
TYPED = [(kana, "おとうさん" if i == 4 else "おかあさん" if i == 10 else None)
         for i, kana in enumerate("おとうさん、おかあさん")]
VOICE_NAME = "nitech_jp_atr503_m001.htsvoice"
# How the program has the synthesiser speak (sound/speechsetup.cpp and
# speechsetup_windows.cpp): the dictionary and the voice relative to the program's folder.
SYNTHESISER = ["open_jtalk\\open_jtalk.exe", "-x", "open_jtalk/dic", "-m", VOICE_NAME,
               "-fm", "6", "-a", "0.60", "-r", "0.9"]
THRESHOLD = clipmatch.THRESHOLD
# The phrase starts at the latest this long after the key's clip ends.
PHRASE_DELAY_SECONDS = 0.1


def set_choices(data, **choices):
    """pomupochi.ini's choices, the rest as the program wrote it."""
    path = os.path.join(data, "pomupochi.ini")
    parser = configparser.ConfigParser()
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    if not parser.has_section("General"):
        parser.add_section("General")
    for name, on in choices.items():
        parser["General"][name] = "true" if on else "false"
    with open(path, "w", encoding="utf-8") as f:
        parser.write(f, space_around_delimiters=False)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def speech_reference(exe, text, work):
    """`text` rendered by the synthesiser installed beside the program, run under Wine as the
    program runs it, with the silence before and after the voice cut off where the program cuts
    it (5 ms before the voice first passes the level it takes for the voice, 40 ms after it last
    does), as the sink plays it."""
    wave_file = os.path.join(work, "reference-%d.wav" % len(os.listdir(work)))
    done = subprocess.run(["wine", *SYNTHESISER, "-ow", windows_path(wave_file)],
                          cwd=os.path.dirname(exe), input=(text + "\n").encode(),
                          capture_output=True, timeout=60)
    if done.returncode != 0 or not os.path.exists(wave_file):
        raise Failure("the installed synthesiser did not render %s: %s"
                      % (text, done.stderr.decode("utf-8", "replace")[-500:]))
    rate, samples = clipmatch.key_sound(wave_file)
    first = clipmatch.first_above(samples, THRESHOLD)
    if first is None:
        raise Failure("the installed synthesiser rendered silence for " + text)
    last = max(i for i in range(len(samples)) if abs(samples[i]) > THRESHOLD)
    first = max(0, first - rate * 5 // 1000)
    last = min(len(samples), last + rate * 40 // 1000)
    return clipmatch.Clip(text, samples[first:last], rate)


def synthesisers():
    """How many open_jtalk.exe processes run under Wine now (Wine shows a Windows program's
    command line in /proc)."""
    found = 0
    for pid in os.listdir("/proc"):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                found += b"open_jtalk.exe" in f.read()
        except OSError:
            continue
    return found


def wait_rendered():
    """Until the program has rendered its phrases (it starts once the window shows): none of its
    synthesisers seen twice over, a quarter of a second apart (a renderer thread starts the next
    phrase's at once)."""
    quiet = 0
    deadline = time.monotonic() + 30
    while quiet < 2:
        if time.monotonic() > deadline:
            raise Failure("the program's synthesisers were still running after 30 s")
        quiet = quiet + 1 if synthesisers() == 0 else 0
        time.sleep(0.25)


def press_and_hear(keys, recorder, clips, phrases, typed, phrase):
    """A key types `typed`: the key sound is heard and, when `phrase` is one, the phrase right
    after it; nothing else. Returns the key's latency and the phrase's delay after the end of
    the key's clip (None without a phrase)."""
    keycode = keys.control.keysym_to_keycode(XK.string_to_keysym("a"))
    bookmark = recorder.received()
    key_time = keys.press(keycode)
    if phrase is None:
        latency, summary = clipmatch.hear(recorder, dict(clips, **phrases), bookmark, key_time,
                                          "pom", "the key typing " + typed)
        print("%s typed: pom heard %.1f ms after the key (%s), nothing after it"
              % (typed, latency * 1000, summary))
        return latency, None
    wait_for("the key's clip", lambda: recorder.loud_since(bookmark, THRESHOLD) > 0, 8)
    pom = clips["pom"]
    begins = clipmatch.first_above(recorder.samples, clipmatch.FAINT, bookmark)
    cut = begins + len(pom.samples)
    longest = max(len(p.samples) for p in phrases.values())
    wait_for("the phrase recorded", lambda: recorder.received() >= cut + longest
             + int((PHRASE_DELAY_SECONDS + 0.3) * soundservers.RATE), 15)
    recorded = recorder.samples[bookmark:]
    # The key's clip alone, in whole steps of the matching rate.
    step = clipmatch.MATCH_STEP
    start, summary = clipmatch.recognise(recorded[:-(-(cut - bookmark) // step) * step],
                                         dict(clips, **phrases), "pom")
    loud = clipmatch.first_above(recorded, THRESHOLD)
    onset = recorder.onset(key_time - 0.002, THRESHOLD, within=2.0)
    if onset is None:
        raise Failure("the recording cannot date the key's clip")
    latency = onset + (start - loud) / soundservers.RATE - key_time
    after = recorder.samples[cut:cut + longest
                             + int((PHRASE_DELAY_SECONDS + 0.3) * soundservers.RATE)]
    phrase_begins = clipmatch.first_above(after, clipmatch.FAINT)
    if phrase_begins is None:
        raise Failure("no phrase after the key's clip of %s" % typed)
    delay = phrase_begins / soundservers.RATE
    if delay > PHRASE_DELAY_SECONDS:
        raise Failure("the phrase %s began %.0f ms after the key's clip" % (phrase, delay * 1000))
    _, phrase_summary = clipmatch.recognise(after, phrases, phrase)
    print("%s typed: pom heard %.1f ms after the key (%s), then %s %.1f ms after its end (%s)"
          % (typed, latency * 1000, summary, phrase, delay * 1000, phrase_summary))
    return latency, delay


def run(exe, data):
    clips = clipmatch.clips_of(exe, os.path.join(data, "sound.wav"), "")
    server = SoundServer("pulseaudio")
    delays = []
    with contextlib.ExitStack() as cleanup:
        cleanup.callback(server.close)
        phrases = {text: speech_reference(exe, text, server.root)
                   for text in ("おとうさん", "おかあさん")}
        server.start()
        recorder = Recorder(server)
        cleanup.callback(recorder.stop)
        wait_for("the recording to run",
                 lambda: recorder.received() > soundservers.RATE // 2, 5)
        keys = KeyClock(os.environ["DISPLAY"])
        cleanup.callback(keys.close)
        log = open(os.path.join(server.root, "program.log"), "w+b")
        cleanup.callback(log.close)
        set_choices(data, words=True, voice=False)
        program = check_sound.program_window(exe, data, server, log)
        try:
            wait_rendered()
            for typed, phrase in TYPED:
                bookmark = recorder.received()
                try:
                    delay = press_and_hear(keys, recorder, clips, phrases, typed, phrase)[1]
                except Failure as failure:
                    time.sleep(0.5)
                    kept = check_sound.keep_recording(
                        recorder, max(0, bookmark - soundservers.RATE // 2),
                        "words-%d.wav" % len(delays))
                    raise Failure("%s%s" % (failure, "; recording in " + kept if kept else ""))
                if delay is not None:
                    delays.append(delay)
        except Failure:
            log.flush()
            log.seek(0)
            print("the program said:\n  " + "\n  ".join(
                log.read().decode("utf-8", "replace").splitlines()[-20:]))
            raise
        finally:
            program.close()
            set_choices(data, words=False)
    print("ことば under Wine: the phrase after the key's clip: median %.1f ms, longest %.1f ms "
          "over %d phrases" % (1000 * statistics.median(delays), 1000 * max(delays), len(delays)))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_words.py <installed pomupochi.exe> <data folder>")
    try:
        run(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
