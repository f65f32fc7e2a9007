#!/usr/bin/env python3
"""Random subtree reveals run frame by frame through a plain transcription of the tree's expand animation;
writes them as text for TreeExpandAnimOracleTests.

A case is a list of reveal segments (rows, pixels) of a subtree, the estimated row height, the viewport, the
base duration, the animated total, the subtree size, where the reveal stands, its direction, whether it is
capped, the easing, the frame rate and the frame at which it reverses (or -1). The transcription gives the
duration at the start and after the reversal, and for every frame the revealed rows (stored as a 32-bit
float, as the node state keeps them) and the clip height in whole pixels.

Line format: "case" fields, "segs" count and pairs, "dur" two durations, "frames" count and pairs."""

import math
import random
import struct
import sys

SEED = 11213
CASES = 400


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def clamp(x, lo, hi):
    return max(lo, min(hi, x))


def ease(name, x):
    if name == "quad":
        return 1.0 - (1.0 - x) * (1.0 - x)
    # Back: the mirrored in-curve x^3 - x sin(pi x), which overshoots 1 on the way.
    y = 1.0 - x
    return 1.0 - (y * y * y - y * math.sin(math.pi * y))


def pixels(segs, x, estimate):
    total = 0.0
    for r, q in segs:
        if x >= r:
            x -= r
            total += q
            continue
        return total + x / r * q if r > 0.0 else total
    return total + x * max(estimate, 1.0)


def rows(segs, y, estimate, limit):
    total = 0.0
    for r, q in segs:
        q = max(q, 1.0)
        if y >= q:
            y -= q
            total += r
            continue
        return min(total + y / q * r, limit)
    return min(total + y / max(estimate, 1.0), limit)


def size_factor(estimate, n, viewport):
    return clamp(max(estimate, 1.0) * n / max(viewport, 1.0), 0.5, 1.0)


def duration(base, start, expanding, n, estimate, viewport, segs, total, shown):
    v = max(viewport, 1.0)
    target = 1.0 if expanding else 0.0
    d = abs(target - start) * base * size_factor(estimate, n, v)
    if base > 0.0 and segs:
        dd = pixels(segs, min(total, shown), estimate) if shown > 0.0 else 0.0
        e = pixels(segs, total, estimate) if expanding else 0.0
        d = max(d, min(v, abs(e - dd)) * base / v)
    return d


def progress_of(segs, estimate, total, x, expanding, capped):
    if total <= 0.0:
        return 0.0 if expanding else 1.0
    if x <= 0.0 or x >= total or capped or not segs:
        return clamp(x / total, 0.0, 1.0)
    b = pixels(segs, total, estimate)
    if not b > 0.0:
        return clamp(x / total, 0.0, 1.0)
    return clamp(pixels(segs, x, estimate) / b, 0.0, 1.0)


class Pixel:
    def __init__(self):
        self.start = 0.0
        self.target = -1.0


def reveal(segs, estimate, total, shown, p, expanding, capped, st):
    if p <= 0.0 or p >= 1.0 or total <= 0.0 or capped:
        return clamp(total * p, 0.0, max(total, 0.0))
    if not segs:
        return total * p
    b = pixels(segs, total, estimate)
    if not b > 0.0:
        st.target = -1.0
        return total * p
    t = pixels(segs, min(total, max(shown, 0.0)), estimate)
    if st.target < 0.0:
        st.start = clamp(t / b, 0.0, 1.0)
    s = st.start
    target = 1.0 if expanding else 0.0
    goal = b if expanding else 0.0
    k = (p - s) / (target - s) if abs(target - s) > 1e-9 else 1.0
    w = clamp(t + (goal - t) * k, 0.0, b)
    st.start = p
    st.target = w
    return rows(segs, w, estimate, total)


def clip(segs, revealed, estimate):
    px = pixels(segs, max(revealed, 0.0), estimate)
    return int(math.floor(px + 0.5))


def make_segments(rnd):
    segs = []
    for _ in range(rnd.randint(1, 30)):
        kind = rnd.random()
        if kind < 0.08:
            segs.append((rnd.uniform(0.1, 5.0), float(rnd.randint(4, 200))))
        elif kind < 0.10:
            segs.append((0.0, float(rnd.randint(1, 20))))
        elif kind < 0.12:
            segs.append((1.0, 0.0))
        else:
            segs.append((1.0, float(rnd.randint(8, 39))))
    return segs


def run_case(rnd, index):
    capped = rnd.random() < 0.2
    segs = [] if capped else make_segments(rnd)
    estimate = rnd.randint(8 * 64, 40 * 64) / 64.0
    viewport = float(rnd.randint(100, 900))
    base = rnd.choice([0.1, 0.15, 0.25, 0.4, 0.5])
    seg_rows = sum(r for r, _ in segs)
    total = seg_rows + rnd.randint(0, 5) if segs else float(rnd.randint(1, 40))
    n = total + (rnd.randint(0, 400) if capped else 0)
    expanding = rnd.random() < 0.5
    shown0 = f32(rnd.choice([0.0, total, rnd.uniform(0.0, total)]))
    easing = rnd.choice(["quad", "back"])
    fps = rnd.choice([60, 144])
    reverse = rnd.choice([-1, -1, rnd.randint(1, 20)])

    st = Pixel()
    start = progress_of(segs, estimate, total, shown0, expanding, capped)
    dur0 = duration(base, start, expanding, n, estimate, viewport, segs, total, shown0)
    dur1 = -1.0
    d = dur0
    t0 = 1.0
    begin = t0
    shown = shown0
    frames = []
    k = 0
    while True:
        now = t0 + k * (1.0 / fps)
        progress = 1.0 if d <= 0.0 else clamp((now - begin) / d, 0.0, 1.0)
        eased = ease(easing, progress)
        target = 1.0 if expanding else 0.0
        q = start + (target - start) * eased
        r = reveal(segs, estimate, total, shown, q, expanding, capped, st)
        shown = f32(r)
        frames.append((shown, clip(segs, shown, estimate)))
        if progress >= 1.0 or k > 2000:
            break
        if k == reverse:
            expanding = not expanding
            start = progress_of(segs, estimate, total, shown, expanding, capped)
            d = duration(base, start, expanding, n, estimate, viewport, segs, total, shown)
            dur1 = d
            st.target = -1.0
            begin = now
        k += 1

    out = []
    out.append("case %d %d %s %r %r %r %r %r %r %d %d %d" % (index, fps, easing, base, viewport, estimate, total, n,
                                                          shown0, 1 if expanding != (dur1 >= 0.0) else 0,
                                                          1 if capped else 0, reverse if dur1 >= 0.0 else -1))
    out.append("segs %d %s" % (len(segs), " ".join("%r %r" % s for s in segs)))
    out.append("dur %r %r" % (dur0, dur1))
    out.append("frames %d %s" % (len(frames), " ".join("%r %d" % f for f in frames)))
    return "\n".join(out)


def main():
    rnd = random.Random(SEED)
    lines = [run_case(rnd, i) for i in range(CASES)]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
