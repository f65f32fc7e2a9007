#!/usr/bin/env python3
"""Writes the colour editors' conversion table with Python's colorsys as the reference.

Rows (one per line, fields separated by blanks):
  rgb R G B A H S V            packed bytes and their HSV by colorsys.rgb_to_hsv (every colour of a 16-level grid)
  hsv H S V A R G B A          random HSVA and its packed bytes: colorsys.hsv_to_rgb, then each channel
                               clamped to 0..1, times 255, plus 0.5, truncated
  keep h s v a R G B A H S V A a current HSVA colour, a packed colour, and the HSVA a picker keeps: a value
                               below 1/255 keeps the current hue and saturation, else a saturation below
                               1/255 keeps the current hue
  hex R G B A U S TEXT         the hex field's text for upper case U and show-alpha S, by Python's %02X/%02x
Random HSVA rows whose channels land within 1e-4 of a rounding boundary are left out: there the reference's
doubles and the toolkit's floats may honestly round apart.
"""
import colorsys
import random
import sys

BYTE_STEP = 1.0 / 255.0


def to_byte(x):
    x = min(max(x, 0.0), 1.0)
    return int(x * 255.0 + 0.5)


def near_boundary(x):
    scaled = min(max(x, 0.0), 1.0) * 255.0 + 0.5
    return abs(scaled - round(scaled)) < 1e-4 and 0.0 < x < 1.0


def retained(current, rgb):
    h, s, v = colorsys.rgb_to_hsv(*rgb)
    if v < BYTE_STEP:
        h, s = current[0], current[1]
    elif s < BYTE_STEP:
        h = current[0]
    return h, s, v


def hex_text(r, g, b, a, upper, alpha):
    digit = "%02X" if upper else "%02x"
    fields = (r, g, b, a) if alpha else (r, g, b)
    return "#" + "".join(digit % f for f in fields)


def main(out_path):
    rng = random.Random(8011)
    rows = []
    levels = [i * 17 for i in range(16)]
    for r in levels:
        for g in levels:
            for b in levels:
                a = rng.choice(levels)
                h, s, v = colorsys.rgb_to_hsv(r / 255.0, g / 255.0, b / 255.0)
                rows.append("rgb %d %d %d %d %.9g %.9g %.9g" % (r, g, b, a, h, s, v))
    kept = 0
    while kept < 10000:
        h, s, v, a = rng.random(), rng.random(), rng.random(), rng.random()
        rgb = colorsys.hsv_to_rgb(h, s, v)
        if any(near_boundary(c) for c in rgb + (a,)):
            continue
        rows.append("hsv %.9g %.9g %.9g %.9g %d %d %d %d" % (h, s, v, a, *(to_byte(c) for c in rgb), to_byte(a)))
        kept += 1
    # Blacks, near-blacks, greys and colours against random current colours.
    specials = [(0, 0, 0), (1, 0, 0), (0, 0, 1), (1, 1, 1), (2, 1, 1), (128, 128, 128), (255, 255, 255),
                (254, 255, 255), (255, 0, 0), (10, 200, 30)]
    for i in range(400):
        cur = (rng.random(), rng.random(), rng.random(), rng.random())
        if i < len(specials) * 10:
            r, g, b = specials[i % len(specials)]
        else:
            r, g, b = rng.randrange(256), rng.randrange(256), rng.randrange(256)
        a = rng.randrange(256)
        h, s, v = retained(cur, (r / 255.0, g / 255.0, b / 255.0))
        rows.append("keep %.9g %.9g %.9g %.9g %d %d %d %d %.9g %.9g %.9g %.9g" % (*cur, r, g, b, a, h, s, v, a / 255.0))
    for _ in range(64):
        r, g, b, a = (rng.randrange(256) for _ in range(4))
        for upper in (1, 0):
            for alpha in (1, 0):
                rows.append("hex %d %d %d %d %d %d %s" % (r, g, b, a, upper, alpha, hex_text(r, g, b, a, upper, alpha)))
    with open(out_path, "w") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
