#!/usr/bin/python3
# The LFO shape's operations transcribed from their rules in float32: the level of a curved shape over a
# dense set of phases, the graph's 256 samples for three directions and several cycle counts, and scripts of
# step edges. Lines: "shape <n>" followed by n lines "pt <x> <y> <curve>"; "eval <x> <level>"; "samples
# <cycles> <direction> <256 values>"; "script <n>" followed by n lines "edge <x> <y> <isStart> <sameCell>"
# and the resulting shape as "result <n>" with n "pt" lines. Numbers are float.hex of float32 values.
import math
import sys

import numpy as np

F = np.float32


def hx(v):
    return float.hex(float(F(v)))


def unit(v):
    return F(min(v, F(1))) if v >= 0 else F(0)


def curve_shape(t, c):
    if abs(c) < F(1e-4):
        return t
    return F(math.pow(float(t), math.pow(2.0, -2.0 * float(c))))


def evaluate(pts, x):
    if not pts:
        return F(0)
    if len(pts) == 1 or x <= pts[0][0]:
        return pts[0][1]
    if x >= pts[-1][0]:
        return pts[-1][1]
    for i in range(len(pts) - 1):
        if not x <= pts[i + 1][0]:
            continue
        dx = F(pts[i + 1][0] - pts[i][0])
        t = F(0) if dx == 0 else F(F(x - pts[i][0]) / dx)
        return F(pts[i][1] + F(curve_shape(t, pts[i][2]) * F(pts[i + 1][1] - pts[i][1])))
    return pts[-1][1]


def insert(pts, x, y):
    if len(pts) >= 64:
        return -1
    x, y = unit(x), unit(y)
    at = 0
    while at < len(pts) and pts[at][0] < x:
        at += 1
    pts.insert(at, [x, y, F(0)])
    return at


def at_x(pts, x):
    hits = [i for i, p in enumerate(pts) if abs(F(p[0] - x)) <= F(1e-4)]
    return (hits[0], hits[-1]) if hits else (-1, -1)


def set_step_edge(pts, x, y, is_start, same_cell):
    first, last = at_x(pts, x)
    if first < 0:
        insert(pts, x, y)
        return
    if same_cell or last > first:
        i = last if is_start else first
        pts[i][0], pts[i][1] = unit(x), unit(y)
        return
    old = pts[first][1]
    if abs(F(old - y)) <= F(1e-6) or x <= F(1e-4) or x >= F(0.9999):
        pts[first][0], pts[first][1] = unit(x), unit(y)
        return
    added = insert(pts, x, y)
    if added < 0:
        return
    existing = first + 1 if added <= first else first
    left, right = min(added, existing), max(added, existing)
    pts[left][1] = old if is_start else unit(y)
    pts[right][1] = unit(y) if is_start else old


def samples(pts, cycles, direction):
    out = []
    for i in range(256):
        p = F(math.fmod(float(cycles) * i / 256.0, 1.0))
        if direction == 1:
            p = F(F(1) - p)
        elif direction == 2:
            p = F(F(1) - abs(F(F(2) * p - F(1))))
        out.append(F(F(F(2) * evaluate(pts, p)) - F(1)))
    return out


def write_shape(out, tag, pts):
    out.write("%s %d\n" % (tag, len(pts)))
    for p in pts:
        out.write("pt %s %s %s\n" % (hx(p[0]), hx(p[1]), hx(p[2])))


def main():
    shape = [[F(0), F(0.2), F(0.7)], [F(0.25), F(1), F(-0.6)], [F(0.25), F(0.4), F(0)], [F(0.6), F(0.9), F(1)],
             [F(0.8), F(0.1), F(-1)], [F(1), F(0.5), F(0.00005)]]
    steps = [
        ([], [(0.0, 0.8, 1, 0), (0.125, 0.8, 0, 0), (0.125, 0.3, 1, 0), (0.25, 0.3, 0, 0)]),  # two flat cells
        ([], [(0.5, 0.5, 1, 0), (0.625, 0.5, 0, 0), (0.5, 0.9, 1, 1), (0.625, 0.1, 0, 1)]),  # the same cell again
        ([[F(0), F(0.5), F(0)], [F(0.25), F(0.2), F(0)], [F(0.25), F(0.7), F(0)], [F(1), F(0.5), F(0)]],
         [(0.25, 0.9, 1, 0), (0.25, 0.1, 0, 0)]),                                            # two points at x
        ([[F(0), F(0.5), F(0)], [F(0.5), F(0.3), F(0)], [F(1), F(0.5), F(0)]],
         [(0.5, 0.3, 1, 0), (0.0, 0.9, 1, 0), (1.0, 0.1, 0, 0)]),                             # same level; the ends
        ([[F(0), F(0.5), F(0)], [F(0.5), F(0.3), F(0)], [F(1), F(0.5), F(0)]], [(0.5, 0.8, 1, 0)]),  # start edge
        ([[F(0), F(0.5), F(0)], [F(0.5), F(0.3), F(0)], [F(1), F(0.5), F(0)]], [(0.5, 0.8, 0, 0)]),  # end edge
        ([[F(0), F(0.5), F(0)], [F(0.50005), F(0.3), F(0)], [F(1), F(0.5), F(0)]], [(0.5, 0.8, 1, 0)]),  # x just right
        ([[F(i / 63.0), F(0.5), F(0)] for i in range(64)], [(0.3, 0.9, 1, 0), (0.5, 0.2, 0, 0)]),  # full
    ]
    with open(sys.argv[1], "w") as out:
        write_shape(out, "shape", shape)
        for k in range(-20, 1041):
            x = F(k / 1020.0)
            out.write("eval %s %s\n" % (hx(x), hx(evaluate(shape, x))))
        for cycles in (1, 2, 3, -1):
            for direction in (0, 1, 2):
                out.write("samples %d %d %s\n" % (cycles, direction, " ".join(hx(v) for v in samples(shape, cycles, direction))))
        for start, edges in steps:
            pts = [list(p) for p in start]
            write_shape(out, "script", pts)
            out.write("edges %d\n" % len(edges))
            for x, y, s, same in edges:
                out.write("edge %s %s %d %d\n" % (hx(x), hx(y), s, same))
                set_step_edge(pts, F(x), F(y), bool(s), bool(same))
            write_shape(out, "result", pts)


main()
