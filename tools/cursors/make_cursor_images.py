#!/usr/bin/env python3
"""Draws the toolkit's ten built-in cursor images and writes them, in the cursor file format, as the C++
source of qz/platform/CursorImages.h.

Each image is 32 x 32, monochrome with a mask: black strokes with a white halo so the pointer shows on
any background. grab and grabbing carry a second, 16 x 16 image for small cursor sizes.

  make_cursor_images.py OUT.cpp
"""
import math
import struct
import sys

SIZE = 32
CLEAR, BLACK, WHITE = 0, 1, 2


class Canvas:
    def __init__(self, size=SIZE):
        self.size = size
        self.px = [[CLEAR] * size for _ in range(size)]

    def dot(self, x, y):
        if 0 <= x < self.size and 0 <= y < self.size:
            self.px[y][x] = BLACK

    def rect(self, x0, y0, x1, y1):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y)

    def line(self, x0, y0, x1, y1):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.dot(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps))

    def ring(self, cx, cy, r):
        for a in range(360):
            self.dot(round(cx + r * math.cos(math.radians(a))), round(cy + r * math.sin(math.radians(a))))

    def polygon(self, points):
        """Fills a polygon by even-odd sampling at pixel centres."""
        for y in range(self.size):
            for x in range(self.size):
                inside = False
                px, py = x + 0.5, y + 0.5
                for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                    if (ay > py) != (by > py) and px < ax + (py - ay) * (bx - ax) / (by - ay):
                        inside = not inside
                if inside:
                    self.dot(x, y)

    def halo(self):
        """White around every black pixel, so the shape reads on dark and light backgrounds."""
        black = [(x, y) for y in range(self.size) for x in range(self.size) if self.px[y][x] == BLACK]
        for x, y in black:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    nx, ny = x + dx, y + dy
                    if 0 <= nx < self.size and 0 <= ny < self.size and self.px[ny][nx] == CLEAR:
                        self.px[ny][nx] = WHITE
        return self

    def halved(self):
        small = Canvas(self.size // 2)
        for y in range(small.size):
            for x in range(small.size):
                block = [self.px[2 * y + j][2 * x + i] for i in (0, 1) for j in (0, 1)]
                small.px[y][x] = BLACK if BLACK in block else (WHITE if WHITE in block else CLEAR)
        return small


def arrow(c, x, y):
    c.polygon([(x, y), (x, y + 16), (x + 4, y + 12), (x + 7, y + 18), (x + 9, y + 17), (x + 6, y + 11), (x + 11, y + 11)])


def cell():
    c = Canvas()
    c.rect(5, 1, 9, 13)
    c.rect(1, 5, 13, 9)
    return c.halo(), (7, 7)


def vertical_text():
    c = Canvas()
    c.rect(2, 3, 16, 3)
    c.rect(2, 1, 2, 5)
    c.rect(16, 1, 16, 5)
    return c.halo(), (9, 3)


def alias():
    c = Canvas()
    arrow(c, 7, 4)
    c.ring(22, 24, 4)
    # open the ring below and end it in an arrowhead
    for y in range(23, 32):
        for x in range(17, 27):
            c.px[y][x] = CLEAR
    c.polygon([(24, 22), (30, 22), (27, 27)])
    return c.halo(), (7, 4)


def copy():
    c = Canvas()
    arrow(c, 7, 4)
    c.rect(22, 19, 23, 28)
    c.rect(18, 23, 27, 24)
    return c.halo(), (7, 4)


def hand(closed):
    c = Canvas()
    c.rect(8, 14, 20, 24)  # palm
    c.rect(10, 25, 18, 27)
    if closed:
        for x in (8, 11, 14, 17):
            c.rect(x, 11, x + 2, 13)  # knuckles
    else:
        for x, top in ((8, 6), (11, 4), (14, 4), (17, 6)):
            c.rect(x, top, x + 2, 13)  # fingers
        c.rect(4, 13, 7, 16)  # thumb
    for x in range(10, 19):  # the palm's inside shows white
        for y in range(16, 23):
            c.px[y][x] = WHITE
    return c.halo(), (13, 13)


def col_resize():
    c = Canvas()
    c.rect(9, 2, 9, 14)
    c.rect(11, 2, 11, 14)
    c.line(2, 8, 7, 8)
    c.polygon([(1, 8.5), (5, 4.5), (5, 12.5)])
    c.line(13, 8, 18, 8)
    c.polygon([(20, 8.5), (16, 4.5), (16, 12.5)])
    return c.halo(), (10, 8)


def row_resize():
    c = Canvas()
    c.rect(2, 9, 16, 9)
    c.rect(2, 11, 16, 11)
    c.line(9, 2, 9, 7)
    c.polygon([(9.5, 1), (5.5, 5), (13.5, 5)])
    c.line(9, 13, 9, 18)
    c.polygon([(9.5, 20), (5.5, 16), (13.5, 16)])
    return c.halo(), (9, 10)


def zoom(plus):
    c = Canvas()
    c.ring(6, 6, 5)
    c.ring(6, 6, 4)
    for i in range(7):
        c.rect(10 + i, 10 + i, 11 + i, 11 + i)  # the handle
    c.rect(4, 6, 8, 6)
    if plus:
        c.rect(6, 4, 6, 8)
    return c.halo(), (6, 6)


# (shape number, C++ name, drawing)
CURSORS = [
    (8, "cell", cell),
    (11, "verticalText", vertical_text),
    (12, "alias", alias),
    (13, "copy", copy),
    (17, "grab", lambda: hand(False)),
    (18, "grabbing", lambda: hand(True)),
    (31, "colResize", col_resize),
    (32, "rowResize", row_resize),
    (34, "zoomIn", lambda: zoom(True)),
    (35, "zoomOut", lambda: zoom(False)),
]


def image_bytes(canvas):
    """BITMAPINFOHEADER (height doubled for the mask), black and white palette, XOR rows, AND rows."""
    n = canvas.size
    row_bytes = (n + 31) // 32 * 4
    xor_rows, and_rows = b"", b""
    for y in reversed(range(n)):
        xor_row, and_row = bytearray(row_bytes), bytearray(row_bytes)
        for x in range(n):
            bit = 0x80 >> (x % 8)
            if canvas.px[y][x] == WHITE:
                xor_row[x // 8] |= bit
            if canvas.px[y][x] == CLEAR:
                and_row[x // 8] |= bit
        xor_rows += bytes(xor_row)
        and_rows += bytes(and_row)
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 1, 0, len(xor_rows) + len(and_rows), 0, 0, 2, 0)
    palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    return header + palette + xor_rows + and_rows


def cursor_file(canvases, hotspot):
    images = [image_bytes(c) for c in canvases]
    out = struct.pack("<HHH", 0, 2, len(images))
    offset = 6 + 16 * len(images)
    for canvas, image in zip(canvases, images):
        scale = SIZE // canvas.size
        out += struct.pack("<BBBBHHII", canvas.size, canvas.size, 2, 0, hotspot[0] // scale, hotspot[1] // scale,
                           len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main(path):
    lines = [
        "// Generated by tools/cursors/make_cursor_images.py; do not edit.",
        "// The built-in cursor images in the cursor file format.",
        '#include "qz/platform/CursorImages.h"',
        "",
        "namespace qz::detached {",
        "",
        "namespace cursor_images {",
        "",
    ]
    table = []
    for shape, name, draw in CURSORS:
        canvas, hotspot = draw()
        canvases = [canvas, canvas.halved()] if shape in (17, 18) else [canvas]
        data = cursor_file(canvases, hotspot)
        lines.append("const uint8_t k_%s[%d] = {" % (name, len(data)))
        for i in range(0, len(data), 20):
            lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 20]) + ",")
        lines.append("};")
        table.append("    case %d: return {k_%s, sizeof(k_%s)};" % (shape, name, name))
    lines += ["", "} // namespace cursor_images", "", "CursorImage cursorImage(int32_t shape) {",
              "    using namespace cursor_images;", "    switch (shape) {"]
    lines += table
    lines += ["    default: return {};", "    }", "}", "", "} // namespace qz::detached", ""]
    with open(path, "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1])
