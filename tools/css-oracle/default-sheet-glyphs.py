#!/usr/bin/python3
"""Every glyph the default style sheet puts into "content" must exist in the icon font's cmap.

usage: default-sheet-glyphs.py CSSDUMP SHEET FONT
The code points come from the engine itself (cssdump content), so what is checked is what it paints.
"""
import subprocess
import sys

from fontTools.ttLib import TTFont


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    tool, sheet, font = sys.argv[1:]
    out = subprocess.run([tool, "content", sheet], check=True, capture_output=True, text=True).stdout
    # 0 and 1 mean empty content and "none": not glyphs.
    points = sorted({int(line) for line in out.split()} - {0, 1})
    if not points:
        print("no glyphs found in", sheet)
        return 1
    cmap = TTFont(font).getBestCmap()
    missing = [p for p in points if p not in cmap]
    outside = [p for p in points if not 0xE000 <= p <= 0xF8FF]
    for p in missing:
        print(f"U+{p:04X} is not in {font}")
    for p in outside:
        print(f"U+{p:04X} is not a private-use code point")
    print(f"{len(points)} glyphs, {len(missing)} missing, {len(outside)} outside the private-use area")
    return 1 if missing or outside else 0


if __name__ == "__main__":
    sys.exit(main())
