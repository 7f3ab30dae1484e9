#!/usr/bin/python3
"""The installed Windows program heard under Wine: a check of check.sh.

    check_sound.py <installed pomupochi.exe> <data folder>

DISPLAY and WINEPREFIX come from check.sh. A PulseAudio server of its own with a null sink
(tests/support/soundservers.py) takes Wine's sound (winepulse, through PULSE_SERVER) and its
monitor is recorded. The program starts twice in the data folder, from its pomupochi.ini:
- voice off: every key of a row is heard with the key sound ("pom");
- voice on: the welcome sentence's お, と, う, さ, ん are heard as the voice bank's clips, 、 as
  the key sound.
Each clip is recognised in the recording as the Linux sound-server tests recognise it
(tests/support/clipmatch.py) and dated from the X server's time of its key; the key -> sound
times are printed, with the output SDL chose inside the program.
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
import clipmatch  # noqa: E402
import soundservers  # noqa: E402
from harness import Failure, finish, wait_for  # noqa: E402
from soundservers import Recorder, SoundServer  # noqa: E402
from Xlib import XK  # noqa: E402
from xkeys import KeyClock  # noqa: E402

TITLE = "ぽむポチポチ"
WELCOME = "おとうさん、おかあさん、"
ROW = "asdfghjkl"
# Under Wine the sound passes Windows' audio layer and winepulse's own buffering on its way to
# the server: far more than the Linux build's few milliseconds, and not this program's to lower.
# The bounds catch a sound that comes late enough for a baby to notice.
MEDIAN_LATENCY_SECONDS = 0.2
LATENCY_SECONDS = 1.0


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


class WineProgram:
    def __init__(self, exe, data, server, log):
        env = dict(os.environ, PULSE_SERVER=server.env()["PULSE_SERVER"],
                   # Qt's own messages on the sound output, on stderr (Wine hands WINEQT_*
                   # variables to Windows programs without the prefix).
                   WINEQT_LOGGING_RULES="pomupochi.sound.info=true",
                   WINEQT_FORCE_STDERR_LOGGING="1")
        self.proc = subprocess.Popen(["wine", exe], cwd=data, env=env, stdout=log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        self.wid = wait_for("the program's window", lambda: xdotool(
            "search", "--onlyvisible", "--name", "^%s$" % TITLE).split("\n")[-1], 60, 0.5)
        time.sleep(2)
        xdotool("mousemove", "--window", self.wid, "250", "300", "click", "1")
        xdotool("windowfocus", "--sync", self.wid)
        time.sleep(0.5)

    def close(self):
        if self.proc.poll() is None:
            xdotool("windowfocus", "--sync", self.wid)
            xdotool("key", "alt+F4")
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                raise Failure("the program did not end on Alt+F4")
        finish(self.proc)


def press_and_hear(keys, recorder, clips, key, expected):
    keycode = keys.control.keysym_to_keycode(XK.string_to_keysym(key))
    bookmark = recorder.received()
    key_time = keys.press(keycode)
    latency, summary = clipmatch.hear(recorder, clips, bookmark, key_time, expected,
                                      "key " + key)
    print("key %s: %s heard %.1f ms after it (similarity: %s)"
          % (key, expected, latency * 1000, summary))
    return latency


def run(exe, data):
    clips = clipmatch.clips_of(exe, os.path.join(data, "sound.wav"), WELCOME)
    server = SoundServer("pulseaudio")
    latencies = []
    log_path = os.path.join(server.root, "program.log")
    with contextlib.ExitStack() as cleanup:
        cleanup.callback(server.close)
        server.start()
        recorder = Recorder(server)
        cleanup.callback(recorder.stop)
        wait_for("the recording to run",
                 lambda: recorder.received() > soundservers.RATE // 2, 5)
        keys = KeyClock(os.environ["DISPLAY"])
        cleanup.callback(keys.close)
        log = open(log_path, "w+b")
        cleanup.callback(log.close)
        try:
            for voice, presses in ((False, [(k, "pom") for k in ROW]),
                                   (True, [("a", kana) for kana in "おとうさん"] + [("a", "pom")])):
                set_voice(data, voice)
                program = WineProgram(exe, data, server, log)
                try:
                    for key, expected in presses:
                        latencies.append(press_and_hear(keys, recorder, clips, key, expected))
                finally:
                    program.close()
        finally:
            log.flush()
            log.seek(0)
            lines = log.read().decode("utf-8", "replace").splitlines()
            said = [line for line in lines if "pomupochi.sound" in line or "SDL" in line]
            print("the program on its sound output:\n  " + "\n  ".join(said or lines[-20:]))
    ms = sorted(1000 * t for t in latencies)
    median = statistics.median(ms)
    print("key -> sound under Wine: median %.1f ms, shortest %.1f ms, longest %.1f ms over %d "
          "keys" % (median, ms[0], ms[-1], len(ms)))
    if median > MEDIAN_LATENCY_SECONDS * 1000 or ms[-1] > LATENCY_SECONDS * 1000:
        raise Failure("the sound came %.0f ms (median) and at most %.0f ms after its key; "
                      "allowed: %.0f ms and %.0f ms" % (median, ms[-1],
                                                         MEDIAN_LATENCY_SECONDS * 1000,
                                                         LATENCY_SECONDS * 1000))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_sound.py <installed pomupochi.exe> <data folder>")
    try:
        run(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
    except Failure as failure:
        print("FAILED: %s" % failure, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
