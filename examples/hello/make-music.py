#!/usr/bin/env python3
"""Synthesizes hello's music and encodes it to demo.mp3 with `lame`.

Six beats at 120 BPM (3 s, beat b at b x 0.5 s), as long as the film: a kick
on every beat, a bass note per beat and a soft A minor - F major pad. Deterministic, Python's
standard library only; the WAV goes to a temporary file.
"""

import array
import math
import pathlib
import shutil
import subprocess
import sys
import tempfile
import wave

HERE = pathlib.Path(__file__).resolve().parent
RATE = 44100
BEAT = RATE // 2  # samples per beat at 120 BPM
BEATS = 6


def mtof(note):
    return 440.0 * 2 ** ((note - 69) / 12)


def render():
    out = [0.0] * (BEAT * BEATS)

    def add(start, samples):
        for i, value in enumerate(samples):
            if start + i < len(out):
                out[start + i] += value

    kick = [math.sin(2 * math.pi * (45 * t + 120 * (1 - math.exp(-t * 30)) / 30)) * math.exp(-t * 9)
            for t in (i / RATE for i in range(BEAT))]
    bass_notes = [45, 45, 52, 45, 41, 48]
    # (first beat, beats, notes)
    chords = [(0, 4, [57, 60, 64]), (4, 2, [53, 57, 60])]
    for beat in range(BEATS):
        add(beat * BEAT, [0.9 * v for v in kick])
        frequency = mtof(bass_notes[beat])
        add(beat * BEAT, [0.35 * math.sin(2 * math.pi * frequency * i / RATE) * math.exp(-i / RATE * 4)
                          for i in range(BEAT)])
    for first, beats, notes in chords:
        length = beats * BEAT
        for note in notes:
            frequency = mtof(note)
            add(first * BEAT, [0.08 * (math.sin(2 * math.pi * frequency * i / RATE)
                                       + 0.5 * math.sin(2 * math.pi * 2.003 * frequency * i / RATE))
                               * min(1.0, i / 4000, (length - i) / 4000) for i in range(length)])
    peak = max(abs(v) for v in out)
    return [v / peak * 0.89 for v in out]


def main():
    if not shutil.which("lame"):
        print("error: the MP3 encoder `lame` is missing (Debian: apt-get install lame)", file=sys.stderr)
        return 1
    samples = render()
    frames = array.array("h", (int(round(v * 32767)) for v in samples for _ in range(2)))
    if sys.byteorder == "big":
        frames.byteswap()
    with tempfile.TemporaryDirectory() as folder:
        wav = pathlib.Path(folder) / "hello.wav"
        with wave.open(str(wav), "wb") as stream:
            stream.setnchannels(2)
            stream.setsampwidth(2)
            stream.setframerate(RATE)
            stream.writeframes(frames.tobytes())
        subprocess.check_call(["lame", "--silent", "-b", "128", "--cbr", "-q", "2", str(wav),
                               str(HERE / "demo.mp3")])
    return 0


if __name__ == "__main__":
    sys.exit(main())
