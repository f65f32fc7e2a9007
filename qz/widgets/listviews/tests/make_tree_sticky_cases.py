#!/usr/bin/env python3
"""Random tree geometries with the scroll targets and sticky rows a plain transcription of the tree's
positioning rules gives; writes them as JSON for TreeViewStickyOracleTests.

Row targets: a row at some top in the viewport with its ancestors' header heights, the scroll frame
(position, maximum, viewport, current band height) and a padding. Item targets: an item's shown flat row,
its number of ancestors and the estimated row height (a multiple of 1/64). Sticky walks: nested containers
of rows (top, height, header, leading widget, expanded, spine, child container y and offset) under a
viewport, the root container's offset and the row limit."""

import itertools
import json
import math
import random
import sys

SEED = 21718
ROW_CASES = 1500
ITEM_CASES = 1500
WALK_CASES = 1500
ROW_IDS = itertools.count()


def rnd(x):
    """Half away from zero."""
    if x >= 0:
        return int(math.floor(x + 0.5))
    return -int(math.floor(-x + 0.5))


def clamp_target(t, maximum):
    return max(0, min(t, max(maximum, 0)))


def ancestor_band(headers, sticky_on, max_rows, viewport):
    """The header heights of a row's ancestors, nearest first, while the sum stays within half the viewport."""
    if not sticky_on:
        return 0
    half = viewport // 2
    total = 0
    for e in headers[:max_rows]:
        if total + e > half:
            break
        total += e
    return total


def row_target(c):
    P, V, half = c["position"], c["viewport"], c["viewport"] // 2
    p = c["padding"]
    sticky = ancestor_band(c["headers"], c["sticky_on"], c["max_rows"], V)
    top = P + c["row_top"]
    bottom = top + c["line"]
    low = top - min(max(sticky + p, 0), half)
    high = bottom - (V - min(max(p, 0), half))
    top_shown = top >= P + min(c["sticky_now"], half)
    bottom_shown = bottom <= P + V
    if top_shown and bottom_shown:
        t = P
    elif bottom_shown:
        t = max(low, high)
    else:
        t = min(low, high)
    return clamp_target(t, c["maximum"])


def band_above(count, sticky_on, max_rows, estimate, viewport):
    if not sticky_on:
        return 0
    n = min(count, max_rows)
    h = estimate if estimate > 0 else 20.0
    return min(rnd(n * h), viewport // 2)


def item_target(c):
    P, V, half = c["position"], c["viewport"], c["viewport"] // 2
    est = c["estimate64"] / 64.0
    if not est > 0:
        return P
    h = max(est, 1.0)
    f = c["flat"]
    top = rnd(f * h) + c["top_padding"]
    bottom = rnd((f + 1) * h) + c["top_padding"]
    p = c["padding"]
    above = band_above(c["ancestors"], c["sticky_on"], c["max_rows"], est, V)
    sticky = max(min(above + p, half), 0)
    q = min(max(p, 0), half)
    if top < P + min(c["sticky_now"], half):
        if bottom > P + V:
            t = min(bottom - (V - q), top - sticky)
        else:
            t = max(bottom - (V - q), top - sticky)
    elif bottom <= P + V:
        t = P
    else:
        t = min(bottom - (V - q), top - sticky)
    return clamp_target(t, c["maximum"])


def make_rows(rng, depth):
    """A container's rows stacked from a random start; some are expanded with their own container."""
    rows = []
    y = rng.randint(-40, 10)
    for _ in range(rng.randint(0, 5)):
        header = rng.randint(0, 40)
        spine = rng.random() < 0.15
        lead = 0 if rng.random() < 0.7 else rng.randint(1, 12)
        own = (0 if spine else lead + header)
        expanded = rng.random() < 0.6
        child = None
        child_y = own
        child_offset = 0
        height = own
        if expanded and depth < 5:
            child = make_rows(rng, depth + 1)
            child_offset = rng.choice([0, 0, 0, rng.randint(-20, 20)])
            extent = max([r["top"] + r["height"] for r in child] + [0])
            height = own + max(extent + child_offset, rng.randint(0, 30))
        elif expanded:
            height = own + rng.randint(0, 200)
        rows.append({"id": next(ROW_IDS), "top": y, "height": height, "header": header, "lead": lead, "expanded": expanded,
                     "spine": spine, "child_y": child_y, "child_offset": child_offset, "rows": child or []})
        y += height if rng.random() < 0.9 else height + rng.randint(1, 8)
    return rows


def sticky_walk(c):
    """Which rows stick, at which cells offsets and positions, and the band's height."""
    V = c["viewport"]
    max_rows = max(c["max_rows"], 1)
    rows = c["rows"]
    offset = c["root_offset"]
    y = 0
    S = 0
    out = []
    while True:
        t = y - offset
        R = None
        for r in rows:
            if r["top"] > t:
                break
            if r["top"] <= t < r["top"] + r["height"]:
                R = r
                break
        if R is None:
            break
        if not R["expanded"]:
            break
        e = R["header"]
        g = 0 if R["spine"] else R["lead"]
        h = t - R["top"]
        if h < g:
            break
        d = R["height"] - e
        l = S - max(0, h - d)
        m = l + e
        if m <= 0 or m > V // 2:
            break
        h = min(h, d)
        if h == g and not R["spine"] and not out and c["at_start"]:
            break
        out.append([R["id"], h, l])
        if l < S or (h == g and not R["spine"]) or len(out) >= max_rows:
            S = m
            break
        rows = R["rows"]
        offset = R["child_offset"]
        y = t + e - R["child_y"] - R["top"]
        S = m
    return out, S


def main():
    rng = random.Random(SEED)
    row_cases = []
    for _ in range(ROW_CASES):
        V = rng.choice([0, 1, 7, 100, 300, 301, rng.randint(0, 2000)])
        big = rng.random() < 0.1
        maximum = rng.randint(0, 2 ** 40) if big else rng.randint(0, 5000)
        c = {"viewport": V, "maximum": maximum, "position": rng.randint(0, maximum),
             "sticky_now": rng.choice([0, 0, rng.randint(0, 200)]),
             "padding": rng.choice([0, 5, 18, -3, rng.randint(-50, 400), 32767]),
             "row_top": rng.randint(-3 * max(V, 50), 3 * max(V, 50)), "line": rng.randint(0, 120),
             "headers": [rng.randint(0, 60) for _ in range(rng.randint(0, 9))],
             "sticky_on": rng.random() < 0.8, "max_rows": rng.randint(1, 8)}
        c["target"] = row_target(c)
        row_cases.append(c)
    item_cases = []
    for _ in range(ITEM_CASES):
        V = rng.choice([0, 1, 100, 300, rng.randint(0, 2000)])
        big = rng.random() < 0.1
        flats = 2 ** 30 if big else 5000
        maximum = rng.randint(0, 2 ** 40) if big else rng.randint(0, 100000)
        c = {"viewport": V, "maximum": maximum, "position": rng.randint(0, maximum),
             "sticky_now": rng.choice([0, 0, rng.randint(0, 200)]),
             "padding": rng.choice([0, 5, 18, -3, rng.randint(-50, 400), 32767]),
             "estimate64": rng.choice([0, -64, 64, rng.randint(1, 64 * 60)]), "flat": rng.randint(0, flats),
             "top_padding": rng.choice([0, 4, rng.randint(0, 100)]), "ancestors": rng.randint(0, 12),
             "sticky_on": rng.random() < 0.8, "max_rows": rng.randint(1, 8)}
        c["target"] = item_target(c)
        item_cases.append(c)
    walk_cases = []
    for _ in range(WALK_CASES):
        c = {"viewport": rng.choice([0, 60, 200, 301, rng.randint(0, 800)]), "max_rows": rng.randint(0, 8),
             "root_offset": rng.randint(-300, 20), "at_start": rng.random() < 0.2, "rows": make_rows(rng, 0)}
        pins, height = sticky_walk(c)
        c["pins"] = pins
        c["height"] = height
        walk_cases.append(c)
    with open(sys.argv[1], "w") as f:
        json.dump({"rows": row_cases, "items": item_cases, "walks": walk_cases}, f)


main()
