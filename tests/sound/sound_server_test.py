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
  a second. The alsa-quiet case has no server: SDL's ALSA driver plays into ALSA's null device.
"""
import os
import signal
import sys
import tempfile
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
# The output closes this long after the last key: its quiet time (3 s), plus the half second
# between its looks at it, plus room for a slow machine.
OUTPUT_CLOSED_WITHIN = 3.0 + 0.5 + 3.0
QUIET_SECONDS = 4.0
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
         for event in ("restart", "restartquiet", "sinkremoved", "hung", "quiet")] + ["alsa-quiet"]


def main():
    case, (binary, sound) = case_arguments(CASES, "program", "sound.wav")
    run_case(case, lambda: run(case, binary, sound), [start_x_display, start_accessibility_bus],
             CASE_SECONDS)


if __name__ == "__main__":
    main()
