"""Reference values of the audio controls, computed independently with Python's math and numpy.

Writes one case per line, the first word naming its kind:
  curve <curve> <min> <max> <position> <value %.6f>
  knobpaint <x> <y> <w> <h> <position> <start> <sweep> <cx> <cy> <radius> <rim> <x1> <y1> <x2> <y2> <width>
  needle <rise ms> <fall ms> <target> <dt> <shown after, float32 as hex>   (a run; 'needlerun' starts one)
  label <value> <text>
"""
import math
import random
import sys

import numpy as np


def knob_value(curve, lo, hi, p):
    d = hi - lo
    if d <= 0:
        return lo
    if curve == 3 and lo > 0 and hi > 0:
        return lo * (hi / lo) ** p
    if curve == 1:
        return lo + d * p * p
    if curve == 2:
        return lo + d * math.sqrt(max(p, 0.0))
    return lo + d * p


def knob_paint(x, y, w, h, pos, start, sweep):
    s = min(w, h)
    r = s / 2
    k = max(2.0, 0.22 * r)
    radius = r - k / 2 - 0.5
    if radius < 1:
        radius = r
    cx, cy = x + w / 2, y + h / 2
    a = (pos * sweep + start) * math.pi / 180
    x1, y1 = cx + 0.18 * radius * math.cos(a), cy + 0.18 * radius * math.sin(a)
    x2, y2 = cx + 0.86 * radius * math.cos(a), cy + 0.86 * radius * math.sin(a)
    return cx, cy, radius, k, x1, y1, x2, y2, max(2.0, 0.26 * radius)


def needle_runs(rng):
    out = []
    for _ in range(20):
        rise = np.float32(max(1.0, rng.uniform(0.5, 500)))
        fall = np.float32(max(1.0, rng.uniform(0.5, 900)))
        shown = np.float32(rng.uniform(-10, 30))
        out.append("needlerun %r %r %s" % (float(rise), float(fall), float(shown).hex()))
        for _ in range(30):
            target = np.float32(rng.uniform(-10, 30))
            gap = rng.choice([rng.uniform(0.0, 0.05), rng.uniform(0.05, 0.5), rng.uniform(0.5, 3.0)])
            dt = np.float32(min(gap, 0.25))
            if dt > 0:
                tau = rise if target > shown else fall
                e = np.exp(np.float32(-dt) / (tau * np.float32(0.001)), dtype=np.float32)
                shown = np.float32(shown + (np.float32(1) - e) * (target - shown))
            out.append("needle %r %r %s" % (float(target), gap, float(shown).hex()))
    return out


def tick_label(v):
    if abs(v) < 10 and v != math.floor(v):
        return "%.1f" % v
    return "%.0f" % v


def main():
    rng = random.Random(55)
    lines = ["curve 3 20 20000 0.5 %.6f" % knob_value(3, 20, 20000, 0.5)]
    for p in (0.0, 0.25, 0.5, 0.75, 1.0):
        lines.append("curve 3 0 1 %r %.6f" % (p, knob_value(3, 0, 1, p)))
    for curve in range(4):
        for _ in range(5):
            lo = rng.uniform(0.01, 50)
            hi = lo + rng.uniform(0.01, 5000)
            p = rng.random()
            lines.append("curve %d %r %r %r %.6f" % (curve, lo, hi, p, knob_value(curve, lo, hi, p)))
    paints = [(0, 0, 64, 64, 0.0, 130, 280), (0, 0, 64, 64, 1.0, 130, 280), (3, 5, 40, 30, 0.5, 130, 280),
              (0, 0, 3, 90, 0.3, 130, 280), (2, 2, 9, 9, 0.8, -90, 180)]
    for _ in range(5):
        paints.append((rng.randint(0, 9), rng.randint(0, 9), rng.randint(3, 80), rng.randint(3, 80), rng.random(),
                       rng.uniform(-180, 180), rng.uniform(-360, 360)))
    for c in paints:
        lines.append("knobpaint " + " ".join(repr(float(v)) for v in c) + " " +
                     " ".join("%.9g" % v for v in knob_paint(*c)))
    lines += needle_runs(rng)
    for v in (4, 2.5, 12, -7.5, 15.5, 14.5, 0.25, -0.05, 9.95, 10, 100, -12):
        lines.append("label %r %s" % (float(v), tick_label(float(v))))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


main()
