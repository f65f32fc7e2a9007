#!/usr/bin/python3
# The phosphor layer's 96-byte uniform record packed with struct.pack from its field table: transform
# columns, resolution, beam radius, intensity, gamma, decay per sample, sample count, screen decay, bloom,
# bloom size, afterglow blur, padding. Lines: "uniform <width> <height> <n> <dt> <xy> <xyRange> <yMin> <yMax>
# <intensity> <gamma> <beamWidth> <persistence> <bloom> <bloomSize> <persistBlur> <96 bytes as hex>", the
# inputs as float.hex.
import random
import struct
import sys

import numpy as np


def f32(x):
    return float(np.float32(x))


def record(w, h, n, dt, xy, xy_range, y_min, y_max, intensity, gamma, beam, persistence, bloom, bloom_size, blur):
    xmin, xmax, ymin, ymax = 0.0, max(n - 1.0, 1.0), y_min, y_max
    if xy:
        z = min(max(xy_range, 0.01), 100.0)
        ax = w / h if w > h else 1.0
        ay = h / w if h > w else 1.0
        xmin, xmax, ymin, ymax = -z * ax, z * ax, -z * ay, z * ay
    span_x = xmax - xmin if xmax - xmin != 0 else 1.0
    span_y = ymax - ymin if ymax - ymin != 0 else 1.0
    screen_decay = 0.0 if persistence <= f32(0.000001) else f32(max(dt / persistence, 0.0))
    decay_per_sample = f32(screen_decay / n) if n > 0 else 0.0
    return struct.pack("<12f2I4fI4fI",
                       w / span_x, 0, 0, 0,
                       0, h / span_y, 0, 0,
                       -xmin * w / span_x, -ymin * h / span_y, 1, 0,
                       w, h, max(beam * f32(0.5), 0.5), intensity, max(gamma, f32(0.01)), decay_per_sample, n,
                       screen_decay, max(bloom, 0.0), max(bloom_size, 1.0), max(blur, 0.0), 0)


def main():
    out = open(sys.argv[1], "w")
    rnd = random.Random(7204)
    fixed = [
        # YT, the defaults, 2000 points on a 2000 x 400 target.
        (2000, 400, 2000, 1 / 60, 0, 1.0, -1.0, 1.0, 1.0, 0.5, 15.0, 0.01, 0.6, 24.0, 0.8),
        # XY 800 x 400: the shorter side spans ±xyRange.
        (800, 400, 1470, 1 / 60, 1, 0.5, -1.0, 1.0, 1.0, 0.5, 15.0, 0.01, 0.6, 24.0, 0.8),
        # No afterglow, one sample, zero gamma, beam width and bloom size, negative bloom and blur.
        (300, 200, 1, 1 / 60, 0, 1.0, -0.25, 0.25, 2.0, 0.0, 0.0, 0.0, -1.0, 0.0, -3.0),
        (300, 200, 0, 1 / 60, 0, 1.0, 0.5, 0.5, 1.0, 0.5, 15.0, 0.01, 0.6, 24.0, 0.8),
        (200, 600, 100, 0.0, 1, 1000.0, -1.0, 1.0, 1.0, 0.5, 15.0, 0.01, 0.6, 24.0, 0.8),
    ]
    for _ in range(40):
        fixed.append((rnd.randint(1, 4000), rnd.randint(1, 3000), rnd.randint(0, 40000), rnd.uniform(0, 0.1),
                      rnd.randint(0, 1), f32(rnd.uniform(0.001, 200)), f32(rnd.uniform(-2, 0)), f32(rnd.uniform(0, 2)),
                      f32(rnd.uniform(0, 4)), f32(rnd.uniform(-1, 3)), f32(rnd.uniform(-2, 40)),
                      f32(rnd.uniform(-0.01, 0.5)), f32(rnd.uniform(-1, 2)), f32(rnd.uniform(-5, 60)),
                      f32(rnd.uniform(-1, 3))))
    for c in fixed:
        c = tuple(f32(v) if i >= 5 else v for i, v in enumerate(c))
        packed = record(*c)
        assert len(packed) == 96
        fields = [str(c[0]), str(c[1]), str(c[2]), float(c[3]).hex(), str(c[4])] + [float(v).hex() for v in c[5:]]
        out.write("uniform " + " ".join(fields) + " " + packed.hex() + "\n")


main()
