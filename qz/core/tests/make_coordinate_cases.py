#!/usr/bin/python3
"""Writes random widget trees and the points that coordinate conversions must give for them.

The trees reach depth 6 and mix positions, child offsets and render transforms (scale, rotation, pivot,
translation, extra matrix). Every step is computed in single precision as the widget code does it, with
numpy, and rounded half away from zero after each mapping. A query whose unrounded values come within
0.01 of a rounding boundary is drawn again, so a last-bit difference in a platform's sine or cosine
cannot flip a result.

Output lines:
  tree <count>
  node <parent> <x> <y> <w> <h> <offsetX> <offsetY> <hasTransform> <scale> <rotation> <tx> <ty> <cx> <cy>
       <hasMatrix> <a> <b> <c> <d> <dx> <dy>          (floats as hexadecimal)
  query <kind> <from> <to> <px> <py> <ex> <ey>        kind: toRoot fromRoot toAncestor toWidget
"""
import math
import random
import sys

import numpy as np

f32 = np.float32
DEG = f32(0.017453292)


class Unsafe(Exception):
    pass


def round_checked(value):
    v = float(value)
    if math.isnan(v) or abs(v) > 1e8:
        raise Unsafe()
    if abs((v - math.floor(v)) - 0.5) < 0.01:
        raise Unsafe()
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


def sincos(angle):
    return f32(math.sin(float(angle))), f32(math.cos(float(angle)))


def to_matrix(n):
    w, h = f32(n["w"]), f32(n["h"])
    px, py = w * n["cx"], h * n["cy"]
    s, c = sincos(n["rot"] * DEG)
    sc = n["scale"]
    a, b, cc, d = sc * c, sc * s, (-sc) * s, sc * c
    dx = (px + n["tx"]) - (a * px + cc * py)
    dy = (py + n["ty"]) - (b * px + d * py)
    return a, b, cc, d, dx, dy


def full_matrix(n):
    m = to_matrix(n)
    if not n["hasMatrix"]:
        return m
    ma, mb, mc, md, mdx, mdy = m
    ea, eb, ec, ed, edx, edy = n["m"]
    return (ma * ea + mc * eb, mb * ea + md * eb, ma * ec + mc * ed, mb * ec + md * ed,
            (ma * edx + mc * edy) + mdx, (mb * edx + md * edy) + mdy)


def map_point(n, p):
    a, b, c, d, dx, dy = full_matrix(n)
    x, y = f32(p[0]), f32(p[1])
    return round_checked((a * x + c * y) + dx), round_checked((b * x + d * y) + dy)


def unmap_point(n, p):
    if n["hasMatrix"]:
        a, b, c, d, dx, dy = full_matrix(n)
        det = float(a) * float(d) - float(b) * float(c)
        if abs(det) < 1e-3:
            raise Unsafe()
        x, y = float(p[0]) - float(dx), float(p[1]) - float(dy)
        return round_checked((float(d) * x - float(c) * y) / det), round_checked((-float(b) * x + float(a) * y) / det)
    w, h = f32(n["w"]), f32(n["h"])
    px, py = w * n["cx"], h * n["cy"]
    inv = f32(0) if abs(n["scale"]) <= f32(1e-6) else f32(1) / n["scale"]
    s, c = sincos((-n["rot"]) * DEG)
    vx = (f32(p[0]) - n["tx"]) - px
    vy = (f32(p[1]) - n["ty"]) - py
    return round_checked(px + inv * (c * vx - s * vy)), round_checked(py + inv * (s * vx + c * vy))


def to_parent(n, p):
    if n["hasTransform"]:
        p = map_point(n, p)
    return p[0] + n["ox"] + n["x"], p[1] + n["oy"] + n["y"]


def from_parent(n, p):
    p = (p[0] - n["x"] - n["ox"], p[1] - n["y"] - n["oy"])
    return unmap_point(n, p) if n["hasTransform"] else p


def path(nodes, i, stop=None):
    out = []
    while i != stop and nodes[i]["parent"] >= 0:
        out.append(i)
        i = nodes[i]["parent"]
    return out


def to_ancestor(nodes, i, p, stop=None):
    for j in path(nodes, i, stop):
        p = to_parent(nodes[j], p)
    return p


def from_ancestor(nodes, i, p, stop=None):
    for j in reversed(path(nodes, i, stop)):
        p = from_parent(nodes[j], p)
    return p


def random_node(rng, parent):
    n = {"parent": parent, "x": rng.randint(-40, 200), "y": rng.randint(-40, 200), "w": rng.randint(0, 300),
         "h": rng.randint(0, 300), "ox": rng.randint(-30, 30) if rng.random() < 0.3 else 0,
         "oy": rng.randint(-30, 30) if rng.random() < 0.3 else 0, "hasTransform": rng.random() < 0.6,
         "scale": f32(rng.uniform(0.5, 2.0)), "rot": f32(rng.uniform(0.0, 360.0)),
         "tx": f32(rng.uniform(-20, 20)), "ty": f32(rng.uniform(-20, 20)), "cx": f32(rng.random()),
         "cy": f32(rng.random()), "hasMatrix": rng.random() < 0.5}
    m = [f32(rng.uniform(-1.5, 1.5)) for _ in range(4)] + [f32(rng.uniform(-15, 15)) for _ in range(2)]
    if abs(float(m[0]) * float(m[3]) - float(m[1]) * float(m[2])) < 0.2:
        m[0], m[3] = f32(1.25), f32(0.8)
    n["m"] = m
    return n


def random_tree(rng):
    nodes = [random_node(rng, -1)]
    depth = [0]
    # A spine to depth 6, then branches anywhere above it.
    for d in range(1, 7):
        nodes.append(random_node(rng, len(nodes) - 1))
        depth.append(d)
    for _ in range(rng.randint(3, 8)):
        parent = rng.choice([i for i in range(len(nodes)) if depth[i] < 6])
        nodes.append(random_node(rng, parent))
        depth.append(depth[parent] + 1)
    return nodes


def hexf(v):
    return float(v).hex()


def main():
    rng = random.Random(20260613)
    lines = []
    trees = 0
    while trees < 40:
        nodes = random_tree(rng)
        queries = []
        tries = 0
        while len(queries) < 24 and tries < 2000:
            tries += 1
            kind = rng.choice(["toRoot", "fromRoot", "toAncestor", "toWidget"])
            a = rng.randrange(len(nodes))
            b = rng.randrange(len(nodes))
            p = (rng.randint(-50, 350), rng.randint(-50, 350))
            try:
                if kind == "toRoot":
                    b = 0
                    e = to_ancestor(nodes, a, p)
                elif kind == "fromRoot":
                    b = 0
                    e = from_ancestor(nodes, a, p)
                elif kind == "toAncestor":
                    chain = [a] + [nodes[j]["parent"] for j in path(nodes, a)]
                    b = rng.choice(chain)
                    e = to_ancestor(nodes, a, p, b) if b != a else p
                else:
                    e = p if a == b else from_ancestor(nodes, b, to_ancestor(nodes, a, p))
            except Unsafe:
                continue
            queries.append(f"query {kind} {a} {b} {p[0]} {p[1]} {e[0]} {e[1]}")
        if len(queries) < 24:
            continue
        trees += 1
        lines.append(f"tree {len(nodes)}")
        for n in nodes:
            lines.append(" ".join(["node", str(n["parent"]), str(n["x"]), str(n["y"]), str(n["w"]), str(n["h"]),
                                   str(n["ox"]), str(n["oy"]), str(int(n["hasTransform"])), hexf(n["scale"]),
                                   hexf(n["rot"]), hexf(n["tx"]), hexf(n["ty"]), hexf(n["cx"]), hexf(n["cy"]),
                                   str(int(n["hasMatrix"]))] + [hexf(v) for v in n["m"]]))
        lines.extend(queries)
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
