#!/usr/bin/python3
"""Grid lines of seeded random views (zoom, offset, spacing, thickness, DPI ratio) placed by an independent
transcription of the adaptive grid's paint rules (standard library only). Per case:
    case <spacing> <from> <to> <t0> <t1> <t2> <x0> <y0> <x1> <y1> <x> <y> <w> <h>
    fill <x> <y> <w> <h> <colour> ... one line per filled rectangle, in paint order
    end
Doubles are written with float.hex, thicknesses are float32 values.
Usage: make_grid_line_cases.py OUT"""

import math
import random
import struct
import sys

COLOURS = (0x40FF0000, 0xC0FF0000, 0xFFFF00FF)
UNSET = -5555


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def away(v):
    """Round half away from zero."""
    if v < 0:
        return -away(-v)
    r = math.floor(v)
    return r + 1 if v - r >= 0.5 else r


def scaled_length(v, frm, to, single):
    if v == 0 or v <= UNSET or frm == to or frm == 0:
        return v
    if single:
        return f32(f32(v * f32(to)) / f32(frm))
    return v * to / frm


def half(p):
    """Integer halving toward zero."""
    return -((-p) // 2) if p < 0 else p // 2


def paint(spacing, frm, to, thick, x0, y0, x1, y1, X, Y, W, H):
    if not all(math.isfinite(v) for v in (x0, y0, x1, y1)):
        return []
    if not (x1 - x0 >= 1) or not (y1 - y0 >= 1) or W <= 0 or H <= 0:
        return []
    s = max(1.0, scaled_length(float(spacing), frm, to, False))
    axes = []
    for low, high, pixels in ((x0, x1, W), (y0, y1, H)):
        try:
            step = 2.0 ** math.ceil(math.log2(s * (high - low) / pixels))
        except OverflowError:
            return []
        if not math.isfinite(step) or step <= 0:
            return []
        b = math.floor(low / step)
        if not abs(b) < 9.0e15:
            return []
        axes.append((low, high, pixels, step, b * step, int(b), int(pixels / s) + 2))
    out = []
    for level, m in enumerate((1, 4, 16)):
        p = away(scaled_length(thick[level], frm, to, True))
        for vertical, (low, high, pixels, step, first, index, budget) in zip((True, False), axes):
            back = abs(index) % m * (1 if index >= 0 else -1)
            u = first - back * step
            k = index - back
            walked = 0
            while u < high and walked < budget:
                if not (level < 2 and k % (4 * m) == 0):
                    r = away((u - low) * pixels / (high - low))
                    origin, extent = (X, W) if vertical else (Y, H)
                    at = origin + r - half(p)
                    lo, hi = max(at, origin), min(at + p, origin + extent)
                    if hi > lo:
                        out.append((lo, Y, hi - lo, H) if vertical else (X, lo, W, hi - lo))
                        out[-1] = out[-1] + (COLOURS[level],)
                walked += 1
                u += m * step
                k += m
    return out


def main():
    rng = random.Random(13212)
    lines = []
    for _ in range(300):
        spacing = rng.choice((12, 12, 5, 30, 1, 0, UNSET))
        frm, to = rng.choice(((96, 96), (96, 144), (96, 192), (144, 96), (96, 120)))
        thick = tuple(f32(rng.choice((1.0, 1.0, 2.0, 3.0, 0.5, 1.5, 2.5, 0.25))) for _ in range(3))
        W, H = rng.randint(1, 700), rng.randint(1, 500)
        X, Y = rng.randint(-40, 40), rng.randint(-40, 40)
        zx = 2.0 ** rng.uniform(-6.0, 6.0)
        zy = zx if rng.random() < 0.7 else 2.0 ** rng.uniform(-6.0, 6.0)
        x0, y0 = rng.uniform(-3000.0, 3000.0), rng.uniform(-3000.0, 3000.0)
        x1, y1 = x0 + W / zx, y0 + H / zy
        fills = paint(spacing, frm, to, thick, x0, y0, x1, y1, X, Y, W, H)
        lines.append("case %d %d %d %s %s %s %s %s %s %s %d %d %d %d" % (
            spacing, frm, to, *(t.hex() for t in thick), x0.hex(), y0.hex(), x1.hex(), y1.hex(), X, Y, W, H))
        lines.extend("fill %d %d %d %d 0x%08X" % f for f in fills)
        lines.append("end")
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


main()
