"""Recognising the program's clips in a recording of the sound server's sink: the key sound
and the voice bank's kana, as the sound-server tests and the Windows checks hear them.

Scripts import it by path (sys.path) beside soundservers.py.
"""
import math
import operator
import os
import struct
import sys
import wave
from array import array

from harness import Failure, wait_for
from soundservers import RATE

THRESHOLD = 300  # of 32767; the clip passes it from its fourth sample on

# Where a clip starts in the recording: where it first passes this faint level (the recording
# between clips is digital silence, exact zeros), ...
FAINT = 2  # of 32767
# ... give or take this much, since the recording need not be as loud as the clip (on PipeWire
# it is 3 dB louder: its mono mix of the stereo sink) and the two resamplers ring differently.
ALIGN_SECONDS = 0.003
# Where the program's output fell behind on a busy machine, the server played a cycle of exact
# silence inside the clip: either the rest of the clip follows it, or the part of the clip that
# cycle should have played is lost. Runs of zeros at least this long inside a recorded sound are
# such gaps, and the clip is matched stretch by stretch between them, either way.
GAP_SAMPLES = RATE * 4 // 3000  # 1.3 ms; PipeWire's cycle here is 128 samples
# A first stretch this short (a gap came within the clip's first millisecond) is a few samples of
# its faint start, which align with anything: the clip is aligned by the whole sound instead.
PIN_SAMPLES = RATE * 3 // 2000  # 1.5 ms
# The recording is matched against the clips at a quarter of its rate, where the server's
# resampler and ours agree: they differ mostly in the highest frequencies.
MATCH_STEP = 4
# Normalised cross-correlation of the recorded sound with the clip expected, at its best
# alignment; every other clip of the case must match it clearly worse.
MATCH_LEAST = 0.85
MATCH_MARGIN = 0.3
# After the clip, the recording stays silent this long (one clip, not two) ...
AFTER_CLIP_SECONDS = 0.1
# ... but for this many loud samples of the resampler's ringing.
AFTER_CLIP_LOUD = RATE // 1000


def read_samples(data, first, frames):
    samples = array("h")
    samples.frombytes(data[first:first + 2 * frames])
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def voice_bank(binary):
    """{kana: samples} of the voice bank the program finds (beside it, or in an installed
    tree's share folder), and its rate."""
    folder = os.path.dirname(binary)
    path = os.path.join(folder, "kana.bank")
    if not os.path.exists(path):
        path = os.path.normpath(os.path.join(folder, "..", "share", "pomupochi", "kana.bank"))
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        raise Failure("cannot read the voice bank: %s" % error)
    if data[:8] != b"POMUKANA" or struct.unpack_from("<I", data, 8)[0] != 1:
        raise Failure("%s is not a voice bank this test reads" % path)
    rate, _, count = struct.unpack_from("<3I", data, 20)
    samples_at = 36 + 12 * count
    clips = {}
    for i in range(count):
        kana, first, frames = struct.unpack_from("<3I", data, 36 + 12 * i)
        clips[chr(kana)] = read_samples(data, samples_at + 2 * first, frames)
    return rate, clips


def key_sound(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2:
            raise Failure("%s is not 16-bit mono" % path)
        return w.getframerate(), read_samples(w.readframes(w.getnframes()), 0, w.getnframes())


def step_sums(samples, step):
    """Sums of every `step` samples."""
    return [sum(samples[i:i + step]) for i in range(0, len(samples) - step + 1, step)]


def first_above(samples, level, start=0):
    return next((i for i in range(start, len(samples)) if abs(samples[i]) > level), None)


class Clip:
    """A clip as it should show up in the recording: resampled to the sink's rate (linearly),
    where it begins to sound, and its form at the matching rate."""

    def __init__(self, name, samples, rate):
        self.name = name
        ratio = rate / RATE
        length = int(len(samples) / ratio)
        last = len(samples) - 1
        self.samples = []
        for i in range(length):
            at = i * ratio
            j = min(int(at), last)
            k = min(j + 1, last)
            self.samples.append(samples[j] + (samples[k] - samples[j]) * (at - j))
        self.faint = first_above(self.samples, FAINT)
        self.coarse = step_sums(self.samples, MATCH_STEP)


def products(recorded, clip, first, end, offset):
    """(sum of products, energy of the recording, energy of the clip) over the recording's
    samples from `first` to `end`, the clip's sample i lying under the recording's i + offset;
    all at the matching rate."""
    part = recorded[first:end]
    under = clip.coarse[max(0, first - offset):max(0, end - offset)]
    if first - offset < 0:
        under = [0] * min(offset - first, len(part)) + under
    return (sum(map(operator.mul, part, under)), sum(v * v for v in part),
            sum(v * v for v in under))


def stretches(recorded, begins, ends):
    """The stretches of a recorded sound (at the matching rate) between its gaps, as (first,
    end) pairs."""
    found = []
    first = i = begins
    while i < ends:
        if recorded[i] != 0:
            i += 1
            continue
        j = i
        while j < ends and recorded[j] == 0:
            j += 1
        if j - i >= GAP_SAMPLES // MATCH_STEP:
            found.append((first, i))
            first = j
        i = j
    found.append((first, ends))
    return found


def match(recorded, parts, clip, begins):
    """(similarity, where the clip's first sample lies in the recording, where its end lies) of
    the clip with the recorded sound, made of `parts` (stretches between gaps); the places at
    the sink's rate, all else at the matching rate. The clip begins where the recording begins to
    sound, give or take ALIGN_SECONDS; each stretch after a gap lies right after the one before
    it in the clip (the gap delayed the clip), or as far on as the gap is long (the gap took its
    place). The first stretch's best alignment is taken, unless a gap cut it shorter than
    PIN_SAMPLES: then each alignment is followed through every stretch, and the one that matches
    the whole sound best is taken."""
    reach = int(ALIGN_SECONDS * RATE / MATCH_STEP)
    guess = begins - clip.faint // MATCH_STEP

    def score(terms):
        return terms[0] / math.sqrt(terms[1] * terms[2]) if terms[1] * terms[2] else 0.0

    def follow(offset):
        start = offset
        first, end = parts[0]
        dot, energy, _ = products(recorded, clip, first, end, offset)
        lost = 0.0  # energy of the clip under the gaps that took its place
        for (_, gap), (first, end) in zip(parts, parts[1:]):
            length = first - gap
            choices = [offset] + [offset + length + d for d in (-1, 0, 1)]
            offset = max(choices, key=lambda o: score(products(recorded, clip, first, end, o)))
            if offset == choices[0]:
                lost += products(recorded, clip, gap, first, offset)[2]
            terms = products(recorded, clip, first, end, offset)
            dot, energy = dot + terms[0], energy + terms[1]
        whole = sum(v * v for v in clip.coarse) - lost
        similarity = dot / math.sqrt(energy * whole) if energy * whole else 0.0
        return similarity, start * MATCH_STEP, (offset + len(clip.coarse)) * MATCH_STEP

    offsets = range(guess - reach, guess + reach + 1)
    first, end = parts[0]
    if len(parts) == 1 or end - first >= PIN_SAMPLES // MATCH_STEP:
        return follow(max(offsets, key=lambda o: score(products(recorded, clip, first, end, o))))
    return max((follow(o) for o in offsets), key=operator.itemgetter(0))


def recognise(samples, clips, expected):
    """Where the clip named `expected` starts in `samples` (recorded at the sink's rate from a
    silent moment on), as an index, and a line on how well each clip matches the recording. The
    clip must be recognised: it matches the recording well, every other clip clearly worse, and
    nothing sounds after it."""
    begins = first_above(samples, FAINT)
    ends = max(i for i in range(len(samples)) if abs(samples[i]) > FAINT) + 1
    recorded = step_sums(samples, MATCH_STEP)
    parts = stretches(recorded, begins // MATCH_STEP, -(-ends // MATCH_STEP))
    scores = {name: match(recorded, parts, clip, begins // MATCH_STEP)
              for name, clip in clips.items()}
    score, start, end = scores[expected]
    others = sorted(((s[0], name) for name, s in scores.items() if name != expected),
                    reverse=True)
    summary = "; ".join("%s %.2f" % (name, s) for s, name in [(score, expected)] + others[:3])
    if score < MATCH_LEAST or others[0][0] > score - MATCH_MARGIN:
        raise Failure("the recorded sound is not the clip %s (similarity: %s)"
                      % (expected, summary))
    after = samples[end:end + int(AFTER_CLIP_SECONDS * RATE)]
    if sum(1 for v in after if abs(v) > THRESHOLD) > AFTER_CLIP_LOUD:
        raise Failure("something sounded after the clip %s" % expected)
    if len(parts) > 1:
        summary += "; gaps of silence inside it: %d" % (len(parts) - 1)
    return start, summary


def clips_of(binary, sound, kana):
    """The key sound ("pom") and the voices of the given kana, as the sink plays them."""
    rate, bank = voice_bank(binary)
    clips = {k: Clip(k, bank[k], rate) for k in sorted(set(kana)) if k in bank}
    rate, samples = key_sound(sound)
    clips["pom"] = Clip("pom", samples, rate)
    return clips


def hear(recorder, clips, bookmark, key_time, expected, after):
    """The clip named `expected`, recorded from `bookmark` on after the key-down at `key_time`
    (CLOCK_MONOTONIC seconds): recognises it and returns the time from the key-down to its first
    sample, and a line on how well each clip matched. `after` says which key, for messages."""
    wait_for("the clip in the recorded sink after " + after,
             lambda: recorder.loud_since(bookmark, THRESHOLD) > 0, 8)
    loud = first_above(recorder.samples, THRESHOLD, bookmark) - bookmark
    longest = max(len(c.samples) for c in clips.values())
    wait_for("the whole clip recorded", lambda: recorder.received() - bookmark >= loud + longest
             + (AFTER_CLIP_SECONDS + ALIGN_SECONDS) * RATE, 5)
    onset = recorder.onset(key_time - 0.002, THRESHOLD, within=2.0)
    if onset is None:
        raise Failure("the recording cannot date the clip after " + after)
    recorded = recorder.samples[bookmark:]
    start, summary = recognise(recorded, clips, expected)
    return onset + (start - loud) / RATE - key_time, summary
