#!/usr/bin/python3
"""Runs a test program against a sound server of its own.

    dbus-run-session -- /usr/bin/python3 with_sound_server.py <pulseaudio|pipewire> <program> [args...]

Starts a private PulseAudio or PipeWire server (with a null sink as the default output), runs
the program with the environment that points its client libraries there, and exits with the
program's exit code. The program is told which server it talks to in POMU_SOUND_SERVER, and
the source that records what the sink plays in POMU_SOUND_MONITOR.
"""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "support"))
from soundservers import SINK, Failure, SoundServer  # noqa: E402


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in SoundServer.KINDS:
        sys.exit("usage: %s {%s} <program> [args...]"
                 % (os.path.basename(sys.argv[0]), ",".join(SoundServer.KINDS)))
    kind, command = sys.argv[1], sys.argv[2:]
    missing = SoundServer.missing_programs(kind)
    if missing:
        sys.exit("%s cannot start: missing %s" % (kind, ", ".join(missing)))
    server = SoundServer(kind)
    try:
        server.start()
        env = dict(os.environ, **server.env(), POMU_SOUND_SERVER=kind,
                   POMU_SOUND_MONITOR=SINK + ".monitor")
        env.pop("SDL_AUDIODRIVER", None)
        code = subprocess.run(command, env=env, timeout=120).returncode
        if code != 0:
            log = server.log_text().strip()
            if log:
                print("sound server output:\n" + log[-3000:], file=sys.stderr)
        sys.exit(code)
    except Failure as failure:
        sys.exit("FAIL: %s" % failure)
    finally:
        server.close()


if __name__ == "__main__":
    main()
