#!/usr/bin/env python3
"""Random list columns and rows of cells, arranged and placed by a plain transcription of the list box's
column layout and cell routines; writes the cases and the expected results as JSON for ListOracleTests.

Column arrangement: per-column limits (fixed widths, adaptive weights, equal distributions), totals,
shrinking or growing preferred widths to the available width, positions (weighted under adaptive sizing).
Cells: measurement into the columns (limits raised, gravity or-ed, the row's constraints) and placement of
every cell over the arranged columns (outer rectangle and visibility)."""

import json
import math
import random
import sys

SEED = 6501
CASES = 1500
UNSET = -5555
INT_MIN, INT_MAX = -(2 ** 31), 2 ** 31 - 1
MAX_COLUMNS_FROM_CELLS = 1024

PREFERRED, AVAILABLE, GRAVITY, EQUAL, EQUAL_AVAILABLE = range(5)
OFF, ADAPTIVE, FIXED = range(3)
EXPAND, HIDDEN = 1, 2


def rnd(x):
    """Half away from zero."""
    f = math.floor(x)
    d = x - f
    if x >= 0:
        return f + 1 if d >= 0.5 else f
    return f if d <= 0.5 else f + 1


def sat(v):
    return max(INT_MIN, min(INT_MAX, v))


def column_input(c, dist, sizing, use_gravity):
    mx = c["max"]
    if use_gravity:
        g = c["gravity"] & 3
    elif c["flags"] & EXPAND:
        g = 3
        mx = max(mx, 10000)
    else:
        g = 1
    mn, pf = c["min"], c["preferred"]
    flexible = dist in (AVAILABLE, EQUAL_AVAILABLE) or (dist == GRAVITY and g == 3)
    if sizing == FIXED:
        w = rnd(c["weight"])
        if w >= 1:
            if w > mx:
                mn = pf = mx
            else:
                mn = pf = mx = max(w, mn)
    elif sizing == ADAPTIVE and not flexible:
        pf = max(min(rnd(pf * c["weight"]), mx), mn)
        if c["weight"] != 1.0:
            mn = pf
    return [mn, pf, mx, flexible]


def growth(inp, W):
    mn, pf, mx, flexible = inp
    if not flexible:
        return 0
    return max(0, min(max(W, pf + 1), mx) - pf)


def shrink(inp):
    return max(0, inp[1] - inp[0])


def arrange(columns, dist, sizing, S, W, use_gravity):
    """Answers the totals and writes x and width into the visible columns."""
    visible = [c for c in columns if not (c["flags"] & HIDDEN)]
    n = len(visible)
    inputs = [column_input(c, dist, sizing, use_gravity) for c in visible]
    equal = dist in (EQUAL, EQUAL_AVAILABLE)
    if equal and n:
        big = [max(i[0] for i in inputs), max(i[1] for i in inputs), max(i[2] for i in inputs)]
        inputs = [big + [i[3]] for i in inputs]
    if n == 0:
        totals = [0, 0, 0]
    elif equal:
        totals = [n * (inputs[0][k] + S) - S for k in range(3)]
    else:
        totals = [sum(i[k] for i in inputs) + S * (n - 1) for k in range(3)]
    if dist == EQUAL:
        G = 0
    elif dist == EQUAL_AVAILABLE:
        G = n * growth(inputs[0], W) if n else 0
    else:
        G = sum(growth(i, W) for i in inputs)
    R = sum(shrink(i) for i in inputs)
    O = max(0, totals[1] - W)
    F = max(0, W - totals[1])
    sizes = []
    for inp in inputs:
        size = inp[1]
        if O > 0 and R > 0:
            c = shrink(inp)
            before = R
            R -= c
            take = min(c, rnd(c / before * O))
            O -= take
            size -= take
        elif F > 0 and G > 0 and inp[3]:
            c = growth(inp, W)
            before = G
            G -= c
            give = min(c, rnd(c / before * F))
            F -= give
            size += give
        sizes.append(size)
    if sizing != ADAPTIVE:
        x = 0
        for c, size in zip(visible, sizes):
            c["x"], c["width"] = sat(x), sat(size)
            x += sat(size) + S
    else:
        E = 0
        Ew = 0.0
        for c, inp, size in zip(visible, inputs, sizes):
            if inp[3]:
                E += size + S
                Ew += (size + S) * c["weight"]
        h = E / Ew if (Ew >= 0.001 and E > 0) else 1.0
        v = 0.0
        for c, inp, size in zip(visible, inputs, sizes):
            extent = float(sat(size) + S)
            if inp[3]:
                extent = extent * (c["weight"] * h)
            x = rnd(v)
            v += extent
            c["x"], c["width"] = sat(x), sat(rnd(v) - x - S)
    return [sat(t) for t in totals]


def update_column(columns, k, mn, pf, mx, gravity, default_weight):
    if k < 0:
        return
    if k >= len(columns):
        if k >= MAX_COLUMNS_FROM_CELLS:
            return
        while len(columns) <= k:
            columns.append(new_column(default_weight))
    c = columns[k]
    c["min"] = max(c["min"], mn)
    c["preferred"] = max(c["preferred"], pf)
    c["max"] = max(c["max"], mx)
    c["gravity"] |= gravity


def new_column(weight):
    return {"min": 0, "preferred": 0, "max": 10000, "gravity": 0, "weight": weight, "flags": 0, "x": 0, "width": 0}


def measure_cells(columns, cells, pad, x_offset, S, default_weight):
    """The row's constraints [minW, prefW, maxW, minH, prefH, maxH]; raises the columns."""
    xo = 0 if x_offset == UNSET else x_offset
    shown = [i for i, c in enumerate(cells) if c["vis"] != 2]
    first = shown[0] if shown else -1
    last = shown[-1] if shown else -1
    w = [0, 0, 0]
    h = [0, 0, 0]
    k = 0
    for i, c in enumerate(cells):
        if c["vis"] == 2:
            if c["excluded"]:
                continue
            if c["span"] <= 0:
                break
            k += c["span"]
            continue
        w = [w[0] + c["w"][0] + S, w[1] + c["w"][1] + S, w[2] + c["w"][2] + S]
        h = [max(h[j], c["h"][j]) for j in range(3)]
        if c["excluded"]:
            continue
        if c["span"] <= 0:
            break
        if c["span"] == 1:
            extra = (pad[0] + xo if i == first else 0) + (pad[2] if i == last else 0)
            update_column(columns, k, sat(c["w"][0] + extra), sat(c["w"][1] + extra), sat(c["w"][2] + extra),
                          c["gravity"], default_weight)
        k += c["span"]
    h[1] = max(h[1], h[0])
    h[2] = max(h[2], h[1])
    w[1] = max(w[1], w[0])
    w[2] = max(w[2], 10000)
    if k > 0:
        w = [v - S for v in w]
    return [sat(v) for v in w] + h


def place_cells(columns, cells, size, pad, x_offset, cross_size, cross_align, first_visible, last_visible):
    """[x, y, w, h, visibility] per cell (None where the row leaves the cell alone)."""
    n = len(columns)
    last = n - 1
    xo = 0 if x_offset == UNSET else x_offset
    ry, rh = pad[1], size[1]
    out = [None] * len(cells)
    k = 0
    for i, c in enumerate(cells):
        if k >= n:
            break
        if c["excluded"]:
            continue
        if c["vis"] != 2:
            c["inv"] = c["vis"] == 1
        end = k + c["span"] if (c["span"] > 0 and k + c["span"] - 1 < last) else n
        if columns[k]["flags"] & HIDDEN:
            c["vis"] = 2
            out[i] = ["gone"]
            k = end
            continue
        j = end - 1
        while j > k and (columns[j]["flags"] & HIDDEN):
            j -= 1
        vertical = c["gravity"] & 12
        if cross_size == 0:
            ch = c["h"][2] if vertical == 12 else c["h"][1]
        elif cross_size == 1:
            ch = c["h"][1]
        else:
            ch = c["h"][2]
        ch = min(ch, rh)
        align = cross_align
        if align == 3:
            align = 2 if vertical == 8 else (0 if vertical == 12 else 1)
        if align == 0:
            diff = rh - ch
            y = ry + (abs(diff) // 2) * (1 if diff >= 0 else -1)
        elif align == 2:
            y = ry + rh - ch
        else:
            y = ry
        ck, cj = columns[k], columns[j]
        x = ck["x"] - xo
        width = cj["x"] + cj["width"] - ck["x"] if j > k else ck["width"]
        if k == first_visible:
            x += pad[0]
            width -= pad[0]
        if j >= last_visible:
            width -= pad[2]
        width = max(width, 0)
        c["vis"] = 1 if c["inv"] else 0
        out[i] = [sat(x), sat(y), sat(width), ch, c["vis"]]
        k = end
    return out


def random_column(rng, adaptive):
    mn = rng.choice([0, 0, rng.randint(0, 300)])
    pf = mn + rng.choice([0, rng.randint(0, 400)])
    mx = rng.choice([10000, pf + rng.randint(0, 500), max(pf, 20000)])
    if rng.random() < 0.05:
        pf, mn = mn, pf  # records only ever raised can still hold a minimum above the preferred width
    weight = rng.choice([0.0, 1.0, 1.0, rng.randint(0, 64) / 16.0, rng.randint(1, 4000) / 8.0])
    if adaptive and rng.random() < 0.5:
        weight = rng.choice([1.0, rng.randint(1, 64) / 16.0])
    flags = rng.choice([0, 0, 0, EXPAND, HIDDEN, EXPAND | HIDDEN, 4])
    return {"min": mn, "preferred": pf, "max": mx, "gravity": rng.randint(0, 15), "weight": weight,
            "flags": flags, "x": rng.randint(-50, 500), "width": rng.randint(0, 300)}


def random_cell(rng):
    mn = rng.randint(0, 80)
    pf = mn + rng.randint(0, 120)
    mx = rng.choice([pf, pf + rng.randint(0, 200), 10000])
    hmn = rng.randint(0, 15)
    hpf = hmn + rng.randint(0, 20)
    hmx = rng.choice([hpf, hpf + rng.randint(0, 30), 30000])
    span = rng.choice([1, 1, 1, 1, 2, 3, 0, -1, rng.randint(1, 30)])
    return {"w": [mn, pf, mx], "h": [hmn, hpf, hmx], "span": span, "excluded": rng.random() < 0.1,
            "vis": rng.choice([0, 0, 0, 0, 1, 2]), "inv": rng.random() < 0.3, "gravity": rng.randint(0, 15)}


def make_case(rng):
    dist = rng.randint(0, 4)
    sizing = rng.randint(0, 2)
    count = rng.randint(0, 24)
    columns = [random_column(rng, sizing == ADAPTIVE) for _ in range(count)]
    S = rng.choice([0, rng.randint(0, 20), rng.randint(-5, 5)])
    W = rng.choice([0, rng.randint(0, 3000), rng.randint(0, 400)])
    use_gravity = rng.random() < 0.6
    case = {"dist": dist, "sizing": sizing, "spacing": S, "width": W, "gravity": use_gravity,
            "columns": [dict(c) for c in columns]}
    arranged = [dict(c) for c in columns]
    totals = arrange(arranged, dist, sizing, S, W, use_gravity)
    case["totals"] = totals
    case["arranged"] = [[c["x"], c["width"]] for c in arranged]

    # A row measured into columns that start from the arranged limits, then placed over the arrangement.
    cells = [random_cell(rng) for _ in range(rng.randint(0, 12))]
    pad = [rng.randint(0, 12), rng.randint(0, 6), rng.randint(0, 12), rng.randint(0, 6)]
    x_offset = rng.choice([UNSET, 0, rng.randint(0, 40)])
    default_weight = 1.0 if sizing == ADAPTIVE else 0.0
    fed = [dict(c) for c in arranged]
    row = measure_cells(fed, [dict(c) for c in cells], pad, x_offset, S, default_weight)
    case["cells"] = [dict(c) for c in cells]
    case["pad"] = pad
    case["xOffset"] = x_offset
    case["row"] = row
    case["fed"] = [[c["min"], c["preferred"], c["max"], c["gravity"]] for c in fed]
    visible = [i for i, c in enumerate(arranged) if not (c["flags"] & HIDDEN)]
    first_visible = visible[0] if visible else -1
    last_visible = visible[-1] if visible else -1
    size = [rng.randint(0, 1200), rng.randint(0, 40)]
    cross_size = rng.randint(0, 2)
    cross_align = rng.randint(0, 3)
    case["size"] = size
    case["crossSize"] = cross_size
    case["crossAlign"] = cross_align
    case["placed"] = place_cells(arranged, [dict(c) for c in cells], size, pad, x_offset, cross_size, cross_align,
                                 first_visible, last_visible)
    # Weights as sixteenths or eighths: exact in binary, written as integers over 1024.
    for c in case["columns"]:
        c["weight"] = int(c["weight"] * 1024)
    return case


def main():
    rng = random.Random(SEED)
    cases = [make_case(rng) for _ in range(CASES)]
    with open(sys.argv[1], "w") as f:
        json.dump(cases, f, separators=(",", ":"))


if __name__ == "__main__":
    main()
