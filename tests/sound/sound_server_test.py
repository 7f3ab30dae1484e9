#!/usr/bin/python3
"""The key sound through a real sound server that goes away and comes back.

    dbus-run-session -- /usr/bin/python3 sound_server_test.py <case> <program> <sound.wav>

Each case starts its own X server, its own sound server (PulseAudio, or PipeWire with
WirePlumber and pipewire-pulse) with a null sink whose monitor it records, and the program
playing through it. A key press is heard; then the server is stopped (or the sink removed), keys
still type and no error box appears; then the server (or the sink) is back and the next key
press is heard again, with the same program still running.
"""
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
sys.path.insert(0, os.path.join(here, "..", "..", "bench"))
import pomu_e2e as e2e  # noqa: E402
import soundservers  # noqa: E402
from harness import (Failure, case_arguments, run_case, start_accessibility_bus,  # noqa: E402
                     start_x_display, wait_for)
from soundservers import Recorder, SoundServer  # noqa: E402

THRESHOLD = 300  # of 32767; the clip passes it from its fourth sample on
CASE_SECONDS = 90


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


def run(case, binary, sound):
    kind, _, event = case.partition("-")
    missing = SoundServer.missing_programs(kind)
    if missing:
        raise Failure("%s cannot start: missing %s" % (kind, ", ".join(missing)))
    server = SoundServer(kind)
    recorder = None
    program = None
    try:
        server.start()
        recorder = Recorder(server)
        # The driver the program picks itself: SDL's PipeWire one on PipeWire.
        program = e2e.Program(binary, sound, env=dict(server.env(), SDL_AUDIODRIVER=None))
        wid = program.window_named(e2e.TITLE)
        press_and_hear(program, wid, recorder, "a")
        if kind == "pipewire":
            # PipeWire's own protocol: through its PulseAudio layer a press is heard 15 ms later.
            streams = server.playback_streams()
            if all(props.get("client.api") == "pipewire-pulse" for props in streams):
                raise e2e.Failure("no PipeWire stream of its own, only %s"
                                  % [props.get("node.name") for props in streams])

        recorder.stop()
        recorder = None
        if event == "restart":
            server.stop()
        else:
            server.remove_sink()
        press_while_down(program, wid)

        if event == "restart":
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


CASES = ["pulseaudio-restart", "pulseaudio-sinkremoved", "pipewire-restart",
         "pipewire-sinkremoved"]


def main():
    case, (binary, sound) = case_arguments(CASES, "program", "sound.wav")
    run_case(case, lambda: run(case, binary, sound), [start_x_display, start_accessibility_bus],
             CASE_SECONDS)


if __name__ == "__main__":
    main()
