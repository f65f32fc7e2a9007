#!/usr/bin/python3
# The frequency grid's logarithmic and level tick rules and the readout's note names, transcribed from
# their rules, over random views, widths and spacings. Lines: "log <low> <high> <spacing> <width>" or
# "level <low> <high> <spacing> <height>", each followed by "ticks" and one "<pixel> <value> <labelled>"
# triple per tick; "note <pitch> <name>". Numbers are float.hex.
import math
import random
import sys

LOWEST_DECADE = 10.0


class LogTicks:
    def __init__(self, low, high, spacing, width):
        self.low, self.high, self.view_high = low, high, high
        self.min_spacing, self.width = spacing, width
        self.decade_scale = 1.0 / (math.log10(high) - 1.0)
        self.top_decade = math.pow(10.0, math.floor(math.log10(high)))
        self.tick_low = max(LOWEST_DECADE, low)
        self.tick_high = min(self.view_high, high)
        self.minor, self.labelled = [], []

    def pos(self, f):
        return (math.log10(f) - 1.0) * self.decade_scale

    def span(self, d):
        return d / (self.pos(self.high) - self.pos(self.low)) * self.width

    def split(self, a, s):
        c = a + 10.0 * s
        if c < self.tick_low:
            return True
        if not self.span(self.pos(c) - self.pos(a)) > self.min_spacing:
            return False
        deeper, need_label = True, True
        for j in range(10):
            h = a + j * s
            if h > self.tick_high:
                return False
            if deeper and self.split(h, s / 10.0):
                need_label = False
                continue
            deeper = False
            if need_label and j > 0:
                self.minor.append(self.pos(h))
            need_label = True
        if need_label:
            self.labelled.append((self.pos(c), c))
        return True

    def run(self):
        end = min(math.pow(10.0, math.ceil(math.log10(self.tick_high))), 10.0 * self.top_decade)
        g = max(math.pow(10.0, math.ceil(math.log10(self.tick_low))) / 10.0, LOWEST_DECADE)
        while g < end:
            if self.span(self.decade_scale) > self.min_spacing:
                opened = True
                for i in range(1, 10):
                    if (i + 2) * g < self.tick_low:
                        continue
                    if (i - 1) * g > self.tick_high:
                        break
                    t, u = i * g, (i + 1) * g
                    if u < self.tick_low:
                        opened = False
                        continue
                    if self.span(self.pos(u) - self.pos(t)) > self.min_spacing and self.split(t, g / 10.0):
                        opened = False
                        continue
                    if t > self.tick_high:
                        break
                    if opened and i > 1:
                        self.minor.append(self.pos(t))
                    else:
                        opened = True
            self.labelled.append((self.pos(g), g))
            g *= 10.0
        p0 = self.pos(self.low)
        rng = self.pos(self.high) - p0
        ticks = []
        for m in self.minor:
            px = (m - p0) / rng * self.width
            if 0.0 <= px <= self.width:
                ticks.append((px, math.pow(10.0, m / self.decade_scale + 1.0), 0))
        for p, hz in sorted(self.labelled, key=lambda e: e[0]):
            px = (p - p0) / rng * self.width
            if 0.0 <= px <= self.width:
                ticks.append((px, hz, 1))
        return sorted(ticks, key=lambda t: t[0])


def level_ticks(low, high, spacing, height):
    rng = high - low
    count = height / spacing
    step = 0.0
    for s in (1, 2, 3, 5, 6, 10, 12, 15, 20, 30, 40, 50, 60):
        if count >= math.trunc(rng / s):
            step = float(s)
            break
    if step == 0.0:
        step = 60.0 * math.ceil(rng / count / 60.0)
    period = 10.0 if step in (1, 2, 5) else 12.0 if step in (3, 6) else 2.0 * step
    first = math.ceil(low / step)
    ticks = []
    n = 0
    while n < rng / step + 2.0:
        v = (first + n) * step
        if not v <= high:
            break
        px = (1.0 - (v - low) / rng) * height
        if 0.0 <= px <= height:
            m = math.fmod(abs(v), period)
            ticks.append((px, v, 1 if m < 0.01 or m > period - 0.01 else 0))
        n += 1
    return sorted(ticks, key=lambda t: t[0])


NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def note_name(x):
    n = math.floor(x)
    cents = (x - n) * 100.0
    cls = n % 12
    octave = (n - cls) // 12 - 1
    if cents < 0.5:
        return "%s%d" % (NAMES[cls], octave)
    return "%s%d %+d" % (NAMES[cls], octave, int(math.floor(cents + 0.5)))


def write_ticks(out, ticks):
    out.write("ticks %s\n" % " ".join("%s %s %d" % (float.hex(p), float.hex(v), l) for p, v, l in ticks))


def main():
    rng = random.Random(123)
    with open(sys.argv[1], "w") as out:
        for _ in range(300):
            low = math.exp(rng.uniform(math.log(10.5), math.log(5000.0)))
            high = low * math.exp(rng.uniform(math.log(1.05), math.log(2000.0)))
            spacing, width = float(rng.randint(20, 150)), float(rng.randint(100, 2000))
            out.write("log %s %s %s %s\n" % tuple(float.hex(v) for v in (low, high, spacing, width)))
            write_ticks(out, LogTicks(low, high, spacing, width).run())
        for _ in range(200):
            low = rng.uniform(-150.0, 0.0)
            high = low + rng.uniform(1.0, 200.0)
            spacing, height = float(rng.randint(20, 80)), float(rng.randint(50, 1000))
            out.write("level %s %s %s %s\n" % tuple(float.hex(v) for v in (low, high, spacing, height)))
            write_ticks(out, level_ticks(low, high, spacing, height))
        for _ in range(200):
            p = rng.uniform(-20.0, 140.0)
            out.write("note %s %s\n" % (float.hex(p), note_name(p)))


main()
