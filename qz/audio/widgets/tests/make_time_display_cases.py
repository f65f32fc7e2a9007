#!/usr/bin/python3
# Texts of the time display for random times in the nine formats, written with Python's str.format on the
# display's patterns: one line per case, "<time as float.hex> <format> <text>".
import math
import random
import sys

PATTERNS = [
    ("{}{:02}:{:02}", lambda s, h, m, sec, ms: (s, h, m)),
    ("{}{:02}:{:02}:{:02}", lambda s, h, m, sec, ms: (s, h, m, sec)),
    ("{}{:02}:{:02}:{:02}.{:03}", lambda s, h, m, sec, ms: (s, h, m, sec, ms)),
    ("{}{:02}", lambda s, h, m, sec, ms: (s, h * 60 + m)),
    ("{}{:02}:{:02}", lambda s, h, m, sec, ms: (s, h * 60 + m, sec)),
    ("{}{:02}:{:02}.{:03}", lambda s, h, m, sec, ms: (s, h * 60 + m, sec, ms)),
    ("{}{:02}", lambda s, h, m, sec, ms: (s, h * 3600 + m * 60 + sec)),
    ("{}{:02}.{:03}", lambda s, h, m, sec, ms: (s, h * 3600 + m * 60 + sec, ms)),
    ("{}{:03}", lambda s, h, m, sec, ms: (s, (h * 3600 + m * 60 + sec) * 1000 + ms)),
]


def text(t, fmt):
    sign = "-" if t < 0 else ""
    a = abs(t)
    h = math.trunc(a / 3600)
    m = math.trunc(a / 60) % 60
    sec = math.trunc(a) % 60
    ms = math.trunc((a - math.floor(a)) * 1000)
    pattern, args = PATTERNS[fmt]
    return pattern.format(*args(sign, h, m, sec, ms))


def main():
    rng = random.Random(1158)
    times = [0.0, -0.0, 3725.5, -1.25, 0.9999, 59.999, 3600.0, -86400.5, 360000.25, 1e-9, -1e-9]
    for _ in range(400):
        scale = rng.choice([1.0, 60.0, 3600.0, 360000.0, 1e9])
        times.append(rng.uniform(-scale, scale))
    with open(sys.argv[1], "w") as out:
        for t in times:
            for fmt in range(9):
                out.write(f"{t.hex()} {fmt} {text(t, fmt)}\n")


if __name__ == "__main__":
    main()
