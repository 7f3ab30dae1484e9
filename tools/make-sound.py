#!/usr/bin/env python3
"""Writes data/sound.wav: a short, soft "pom" for each key press.

A sine whose pitch glides down from about 660 Hz to 330 Hz, with a 4 ms attack and an
exponential decay, plus a little of the octave for a rounder tone. 22050 Hz, 16-bit mono,
peak at about -6 dBFS. Deterministic: running it again gives the same bytes.
"""
import math
import os
import struct
import sys
import wave

RATE = 22050
LENGTH_S = 0.22
ATTACK_S = 0.004
PEAK = 0.5


def samples():
    count = int(RATE * LENGTH_S)
    phase = 0.0
    for i in range(count):
        t = i / RATE
        freq = 330.0 + 330.0 * math.exp(-t / 0.035)
        phase += 2.0 * math.pi * freq / RATE
        attack = min(1.0, t / ATTACK_S)
        decay = math.exp(-t / 0.055)
        # Fade the very end to zero so the clip stops without a click.
        tail = min(1.0, (count - 1 - i) / (RATE * 0.01))
        tone = math.sin(phase) + 0.25 * math.sin(2.0 * phase)
        yield PEAK / 1.25 * tone * attack * decay * tail


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "data", "sound.wav")
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples())
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
