#!/usr/bin/env python3
"""Writes the HSL picker's field rows and the wheel's triangle projection, computed with Python's colorsys
and a transcription of the picker's rules.

Field rows (the picker first takes the hue H0 through its H field, then one row's inputs):
  rgb H0 R G B                 -> R G B H S L C M Y K PACKED
  hsl H0 H S L                 -> the same ten fields and the hex field's packed colour
  cmyk H0 C M Y K              -> ...
  hex H0 PACKED                -> ...
Inputs may lie outside a field's range; the field clamps them first. Colours are converted with
colorsys.rgb_to_hls and colorsys.hls_to_rgb; rows whose rounding lands within 1e-3 of a half, or whose
saturation or lightness lies within 1e-6 of the achromatic limits, are left out: there the toolkit's floats
and these doubles may honestly round apart.
Projection rows:
  tri W H RATIO HUE X Y -> S L  the saturation and lightness a press at (X, Y) gives in a W x H wheel
"""
import colorsys
import math
import random
import sys

BYTE_STEP = 1.0 / 255.0
LIGHTEST = 254.0 / 255.0
MAXES = {"R": 255, "G": 255, "B": 255, "H": 360, "S": 100, "L": 100, "C": 100, "M": 100, "Y": 100, "K": 100}


class NearBoundary(Exception):
    pass


def clamp01(x):
    return 1.0 if x > 1.0 else (x if x > 0.0 else 0.0)


def checked_round(x):
    frac = x - math.floor(x)
    if abs(frac - 0.5) < 1e-3:
        raise NearBoundary()
    return int(math.floor(x + 0.5))


def to_byte(x):
    return checked_round(clamp01(x) * 255.0)


def hsl_to_bytes(h, s, l):
    r, g, b = colorsys.hls_to_rgb(h, l, s)
    return to_byte(r), to_byte(g), to_byte(b)


def achromatic(s, l):
    for v, limit in ((s, BYTE_STEP), (l, BYTE_STEP), (l, LIGHTEST)):
        if abs(v - limit) < 1e-6:
            raise NearBoundary()
    return s < BYTE_STEP or l < BYTE_STEP or l > LIGHTEST


def packed_to_hsl(rgb, hue):
    h, l, s = colorsys.rgb_to_hls(*(c / 255.0 for c in rgb))
    s = min(s, 1.0)
    if achromatic(s, l):
        h = hue
    return h, s, l


def cmyk_of(rgb):
    r, g, b = (c / 255.0 for c in rgb)
    mx = max(r, g, b)
    k = 1.0 - mx
    if mx > 1.013279e-6:
        return (1.0 - r - k) / mx, (1.0 - g - k) / mx, (1.0 - b - k) / mx, k
    return 0.0, 0.0, 0.0, 1.0


def cmyk_to_bytes(c, m, y, k):
    return tuple(to_byte((1.0 - ink) * (1.0 - k)) for ink in (c, m, y))


def fields_of(h, s, l):
    rgb = hsl_to_bytes(h, s, l)
    cmyk = cmyk_of(rgb)
    values = list(rgb) + [checked_round(h * 360.0), checked_round(s * 100.0), checked_round(l * 100.0)]
    values += [checked_round(v * 100.0) for v in cmyk]
    packed = rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 255 << 24
    return values + [packed]


def clamp_field(name, v):
    return min(max(v, 0), MAXES[name])


def field_row(rng, kind):
    h0 = rng.randrange(0, 361)
    hue0 = clamp_field("H", h0) / 360.0
    if kind == "rgb":
        inputs = [rng.choice([rng.randrange(256), rng.randrange(-20, 300), 128, 0, 255]) for _ in range(3)]
        if rng.random() < 0.3:
            inputs = [inputs[0]] * 3
        rgb = [clamp_field("R", v) for v in inputs]
        h, s, l = packed_to_hsl(rgb, hue0)
    elif kind == "hsl":
        inputs = [rng.choice([rng.randrange(361), 400, -5]), rng.choice([rng.randrange(101), 0, 100, 130]),
                  rng.choice([rng.randrange(101), 0, 100, -1])]
        hh, ss, ll = (clamp_field(n, v) for n, v in zip("HSL", inputs))
        h, s, l = hh / 360.0, ss / 100.0, ll / 100.0
    elif kind == "cmyk":
        inputs = [rng.choice([rng.randrange(101), 0, 100, 120]) for _ in range(4)]
        c, m, y, k = (clamp_field(n, v) / 100.0 for n, v in zip("CMYK", inputs))
        h, s, l = packed_to_hsl(cmyk_to_bytes(c, m, y, k), hue0)
    else:
        rgb = [rng.randrange(256) for _ in range(3)]
        if rng.random() < 0.2:
            rgb = [rgb[0]] * 3
        inputs = [rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 255 << 24]
        h, s, l = packed_to_hsl(rgb, hue0)
    expected = fields_of(h, s, l)
    return " ".join(str(v) for v in [kind, h0] + inputs + expected)


def project(w, h, ratio, hue, x, y):
    cx, cy = w * 0.5, h * 0.5
    outer = max(min(w, h) * 0.5 - 8 * ratio, 0.0)
    g = max(0.78 * outer - 4 * ratio, 0.0)
    a = 2 * math.pi * hue
    corners = [(cx + math.cos(t) * g, cy - math.sin(t) * g) for t in (a, a + 2 * math.pi / 3, a + 4 * math.pi / 3)]
    (hx, hy), (wx, wy), (bx, by) = corners
    e1 = (wx - hx, wy - hy)
    e2 = (bx - hx, by - hy)
    q = (x - hx, y - hy)
    dot = lambda u, v: u[0] * v[0] + u[1] * v[1]
    d11, d22, d12 = dot(e1, e1), dot(e2, e2), dot(e1, e2)
    den = d22 * d11 - d12 * d12
    if abs(den) > 1e-6:
        w_white = (dot(q, e1) * d22 - dot(q, e2) * d12) / den
        w_black = (dot(q, e2) * d11 - dot(q, e1) * d12) / den
        w_hue = clamp01(1 - w_white - w_black)
    else:
        w_hue, w_white, w_black = 1.0, 0.0, 0.0
    c_white, c_black = clamp01(w_white), clamp01(w_black)
    total = w_hue + c_white + c_black
    n_hue, n_white = (w_hue / total, c_white / total) if total > 1e-6 else (w_hue, c_white)
    return clamp01(n_hue), n_hue * 0.5 + n_white


def main(out_path):
    rng = random.Random(16107)
    rows = []
    kinds = ["rgb", "hsl", "cmyk", "hex"]
    while len(rows) < 2000:
        try:
            rows.append(field_row(rng, kinds[len(rows) % 4]))
        except NearBoundary:
            pass
    for w, h, ratio in ((256, 256, 1.0), (300, 200, 2.0), (40, 40, 1.0)):
        for hue in (0.0, 0.3, 0.61, 0.9):
            for gy in range(0, h + 1, max(h // 16, 1)):
                for gx in range(0, w + 1, max(w // 16, 1)):
                    s, l = project(w, h, ratio, hue, gx, gy)
                    rows.append("tri %d %d %g %g %d %d %.9f %.9f" % (w, h, ratio, hue, gx, gy, s, l))
    with open(out_path, "w") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
