#!/usr/bin/env python3
"""Synthesizes the example production's music and encodes it to demo.mp3.

Deterministic: the same script always writes the same sound (fixed random
seed, Python standard library only). The WAV goes to a temporary file that
`lame` turns into `demo.mp3` beside this script.

The musical frame is fixed because the documents' cuts follow it:
120 BPM, 4/4, 104 beats = 52.0 s, 44100 Hz stereo 16 bit, beat b starts at
sample round(b * 22050).

    beats  0-16  Ink      pad chords, 8th-note pluck arpeggio from beat 8,
                          noise riser over 12-16
    beats 16-40  Garden   crash, kick on every beat, clap on 2 and 4,
                          8th hats, offbeat bass, pad
    beats 40-56  Focus    breakdown: pad and a slow lead melody, quiet hats,
                          riser and snare roll over 52-56
    beats 56-80  Monitor  crash, full drums, 16th arpeggio, rolling bass,
                          drum fill over 76-80
    beats 80-96  Finale   crash, everything together with the lead melody
    beats 96-104 Outro    one last hit (kick, crash, chord) that decays,
                          the pad fades to silence

Usage: python3 examples/demo/make-music.py [--keep-wav] [--output FILE]
"""

import argparse
import array
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import wave
from itertools import accumulate, repeat
from operator import add, mul

SR = 44100
BPM = 120
SAMPLES_PER_BEAT = SR * 60 / BPM  # 22050.0
BEATS = 104
N = round(BEATS * SAMPLES_PER_BEAT)  # 2293200 samples = 52.0 s
PEAK = 10 ** (-1.0 / 20)  # -1 dBFS

TABLE_SIZE = 16384
TABLE_MASK = TABLE_SIZE - 1
TWO_PI = 2 * math.pi

rng = random.Random(20240607)


def at(beat):
    """First sample of a (possibly fractional) beat."""
    return round(beat * SAMPLES_PER_BEAT)


def beats(b):
    """A duration of b beats in samples."""
    return round(b * SAMPLES_PER_BEAT)


def secs(s):
    return round(s * SR)


def mtof(m):
    return 440.0 * 2 ** ((m - 69) / 12)


def pan_gains(p):
    """Constant-power pan, p from -1 (left) to 1 (right)."""
    a = (p + 1) * math.pi / 4
    return math.cos(a), math.sin(a)


# ---------------------------------------------------------------- buffers

def zeros(n):
    return array.array('f', bytes(4 * n))


class Bus:
    """A stereo mix buffer over the whole piece."""

    def __init__(self):
        self.l = zeros(N)
        self.r = zeros(N)

    def add(self, start, src, gl, gr=None, src_r=None):
        """Adds mono src (or src, src_r as a stereo pair) at sample start."""
        if gr is None:
            gr = gl
        if src_r is None:
            src_r = src
        n = len(src)
        if start < 0:
            src, src_r, n, start = src[-start:], src_r[-start:], n + start, 0
        n = min(n, N - start)
        if n <= 0:
            return
        end = start + n
        for buf, s, g in ((self.l, src, gl), (self.r, src_r, gr)):
            if g == 0:
                continue
            seg = s if len(s) == n else s[:n]
            if g != 1.0:
                seg = map(g.__mul__, seg)
            buf[start:end] = array.array('f', map(add, buf[start:end], seg))

    def mix_into(self, other, gain=1.0):
        other.add(0, self.l, gain, gain, self.r)

    def scale(self, curve):
        """Multiplies both channels by a per-sample gain curve."""
        self.l = array.array('f', map(mul, self.l, curve))
        self.r = array.array('f', map(mul, self.r, curve))


def automation(points):
    """A per-sample gain curve through (beat, gain) points, linear between
    them and constant outside."""
    curve = array.array('f')
    pts = [(at(b), g) for b, g in points]
    curve.extend(repeat(pts[0][1], pts[0][0]))
    for (s0, g0), (s1, g1) in zip(pts, pts[1:]):
        n = s1 - s0
        if n <= 0:
            continue
        step = (g1 - g0) / n
        curve.extend([g0 + step * i for i in range(n)])
    curve.extend(repeat(pts[-1][1], N - len(curve)))
    return curve[:N]


# ------------------------------------------------------------ oscillators

_sine = [math.sin(TWO_PI * i / TABLE_SIZE) for i in range(TABLE_SIZE)]
_tables = {}


def table(kind, partials):
    """One band-limited cycle built from `partials` harmonics."""
    key = (kind, partials)
    if key in _tables:
        return _tables[key]
    t = [0.0] * TABLE_SIZE
    for k in range(1, partials + 1):
        if kind == 'pad':      # soft saw
            a = math.exp(-0.28 * k) / k
        elif kind == 'saw':    # brighter saw
            a = math.exp(-0.08 * k) / k
        elif kind == 'bass':   # round saw with a strong fundamental
            a = 1.0 if k == 1 else 0.55 * math.exp(-0.3 * k) / k
        elif kind == 'tri':    # triangle with a hint of second harmonic
            if k == 2:
                a = 0.12
            elif k % 2:
                a = (-1) ** ((k - 1) // 2) / (k * k)
            else:
                a = 0.0
        elif kind == 'soft':   # sine plus an octave
            a = {1: 1.0, 2: 0.3, 3: 0.08}.get(k, 0.0)
        else:
            raise ValueError(kind)
        if a:
            t = list(map(add, t, [a * _sine[(k * i) & TABLE_MASK] for i in range(TABLE_SIZE)]))
    peak = max(abs(v) for v in t)
    t = [v / peak for v in t]
    _tables[key] = t
    return t


def partials_for(freq, limit, top=11000.0):
    return max(1, min(limit, int(top / freq)))


def osc(tab, freq, n, phase=0.0):
    inc = freq * TABLE_SIZE / SR
    return [tab[int(phase + i * inc) & TABLE_MASK] for i in range(n)]


def osc_vibrato(tab, freq, n, rate, depth, delay, rise):
    """Oscillator with a vibrato that fades in after `delay` samples."""
    inc = freq * TABLE_SIZE / SR
    w = TWO_PI * rate / SR
    incs = [inc * (1.0 + depth * min(1.0, max(0.0, (i - delay) / rise)) * math.sin(w * i))
            for i in range(n)]
    return [tab[int(p) & TABLE_MASK] for p in accumulate(incs)]


def envelope(n, attack, release, decay=None, sustain=0.0):
    """Raised-cosine attack and release (in samples) around an exponential
    decay with time constant `decay` samples towards `sustain`."""
    if decay:
        e = list(accumulate(repeat(math.exp(-1.0 / decay), n - 1), mul, initial=1.0))
        if sustain:
            e = [sustain + (1.0 - sustain) * v for v in e]
    else:
        e = [1.0] * n
    a = min(attack, n)
    for i in range(a):
        e[i] *= 0.5 - 0.5 * math.cos(math.pi * i / a)
    r = min(release, n)
    for i in range(r):
        e[n - 1 - i] *= 0.5 - 0.5 * math.cos(math.pi * i / r)
    return e


def vmul(a, b):
    return list(map(mul, a, b))


def vadd(a, b):
    return list(map(add, a, b))


def vscale(a, g):
    return list(map(g.__mul__, a))


def noise(n):
    r = rng.random
    return [2.0 * r() - 1.0 for _ in range(n)]


# ---------------------------------------------------------------- filters

def onepole_lp(x, fc):
    a = 1.0 - math.exp(-TWO_PI * fc / SR)
    y = 0.0
    out = []
    app = out.append
    for v in x:
        y += a * (v - y)
        app(y)
    return out


def onepole_hp(x, fc):
    return list(map(float.__sub__, x, onepole_lp(x, fc)))


def svf(x, fc, q, mode):
    """State-variable filter (trapezoidal); fc is a number or a per-sample
    list. mode: 'lp', 'bp' or 'hp'."""
    k = 1.0 / q
    out = []
    app = out.append
    ic1 = ic2 = 0.0
    sweep = isinstance(fc, list)
    g = math.tan(math.pi * (fc[0] if sweep else fc) / SR)
    a1 = 1.0 / (1.0 + g * (g + k))
    a2 = g * a1
    a3 = g * a2
    for i, v0 in enumerate(x):
        if sweep and (i & 31) == 0:
            g = math.tan(math.pi * fc[i] / SR)
            a1 = 1.0 / (1.0 + g * (g + k))
            a2 = g * a1
            a3 = g * a2
        v3 = v0 - ic2
        v1 = a1 * ic1 + a2 * v3
        v2 = ic2 + a2 * ic1 + a3 * v3
        ic1 = 2.0 * v1 - ic1
        ic2 = 2.0 * v2 - ic2
        if mode == 'lp':
            app(v2)
        elif mode == 'bp':
            app(v1)
        else:
            app(v0 - k * v1 - v2)
    return out


# ------------------------------------------------------------- instruments

_cache = {}


def cached(key, make):
    if key not in _cache:
        _cache[key] = make()
    return _cache[key]


def kick(length=0.45, tau=0.13):
    n = secs(length)
    t = [i / SR for i in range(n)]
    freq = [46.0 + 120.0 * math.exp(-ti / 0.03) + 300.0 * math.exp(-ti / 0.004) for ti in t]
    phases = accumulate([TWO_PI * f / SR for f in freq], initial=0.0)
    body = [math.sin(p) for p, _ in zip(phases, range(n))]
    amp = envelope(n, 8, secs(0.03), decay=secs(tau), sustain=0.0)
    body = vmul(body, amp)
    click = vmul(onepole_lp(noise(secs(0.006)), 2500.0), envelope(secs(0.006), 4, secs(0.004)))
    for i, v in enumerate(click):
        body[i] += 0.35 * v
    drive = 1.6
    norm = math.tanh(drive)
    return [math.tanh(drive * v) / norm for v in body]


def snare(tail=0.16):
    n = secs(tail + 0.12)
    nz = noise(n)
    bright = svf(nz, 2400.0, 0.8, 'bp')
    air = onepole_hp(nz, 5000.0)
    hits = [0.0] * n
    # three quick claps, then the tail
    for off in (0.0, 0.009, 0.019):
        s = secs(off)
        e = envelope(n - s, 6, secs(0.01), decay=secs(0.006))
        for i in range(n - s):
            hits[s + i] += e[i]
    tail_env = envelope(n, secs(0.02), secs(0.04), decay=secs(tail / 2.2))
    body_env = vadd(vscale(hits, 0.55), tail_env)
    noise_part = vmul(vadd(bright, vscale(air, 0.35)), body_env)
    tone_n = secs(0.12)
    tone = vmul(osc(_sine, 190.0, tone_n), envelope(tone_n, 6, secs(0.02), decay=secs(0.035)))
    out = vscale(noise_part, 1.6)
    for i, v in enumerate(tone):
        out[i] += 0.45 * v
    return out


def hat(length=0.05, tau=0.018):
    n = secs(length)
    nz = onepole_lp(svf(noise(n), 7500.0, 0.9, 'hp'), 12000.0)
    return vmul(nz, envelope(n, 6, secs(0.01), decay=secs(tau)))


def crash(length=3.2):
    n = secs(length)

    def side():
        nz = onepole_lp(svf(noise(n), 3800.0, 0.7, 'hp'), 10000.0)
        ring = svf(nz, 5200.0, 4.0, 'bp')
        return vmul(vadd(nz, vscale(ring, 0.6)),
                    envelope(n, secs(0.002), secs(0.3), decay=secs(0.75)))
    return side(), side()


def tom(freq):
    n = secs(0.32)
    t = [i / SR for i in range(n)]
    phases = accumulate([TWO_PI * freq * (1.0 + 0.5 * math.exp(-ti / 0.02)) / SR for ti in t], initial=0.0)
    body = [math.sin(p) for p, _ in zip(phases, range(n))]
    body = vmul(body, envelope(n, 8, secs(0.04), decay=secs(0.11)))
    nz = vmul(svf(noise(n), freq * 4, 0.8, 'bp'), envelope(n, 8, secs(0.02), decay=secs(0.02)))
    return vadd(body, vscale(nz, 0.5))


def riser(length_beats):
    n = beats(length_beats)
    sweep = [400.0 * (7500.0 / 400.0) ** ((i / n) ** 1.6) for i in range(n)]
    amp = [(i / n) ** 2.2 for i in range(n)]
    fade = envelope(n, secs(0.05), secs(0.008))
    amp = vmul(amp, fade)
    sides = []
    for _ in range(2):
        nz = svf(noise(n), sweep, 1.8, 'bp')
        sides.append(vmul(nz, amp))
    return sides


CHORDS = {
    # pad voicing (low root first), bass root, arpeggio tones
    'Am': ([45, 57, 60, 64], 33, [69, 72, 76, 81, 84]),
    'F': ([41, 57, 60, 65], 29, [65, 69, 72, 77, 81]),
    'C': ([48, 55, 60, 64], 36, [67, 72, 76, 79, 84]),
    'G': ([43, 55, 59, 62], 31, [67, 71, 74, 79, 83]),
}

BAR_CHORDS = (['Am', 'F', 'C', 'G'] +                   # Ink
              ['Am', 'F', 'C', 'G', 'F', 'G'] +         # Garden
              ['Am', 'F', 'C', 'G'] +                   # Focus
              ['Am', 'F', 'C', 'G', 'F', 'G'] +         # Monitor
              ['Am', 'F', 'C', 'G'] +                   # Finale
              ['Am', 'Am'])                             # Outro


def pad_chord(name, n, attack, release):
    """Two detuned voices per note, spread left and right."""
    voicing = CHORDS[name][0]
    left = [0.0] * n
    right = [0.0] * n
    for j, m in enumerate(voicing):
        gain = 0.55 if j == 0 else 1.0
        for cents, pan in ((-9.0, -0.6), (9.0, 0.6)):
            f = mtof(m + cents / 100.0)
            w = osc(table('pad', partials_for(f, 10)), f, n, phase=rng.random() * TABLE_SIZE)
            gl, gr = pan_gains(pan)
            left = vadd(left, vscale(w, gain * gl))
            right = vadd(right, vscale(w, gain * gr))
    env = envelope(n, attack, release)
    return vmul(left, env), vmul(right, env)


def pluck(m, n):
    f = mtof(m)
    bright = osc(table('saw', partials_for(f, 14, 9000.0)), f, n)
    soft = osc(table('soft', 3), f, n)
    e1 = envelope(n, secs(0.002), secs(0.02), decay=secs(0.05))
    e2 = envelope(n, secs(0.003), secs(0.02), decay=secs(0.22))
    return vadd(vmul(bright, e1), vscale(vmul(soft, e2), 0.7))


def bass_note(m, n, tau=0.18, sustain=0.6):
    f = mtof(m)
    w = osc(table('bass', partials_for(f, 12, 1500.0)), f, n)
    return vmul(w, envelope(n, secs(0.004), secs(0.015), decay=secs(tau), sustain=sustain))


def lead_note(m, n):
    f = mtof(m)
    w = osc_vibrato(table('tri', partials_for(f, 7, 8000.0)), f, n,
                    rate=5.2, depth=0.0045, delay=secs(0.22), rise=secs(0.35))
    return vmul(w, envelope(n, secs(0.04), secs(0.12), decay=secs(1.6), sustain=0.7))


# ------------------------------------------------------------------ effects

def pingpong(src, delay, feedback):
    """Echoes of mono src alternating left and right, `delay` samples apart;
    computed a delay-length block at a time."""
    a = zeros(N)
    b = zeros(N)
    for s in range(delay, N, delay):
        e = min(s + delay, N)
        n = e - s
        prev = slice(s - delay, s - delay + n)
        a[s:e] = array.array('f', map(add, src[prev], map(feedback.__mul__, b[prev])))
        b[s:e] = array.array('f', map(feedback.__mul__, a[prev]))
    return a, b


# -------------------------------------------------------------- arrangement

def render():
    t0 = time.time()
    drums = Bus()
    pad = Bus()
    music = Bus()   # bass, arpeggio, lead
    send = zeros(N)  # mono delay send

    def add_send(start, src, gain):
        n = min(len(src), N - start)
        send[start:start + n] = array.array('f', map(add, send[start:start + n],
                                                     map(gain.__mul__, src[:n])))

    kick_s = cached('kick', kick)
    snare_s = cached('snare', snare)
    roll_s = cached('roll', lambda: snare(0.07))
    hat_s = cached('hat', hat)
    open_hat_s = cached('ohat', lambda: hat(0.2, 0.07))
    crash_l, crash_r = cached('crash', crash)

    kick_beats = []

    def kick_at(b, g=1.0):
        drums.add(at(b), kick_s, 0.8 * g)
        kick_beats.append(b)

    def snare_at(b, g=1.0, s=None):
        drums.add(at(b), s or snare_s, 0.42 * g)

    def hat_at(b, g=1.0, sound=None, p=0.3):
        gl, gr = pan_gains(p)
        drums.add(at(b), sound or hat_s, 0.38 * g * gl, 0.38 * g * gr)

    def crash_at(b, g=1.0):
        drums.add(at(b), crash_l, 0.16 * g, 0.16 * g, crash_r)

    # --- drums
    for b in range(16, 40):                       # Garden
        kick_at(b)
        if b % 4 in (1, 3):
            snare_at(b)
        hat_at(b, 0.55)
        hat_at(b + 0.5, 1.0)
    crash_at(16)

    for b in range(40, 52):                       # Focus: quiet hats
        hat_at(b + 0.5, 0.4)
    for i in range(8):                            # snare roll 52-56
        snare_at(52 + i * 0.5, 0.25 + 0.1 * i / 8, roll_s)
    for i in range(4):
        snare_at(54 + i * 0.25, 0.4 + 0.15 * i / 4, roll_s)
    for i in range(8):
        snare_at(55 + i * 0.125, 0.55 + 0.35 * i / 8, roll_s)

    for b in range(56, 96):                       # Monitor and Finale
        finale = b >= 80
        fill = 76 <= b < 80
        kick_at(b)
        if b < 78 and b % 4 in (1, 3):
            snare_at(b)
        if finale and b % 4 in (1, 3):
            snare_at(b, 0.5, roll_s)              # extra body in the Finale
        if b < 78:
            hat_at(b, 0.55)
            hat_at(b + 0.5, 1.0)
            if finale:
                hat_at(b + 0.25, 0.35, p=0.45)
                hat_at(b + 0.75, 0.35, p=0.45)
                hat_at(b + 0.5, 0.35, open_hat_s, p=-0.2)
        if fill and b == 78:
            for i in range(4):
                snare_at(78 + i * 0.25, 0.55 + 0.15 * i, roll_s)
    for i, f in enumerate((196.0, 165.0, 139.0, 110.0)):   # toms, high to low
        tl, tr = pan_gains(0.5 - i * 0.33)
        tm = cached(('tom', f), lambda f=f: tom(f))
        drums.add(at(79 + i * 0.25), tm, 0.5 * tl, 0.5 * tr)
    crash_at(56)
    crash_at(80)

    # final hit
    big_kick = cached('bigkick', lambda: kick(1.2, 0.4))
    drums.add(at(96), big_kick, 0.75)
    kick_beats.append(96)
    crash_at(96, 1.2)

    # risers
    for start in (12, 52):
        rl, rr = cached('riser', lambda: riser(4))
        drums.add(at(start), rl, 0.22, 0.22, rr)
    print(f"  drums      {time.time() - t0:5.1f} s")

    # --- pad: one chord a bar, with a release that overlaps the next bar
    bar_n = beats(4)
    for bar, name in enumerate(BAR_CHORDS[:24]):
        l, r = cached(('pad', name), lambda name=name: pad_chord(name, bar_n + secs(0.6), secs(0.35), secs(0.6)))
        pad.add(at(bar * 4), l, 1.0, 1.0, r)
    l, r = pad_chord('Am', beats(8), secs(0.01), secs(0.2))       # the last chord
    pad.add(at(96), l, 1.0, 1.0, r)
    # the hit's brighter chord stab
    stab_l = [0.0] * secs(4.0)
    stab_r = [0.0] * secs(4.0)
    for j, m in enumerate([57, 60, 64, 69]):
        for cents, p in ((-7.0, -0.5), (7.0, 0.5)):
            f = mtof(m + cents / 100)
            w = osc(table('saw', partials_for(f, 14, 8000.0)), f, len(stab_l), rng.random() * TABLE_SIZE)
            gl, gr = pan_gains(p)
            stab_l = vadd(stab_l, vscale(w, gl))
            stab_r = vadd(stab_r, vscale(w, gr))
    e = envelope(len(stab_l), secs(0.004), secs(0.5), decay=secs(0.7))
    music.add(at(96), vmul(stab_l, e), 0.09, 0.09, vmul(stab_r, e))
    pad.scale(automation([
        (0, 0.0), (3, 1.0),            # Ink fades in
        (16, 1.0), (16.01, 0.7),       # under the drums
        (40, 0.7), (40.01, 1.0),       # Focus: up front
        (56, 1.0), (56.01, 0.6),
        (80, 0.6), (80.01, 0.7),
        (96, 0.7), (96.01, 1.0),
        (100, 0.45), (103.6, 0.0),     # Outro fades to silence
    ]))
    print(f"  pad        {time.time() - t0:5.1f} s")

    # --- bass
    for bar in range(4, 24):
        name = BAR_CHORDS[bar]
        if 10 <= bar < 14:
            continue                                  # breakdown
        root = CHORDS[name][1]
        for beat in range(4):
            b = bar * 4 + beat
            if bar < 10:                              # Garden: offbeat 8ths
                n = cached(('bass', root, 'off'), lambda root=root: bass_note(root, beats(0.45)))
                music.add(at(b + 0.5), n, 0.4)
            else:                                     # rolling 16ths
                for sub, dm in ((0.25, 0), (0.5, 12), (0.75, 0)):
                    key = ('bass', root + dm, 'roll')
                    n = cached(key, lambda m=root + dm: bass_note(m, beats(0.23), tau=0.09, sustain=0.4))
                    music.add(at(b + sub), n, 0.4 if dm == 0 else 0.26)
    low = bass_note(33, secs(3.5), tau=0.9, sustain=0.0)
    music.add(at(96), low, 0.35)
    print(f"  bass       {time.time() - t0:5.1f} s")

    # --- arpeggio
    def arp_note(b, m, length, gain, pan):
        n = cached(('pluck', m, length), lambda: pluck(m, length))
        gl, gr = pan_gains(pan)
        music.add(at(b), n, gain * gl, gain * gr)
        add_send(at(b), n, gain * 0.5)

    eighths = [0, 1, 2, 3, 4, 3, 2, 1]
    for bar in (2, 3):
        tones = CHORDS[BAR_CHORDS[bar]][2]
        for i, idx in enumerate(eighths):
            g = 0.1 + 0.05 * ((bar - 2) * 8 + i) / 16    # grows into Garden
            arp_note(bar * 4 + i * 0.5, tones[idx], beats(0.5) + secs(0.25), g, -0.25 if i % 2 else 0.25)
    sixteenths = [0, 1, 2, 3, 4, 3, 2, 1, 0, 2, 1, 3, 2, 4, 3, 1]
    for bar in range(14, 24):
        tones = CHORDS[BAR_CHORDS[bar]][2]
        for i, idx in enumerate(sixteenths):
            b = bar * 4 + i * 0.25
            if 76 <= b < 80 and i >= 8:
                continue                              # room for the fill
            g = (0.11 if i % 4 == 0 else 0.075) * (0.9 if bar >= 20 else 1.0)
            arp_note(b, tones[idx] + (12 if bar >= 20 and i % 8 == 7 else 0),
                     beats(0.25) + secs(0.2), g, 0.3 if i % 2 else -0.3)
    print(f"  arpeggio   {time.time() - t0:5.1f} s")

    # --- lead melody
    focus = [(40, 76, 2), (42, 74, 1), (43, 72, 1),
             (44, 72, 3), (47, 69, 1),
             (48, 67, 2), (50, 72, 1), (51, 76, 1),
             (52, 74, 3.75)]
    finale = [(80, 81, 1.5), (81.5, 79, 0.5), (82, 76, 2),
              (84, 77, 1), (85, 76, 1), (86, 72, 2),
              (88, 76, 1), (89, 79, 1), (90, 79, 2),
              (92, 74, 1.5), (93.5, 71, 0.5), (94, 74, 1), (95, 71, 1)]
    for phrase, gain in ((focus, 0.3), (finale, 0.3)):
        for b, m, length in phrase:
            n = lead_note(m, beats(length) + secs(0.1))
            music.add(at(b), n, gain)
            add_send(at(b), n, gain * 0.6)
    last = vmul(lead_note(69, secs(3.8)), envelope(secs(3.8), 1, secs(2.5)))
    music.add(at(96), last, 0.28)
    add_send(at(96), last, 0.12)
    print(f"  lead       {time.time() - t0:5.1f} s")

    # --- delay: dotted-8th ping-pong, darkened
    send = array.array('f', onepole_hp(onepole_lp(send, 3500.0), 200.0))
    echo_l, echo_r = pingpong(send, beats(0.75), 0.42)
    music.add(0, echo_l, 0.45, 0.12, echo_r)
    music.add(0, echo_r, 0.12, 0.45, echo_l)
    print(f"  delay      {time.time() - t0:5.1f} s")

    # --- sidechain: pad and music dip on every kick
    duck = array.array('f', repeat(1.0, N))
    dip_n = beats(0.9)
    dip = array.array('f', [1.0 - 0.35 * math.exp(-i / secs(0.09)) * min(1.0, i / secs(0.004))
                            for i in range(dip_n)])
    for b in kick_beats:
        s = at(b)
        e = min(s + dip_n, N)
        duck[s:e] = dip[:e - s]
    pad.scale(duck)
    music.scale(duck)

    master = Bus()
    drums.mix_into(master, 1.0)
    pad.mix_into(master, 0.12)
    music.mix_into(master, 1.0)
    # nothing may ring past the end
    master.scale(automation([(0, 1.0), (103.5, 1.0), (104, 0.0)]))
    print(f"  mix        {time.time() - t0:5.1f} s")
    return master


def write_wav(path, bus):
    peak = max(max(bus.l), -min(bus.l), max(bus.r), -min(bus.r))
    scale = PEAK * 32767.0 / peak
    r = rng.random

    def to_pcm(ch):
        # TPDF dither, then round
        return array.array('h', [int(math.floor(v * scale + r() - r() + 0.5)) for v in ch])

    frames = array.array('h', bytes(4 * N))
    frames[0::2] = to_pcm(bus.l)
    frames[1::2] = to_pcm(bus.r)
    if sys.byteorder == 'big':
        frames.byteswap()
    with wave.open(path, 'wb') as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(SR)
        w.writeframes(frames.tobytes())
    return peak


def find_lame(root):
    if shutil.which('lame'):
        return True
    installer = os.path.join(root, 'tools', 'install-deps.sh')
    if os.path.exists(installer) and shutil.which('bash'):
        print("lame is missing; running: bash tools/install-deps.sh lame")
        subprocess.call(['bash', installer, 'lame'], cwd=root)
    if shutil.which('lame'):
        return True
    print("error: the MP3 encoder `lame` is not installed and could not be installed.\n"
          "Install it (Debian: apt-get install lame) and run this script again.",
          file=sys.stderr)
    return False


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser(description="Synthesize the example demo's music.")
    ap.add_argument('--output', default=os.path.join(here, 'demo.mp3'),
                    help='MP3 file to write (default: demo.mp3 beside this script)')
    ap.add_argument('--keep-wav', action='store_true',
                    help='also keep the 16-bit WAV beside the MP3')
    args = ap.parse_args()

    if not find_lame(root):
        return 1
    start = time.time()
    print("Synthesizing 104 beats at 120 BPM (52.0 s)...")
    bus = render()
    out_dir = os.path.dirname(os.path.abspath(args.output))
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, 'demo.wav')
        peak = write_wav(wav, bus)
        print(f"  wav        {time.time() - start:5.1f} s (mix peak {peak:.3f}, normalised to -1 dBFS)")
        subprocess.check_call(['lame', '--silent', '-b', '128', '--cbr', '-q', '2', wav, args.output])
        if args.keep_wav:
            shutil.copyfile(wav, os.path.splitext(args.output)[0] + '.wav')
    print(f"Wrote {os.path.relpath(args.output)} in {time.time() - start:.1f} s")
    return 0


if __name__ == '__main__':
    sys.exit(main())
