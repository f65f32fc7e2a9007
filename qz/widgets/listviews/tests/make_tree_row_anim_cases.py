#!/usr/bin/env python3
"""Random row animations run frame by frame through a plain transcription of the tree's row animations;
writes them as text for TreeRowAnimOracleTests.

An insertion grows `count` rows of given heights (its animated part capped or not); at one frame some rows may
be inserted inside it, part of them inside the shown part, so that the reveal restarts from there. A removal
shrinks ghosts of given heights and weights, the last first. Per frame the transcription gives the revealed
amount and, per row or ghost, its height in whole pixels, its opacity and its scale under the case's effect.

Line format: "case" fields, "rows" count and (height, weight) pairs, "dur" the duration, "frames" count, then
one "f" line per frame: revealed, the heights, the opacities, the scales."""

import math
import random
import sys

SEED = 11313
CASES = 300


def clamp(x, lo, hi):
    return max(lo, min(hi, x))


def ease(name, x):
    if name == "linear":
        return x
    if name == "quad":
        return 1.0 - (1.0 - x) * (1.0 - x)
    y = 1.0 - x
    return 1.0 - (y * y * y - y * math.sin(math.pi * y))


def round_half_away(x):
    return int(math.floor(x + 0.5)) if x >= 0.0 else -int(math.floor(-x + 0.5))


def size_factor(estimate, n, viewport):
    return clamp(max(estimate, 1.0) * n / max(viewport, 1.0), 0.5, 1.0)


def inserted_share(revealed, offset):
    return clamp(revealed - offset, 0.0, 1.0)


def ghost_share(weights, i, revealed):
    if not weights[i] > 0.0:
        return 0.0
    return clamp((revealed - sum(weights[:i])) / weights[i], 0.0, 1.0)


def insertion_revealed(count, cap, restart_revealed, restart_progress, p):
    a = max(min(count, cap) if cap > 0.0 else count, 0.0)
    if restart_progress > 0.0:
        g = 1.0 if restart_progress >= 1.0 else clamp((p - restart_progress) / (1.0 - restart_progress), 0.0, 1.0)
        return restart_revealed + (a - restart_revealed) * g
    return clamp(a * p, 0.0, a)


def opacity(effect, share):
    return 1.0 if effect == 0 else clamp(share, 0.0, 1.0)


def scale(effect, share):
    if effect != 3:
        return 1.0
    # The row grows from 60 % of its size; kept as 32-bit floats like the render transform.
    return 0.6 + 0.4 * clamp(share, 0.0, 1.0)


def run_case(rnd, index):
    removal = rnd.random() < 0.5
    fps = rnd.choice([60, 144])
    easing = rnd.choice(["linear", "quad", "back"])
    base = rnd.choice([0.1, 0.15, 0.25, 0.4])
    estimate = rnd.randint(8 * 64, 40 * 64) / 64.0
    viewport = float(rnd.randint(100, 900))
    effect = rnd.randint(0, 3)
    m = rnd.randint(1, 32 if removal else 24)
    heights = [rnd.randint(1, 40) for _ in range(m)]
    if removal:
        weights = [rnd.choice([1.0, round(rnd.uniform(0.05, 1.0), 6)]) for _ in range(m)]
        cap = 0.0
    else:
        weights = [1.0] * m
        cap = float(rnd.randint(1, m)) if rnd.random() < 0.25 else 0.0
    count = sum(weights) if removal else float(m)
    change = -1 if removal or rnd.random() < 0.4 else rnd.randint(1, 12)
    added = rnd.randint(1, 4) if change >= 0 else 0
    d = base * size_factor(estimate, count, viewport)

    changed_at, shown_added = -1, 0
    restart_revealed, restart_progress = 0.0, 0.0
    revealed = 0.0 if not removal else count
    last_p = 0.0
    frames = []
    k = 0
    while True:
        progress = 1.0 if d <= 0.0 else clamp(k * (1.0 / fps) / d, 0.0, 1.0)
        p = ease(easing, progress)
        if removal:
            revealed = clamp((1.0 - p) * count, 0.0, count)
            shares = [ghost_share(weights, i, revealed) for i in range(m)]
            values = [min(weights[i], 1.0) * shares[i] for i in range(m)]
        else:
            last_p = p
            revealed = insertion_revealed(count, cap, restart_revealed, restart_progress, p)
            shares = [inserted_share(revealed, i) for i in range(len(heights))]
            values = shares
        frames.append((revealed, [round_half_away(heights[i] * shares[i]) for i in range(len(heights))],
                       [opacity(effect, v) for v in values], [scale(effect, v) for v in values]))
        if progress >= 1.0 or k > 2000:
            break
        if k == change:
            # Rows inserted inside the running insertion: `shown` of them land in its shown part.
            shown_added = rnd.randint(0, added) if revealed > 0.0 else 0
            count += added
            restart_revealed = revealed + shown_added
            restart_progress = clamp(last_p, 0.0, 1.0)
            heights.extend(rnd.randint(1, 40) for _ in range(added))
            weights.extend([1.0] * added)
            changed_at = k
        k += 1

    if changed_at < 0:
        added = 0
    out = ["case %d %d %d %s %r %r %r %d %r %d %d %d %d" % (index, 1 if removal else 0, fps, easing, base, viewport,
                                                          estimate, effect, cap, m, added, shown_added, changed_at)]
    out.append("rows %d %s" % (len(heights), " ".join("%d %r" % (heights[i], weights[i]) for i in range(len(heights)))))
    out.append("dur %r" % d)
    out.append("frames %d" % len(frames))
    for revealed, hs, os, ss in frames:
        out.append("f %r %s %s %s" % (revealed, " ".join(str(h) for h in hs), " ".join("%r" % o for o in os),
                                      " ".join("%r" % s for s in ss)))
    return "\n".join(out)


def main():
    rnd = random.Random(SEED)
    lines = [run_case(rnd, i) for i in range(CASES)]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
