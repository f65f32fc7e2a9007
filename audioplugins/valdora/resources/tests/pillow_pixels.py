#!/usr/bin/python3
"""Writes what Pillow decodes from each PNG: one line per image with its name, width, height and two
sums over its RGBA bytes (plain, and weighted by position: byte i counts (i % 251) + 1 times), both
modulo 2^64. The toolkit's decoder must give the same. Usage:
    pillow_pixels.py OUTPUT PNG...
"""
import sys
from pathlib import Path

import numpy as np
from PIL import Image


def line(path):
    with Image.open(path) as image:
        rgba = image.convert("RGBA")
    data = np.frombuffer(rgba.tobytes(), dtype=np.uint8).astype(np.uint64)
    weights = (np.arange(data.size, dtype=np.uint64) % np.uint64(251)) + np.uint64(1)
    plain = int(data.sum(dtype=np.uint64))
    weighted = int((data * weights).sum(dtype=np.uint64))
    return f"{Path(path).name} {rgba.width} {rgba.height} {plain} {weighted}\n"


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    Path(argv[1]).write_text("".join(line(p) for p in argv[2:]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
