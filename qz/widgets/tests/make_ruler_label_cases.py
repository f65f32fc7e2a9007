"""Time labels of random ruler views, placed and formatted as an independent transcription of the rules.

Writes one "view start end extent ratio count" line per view, then one "label value text" line per label;
doubles are written in hexadecimal so that they read back exactly on every C library.
"""
import math
import random
import sys


def label_step(start, end, extent, ratio):
    f = 100.0 * ratio
    span = end - start
    v = 10.0 ** (math.floor(math.log10(f * span / extent)) + 1)
    spacing = v * extent / span
    if spacing > 5 * f:
        v /= 5
    elif spacing > 4 * f:
        v /= 4
    elif spacing > 2 * f:
        v /= 2
    return v


def labels(start, end, extent, ratio):
    v = label_step(start, end, extent, ratio)
    span = end - start
    whole = math.floor(abs(start) / v)
    first = whole if start >= 0 else -whole - 1
    out = []
    for j in range(extent + 1):
        value = (first + j) * v
        p = (value - start) * extent / span
        if not p < extent:
            break
        h = round(abs(value) / v) * v
        millis = round(1000 * h)
        minutes = millis // 60000
        seconds = millis // 1000 - 60 * minutes
        sign = "-" if value < 0 and h != 0 else ""
        out.append((value, "{}{:d}:{:02d}.{:03d}".format(sign, minutes, seconds, millis % 1000)))
    return out


def main():
    rng = random.Random(45)
    lines = []
    for _ in range(400):
        span = 10 ** rng.uniform(-3, 4)
        start = rng.choice([rng.uniform(-span, span), rng.uniform(-5000, 5000), rng.uniform(0, 10)])
        extent = rng.randint(40, 4000)
        ratio = rng.choice([1.0, 1.25, 1.5, 2.0])
        found = labels(start, start + span, extent, ratio)
        end = start + span
        lines.append("view {} {} {} {} {}".format(start.hex(), end.hex(), extent, ratio.hex(), len(found)))
        lines.extend("label {} {}".format(value.hex(), text) for value, text in found)
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


main()
