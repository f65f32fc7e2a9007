#!/usr/bin/python3
"""Reference glyph bitmaps rendered by FreeType (python3-freetype) without hinting.

For Roboto Regular (printable ASCII) and Fork Awesome (its icons from U+F000) at several pixel sizes,
writes one line per glyph: font, size, code point, left, top, width, rows, then the coverage bytes in
hexadecimal, row by row.
"""
import sys

import freetype

FONTS = {
    "roboto": ("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf", range(33, 127)),
    "forkawesome": ("/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf", range(0xF000, 0xF0A0)),
}
SIZES = (9, 12, 18, 33, 60, 96)


def main():
    with open(sys.argv[1], "w") as out:
        for name, (path, code_points) in FONTS.items():
            face = freetype.Face(path)
            for size in SIZES:
                face.set_pixel_sizes(0, size)
                for cp in code_points:
                    if face.get_char_index(cp) == 0:
                        continue
                    face.load_char(cp, freetype.FT_LOAD_RENDER | freetype.FT_LOAD_NO_HINTING)
                    glyph = face.glyph
                    bitmap = glyph.bitmap
                    rows = []
                    for r in range(bitmap.rows):
                        start = r * bitmap.pitch
                        rows.append(bytes(bitmap.buffer[start:start + bitmap.width]).hex())
                    out.write(f"{name} {size} {cp} {glyph.bitmap_left} {glyph.bitmap_top} {bitmap.width} "
                              f"{bitmap.rows} {''.join(rows) or '-'}\n")


if __name__ == "__main__":
    main()
