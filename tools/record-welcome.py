#!/usr/bin/python3
"""Records the welcome sentence typed with the voice on, as a parent would hear it: the program
on its own Xvfb plays through a PulseAudio server of its own into a null sink, whose monitor is
recorded while a key is pressed every 0.35 s, one for each of the sentence's 46 characters.
With --words, ことば is on instead of the voice, and after each key that ends a phrase the next
key waits until the phrase has been said.

    dbus-run-session -- python3 tools/record-welcome.py build/app/pomupochi docs/voice-welcome.flac
    dbus-run-session -- python3 tools/record-welcome.py --words build/app/pomupochi \
        docs/words-welcome.ogg

Needs what `bash tools/setup.sh test` installs (and sox, to write the file, in the format its
name says).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time
import wave

here = os.path.dirname(os.path.abspath(__file__))
for folder in ("../tests/support", "../tests/e2e"):
    sys.path.insert(0, os.path.join(here, folder))
import pomu_e2e as e2e  # noqa: E402
from harness import start_x_display, stop  # noqa: E402
from soundservers import RATE, Recorder, SoundServer  # noqa: E402

CHARACTERS = 46
WELCOME = "おとうさん、おかあさん、はじめまして。もっといろいろお話したいから、設定メニューを選んでね。"
BREAKS = "、。"
THRESHOLD = 300  # of 32767


def wait_until_quiet(recorder, quiet=0.3, longest=5.0):
    """Until the last `quiet` seconds recorded were silent: the phrase has been said."""
    deadline = time.monotonic() + longest
    while time.monotonic() < deadline:
        tail = recorder.samples[-int(quiet * RATE):]
        if len(tail) >= int(quiet * RATE) and all(abs(v) <= THRESHOLD for v in tail):
            return
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--words", action="store_true", help="ことば on, the voice off")
    parser.add_argument("binary")
    parser.add_argument("output")
    args = parser.parse_args()
    binary, output = os.path.abspath(args.binary), os.path.abspath(args.output)
    x_server = start_x_display()
    server = SoundServer("pulseaudio")
    program = None
    try:
        server.start()
        # The program's folder, with the voice switched on, made before the program starts.
        folder = tempfile.mkdtemp(prefix="pomu-welcome-")
        with open(os.path.join(folder, "pomupochi.ini"), "w") as ini:
            ini.write("[General]\nwords=true\n" if args.words else "[General]\nvoice=true\n")
        make_folder = tempfile.mkdtemp
        tempfile.mkdtemp = lambda *args, **kwargs: folder
        try:
            program = e2e.Program(binary, os.path.join(here, "..", "data", "sound.wav"),
                                  env=dict(server.env(), SDL_AUDIODRIVER=None))
        finally:
            tempfile.mkdtemp = make_folder
        wid = program.window_named(e2e.TITLE)
        e2e.xdotool("windowfocus", "--sync", wid)
        time.sleep(2 if args.words else 1)  # ことば: the phrases are ready
        recorder = Recorder(server)
        time.sleep(0.3)
        for i in range(CHARACTERS):
            e2e.xdotool("key", "a")
            time.sleep(0.35)
            if args.words and WELCOME[i] not in BREAKS and WELCOME[i + 1] in BREAKS:
                wait_until_quiet(recorder)
        time.sleep(0.6)
        recorder.stop()
        with tempfile.TemporaryDirectory() as folder:
            raw = os.path.join(folder, "welcome.wav")
            with wave.open(raw, "wb") as file:
                file.setnchannels(1)
                file.setsampwidth(2)
                file.setframerate(RATE)
                file.writeframes(recorder.samples.tobytes())
            # Silence at either end trimmed; 22050 Hz is the voice's own rate.
            subprocess.run(["sox", raw, "-r", "22050", output, "silence", "1", "0.01", "0.5%",
                            "reverse", "silence", "1", "0.01", "0.5%", "reverse"], check=True)
    finally:
        if program is not None:
            program.close()
        server.close()
        stop(x_server)


if __name__ == "__main__":
    main()
