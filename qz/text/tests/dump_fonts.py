#!/usr/bin/python3
"""Reference data for the TrueType renderer tests, read with fontTools.

Writes, for every font, a text file of metrics, advances, the best Unicode cmap, glyph boxes and
outline areas; plus a DejaVu Sans copy without GPOS (so that its 'kern' pairs are the kerning), its
pairs, and a two-font collection.
"""
import logging
import os
import sys

from fontTools.pens.areaPen import AreaPen
from fontTools.pens.boundsPen import ControlBoundsPen
from fontTools.ttLib import TTCollection, TTFont

FONTS = {
    "roboto": "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
    "dejavu": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "dejavumono": "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "liberation": "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
    "forkawesome": "/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf",
    "inconsolata": "/usr/share/fonts/truetype/inconsolata/Inconsolata.otf",
}


def kern_format0(font):
    if "kern" not in font:
        return False
    tables = font["kern"].kernTables
    return bool(tables) and tables[0].format == 0 and tables[0].coverage == 1 and len(tables[0].kernTable) > 0


def dump(name, path, out_dir):
    font = TTFont(path)
    order = font.getGlyphOrder()
    gid = {n: i for i, n in enumerate(order)}
    glyph_set = font.getGlyphSet()
    lines = [f"path {path}", f"upem {font['head'].unitsPerEm}"]
    hhea = font["hhea"]
    lines.append(f"hhea {hhea.ascent} {hhea.descent} {hhea.lineGap} {hhea.numberOfHMetrics}")
    lines.append(f"kern0 {int(kern_format0(font))}")
    lines.append(f"glyphs {len(order)}")
    for i, n in enumerate(order):
        lines.append(f"adv {i} {font['hmtx'][n][0]}")
    for cp, n in sorted(font.getBestCmap().items()):
        lines.append(f"cmap {cp} {gid[n]}")
    sample = sorted({gid[n] for cp, n in font.getBestCmap().items() if 32 <= cp < 127 or cp >= 0xF000} | set(range(min(40, len(order)))))
    cff = "CFF " in font
    for i in sample:
        n = order[i]
        area = AreaPen(glyph_set)
        glyph_set[n].draw(area)
        if cff:
            bounds = ControlBoundsPen(glyph_set)
            glyph_set[n].draw(bounds)
            box = bounds.bounds or (0, 0, 0, 0)
        else:
            g = font["glyf"][n]
            box = (g.xMin, g.yMin, g.xMax, g.yMax) if g.numberOfContours != 0 else (0, 0, 0, 0)
        lines.append(f"box {i} {box[0]} {box[1]} {box[2]} {box[3]} {abs(area.value):.6f}")
    with open(os.path.join(out_dir, name + ".txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    # Fonts with advances of 0x8000 and more are part of the test; fontTools need not warn of them.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, path in FONTS.items():
        dump(name, path, out_dir)

    plain = TTFont(FONTS["dejavu"])
    del plain["GPOS"]
    plain.save(os.path.join(out_dir, "dejavu-nogpos.ttf"))
    order = plain.getGlyphOrder()
    gid = {n: i for i, n in enumerate(order)}
    with open(os.path.join(out_dir, "dejavu-pairs.txt"), "w") as f:
        for (left, right), value in sorted(plain["kern"].kernTables[0].kernTable.items()):
            f.write(f"pair {gid[left]} {gid[right]} {value}\n")

    collection = TTCollection()
    collection.fonts = [TTFont(FONTS["dejavu"]), TTFont(FONTS["dejavumono"])]
    collection.save(os.path.join(out_dir, "two.ttc"))


if __name__ == "__main__":
    main()
