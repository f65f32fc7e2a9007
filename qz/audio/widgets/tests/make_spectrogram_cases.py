#!/usr/bin/python3
# The spectrogram's palettes and position smoother, written from their rules: each colour map's stops
# spread evenly over 0 … 1 and looked up at j / 255 by the gradient rule (fraction between the two
# surrounding stops in single precision, premultiplied interpolation in double, bytes rounded half up), and
# the four-stage smoother run over a random input sequence. Lines:
#   "palette <index> <name with _ for blanks>" then 256 texels as 8-digit hex words 0xAABBGGRR;
#   "smooth <x> <dt> <cutoff> <output>" (float.hex), one line per call on one smoother from its start;
#   "post <width> <height> <palette index>" then a line of the history bytes (hex), a line of the twelve
#   uniforms and lines "pixel <u> <v> <r> <g> <b>": the post program's per-pixel rule in single precision
#   (rows of the history wrap around the ring, columns clamp; the palette is read linearly, clamped).
import math
import random
import sys

import numpy as np

f32 = np.float32

MAPS = [
    ("Viridis", "440154 46337e 365c8d 27808e 1fa187 4ac26d 9fda3a fde725"),
    ("Magma", "000004 1b1043 50127b 822581 b6377a e65163 fb8961 fcfdbf"),
    ("Inferno", "000004 1f0c48 550f6d 88226a ba3655 e35933 f98c0a fcffa4"),
    ("Plasma", "0d0887 5402a3 8b0aa5 b93289 db5c68 f48849 febc2b f0f921"),
    ("Cividis", "00204c 002a66 2d3c62 57515f 7c675d a57f54 d09943 ffea46"),
    ("Turbo", "30123b 3e5aca 2a9aea 26d2a2 7bed59 d7d928 fb8a1e 7a0403"),
    ("Parula", "352a87 1060ca 088cc4 1ea4a6 6cb179 c9b44b fbc028 f9fb0e"),
    ("Jet", "000083 0020ff 00a0ff 32ffaa aaff32 ffc800 ff4600 800000"),
    ("Hot", "0a0000 780000 e60000 ff4b00 ffb400 ffff37 ffffb4 ffffff"),
    ("Gist Heat", "000000 550000 aa0000 ff2800 ffaa00 ffffff"),
    ("Cool", "00ffff ff00ff"),
    ("Coolwarm", "3b4cc0 90b2fe dddddd f69e80 b40426"),
    ("Spectral", "9e0142 e96349 fdae61 feee9d c8e99f 66c2a5 3288bd 5e4fa2"),
    ("RdYlBu", "a50026 d74b34 f88e52 fed48c e6f1f3 97c9e0 5087be 313695"),
    ("Rainbow", "8000ff 004bff 00c2ec 33ff99 99ff33 ffcd00 ff6200 ff0000"),
    ("HSV", "ff0000 ffff00 00ff00 00ffff 0000ff ff00ff ff0000"),
    ("Cubehelix", "000000 1c1037 163747 2a5d39 657237 b5796e d795c4 ffffff"),
    ("Bone", "000001 1c1c27 38384e 545a6b 6b7979 879595 b3bfbf ffffff"),
    ("Copper", "000000 805033 de8c5a ffc77f"),
    ("Grayscale", "000000 ffffff"),
    ("Spring", "ff00ff ffff00"),
    ("Summer", "008066 ffff66"),
    ("Autumn", "ff0000 ffff00"),
    ("Winter", "0000ff 00ff80"),
]


def byte_of(x):
    return 255 if x > 254.5 else int(max(0.0, x + 0.5))


def color_at(stops, positions, t):
    if not t > positions[0]:
        return stops[0]
    if t >= positions[-1]:
        return stops[-1]
    i = 0
    while positions[i + 1] < t:
        i += 1
    width = f32(positions[i + 1] - positions[i])
    f = float(f32(f32(t - positions[i]) / width))
    a, b = stops[i], stops[i + 1]
    return tuple(byte_of(float(a[c]) + (float(b[c]) - float(a[c])) * f) for c in range(3))


def palette(hex_stops):
    stops = [(int(h[0:2], 16), int(h[2:4], 16), int(h[4:6], 16)) for h in hex_stops.split()]
    last = f32(len(stops) - 1)
    positions = [f32(j) / last for j in range(len(stops))]
    words = []
    for j in range(256):
        r, g, b = color_at(stops, positions, f32(j) / f32(255))
        words.append(0xFF000000 | (b << 16) | (g << 8) | r)
    return words


class Smoother:
    def __init__(self):
        self.y = [0.0] * 4
        self.u = [0.0] * 4
        self.prev_cutoff = 1.0
        self.prev_x = 0.0

    def __call__(self, x, dt, cutoff):
        h = dt / 8.0
        k_old = math.tan(math.pi * min(0.47, h * self.prev_cutoff))
        k = math.tan(math.pi * min(0.47, h * cutoff))
        for step in range(8):
            g = k_old if step == 0 else k
            value = x
            for s in range(4):
                self.y[s] = (self.y[s] + g * (self.u[s] - self.y[s]) + k * value) / (1.0 + k)
                self.u[s] = value
                value = self.y[s]
        self.prev_cutoff = cutoff
        self.prev_x = x
        return self.y[3]


def mix(a, b, t):
    return [f32(x + (y - x) * t) for x, y in zip(a, b)]


def post_pixel(history, w, h, palette, uni, u, v):
    v0, win, vmin, vrange, tilt, enc_floor, enc_range, stereo, direction = uni[:9]
    one = f32(1)
    d0 = f32(direction < 0.5)
    d1 = f32(0.5 <= direction < 1.5)
    d2 = f32(1.5 <= direction < 2.5)
    d3 = f32(direction >= 2.5)
    t = f32(d0 * u + d1 * (one - u) + d2 * (one - v) + d3 * v)
    f = f32((d0 + d1) * (one - v) + (d2 + d3) * u)
    r = f32(v0 + t * win)
    row = f32(r - np.floor(r))
    x = f32(f * f32(w) - f32(0.5))
    y = f32(row * f32(h) - f32(0.5))
    x0, y0 = np.floor(x), np.floor(y)
    fx, fy = f32(x - x0), f32(y - y0)
    c0 = int(min(max(x0, 0), w - 1))
    c1 = int(min(max(x0 + 1, 0), w - 1))
    r0 = int(y0) % h
    r1 = int(y0 + 1) % h

    def at(c, rr):
        return [f32(history[(rr * w + c) * 4 + k] / f32(255)) for k in range(4)]

    s = mix(mix(at(c0, r0), at(c1, r0), fx), mix(at(c0, r1), at(c1, r1), fx), fy)
    n_left = f32((s[0] * f32(65280) + s[1] * f32(255)) / f32(65535))
    n_right = f32((s[2] * f32(65280) + s[3] * f32(255)) / f32(65535))
    rng_db = max(vrange, f32(0.001))
    norm_left = min(max(f32((enc_floor + n_left * enc_range + tilt * f - vmin) / rng_db), f32(0)), one)
    norm_right = min(max(f32((enc_floor + n_right * enc_range + tilt * f - vmin) / rng_db), f32(0)), one)

    def pal(xx):
        p = min(max(f32(xx * f32(256) - f32(0.5)), f32(0)), f32(255))
        i0 = np.floor(p)
        a = [f32(((palette[int(i0)] >> (8 * k)) & 0xFF) / f32(255)) for k in range(3)]
        b = [f32(((palette[int(min(i0 + 1, 255))] >> (8 * k)) & 0xFF) / f32(255)) for k in range(3)]
        return mix(a, b, f32(p - i0))

    if stereo > 0.5:
        left, right = pal(norm_left), pal(norm_right)
        return [min(left[0] + right[2], one), min(left[1] + right[1], one), min(left[2] + right[0], one)]
    return pal(max(norm_left, norm_right))


def post_cases(out, palettes):
    rnd = np.random.default_rng(5521)
    for case in range(24):
        w, h = int(rnd.integers(2, 9)), int(rnd.integers(2, 7))
        history = rnd.integers(0, 256, size=w * h * 4)
        index = int(rnd.integers(0, 24))
        uni = [f32(rnd.uniform(-0.5, 1.5)), f32(rnd.uniform(0.05, 1.0)), f32(rnd.uniform(-150, -60)),
               f32(rnd.choice([90.0, 40.0, 0.0, 150.0])), f32(rnd.choice([0.0, 23.35, -10.0])), f32(-180), f32(192),
               f32(case % 2), f32(case % 5), f32(0), f32(0), f32(0)]
        out.write("post %d %d %d\n" % (w, h, index))
        out.write(" ".join("%02x" % b for b in history) + "\n")
        out.write(" ".join(float(x).hex() for x in uni) + "\n")
        for _ in range(30):
            u, v = f32(rnd.uniform(0, 1)), f32(rnd.uniform(0, 1))
            c = post_pixel(history, w, h, palettes[index], uni, u, v)
            out.write("pixel %s %s %s\n" % (float(u).hex(), float(v).hex(), " ".join(float(x).hex() for x in c)))


def main():
    out = open(sys.argv[1], "w")
    palettes = []
    for index, (name, stops) in enumerate(MAPS):
        palettes.append(palette(stops))
        out.write("palette %d %s\n" % (index, name.replace(" ", "_")))
        out.write(" ".join("%08x" % w for w in palettes[-1]) + "\n")
    post_cases(out, palettes)
    rnd = random.Random(4471)
    smoother = Smoother()
    position = 0.0
    for _ in range(400):
        position += rnd.uniform(0.0, 3.0)
        dt = rnd.choice([1.0 / 60.0, 1.0 / 144.0, rnd.uniform(0.001, 0.1)])
        cutoff = rnd.choice([100.0, 5.0, rnd.uniform(0.25, 3.0)])
        y = smoother(position, dt, cutoff)
        out.write("smooth %s %s %s %s\n" % (position.hex(), dt.hex(), cutoff.hex(), y.hex()))


main()
