#!/usr/bin/python3
"""Draws the scenes of paint_scenes.txt with cairo (python3-cairo) and writes a C++ header with the scene
text and each scene's premultiplied RGBA pixels, for the reference renderer's paint oracle test.

How the toolkit's operations map onto cairo's (the test states what is compared):
- Paint coordinates of the toolkit are taken half a pixel further along both device axes than the pixel
  centre; each paint here is set under a device matrix shifted by half a pixel to match.
- Gradients run from their first to their last colour with pad extension, as cairo's two-stop gradients.
- Blend modes 1..6: OVER, ADD, MULTIPLY, SCREEN, SOURCE, and for 6 (the destination colour inverted,
  times the source colour) DIFFERENCE with white followed by MULTIPLY with the source.
- Composite operations 1..10: IN, OUT, ATOP, DEST_OVER, DEST_IN, DEST_OUT, DEST_ATOP, ADD, SOURCE, XOR,
  each limited to its rectangle (cairo's unbounded operators would clear the rest of the canvas).
"""
import math
import sys

import cairo

from make_cairo_oracle import rgba

BLEND_MODES = {1: [cairo.OPERATOR_OVER], 2: [cairo.OPERATOR_ADD], 3: [cairo.OPERATOR_MULTIPLY],
               4: [cairo.OPERATOR_SCREEN], 5: [cairo.OPERATOR_SOURCE], 6: None}
COMPOSITE_OPERATIONS = {1: cairo.OPERATOR_IN, 2: cairo.OPERATOR_OUT, 3: cairo.OPERATOR_ATOP,
                        4: cairo.OPERATOR_DEST_OVER, 5: cairo.OPERATOR_DEST_IN, 6: cairo.OPERATOR_DEST_OUT,
                        7: cairo.OPERATOR_DEST_ATOP, 8: cairo.OPERATOR_ADD, 9: cairo.OPERATOR_SOURCE,
                        10: cairo.OPERATOR_XOR}
FILTERS = {"nearest": cairo.FILTER_NEAREST, "bilinear": cairo.FILTER_BILINEAR}


class Painter:
    def __init__(self, width, height, clear):
        self.surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, width, height)
        self.ctx = cairo.Context(self.surface)
        self.ctx.set_operator(cairo.OPERATOR_SOURCE)
        self.ctx.set_source_rgba(*clear)
        self.ctx.paint()
        self.matrix = cairo.Matrix()
        self.texture = None

    def rect_path(self, x, y, w, h):
        self.ctx.set_matrix(self.matrix)
        self.ctx.new_path()
        self.ctx.rectangle(x, y, w, h)

    def fill_with(self, pattern):
        # The path is already in device space; the pattern locks to the shifted matrix set here.
        self.ctx.set_matrix(self.matrix.multiply(cairo.Matrix(x0=-0.5, y0=-0.5)))
        self.ctx.set_source(pattern)
        self.ctx.set_operator(cairo.OPERATOR_OVER)
        self.ctx.fill()

    def paint_rect(self, operator, color, x, y, w, h):
        self.ctx.save()
        self.rect_path(x, y, w, h)
        self.ctx.clip()
        self.ctx.set_operator(operator)
        self.ctx.set_source_rgba(*color)
        self.ctx.paint()
        self.ctx.restore()

    def gradient(self, pattern, c0, c1):
        pattern.add_color_stop_rgba(0, *c0)
        pattern.add_color_stop_rgba(1, *c1)
        pattern.set_extend(cairo.EXTEND_PAD)
        self.fill_with(pattern)

    def set_texture(self, colors):
        surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 4, 4)
        data = surface.get_data()
        stride = surface.get_stride()
        for i, c in enumerate(colors):
            r, g, b, a = (round(v * 255) for v in c)
            offset = (i // 4) * stride + (i % 4) * 4
            data[offset:offset + 4] = bytes((b * a // 255, g * a // 255, r * a // 255, a))
        surface.mark_dirty()
        self.texture = surface

    def pattern(self, filter_name, ox, oy, pw, ph, angle):
        pattern = cairo.SurfacePattern(self.texture)
        pattern.set_extend(cairo.EXTEND_REPEAT)
        pattern.set_filter(FILTERS[filter_name])
        c, s = math.cos(angle), math.sin(angle)
        placement = cairo.Matrix(c, s, -s, c, ox, oy)
        placement.invert()
        pattern.set_matrix(placement.multiply(cairo.Matrix(xx=4 / pw, yy=4 / ph)))
        self.fill_with(pattern)

    def draw(self, words):
        kind, args = words[0], words[1:]
        if kind == "transform":
            self.matrix = cairo.Matrix(*map(float, args))
        elif kind == "rect":
            self.paint_rect(cairo.OPERATOR_OVER, rgba(args[0]), *map(float, args[1:5]))
        elif kind == "linear":
            x, y, w, h, sx, sy, ex, ey = map(float, args[:8])
            self.rect_path(x, y, w, h)
            self.gradient(cairo.LinearGradient(sx, sy, ex, ey), rgba(args[8]), rgba(args[9]))
        elif kind == "radial":
            x, y, w, h, cx, cy, r0, r1 = map(float, args[:8])
            self.rect_path(x, y, w, h)
            self.gradient(cairo.RadialGradient(cx, cy, r0, cx, cy, r1), rgba(args[8]), rgba(args[9]))
        elif kind == "texture":
            self.set_texture([rgba(c) for c in args])
        elif kind == "pattern":
            x, y, w, h, ox, oy, pw, ph, angle = map(float, args[1:10])
            self.rect_path(x, y, w, h)
            self.pattern(args[0], ox, oy, pw, ph, angle)
        elif kind == "blend":
            mode, color, rect = int(args[0]), rgba(args[1]), list(map(float, args[2:6]))
            if BLEND_MODES[mode] is None:
                self.paint_rect(cairo.OPERATOR_DIFFERENCE, (1, 1, 1, 1), *rect)
                self.paint_rect(cairo.OPERATOR_MULTIPLY, color, *rect)
            else:
                self.paint_rect(BLEND_MODES[mode][0], color, *rect)
        elif kind == "composite":
            self.paint_rect(COMPOSITE_OPERATIONS[int(args[0])], rgba(args[1]), *map(float, args[2:6]))
        else:
            raise SystemExit("unknown line " + " ".join(words))

    def pixels(self):
        self.surface.flush()
        data, stride = self.surface.get_data(), self.surface.get_stride()
        out = []
        for y in range(self.surface.get_height()):
            for x in range(self.surface.get_width()):
                b, g, r, a = data[y * stride + 4 * x:y * stride + 4 * x + 4]
                out += [r, g, b, a]  # premultiplied, as cairo keeps them
        return out


def main(scenes_path, out_path):
    text = open(scenes_path).read()
    scenes = []
    painter = None
    for line in text.splitlines():
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "scene":
            if painter:
                scenes[-1][3] = painter.pixels()
            width, height = int(words[2]), int(words[3])
            painter = Painter(width, height, rgba(words[4]))
            scenes.append([words[1], width, height, None])
        else:
            painter.draw(words)
    scenes[-1][3] = painter.pixels()
    with open(out_path, "w") as f:
        f.write("// Generated by make_cairo_paint_oracle.py (python3-cairo); do not edit.\n#pragma once\n\n")
        f.write("#include <cstdint>\n\nnamespace cairo_paint_oracle {\n")
        f.write("inline constexpr const char* kSceneText = R\"(%s)\";\n" % text)
        for i, (_, _, _, pixels) in enumerate(scenes):
            f.write("inline constexpr uint8_t kPixels%d[] = {\n" % i)
            for j in range(0, len(pixels), 32):
                f.write(",".join(str(v) for v in pixels[j:j + 32]) + ",\n")
            f.write("};\n")
        f.write("struct Scene {\n    const char* name;\n    uint32_t width, height;\n    const uint8_t* pixels;\n};\n")
        f.write("inline constexpr Scene kScenes[] = {\n")
        for i, (name, width, height, _) in enumerate(scenes):
            f.write("    {\"%s\", %d, %d, kPixels%d},\n" % (name, width, height, i))
        f.write("};\n} // namespace cairo_paint_oracle\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
