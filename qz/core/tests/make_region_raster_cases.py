#!/usr/bin/python3
"""Writes random sequences of small rectangles and the pixels their union covers, rastered with numpy.

Rectangles overlap, touch, nest, repeat and may be empty (a width or height of zero or less covers no
pixel). The raster spans x and y from ORIGIN to ORIGIN + SIZE - 1, which holds every rectangle.

Output lines:
  case <count> <x> <y> <w> <h> ...     the rectangles in the order they are added
  raster <rows of SIZE characters '0' or '1' joined by '/'>
"""
import random
import sys

import numpy as np

ORIGIN = -4
SIZE = 40
CASES = 300


def random_rect(rng, previous):
    kind = rng.random()
    if previous and kind < 0.2:
        return rng.choice(previous)  # the same rectangle again
    if previous and kind < 0.4:
        x, y, w, h = rng.choice(previous)  # nested in, or wrapped around, an earlier one
        grow = rng.randint(-3, 3)
        return (x - grow, y - grow, w + 2 * grow, h + 2 * grow)
    if previous and kind < 0.55:
        x, y, w, h = rng.choice(previous)  # touching an earlier one along a whole edge or part of it
        side = rng.randrange(4)
        if side == 0:
            return (x + w, y + rng.randint(-1, 1) * rng.randint(0, 1), rng.randint(1, 6), h)
        if side == 1:
            return (x, y + h, w, rng.randint(1, 6))
        if side == 2:
            return (x - 3, y, 3, h + rng.randint(-1, 1))
        return (x, y - 2, w, 2)
    x = rng.randint(0, 28)
    y = rng.randint(0, 28)
    w = rng.randint(-2, 8)
    h = rng.randint(-2, 8)
    return (x, y, w, h)


def fits(rect):
    x, y, w, h = rect
    return ORIGIN <= x and x + max(w, 0) <= ORIGIN + SIZE and ORIGIN <= y and y + max(h, 0) <= ORIGIN + SIZE


def main():
    rng = random.Random(0x51E6)
    lines = []
    for _ in range(CASES):
        count = rng.randint(1, 24)
        rects = []
        for _ in range(count):
            rect = random_rect(rng, rects)
            while not fits(rect):
                rect = random_rect(rng, [])
            rects.append(rect)
        raster = np.zeros((SIZE, SIZE), dtype=bool)
        for x, y, w, h in rects:
            if w <= 0 or h <= 0:
                continue
            x0, y0 = x - ORIGIN, y - ORIGIN
            assert 0 <= x0 and x0 + w <= SIZE and 0 <= y0 and y0 + h <= SIZE
            raster[y0:y0 + h, x0:x0 + w] = True
        lines.append("case %d %s" % (len(rects), " ".join("%d %d %d %d" % r for r in rects)))
        rows = ["".join("1" if v else "0" for v in row) for row in raster]
        lines.append("raster " + "/".join(rows))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
