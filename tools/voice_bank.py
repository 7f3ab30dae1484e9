#!/usr/bin/env python3
"""Renders every kana with Open JTalk and packs the clips into one voice bank file.

    python3 tools/voice_bank.py <open_jtalk dictionary> <voice .htsvoice> <bank> <credits>

tools/make-voice-bank.sh installs what this needs and calls it; it uses the standard library only.

Each kana is spoken alone, once, by open_jtalk at the voice's own 48 kHz. Its clip is then
cleared of the synthesiser's small DC offset, trimmed of the silence before and after the voice
(open_jtalk leaves about 0.4 s in front) where its phoneme timing says the voice starts and ends,
brought to one loudness, resampled to 22050 Hz and stored as 16-bit mono. Kana whose clips come
out the same (あ and ア, ゃ and や, ...) share their samples in the bank. Deterministic: the same packages give the same bytes.

The bank file, all numbers little-endian:
    0   8 bytes   magic "POMUKANA"
    8   u32       format version, 1
    12  u32       CRC-32 (as zlib computes it) of every byte from offset 16 to the end
    16  u32       sample format, 1: signed 16-bit
    20  u32       frames per second
    24  u32       channels, 1
    28  u32       number of clips N
    32  u32       frames of sample data F
    36  N × 12    the index, sorted by code point: u32 code point, u32 first frame, u32 frames
    36 + 12 N     F frames of samples
"""
import concurrent.futures
import math
import os
import struct
import subprocess
import sys
import tempfile
import wave
import zlib

# The voice, tuned for a small child the way people speak to one: higher and a little slower. The
# voice is a man's; these settings were compared by their measured pitch, length and
# spectrogram.
#   -fm 6    six half-tones up: a lone kana's pitch goes from about 155 Hz to 200-245 Hz, where a
#            woman speaking to a child is. +4 (about 195 Hz) is still a high man's voice; +8
#            (about 260 Hz) and +12 (double) put the pitch far above formants that stay where a
#            man's are, the "sped-up tape" sound.
#   -a 0.60  all-pass constant up from the voice's own 0.55: moves the formants up a little with
#            the pitch, as a shorter vocal tract would, a moderate step (0.62 was tried too).
#   -r 0.9   each kana lasts about 10 % longer (0.15-0.34 s trimmed), so that the whole syllable
#            is heard; a new key cuts a voice still sounding anyway.
# Left at their defaults: -jf (pitch liveliness: 1.4 moved a lone kana's pitch by only 4 %),
# -g (the loudness is set below, for every clip alike) and the postfilter -b.
VOICE_OPTIONS = ["-fm", "6", "-a", "0.60", "-r", "0.9"]

SOURCE_RATE = 48000
RATE = 22050  # the rate of the default key sound, so both play on one output without resampling

# ぁ..ゔ and ァ..ヶ: every kana Shift-JIS holds (ゔ, which it does not, as well, for ヴ's sake).
KANA = [chr(c) for c in range(0x3041, 0x3095)] + [chr(c) for c in range(0x30A1, 0x30F7)]
# A small っ/ッ is a pause before the next consonant, not a sound of its own (open_jtalk gives
# silence for it).
SILENT = {"っ", "ッ"}
# Every hiragana is spoken as its katakana. Alone, a hiragana is often taken as a word: は and へ
# as the particles "wa" and "e", に の も を よ with a particle's intonation; a katakana is read as
# the letter it is, so は says "ha", へ "he", and both forms of a kana sound the same.
# open_jtalk says nothing for the small ゎ ヮ ヵ ヶ, which are read as the full-size ワ, カ, ケ.
SPOKEN_AS = {"ゎ": "ワ", "ヮ": "ワ", "ヵ": "カ", "ヶ": "ケ"}


def spoken_text(kana):
    kana = SPOKEN_AS.get(kana, kana)
    return chr(ord(kana) + 0x60) if "\u3041" <= kana <= "\u3094" else kana


LEAD_S = 0.005  # kept before the first sound after the leading silence
TAIL_S = 0.040  # kept after the last, where the vowel still rings out
FADE_IN_S = 0.003
FADE_OUT_S = 0.020
# Loudness: the voiced frames' RMS brought to about the default key sound's (-20 dBFS), as long
# as the peak stays at or below -3 dBFS.
TARGET_RMS_DBFS = -20.0
PEAK_LIMIT_DBFS = -3.0
SHORTEST_S = 0.08
LONGEST_S = 1.5


def render(dictionary, voice, text, out):
    """The samples open_jtalk speaks for `text`, and where its leading silence ends and its
    trailing silence starts, in seconds, from the phoneme timing in its trace."""
    subprocess.run(["open_jtalk", "-x", dictionary, "-m", voice, *VOICE_OPTIONS,
                    "-ow", out + ".wav", "-ot", out + ".trace"],
                   input=text.encode("utf-8"), check=True, stdout=subprocess.DEVNULL)
    with wave.open(out + ".wav", "rb") as w:
        if (w.getnchannels(), w.getsampwidth(), w.getframerate()) != (1, 2, SOURCE_RATE):
            raise SystemExit("open_jtalk gave an unexpected format for %s" % text)
        data = w.readframes(w.getnframes())
    samples = [s / 32768.0 for s in struct.unpack("<%dh" % (len(data) // 2), data)]
    # "[Output label]" lists "<start> <end> <label>" in units of 100 ns; the label names the
    # phoneme between "-" and "+", "sil" for silence.
    phonemes = []
    with open(out + ".trace", encoding="utf-8", errors="replace") as f:
        lines = iter(f.read().splitlines())
    for line in lines:
        if line.startswith("[Output label]"):
            break
    for line in lines:
        if not line.strip():
            break
        start, end, label = line.split(" ", 2)
        phonemes.append((int(start) / 1e7, int(end) / 1e7, label.split("-")[1].split("+")[0]))
    voiced = [p for p in phonemes if p[2] != "sil"]
    if not voiced:
        return samples, 0.0, 0.0
    return samples, voiced[0][0], voiced[-1][1]


def remove_dc(samples):
    # A first-order high-pass at about 20 Hz; open_jtalk's output sits a little off zero, which
    # would click where the clip starts.
    r = 1.0 - 2.0 * math.pi * 20.0 / SOURCE_RATE
    out, previous_in, previous_out = [], 0.0, 0.0
    for x in samples:
        previous_out = x - previous_in + r * previous_out
        previous_in = x
        out.append(previous_out)
    return out


def trim(samples, voice_start, voice_end):
    """The voice with a little room around it, and its RMS where it is no more than 30 dB below
    its loudest 5 ms."""
    start = max(0, int((voice_start - LEAD_S) * SOURCE_RATE))
    end = min(len(samples), int((voice_end + TAIL_S) * SOURCE_RATE))
    voice = samples[start:end]
    frame = SOURCE_RATE // 200
    levels = [math.sqrt(sum(x * x for x in voice[i:i + frame]) / frame)
              for i in range(0, len(voice) - frame + 1, frame)]
    if not levels or max(levels) < 10 ** (-60.0 / 20):
        return [], 0.0
    loud = [level for level in levels if level >= max(levels) * 10 ** (-30.0 / 20)]
    return voice, math.sqrt(sum(level ** 2 for level in loud) / len(loud))


def lowpass_kernel(phases, half_width):
    """Windowed-sinc kernels of a polyphase resampler from SOURCE_RATE to RATE, one per phase."""
    cutoff = 0.45 * RATE / SOURCE_RATE  # cycles per input sample: 9.9 kHz, below RATE's Nyquist
    kernels = []
    for p in range(phases):
        offset = p * SOURCE_RATE / RATE % 1.0
        taps = []
        for k in range(-half_width + 1, half_width + 1):
            t = k - offset
            x = 2.0 * cutoff * t
            sinc = 1.0 if x == 0 else math.sin(math.pi * x) / (math.pi * x)
            window = 0.5 + 0.5 * math.cos(math.pi * t / half_width) if abs(t) < half_width else 0
            taps.append(2.0 * cutoff * sinc * window)
        kernels.append(taps)
    return kernels


# 22050 / 48000 = 147 / 320: the fractional position repeats every 147 output samples.
PHASES = 147
HALF_WIDTH = 32
KERNELS = lowpass_kernel(PHASES, HALF_WIDTH)


def resample(samples):
    count = len(samples) * RATE // SOURCE_RATE
    padded = [0.0] * HALF_WIDTH + samples + [0.0] * HALF_WIDTH
    out = []
    for n in range(count):
        base = n * SOURCE_RATE // RATE  # the input sample at or before output sample n
        taps = KERNELS[n % PHASES]
        window = padded[base + 1:base + 1 + 2 * HALF_WIDTH]
        out.append(sum(a * b for a, b in zip(window, taps)))
    return out


def finish(samples, rms):
    """Loudness, fades and 16-bit samples."""
    peak = max(abs(x) for x in samples)
    gain = min(10 ** (TARGET_RMS_DBFS / 20) / rms, 10 ** (PEAK_LIMIT_DBFS / 20) / peak)
    fade_in = int(FADE_IN_S * RATE)
    fade_out = int(FADE_OUT_S * RATE)
    out = []
    for i, x in enumerate(samples):
        g = gain
        if i < fade_in:
            g *= 0.5 - 0.5 * math.cos(math.pi * i / fade_in)
        left = len(samples) - 1 - i
        if left < fade_out:
            g *= 0.5 - 0.5 * math.cos(math.pi * left / fade_out)
        out.append(max(-32768, min(32767, int(round(x * g * 32768.0)))))
    return struct.pack("<%dh" % len(out), *out)


def make_clip(dictionary, voice, kana, folder):
    samples, voice_start, voice_end = render(dictionary, voice, spoken_text(kana),
                                             os.path.join(folder, "%04x" % ord(kana)))
    voiced, rms = trim(remove_dc(samples), voice_start, voice_end)
    if not voiced:
        raise SystemExit("open_jtalk said nothing for %s" % kana)
    clip = finish(resample(voiced), rms)
    seconds = len(clip) / 2 / RATE
    if not SHORTEST_S <= seconds <= LONGEST_S:
        raise SystemExit("%s lasts %.3f s after trimming" % (kana, seconds))
    return clip


def pack(clips):
    """The bank's bytes; kana with the same samples share them."""
    index, data, where = [], bytearray(), {}
    for kana in sorted(clips):
        clip = clips[kana]
        if clip not in where:
            where[clip] = len(data) // 2
            data += clip
        index.append(struct.pack("<III", ord(kana), where[clip], len(clip) // 2))
    body = struct.pack("<IIIII", 1, RATE, 1, len(index), len(data) // 2) + b"".join(index) + data
    return b"POMUKANA" + struct.pack("<II", 1, zlib.crc32(body)) + body, len(where)


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__.split("\n\n")[1])
    dictionary, voice, bank, credits = sys.argv[1:]
    spoken = [k for k in KANA if k not in SILENT]
    with tempfile.TemporaryDirectory() as folder, \
            concurrent.futures.ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        # Each worker runs open_jtalk, then the Python steps; threads are enough, as the
        # rendering itself runs in open_jtalk's process.
        futures = {k: pool.submit(make_clip, dictionary, voice, k, folder) for k in spoken}
        clips = {k: f.result() for k, f in futures.items()}
    data, distinct = pack(clips)
    with open(bank, "wb") as f:
        f.write(data)
    seconds = [len(c) / 2 / RATE for c in clips.values()]
    print("%s: %d kana, %d distinct clips, %.2f-%.2f s, %d bytes" % (
        os.path.basename(bank), len(clips), distinct, min(seconds), max(seconds), len(data)))
    with open(credits, "w", encoding="utf-8") as f:
        f.write(CREDITS.format(options=" ".join(VOICE_OPTIONS), rate=RATE,
                               packages=os.environ.get("POMU_VOICE_PACKAGES", "").replace(", ", "\n  ")))


CREDITS = """\
kana.bank: a voice for every kana, read aloud when a key types it.

Spoken by HTS Voice "NIT ATR503 M001" version 1.05, released by the HTS Working Group
(http://open-jtalk.sourceforge.net/), licensed under the Creative Commons Attribution 3.0
licence (https://creativecommons.org/licenses/by/3.0/):
  Copyright (c) 2003-2012  Nagoya Institute of Technology, Department of Computer Science
                2003-2008  Tokyo Institute of Technology, Interdisciplinary Graduate School of
                           Science and Engineering
Synthesised with Open JTalk 1.11 (BSD-3-clause licence; copyright 2008-2013 Nagoya Institute
of Technology, Department of Computer Science) and its NAIST Japanese dictionary.

Changes: each kana was synthesised alone with the options {options} (pitch
raised by six half-tones, slightly shorter vocal tract, 10 % slower), trimmed of the silence
around it, levelled, and resampled to {rate} Hz, 16-bit mono.
Made from the Debian packages
  {packages}
The bank and this file are remade by: bash tools/make-voice-bank.sh
"""

if __name__ == "__main__":
    main()
