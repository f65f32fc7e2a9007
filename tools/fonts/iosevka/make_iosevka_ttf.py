#!/usr/bin/env python3
"""Turns the pinned @fontsource/iosevka WOFF2 files into the four TrueType faces the product embeds, with
the package's licence beside them. Each face keeps the Latin, punctuation, arrow and box-drawing code
points a code view needs, all of its OpenType layout features (the contextual alternates its ligatures
live in) and its names; hinting is dropped. fontTools decompresses WOFF2 through Debian's python3-brotli.
Usage:
    make_iosevka_ttf.py PACKAGE_DIR OUTPUT_DIR
PACKAGE_DIR is node_modules/@fontsource/iosevka after `npm ci` in this folder.
"""
import shutil
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

from fontTools import subset
from fontTools.ttLib import TTFont

# Output name: the WOFF2 file of the package.
FACES = {
    "iosevka-regular.ttf": "iosevka-latin-400-normal.woff2",
    "iosevka-bold.ttf": "iosevka-latin-700-normal.woff2",
    "iosevka-italic.ttf": "iosevka-latin-400-italic.woff2",
    "iosevka-bolditalic.ttf": "iosevka-latin-700-italic.woff2",
}
CODE_POINTS = [*range(0x20, 0x7F), *range(0xA0, 0x180), *range(0x2000, 0x2070), *range(0x2190, 0x2200),
               *range(0x2500, 0x2580), 0x20AC, 0x2122, 0xFFFD]


def convert(source, target):
    # The package's own timestamps stay: the file depends only on the package.
    font = TTFont(source, recalcTimestamp=False)
    options = subset.Options()
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=CODE_POINTS)
    subsetter.subset(font)
    font.flavor = None
    tmp = target.with_suffix(".tmp")
    font.save(tmp, reorderTables=True)
    tmp.replace(target)


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    package, output = Path(argv[1]), Path(argv[2])
    output.mkdir(parents=True, exist_ok=True)
    with ProcessPoolExecutor(max_workers=4) as pool:
        jobs = [pool.submit(convert, package / "files" / woff2, output / name) for name, woff2 in FACES.items()]
        for job in jobs:
            job.result()
    shutil.copyfile(package / "LICENSE", output / "Iosevka.LICENSE")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
