#!/usr/bin/python3
# The filter response graph fed from scipy.signal.freqz: two biquads evaluated at the graph's 256 log-spaced
# frequencies, and the commands each view must draw from them, transcribed from the graph's mapping in
# float32 as the widget computes it. Lines: "rect x y w h", "<array> <i> <float.hex>" for magnitude, compare,
# phase and spectrum, then per view "view <mode> <showCompare> <filterKind> <cutoffHz>" followed by its
# commands ("path", "move x y", "line x y", "close", "stroke color width flags", "fill color flags") and "end".
import math
import sys

import numpy as np
from scipy import signal

F = np.float32
FS = 48000.0
RECT = (5, 5, 300, 160)  # the inner rect of a 310 × 170 widget without padding
CURVE, COMPARE, GRID, SPECTRUM = 0xFFC8C8C8, 0xFF807070, 0xFF504040, 0x90807060
WIDTH = F(1.6)


def rbj_lowpass(f0, q):
    w0 = 2 * math.pi * f0 / FS
    alpha = math.sin(w0) / (2 * q)
    c = math.cos(w0)
    return [(1 - c) / 2, 1 - c, (1 - c) / 2], [1 + alpha, -2 * c, 1 - alpha]


def rbj_highpass(f0, q):
    w0 = 2 * math.pi * f0 / FS
    alpha = math.sin(w0) / (2 * q)
    c = math.cos(w0)
    return [(1 + c) / 2, -(1 + c), (1 + c) / 2], [1 + alpha, -2 * c, 1 - alpha]


def response(b, a, freqs):
    _, h = signal.freqz(b, a, worN=freqs, fs=FS)
    db = [F(20 * math.log10(max(abs(v), 1e-30))) for v in h]
    deg = [F(math.degrees(math.atan2(v.imag, v.real))) for v in h]
    return db, deg


class Ops:
    def __init__(self):
        self.lines = []

    def add(self, *words):
        self.lines.append(" ".join(w if isinstance(w, str) else float.hex(float(w)) for w in words))

    def line(self, x0, y0, x1, y1, color, width):
        self.add("path")
        self.add("move", x0, y0)
        self.add("line", x1, y1)
        self.add("stroke", "%d" % color, width, "25")


def freq_x(hz):
    rx, _, rw, _ = RECT
    return F(rx + math.log(hz / 20.0) / math.log(1000.0) * rw)


def point_x(i):
    rx, _, rw, _ = RECT
    return F(rx) + F(i) / F(255) * F(rw)


def grid(ops):
    rx, ry, rw, rh = RECT
    for hz in (100.0, 1000.0, 10000.0):
        x = freq_x(hz)
        ops.line(x, F(ry), x, F(ry + rh), GRID, F(1))
    zero = F(ry) + F(0.3) * F(rh)
    ops.line(F(rx), zero, F(rx + rw), zero, GRID, F(1))


def spectrum(ops, levels):
    rx, ry, rw, rh = RECT
    bottom = F(ry + rh)
    ops.add("path")
    ops.add("move", F(rx), bottom)
    for i, db in enumerate(levels):
        ops.add("line", point_x(i), F(ry) + (F(18) - db) / F(60) * F(rh))
    ops.add("line", F(rx + rw), bottom)
    ops.add("close")
    ops.add("fill", "%d" % SPECTRUM, "5")


def value_curve(ops, values, color, width):
    # The plot helper: at most one value per pixel, values limited to a tenth of the height beyond the edges.
    rx, ry, rw, rh = RECT
    segments = min(rw, len(values)) - 1
    ops.add("path")
    for k in range(segments + 1):
        x = F(rx + float(rw) * k / segments)
        v = values[int((len(values) - 1) * k / segments + 0.5)]
        q = (v - F(-42)) / (F(18) - F(-42))
        q = min(max(q, F(-0.1)), F(1.1))
        row = F(ry) + F(rh) * (F(1) - q)
        ops.add("move" if k == 0 else "line", x, row)
    ops.add("stroke", "%d" % color, width, "26")


def phase(ops, deg):
    rx, ry, rw, rh = RECT
    mid = F(ry) + F(rh) / F(2)
    ops.line(F(rx), mid, F(rx + rw), mid, GRID, F(1))
    runs, run = [], [0]
    for i in range(1, len(deg)):
        if abs(float(deg[i]) - float(deg[i - 1])) > 180:
            runs.append(run)
            run = []
        run.append(i)
    runs.append(run)
    for run in runs:
        if len(run) < 2:
            continue
        ops.add("path")
        for n, i in enumerate(run):
            ops.add("move" if n == 0 else "line", point_x(i), mid - deg[i] / F(180) * F(rh) / F(2))
        ops.add("stroke", "%d" % CURVE, WIDTH, "25")


def main():
    freqs = [20.0 * 1000.0 ** (i / 255.0) for i in range(256)]
    # A resonant low-pass passes 18 dB at its peak and falls below −42 dB at the top; a high-pass compares.
    mag, _ = response(*rbj_lowpass(1000.0, 10.0), freqs)
    cmp_db, _ = response(*rbj_highpass(300.0, 0.7), freqs)
    # A high-pass cascaded with itself turns its phase through a full circle, so it wraps once.
    b, a = rbj_highpass(2000.0, 2.0)
    _, deg = response(np.convolve(b, b), np.convolve(a, a), freqs)
    levels = [F(-30.0 + 40.0 * math.sin(i / 20.0)) for i in range(256)]  # reaches beyond both ends
    out = Ops()
    out.add("rect", *("%d" % v for v in RECT))
    for name, values in (("magnitude", mag), ("compare", cmp_db), ("phase", deg), ("spectrum", levels)):
        for i, v in enumerate(values):
            out.add(name, "%d" % i, v)
    views = (
        (0, 0, 44, 1000.0),  # the magnitude with its cutoff line
        (1, 1, 12, 1000.0),  # over the spectrum with the comparison; kind 12 shows no cutoff
        (2, 0, 45, 1000.0),  # the phase over the spectrum, without a cutoff line
    )
    for mode, compare, kind, cutoff in views:
        out.add("view", "%d" % mode, "%d" % compare, "%d" % kind, F(cutoff))
        grid(out)
        if mode != 0:
            spectrum(out, levels)
        if mode == 2:
            phase(out, deg)
        else:
            if compare:
                value_curve(out, cmp_db, COMPARE, F(0.8) * WIDTH)
            value_curve(out, mag, CURVE, WIDTH)
            if kind in (44, 45, 46):
                x = freq_x(float(F(cutoff)))
                out.line(x, F(RECT[1]), x, F(RECT[1] + RECT[3]), CURVE, WIDTH)
        out.add("end")
    wraps = sum(1 for i in range(1, 256) if abs(float(deg[i]) - float(deg[i - 1])) > 180)
    assert wraps >= 1, "the phase case must wrap"
    assert max(mag) > 18 and min(mag) < -42, "the magnitude case must leave the range at both ends"
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out.lines) + "\n")


main()
