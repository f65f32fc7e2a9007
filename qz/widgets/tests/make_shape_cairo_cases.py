#!/usr/bin/python3
"""Fills a star, a polygon and an ellipse with cairo (python3-cairo), placed in their rects by the shape
widget's geometry rules, and writes for each pixel its colour and whether it lies more than 1.5 px from
the shape's edge (cairo strokes a 3-px band along the outline; pixels it does not touch are inside or
outside for sure). Lines: "shape <type> <corners> <ratio> <w> <h> <rgba fill>", then one line per pixel
row of "r,g,b,a,far" entries separated by spaces."""
import math
import sys

import cairo

WIDTH, HEIGHT = 96, 80
FILL = (0x20, 0x60, 0xC0, 0xFF)
CASES = [
    ("star", 3, 5, 0.5),
    ("polygon", 2, 6, 0.5),
    ("polygon", 2, 7, 0.5),
    ("ellipse", 1, 0, 0.5),
    ("star", 3, 8, 0.35),
]


def outline(ctx, kind, corners, ratio, w, h):
    if kind == "ellipse":
        ctx.save()
        ctx.translate(w / 2.0, h / 2.0)
        ctx.scale(w / 2.0, h / 2.0)
        ctx.arc(0.0, 0.0, 1.0, 0.0, 2.0 * math.pi)
        ctx.restore()
        return
    n = max(corners, 2)
    points = []
    if kind == "polygon":
        for i in range(n):
            a = i * 2.0 * math.pi / n - math.pi / 2.0
            points.append(((w + math.cos(a) * w) / 2.0, (h + math.sin(a) * h) / 2.0))
    else:
        for i in range(2 * n):
            a = i * math.pi / n - math.pi / 2.0
            k = ratio if i % 2 == 1 else 1.0
            points.append(((w + math.cos(a) * k * w) / 2.0, (h + math.sin(a) * k * h) / 2.0))
    ctx.move_to(*points[0])
    for p in points[1:]:
        ctx.line_to(*p)
    ctx.close_path()


def render(kind, corners, ratio, band):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, WIDTH, HEIGHT)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    outline(ctx, kind, corners, ratio, WIDTH, HEIGHT)
    if band:
        ctx.set_source_rgb(0, 0, 0)
        ctx.set_line_width(3.0)
        ctx.set_line_join(cairo.LINE_JOIN_MITER)
        ctx.set_miter_limit(100.0)
        ctx.stroke()
    else:
        ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
        ctx.set_source_rgba(FILL[0] / 255.0, FILL[1] / 255.0, FILL[2] / 255.0, FILL[3] / 255.0)
        ctx.fill()
    surface.flush()
    return surface.get_data(), surface.get_stride()


def main(out_path):
    with open(out_path, "w") as out:
        for kind, type_id, corners, ratio in CASES:
            pixels, stride = render(kind, corners, ratio, False)
            band, band_stride = render(kind, corners, ratio, True)
            out.write("shape %d %d %.17g %d %d %02x%02x%02x%02x\n" % ((type_id, corners, ratio, WIDTH, HEIGHT) + FILL))
            for y in range(HEIGHT):
                row = []
                for x in range(WIDTH):
                    b, g, r, a = pixels[y * stride + 4 * x:y * stride + 4 * x + 4]
                    far = 1 if band[y * band_stride + 4 * x] == 255 else 0  # untouched by the band: still white
                    row.append("%d,%d,%d,%d,%d" % (r, g, b, a, far))
                out.write(" ".join(row) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
