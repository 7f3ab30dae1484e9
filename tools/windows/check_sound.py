#!/usr/bin/python3
"""The installed Windows program heard under Wine, beside the floor: a check of check.sh.

    check_sound.py <installed pomupochi.exe> <data folder> <wasapi_yardstick.exe>

DISPLAY and WINEPREFIX come from check.sh. A PulseAudio server of its own with a null sink
(tests/support/soundservers.py) takes Wine's sound (winepulse, through PULSE_SERVER) and its
monitor is recorded. On that one server, one after the other:
- the yardstick (bench/wasapi_yardstick.cpp), the least a Windows program can do to be heard:
  its click at each key of a row;
- the program, twice, in the data folder, from its pomupochi.ini: voice off, every key of a row
  heard with the key sound ("pom"); voice on, the welcome sentence's お, と, う, さ, ん heard as
  the voice bank's clips, 、 as the key sound.
Each clip is recognised in the recording as the Linux sound-server tests recognise it
(tests/support/clipmatch.py) and dated from the X server's time of its key. Printed for both:
key -> sound median, 90th percentile, range and underflows (the queue running dry inside a
sound, as each counts it), and the output the program chose. Every key must be heard, the
program's sound must go through WASAPI, and it must come about as soon after its key as the
yardstick's (MEDIAN_RATIO, PROGRAM_PATH_MS, P90_MS).
"""
import configparser
import contextlib
import math
import os
import re
import statistics
import subprocess
import sys
import time
import wave

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "support"))
import clipmatch  # noqa: E402
import soundservers  # noqa: E402
from harness import Failure, finish, wait_for  # noqa: E402
from soundservers import Recorder, SoundServer  # noqa: E402
from Xlib import XK  # noqa: E402
from xkeys import KeyClock  # noqa: E402

TITLE = "ぽむポチポチ"
WELCOME = "おとうさん、おかあさん、"
ROW = "asdfghjkl"
YARDSTICK_TITLE = "wasapi_yardstick"
YARDSTICK_KEYS = 15
# The program's median key -> sound may pass the yardstick's by a fifth, and by what the program
# adds under Wine on a busy machine: 0.2 to 0.7 ms in most runs, 2 to 3 ms in some, the whole run
# long (Qt's key handling and the hand-over to the output's thread take under 1 ms of it). Its
# 90th percentile stays within P90_MS. A program that kept a period more queued, or whose sound
# went through SDL's resampler, is 10 to 40 ms late.
MEDIAN_RATIO = 1.2
PROGRAM_PATH_MS = 5.0
P90_MS = 15.0


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True,
                          timeout=30).stdout.strip()


def set_voice(data, on):
    """pomupochi.ini's voice choice, the rest as the program wrote it."""
    path = os.path.join(data, "pomupochi.ini")
    parser = configparser.ConfigParser()
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    if not parser.has_section("General"):
        parser.add_section("General")
    parser["General"]["voice"] = "true" if on else "false"
    with open(path, "w", encoding="utf-8") as f:
        parser.write(f, space_around_delimiters=False)


class WineWindow:
    """A Windows program under Wine on the check's server, its window given the keyboard."""

    def __init__(self, argv, cwd, server, log, title, click_at, env=None):
        env = dict(os.environ, PULSE_SERVER=server.env()["PULSE_SERVER"], **(env or {}))
        self.proc = subprocess.Popen(["wine", *argv], cwd=cwd, env=env, stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.wid = wait_for("the window " + title, lambda: xdotool(
            "search", "--onlyvisible", "--name", "^%s$" % title).split("\n")[-1], 60, 0.5)
        time.sleep(2)
        xdotool("mousemove", "--window", self.wid, *click_at, "click", "1")
        xdotool("windowfocus", "--sync", self.wid)
        time.sleep(0.5)

    def close(self):
        if self.proc.poll() is None:
            xdotool("windowfocus", "--sync", self.wid)
            xdotool("key", "alt+F4")
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                raise Failure("%s did not end on Alt+F4" % self.proc.args[1])
        finish(self.proc)


def program_window(exe, data, server, log):
    return WineWindow([exe], data, server, log, TITLE, ("250", "300"), {
        # Qt's own messages on the sound output, on stderr (Wine hands WINEQT_* variables to
        # Windows programs without the prefix).
        "WINEQT_LOGGING_RULES": "pomupochi.sound.info=true",
        "WINEQT_FORCE_STDERR_LOGGING": "1"})


def keep_recording(recorder, first, name):
    """Where POMU_SOUND_EVIDENCE names a folder: the recording from `first` on, as a wave file
    there, for a failure to be looked at; its path, or None."""
    folder = os.environ.get("POMU_SOUND_EVIDENCE")
    if not folder:
        return None
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(soundservers.RATE)
        out.writeframes(recorder.samples[first:].tobytes())
    return path


def press_and_hear(keys, recorder, clips, key, expected, who):
    keycode = keys.control.keysym_to_keycode(XK.string_to_keysym(key))
    bookmark = recorder.received()
    key_time = keys.press(keycode)
    try:
        latency, summary = clipmatch.hear(recorder, clips, bookmark, key_time, expected,
                                          "key " + key)
    except Failure as failure:
        time.sleep(0.5)
        kept = keep_recording(recorder, max(0, bookmark - soundservers.RATE // 2),
                              "%s-%s.wav" % (who, expected))
        raise Failure("%s: %s%s" % (who, failure, "; recording in " + kept if kept else ""))
    print("key %s: %s heard %.1f ms after it (similarity: %s)"
          % (key, expected, latency * 1000, summary))
    gaps = re.search(r"gaps of silence inside it: (\d+)", summary)
    return latency, int(gaps.group(1)) if gaps else 0


def click_clip():
    """The yardstick's click as the sink records it: 20 ms of a 1 kHz cosine."""
    rate = soundservers.RATE
    return clipmatch.Clip("click", [int(12000 * math.cos(2 * math.pi * 1000 * i / rate))
                                    for i in range(rate // 50)], rate)


class Figures:
    def __init__(self, name):
        self.name = name
        self.ms = []
        self.gaps = 0
        self.underflows = None  # as the player counted them, where it says

    def add(self, heard):
        self.ms.append(1000 * heard[0])
        self.gaps += heard[1]

    def median(self):
        return statistics.median(self.ms)

    def p90(self):
        return statistics.quantiles(self.ms, n=10, method="inclusive")[-1]

    def line(self):
        return ("%s: key -> sound median %.1f ms, 90th percentile %.1f ms, range %.1f to %.1f ms "
                "over %d keys; underflows %s, gaps heard inside a sound %d"
                % (self.name, self.median(), self.p90(), min(self.ms), max(self.ms),
                   len(self.ms), "unknown" if self.underflows is None else self.underflows,
                   self.gaps))


def run(exe, data, yardstick):
    clips = clipmatch.clips_of(exe, os.path.join(data, "sound.wav"), WELCOME)
    clicks = {"click": click_clip(), "pom": clips["pom"]}
    server = SoundServer("pulseaudio")
    floor, program = Figures("yardstick"), Figures("program")
    with contextlib.ExitStack() as cleanup:
        cleanup.callback(server.close)
        server.start()
        recorder = Recorder(server)
        cleanup.callback(recorder.stop)
        wait_for("the recording to run",
                 lambda: recorder.received() > soundservers.RATE // 2, 5)
        keys = KeyClock(os.environ["DISPLAY"])
        cleanup.callback(keys.close)

        yardstick_log = open(os.path.join(server.root, "yardstick.log"), "w+b")
        cleanup.callback(yardstick_log.close)
        window = WineWindow([yardstick], server.root, server, yardstick_log, YARDSTICK_TITLE,
                            ("200", "150"))
        try:
            for key in (ROW * 2)[:YARDSTICK_KEYS]:
                floor.add(press_and_hear(keys, recorder, clicks, key, "click", "yardstick"))
        finally:
            window.close()
            yardstick_log.seek(0)
            said = yardstick_log.read().decode("utf-8", "replace").replace("\r", "")
            print("the yardstick:\n  " + "\n  ".join(said.strip().splitlines()))
        counted = re.search(r"^underflows (\d+)$", said, re.M)
        floor.underflows = int(counted.group(1)) if counted else None

        log = open(os.path.join(server.root, "program.log"), "w+b")
        cleanup.callback(log.close)
        try:
            for voice, presses in ((False, [(k, "pom") for k in ROW]),
                                   (True, [("a", kana) for kana in "おとうさん"] + [("a", "pom")])):
                set_voice(data, voice)
                window = program_window(exe, data, server, log)
                try:
                    for key, expected in presses:
                        program.add(press_and_hear(keys, recorder, clips, key, expected, "program"))
                finally:
                    window.close()
        finally:
            log.flush()
            log.seek(0)
            lines = log.read().decode("utf-8", "replace").splitlines()
            said = [line for line in lines if "pomupochi.sound" in line or "SDL" in line]
            print("the program on its sound output:\n  " + "\n  ".join(said or lines[-20:]))
        if any("the sound goes to WASAPI" in line for line in said):
            program.underflows = sum(1 for line in said if "WASAPI: underflow" in line)
    print(floor.line())
    print(program.line())
    allowed = MEDIAN_RATIO * floor.median() + PROGRAM_PATH_MS
    print("the program's median is %.1f ms more than the yardstick's (%.2f times it; allowed: "
          "%.1f ms)" % (program.median() - floor.median(),
                        program.median() / max(floor.median(), 0.1), allowed))
    if program.underflows is None:
        raise Failure("the program's sound did not go through WASAPI")
    if program.median() > allowed or program.p90() > P90_MS:
        raise Failure("the program's sound came %.1f ms (median) and %.1f ms (90th percentile) "
                      "after its key; allowed: %.1f ms and %.1f ms"
                      % (program.median(), program.p90(), allowed, P90_MS))


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: check_sound.py <installed pomupochi.exe> <data folder> "
                 "<wasapi_yardstick.exe>")
    try:
        run(*(os.path.abspath(a) for a in sys.argv[1:]))
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
