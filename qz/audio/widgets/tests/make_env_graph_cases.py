#!/usr/bin/python3
# The envelope graph's curve shape, curvature exponent, points and path, transcribed from its rules: the
# shape and exponent in double from float32 inputs, the points and path in float32 as the graph computes
# them. Lines: "shape <t> <c> <value>", "exponent <u> <c>", and per envelope "envelope <attack> <hold>
# <decay> <sustain> <release> <start> <end> <curves a d r> <fit> <zoom>", "points <p0x p0y ... p5y> <scale>",
# then its path ("move x y", "line x y") and "end". Every number is a float.hex of a float32.
import math
import sys

import numpy as np

F = np.float32
GRAPH = (6, 6, 288, 128)  # the graph rect of a 300 × 150 widget without padding


def curve_shape(t, c):
    t, c = F(t), F(c)
    if t <= 0:
        return F(0)
    if t >= 1:
        return F(1)
    td, cd = float(t), float(c)
    if abs(cd) < 1e-4:
        return t
    if cd > 0:
        return F((1.0 - math.exp(-cd * td)) / (1.0 - math.exp(-cd)))
    return F((math.exp(cd) - math.exp((1.0 - td) * cd)) / (math.exp(cd) - 1.0))


def curve_exponent(u):
    u = float(F(u))
    v = min(max(u + 0.01 * (1.0 - u * u), -0.99996), 0.99996)
    c = 10.102 * math.atanh(v)
    if v > 0:
        c *= 1.0 - 0.04 * (1.0 - v * v)
    return F(c)


def level(v):
    return F(min(v, F(1))) if v >= 0 else F(0)


def points(env):
    a, h, d, s, r, start, end, _, _, _, fit, zoom = env
    gx, gy, gw, gh = (F(v) for v in GRAPH)
    total = max(F(0.001), F(F(F(a + h) + d) + r))
    if not fit:
        total = F(total / max(zoom, F(0.001)))
    k = F(gw / max(total, F(0.001)))
    p0 = (gx, F(F(gy + gh) - F(gh * level(start))))
    p1 = (F(p0[0] + F(a * k)), gy)
    p2 = (F(p1[0] + F(h * k)), gy)
    p3 = (F(p2[0] + F(d * k)), F(gy + F(F(F(1) - level(s)) * gh)))
    p5 = (F(p3[0] + F(r * k)), F(F(gy + gh) - F(gh * level(end))))
    return [p0, p1, p2, p3, p3, p5], k


def segment(ops, a, b, c):
    for i in range(1, 19):
        t = F(F(i) / F(18))
        ops.append(("line", F(a[0] + F(t * F(b[0] - a[0]))), F(a[1] + F(curve_shape(t, c) * F(b[1] - a[1])))))


def path(p, env):
    ca, cd, cr = (curve_exponent(v) for v in env[7:10])
    ops = [("move", p[0][0], p[0][1])]
    segment(ops, p[0], p[1], ca)
    ops.append(("line", p[2][0], p[2][1]))
    segment(ops, p[2], p[3], cd)
    ops.append(("line", p[4][0], p[4][1]))
    segment(ops, p[4], p[5], cr)
    return ops


def hx(v):
    return float.hex(float(F(v)))


def main():
    ts = [-0.5, 0.0, 1e-3, 0.25, 0.5, 0.75, 0.999, 1.0, 1.5] + [i / 18.0 for i in range(1, 18)]
    cs = [0.0, 1e-5, -1e-5, 9.9e-5, -9.9e-5, 1e-4, -1e-4, 2e-4, -2e-4, 0.097, 1.0, -1.0, 5.0, -5.0, 54.65, -54.65, 300.0, -300.0]
    us = [-1.5, -1.0, -0.99999, -0.5, -0.01, 0.0, 1e-6, 0.01, 0.5, 0.99999, 1.0, 1.5]
    Fl = lambda *v: tuple(F(x) for x in v)
    envelopes = [
        # attack hold decay sustain release start end curves(a d r) fit zoom
        Fl(5, 0, 200, 0.8, 40, 0, 0, 0, 0, 0) + (True, F(1)),
        Fl(0, 0, 0, 0.5, 0, 0.25, 0.1, 0.5, -0.5, 1) + (True, F(1)),      # all times 0: the 0.001 floor
        Fl(120, 30, 400, 0.3, 600, 0.2, 0.05, -1, 1, -0.3) + (False, F(4)),  # zoom 4: the release runs off
        Fl(10, 5, 50, 1.5, 20, -0.5, 2, 0.7, 0.2, 0.9) + (False, F(0)),     # levels beyond 0..1, zoom 0
        Fl(1, 0, 1, 0.0, 1, 1, 1, 1, 1, 1) + (True, F(1)),
    ]
    with open(sys.argv[1], "w") as out:
        for t in ts:
            for c in cs:
                out.write("shape %s %s %s\n" % (hx(t), hx(c), hx(curve_shape(F(t), F(c)))))
        for u in us:
            out.write("exponent %s %s\n" % (hx(u), hx(curve_exponent(F(u)))))
        for env in envelopes:
            out.write("envelope %s %d %s\n" % (" ".join(hx(v) for v in env[:10]), 1 if env[10] else 0, hx(env[11])))
            p, k = points(env)
            out.write("points %s %s\n" % (" ".join(hx(v) for xy in p for v in xy), hx(k)))
            for op in path(p, env):
                out.write("%s %s %s\n" % (op[0], hx(op[1]), hx(op[2])))
            out.write("end\n")


main()
