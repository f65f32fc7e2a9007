#!/usr/bin/env python3
"""Writes seeded gradient stop list cases computed by a Python transcription of the list's rules.

Every row starts with a list built by inserting stops in the given order:
  KIND N c p m ... (N triples: packed colour, position, midpoint as inserted)
then, by KIND:
  color  ... t EXPECTED                  the colour at t
  insert ... p c m INDEX M c p m ...     the index of one more inserted stop and the stops afterwards
  insertat ... p INDEX M c p m ...       the same for a stop taking the list's colour at p
  reverse ... M c p m ...                the stops after mirroring
  position ... i x CHANGED M c p m ...   the answer of moving stop i to x and the stops afterwards
Floats are written with float.hex, so both sides read the same float32 values. Positions and midpoints are
rounded to float32 with struct wherever the list stores or computes them in float; the interpolation is in
double as the list does it.
"""
import math
import random
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


MID_MIN = f32(0.0001)
MID_MAX = f32(0.9999)
WIDTH_EPS = f32(1e-6)
HALF_EPS = f32(1e-4)
LN_HALF = -0.6931472


def clamp01(v):
    return 1.0 if v > 1.0 else (v if v > 0.0 else 0.0)


def clamp_mid(m):
    return MID_MAX if m > MID_MAX else (m if m > MID_MIN else MID_MIN)


def pack_byte(x):
    return 255 if x > 254.5 else int(max(0.0, x + 0.5))


def lerp_premultiplied(a, b, t):
    aa = ((a >> 24) & 255) / 255.0
    ab = ((b >> 24) & 255) / 255.0
    alpha = aa + (ab - aa) * t
    out = 0
    if alpha > 1e-6:
        for shift in (0, 8, 16):
            xa = (a >> shift) & 255
            xb = (b >> shift) & 255
            out |= pack_byte((xa * aa + (xb * ab - xa * aa) * t) / alpha) << shift
    return out | pack_byte(alpha * 255.0) << 24


def color_at(stops, t):
    if not stops:
        return 0
    if len(stops) == 1:
        return stops[0][0]
    t = clamp01(f32(t))
    if not t > stops[0][1]:
        return stops[0][0]
    if t >= stops[-1][1]:
        return stops[-1][0]
    for i in range(len(stops) - 1):
        (cl, pl, ml), (cr, pr, _) = stops[i], stops[i + 1]
        if pl <= t <= pr:
            width = f32(pr - pl)
            if not width > WIDTH_EPS:
                return cr
            f = f32(f32(t - pl) / width)
            m = clamp_mid(ml)
            if abs(f32(m - 0.5)) > HALF_EPS:
                f = f ** (LN_HALF / math.log(m))
            return lerp_premultiplied(cl, cr, f)
    return stops[-1][0]


def insert(stops, p, c, m):
    p = clamp01(f32(p))
    m = clamp_mid(f32(m))
    index = next((i for i, s in enumerate(stops) if s[1] > p), len(stops))
    stops.insert(index, (c, p, m))
    return index


def reverse(stops):
    n = len(stops)
    if n == 0:
        return
    if n == 1:
        c, p, m = stops[0]
        stops[0] = (c, f32(1.0 - p), m)
        return
    old = list(stops)
    for j in range(n):
        c, p, _ = old[n - 1 - j]
        m = f32(1.0 - old[n - 2 - j][2]) if j < n - 1 else 0.5
        stops[j] = (c, f32(1.0 - p), m)


def set_position(stops, i, x):
    if i < 0 or i >= len(stops) or math.isnan(x):
        return False
    lower = stops[i - 1][1] if i > 0 else 0.0
    upper = stops[i + 1][1] if i + 1 < len(stops) else 1.0
    p = upper if x > upper else max(lower, x)
    if stops[i][1] == p:
        return False
    stops[i] = (stops[i][0], p, stops[i][2])
    return True


def hexf(x):
    return float.hex(float(x))


def stops_text(stops):
    return " ".join([str(len(stops))] + ["%d %s %s" % (c, hexf(p), hexf(m)) for c, p, m in stops])


def random_position(rng):
    roll = rng.random()
    if roll < 0.06:
        return rng.choice([-0.5, 1.5, 0.0, 1.0, float("nan"), float("inf"), -float("inf"), 1e30])
    if roll < 0.25:
        return f32(rng.choice([0.0, 0.25, 0.5, 0.75, 1.0]))
    return f32(rng.random())


def random_midpoint(rng):
    roll = rng.random()
    if roll < 0.1:
        return rng.choice([0.0, 1.0, 0.5, float("nan"), 1e-5, -3.0])
    return f32(rng.uniform(0.02, 0.98))


def random_color(rng):
    alpha = rng.choice([255, 255, 0, rng.randrange(256)])
    return rng.randrange(1 << 24) | alpha << 24


def main(out_path):
    rng = random.Random(16108)
    rows = []
    kinds = ["color", "color", "insert", "insertat", "reverse", "position"]
    for case in range(5000):
        kind = kinds[case % len(kinds)]
        inserted = [(random_color(rng), random_position(rng), random_midpoint(rng))
                    for _ in range(rng.choice([0, 1, 2, 2, 3, 4, 5, 8, 9, 12]))]
        stops = []
        for c, p, m in inserted:
            insert(stops, p, c, m)
        head = "%s %d %s" % (kind, len(inserted),
                             " ".join("%d %s %s" % (c, hexf(p), hexf(m)) for c, p, m in inserted))
        if kind == "color":
            t = random_position(rng) if rng.random() < 0.3 else f32(rng.random())
            rows.append("%s %s %d" % (head, hexf(t), color_at(stops, t)))
        elif kind == "insert":
            p, c, m = random_position(rng), random_color(rng), random_midpoint(rng)
            index = insert(stops, p, c, m)
            rows.append("%s %s %d %s %d %s" % (head, hexf(p), c, hexf(m), index, stops_text(stops)))
        elif kind == "insertat":
            p = random_position(rng)
            q = clamp01(f32(p))
            index = insert(stops, q, color_at(stops, q), 0.5)
            rows.append("%s %s %d %s" % (head, hexf(p), index, stops_text(stops)))
        elif kind == "reverse":
            reverse(stops)
            rows.append("%s %s" % (head, stops_text(stops)))
        else:
            i = rng.randrange(-1, len(stops) + 1)
            x = random_position(rng) if rng.random() < 0.5 else f32(rng.uniform(-0.2, 1.2))
            changed = set_position(stops, i, x)
            rows.append("%s %d %s %d %s" % (head, i, hexf(x), int(changed), stops_text(stops)))
    with open(out_path, "w") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
