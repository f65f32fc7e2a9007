#!/usr/bin/python3
"""Writes presence and size cases of layout item animations: every easing curve, every branch of the
size rule (no anchor, anchored early, in the middle, at the end and beyond the end), at times before,
inside and after the animation. The curves and the size rule are transcribed here with numpy, apart
from the C++ code, so the test compares two independent readings.

Each line: easing start duration hide fromPresence startSize targetSize anchorSize anchorProgress t
presence size."""
import sys

import numpy as np

HALF_PI = np.pi / 2


def family_in(family, x):
    if family == 0:
        return x * x
    if family == 1:
        return x ** 3
    if family == 2:
        return x ** 4
    if family == 3:
        return x ** 5
    if family == 4:
        return 1.0 - np.cos(x * HALF_PI)
    if family == 5:
        return np.exp2(10.0 * (x - 1.0)) - 2.0 ** -10
    if family == 6:
        return 1.0 - np.sqrt(1.0 - x * x)
    if family == 7:
        return np.sin(13.0 * HALF_PI * x) * np.exp2(10.0 * (x - 1.0))
    if family == 8:
        return x ** 3 - x * np.sin(np.pi * x)
    return 1.0 - bounce_out(1.0 - x)


def bounce_out(x):
    if x < 4.0 / 11.0:
        return 121.0 / 16.0 * x * x
    if x < 8.0 / 11.0:
        return 363.0 / 40.0 * x * x - 99.0 / 10.0 * x + 17.0 / 5.0
    if x < 0.9:
        return 4356.0 / 361.0 * x * x - 35442.0 / 1805.0 * x + 16061.0 / 1805.0
    return 54.0 / 5.0 * x * x - 513.0 / 25.0 * x + 268.0 / 25.0


def family_out(family, x):
    if family == 7:
        return np.sin(-13.0 * HALF_PI * (x + 1.0)) * np.exp2(-10.0 * x) + 1.0
    if family == 9:
        return bounce_out(x)
    return 1.0 - family_in(family, 1.0 - x)


def ease(value, x):
    if value in (0, 2) or value >= 44:
        return x
    if value == 1:
        return 0.0 if x < 0.5 else 1.0
    if value == 3:
        return x * x * (3.0 - 2.0 * x)
    family, variant = divmod(value - 4, 4)
    if variant == 0:
        return family_in(family, x)
    if variant == 1:
        return family_out(family, x)
    if variant == 2:
        return family_in(family, 2 * x) / 2 if x < 0.5 else family_out(family, 2 * x - 1) / 2 + 0.5
    return family_out(family, 2 * x) / 2 if x < 0.5 else family_in(family, 2 * x - 1) / 2 + 0.5


def progress(value, start, duration, t):
    since = t - start
    if since < 0:
        return 0.0
    if since >= duration:
        return 1.0
    return float(ease(value, since / duration))


def size_at(e, S, T, B, a):
    if a == -99999.0 or abs(a - 1.0) < 1e-9:
        return S + (T - S) * e
    if 0.1 <= a <= 1.0:
        return S + (B - S) * e / a if e < a else B + (T - B) * (e - a) / (1.0 - a)
    if a < 0.1:
        return B + (S - T) * (a - e) if e < a else B + (T - B) * (e - a) / (1.0 - a)
    if e > a:
        return B + (T - S) * (e - a)
    if e >= 1.0:
        return T + (B - T) * (e - 1.0) / (a - 1.0)
    return S + (T - S) * e


def main():
    rng = np.random.default_rng(20261214)
    lines = []
    anchors = [-99999.0, 0.0, 0.05, 0.3, 0.75, 1.0, 1.0 + 5e-10, 1.2]
    for value in range(44):
        for anchor in anchors:
            for _ in range(3):
                start = float(rng.uniform(0.0, 2.0))
                duration = float(rng.uniform(0.05, 1.0))
                hide = int(rng.integers(0, 2))
                from_presence = float(rng.uniform(0.0, 1.0))
                S, T, B = (float(v) for v in rng.uniform(0.0, 300.0, 3))
                for t in (start - 0.1, start, start + duration * 0.25, start + duration * 0.6, start + duration,
                          start + duration + 1.0):
                    e = progress(value, start, duration, t)
                    presence = from_presence + ((0.0 if hide else 1.0) - from_presence) * e
                    size = size_at(e, S, T, B, anchor)
                    lines.append(f"{value} {start!r} {duration!r} {hide} {from_presence!r} {S!r} {T!r} {B!r} "
                                 f"{anchor!r} {t!r} {presence!r} {size!r}")
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
