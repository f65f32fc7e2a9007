#!/usr/bin/python3
"""Colour and monochrome test fonts made from DejaVu Sans with fontTools.

color-fixture.ttf: COLRv0 glyphs at U+1F600 ("H" over "underscore") and U+1F601 ("O" over
"underscore"), layer 0 in opaque red and layer 1 in half-transparent blue (CPAL palette 0); each
colour glyph's own outline is the union of its layers, so its bounds cover them.
mono-fixture.ttf: the same font without COLR, serving "M" at U+1F610.
"""
import os
import sys

from fontTools.colorLib.builder import buildCOLR, buildCPAL
from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable

DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"


def union_glyph(glyph_set, names):
    recording = DecomposingRecordingPen(glyph_set)
    for name in names:
        glyph_set[name].draw(recording)
    pen = TTGlyphPen(None)
    recording.replay(pen)
    return pen.glyph()


def add_glyphs(font, glyphs, mapping):
    """glyphs: {new name: layer names}; mapping: {code point: glyph name}."""
    glyph_set = font.getGlyphSet()
    glyf, hmtx = font["glyf"], font["hmtx"]
    order = list(font.getGlyphOrder())
    for name, layers in glyphs.items():
        glyph = union_glyph(glyph_set, layers)
        glyph.recalcBounds(glyf)
        advance = max(hmtx[layer][0] for layer in layers)
        glyf[name] = glyph
        hmtx[name] = (advance, getattr(glyph, "xMin", 0))
        order.append(name)
    font.setGlyphOrder(order)
    glyf.glyphOrder = order
    best = dict(font.getBestCmap())
    best.update(mapping)
    cmap = font["cmap"]
    cmap.tables = [t for t in cmap.tables if not (t.platformID == 3 and t.platEncID == 10)]
    table = CmapSubtable.newSubtable(12)
    table.platformID, table.platEncID, table.language = 3, 10, 0
    table.cmap = best
    cmap.tables.append(table)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)

    color = TTFont(DEJAVU)
    layers = {"colorH": ["H", "underscore"], "colorO": ["O", "underscore"]}
    add_glyphs(color, layers, {0x1F600: "colorH", 0x1F601: "colorO"})
    color["COLR"] = buildCOLR({name: [(parts[0], 0), (parts[1], 1)] for name, parts in layers.items()}, version=0)
    color["CPAL"] = buildCPAL([[(1.0, 0.0, 0.0, 1.0), (0.0, 0.0, 1.0, 0.5)]])
    color.save(os.path.join(out_dir, "color-fixture.ttf"))

    mono = TTFont(DEJAVU)
    add_glyphs(mono, {"monoM": ["M"]}, {0x1F610: "monoM"})
    mono.save(os.path.join(out_dir, "mono-fixture.ttf"))


if __name__ == "__main__":
    main()
