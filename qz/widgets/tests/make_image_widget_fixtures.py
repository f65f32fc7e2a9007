#!/usr/bin/python3
"""Writes the image widget's fixture files with Pillow beside the listing it names: a 100 x 100 and a
40 x 20 PNG, a two-frame animated GIF and a one-frame GIF, with their sizes and frame counts."""
import os
import sys

from PIL import Image


def main(listing):
    folder = os.path.dirname(listing)
    os.makedirs(folder, exist_ok=True)
    rows = []
    square = Image.new("RGBA", (100, 100), (200, 40, 40, 255))
    square.save(os.path.join(folder, "square.png"))
    rows.append("square.png 100 100 1")
    wide = Image.new("RGBA", (40, 20), (40, 200, 40, 255))
    wide.save(os.path.join(folder, "wide.png"))
    rows.append("wide.png 40 20 1")
    frames = [Image.new("P", (8, 6), i) for i in range(2)]
    for i, f in enumerate(frames):
        f.putpalette([255, 0, 0, 0, 0, 255] + [0] * 762)
    frames[0].save(os.path.join(folder, "anim.gif"), save_all=True, append_images=frames[1:], duration=100, loop=0)
    rows.append("anim.gif 8 6 2")
    frames[0].save(os.path.join(folder, "still.gif"))
    rows.append("still.gif 8 6 1")
    with open(listing, "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
