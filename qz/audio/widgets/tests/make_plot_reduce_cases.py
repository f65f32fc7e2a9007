#!/usr/bin/python3
# Column reduction, level pyramid and band rows of the waveform plot, transcribed plainly (one sample at
# a time, float32 samples through numpy) over random arrays, views, mappings and scan limits.
# Lines: "reduce <kind> <ring> <n> <x0> <x1> <count> <scanLimit> <mapped> <mapA> <mapB>",
# "pyramid <n> <baseBlock> <levelShift> <x0> <x1> <count> <mapped> <mapA> <mapB>",
# "band <y> <h> <bottom> <top> <count>", "gradrows <ry> <rh> <blend> <a> <b> <n>", each followed by
# "in <floats>" and "out <floats>"; every number is float.hex. Mappings are x -> (x - mapA) * mapB.
import math
import random
import sys

import numpy as np

f32 = np.float32


def hexes(values):
    return " ".join(float.hex(float(v)) for v in values)


def mapping(mapped, a, b):
    return (lambda x: (x - a) * b) if mapped else None


def reduce_columns(values, kind, ring, x0, x1, count, scan_limit, mp):
    n = len(values)

    def at(j):
        return values[j % n] if ring else values[min(max(j, 0), n - 1)]

    out = []
    w = (x1 - x0) / count
    a = x0
    for _ in range(count):
        b = a + w
        e = min(x1, b)
        if mp:
            s = mp(a)
            span = mp(b) - s
            e = mp(e)
        else:
            s, span = a, w
        k = int(s)  # toward zero
        end = math.ceil(e)
        if scan_limit != 0:
            end = min(end, k + scan_limit)
        if span <= 1.0:
            t = s - k
            if kind == 1:
                v = (1.0 - t) * float(at(k)) + t * float(at(k + 1))
            elif kind == 2:
                p0, p1, p2, p3 = (float(at(k + d)) for d in (-1, 0, 1, 2))
                c3 = (-p0 + 3.0 * p1 - 3.0 * p2 + p3) / 6.0
                c2 = (p0 + p2) / 2.0 - p1
                c1 = (p2 - p0) / 2.0
                c0 = (p0 + 4.0 * p1 + p2) / 6.0
                v = c3 * t * t * t + c2 * t * t + c1 * t + c0
            else:
                v = float(at(k))
            out.append((f32(v), f32(v)))
        else:
            mn = mx = at(k)
            for j in range(k + 1, end):
                x = at(j)
                if x < mn:
                    mn = x
                if x > mx:
                    mx = x
            out.append((mn, mx))
        a += w
    return out


def build_pyramid(values, base, shift):
    n = len(values)
    e = -(-n // base)
    levels = [[(min(values[i * base:(i + 1) * base]), max(values[i * base:(i + 1) * base])) for i in range(e)]]
    while e > 1:
        below = levels[-1]
        f = 1 << shift
        e = -(-e // f)
        levels.append([(min(m for m, _ in below[i * f:(i + 1) * f]), max(x for _, x in below[i * f:(i + 1) * f]))
                       for i in range(e)])
    return levels


def level_for(levels, shift, s):
    if s < 2:
        return 0
    l = int(math.floor(math.log2(s))) // shift - 1
    return min(max(l, 0), len(levels) - 1)


def combined(level, first, end):
    entries = level[first:max(end, first + 1)]
    return (min(m for m, _ in entries), max(x for _, x in entries))


def pyramid_min_max(levels, n, base, shift, a, b):
    f = min(max(min(a, b), 0), n - 1)
    g = min(n, max(max(a, b), f + 1))
    l = level_for(levels, shift, g - f)
    m = base << (l * shift)
    e = len(levels[l])
    return combined(levels[l], min(f // m, e - 1), min(-(-g // m), e))


def pyramid_columns(levels, n, base, shift, a, span, count):
    c = span / count
    l = level_for(levels, shift, c)
    m = base << (l * shift)
    e = len(levels[l])
    first = min(max(math.ceil(-a / c), 0), count) if a < 0 else 0
    last = min(max(int((n - a) / c), 0), count) if a + span > n else count
    out = [(f32(0), f32(0))] * count
    for k in range(first, last):
        lo = min(min(max(int(k * c + a), 0), n - 1) // m, e - 1)
        to = min(n, max(0, math.ceil((k + 1) * c + a)))
        out[k] = combined(levels[l], lo, min(e, -(-int(to) // m)))
    return out


def reduce_with_pyramid(values, base, shift, x0, x1, count, mp):
    levels = build_pyramid(values, base, shift)
    n = len(values)
    d = (x1 - x0) / count
    assert math.trunc(d) >= base
    if mp:
        out = []
        a = x0
        for _ in range(count):
            s, e = mp(a), mp(a + d)
            out.append(pyramid_min_max(levels, n, base, shift, math.floor(min(s, e)), math.ceil(max(s, e))))
            a += d
        return out
    start = math.floor(x0)
    return pyramid_columns(levels, n, base, shift, start, math.ceil(x1) - start, count)


def band_rows(y, h, bottom, top, columns):
    def row(v):
        q = (f32(v) - bottom) / (top - bottom)
        q = min(max(q, f32(-0.1)), f32(1.1))
        return f32(y) + f32(h) * (f32(1.0) - q)
    return [(row(mx), row(mn)) for mn, mx in columns]


def gradient_rows(ry, rh, k, a, b, positions):
    ry, rh, k, a, b = f32(ry), f32(rh), f32(k), f32(a), f32(b)
    D = b - a
    weight = (f32(1) - k) / rh if rh > 0 else f32(0)
    offset = (f32(1) - k) * ry / rh if rh > 0 else f32(0)
    rows = []
    for p in positions:
        if not D > 0:
            rows.append(a)
            continue
        Y = (f32(p) + offset + k * a / D) / (weight + k / D)
        rows.append(min(max(Y, a), b))
    return rows


def main():
    rng = random.Random(86)
    out = open(sys.argv[1], "w")
    with np.errstate(all="ignore"):
        for case in range(240):
            n = rng.choice([1, 2, 5, 37, 400, 1500])
            values = np.array([rng.uniform(-1.0, 1.0) for _ in range(n)], dtype=np.float32)
            kind, ring = case % 3 + 1, (case // 3) % 2 == 1
            count = rng.choice([1, 7, 64, 200])
            zoomed_in = rng.random() < 0.4
            x0 = rng.uniform(-0.3 * n, n)
            x1 = x0 + (rng.uniform(0.5, 8.0) if zoomed_in else rng.uniform(0.2 * n, 2.5 * n))
            scan = rng.choice([0, 0, 3, 40])
            mapped = rng.random() < 0.3
            ma, mb = rng.uniform(-5.0, 5.0), rng.uniform(0.5, 2.0)
            cols = reduce_columns(values, kind, ring, x0, x1, count, scan, mapping(mapped, ma, mb))
            out.write("reduce %d %d %d %s %s %d %d %d %s %s\n" % (kind, ring, n, float.hex(x0), float.hex(x1), count,
                                                                 scan, mapped, float.hex(ma), float.hex(mb)))
            out.write("in %s\nout %s\n" % (hexes(values), hexes(v for c in cols for v in c)))
        for case in range(60):
            n = rng.choice([100, 1000, 5000])
            values = np.array([rng.uniform(-1.0, 1.0) for _ in range(n)], dtype=np.float32)
            base, shift = rng.choice([1, 4, 16]), rng.choice([1, 2, 3])
            count = rng.choice([5, 50])
            x0 = rng.uniform(-0.3 * n, 0.5 * n)
            x1 = x0 + max(rng.uniform(0.3 * n, 2.0 * n), base * count + 1.0)
            mapped = rng.random() < 0.3
            ma, mb = rng.uniform(-5.0, 5.0), rng.uniform(0.5, 2.0)
            cols = reduce_with_pyramid(values, base, shift, x0, x1, count, mapping(mapped, ma, mb))
            out.write("pyramid %d %d %d %s %s %d %d %s %s\n" % (n, base, shift, float.hex(x0), float.hex(x1), count,
                                                               mapped, float.hex(ma), float.hex(mb)))
            out.write("in %s\nout %s\n" % (hexes(values), hexes(v for c in cols for v in c)))
        for case in range(40):
            y, h = rng.randint(-20, 50), rng.randint(1, 600)
            bottom = f32(rng.uniform(-2.0, 0.5))
            top = f32(bottom + rng.uniform(0.1, 3.0))
            count = rng.randint(1, 30)
            cols = []
            for _ in range(count):
                a, b = sorted(f32(rng.uniform(-3.0, 3.0)) for _ in range(2))
                cols.append((a, b))
            rows = band_rows(y, h, bottom, top, cols)
            out.write("band %d %d %s %s %d\n" % (y, h, float.hex(float(bottom)), float.hex(float(top)), count))
            out.write("in %s\nout %s\n" % (hexes(v for c in cols for v in c), hexes(v for r in rows for v in r)))
        for case in range(60):
            ry, rh = rng.randint(0, 40), rng.choice([0, 50, 300])
            k = f32(rng.choice([1.0, 0.5, rng.uniform(0.01, 1.0)]))
            a = f32(rng.uniform(ry - 10, ry + rh))
            b = f32(a + rng.choice([0.0, -2.0, rng.uniform(0.5, 200.0)]))
            positions = sorted(f32(rng.random()) for _ in range(rng.randint(2, 8)))
            rows = gradient_rows(ry, rh, k, a, b, positions)
            out.write("gradrows %d %d %s %s %s %d\n" % (ry, rh, float.hex(float(k)), float.hex(float(a)),
                                                        float.hex(float(b)), len(positions)))
            out.write("in %s\nout %s\n" % (hexes(positions), hexes(rows)))


main()
