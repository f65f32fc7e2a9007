#!/usr/bin/python3
"""Writes a shapes-only SVG document beside the listing it names, has rsvg-convert (librsvg2-bin) draw it
at its own size, and lists the alpha of every pixel with Pillow, for the SVG widget's comparison. Fails
(never skips) when rsvg-convert or Pillow is missing."""
import os
import shutil
import subprocess
import sys

from PIL import Image

WIDTH, HEIGHT = 160, 120
DOCUMENT = f"""<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}">
  <rect x="8" y="10" width="60" height="40" rx="6" fill="#3070c0" stroke="#102040" stroke-width="3"/>
  <circle cx="110" cy="34" r="24" fill="#e04020" opacity="0.8"/>
  <path d="M10 110 C40 60 70 120 100 80 S150 70 150 110 Z" fill="#40a040" fill-rule="evenodd"/>
  <polyline points="20,70 50,95 80,70 110,95" fill="none" stroke="#202020" stroke-width="4"
            stroke-linejoin="round" stroke-linecap="round"/>
  <ellipse cx="128" cy="92" rx="22" ry="12" fill="none" stroke="#8030a0" stroke-width="2"
           stroke-dasharray="5 3"/>
  <polygon points="84,8 96,40 70,20 98,20 72,40" fill="#f0c020"/>
</svg>
"""


def main(listing):
    if shutil.which("rsvg-convert") is None:
        sys.exit("rsvg-convert is missing (librsvg2-bin)")
    folder = os.path.dirname(listing)
    os.makedirs(folder, exist_ok=True)
    svg = os.path.join(folder, "shapes.svg")
    png = os.path.join(folder, "shapes.rsvg.png")
    with open(svg, "w") as f:
        f.write(DOCUMENT)
    subprocess.run(["rsvg-convert", "-w", str(WIDTH), "-h", str(HEIGHT), "-o", png, svg], check=True)
    image = Image.open(png).convert("RGBA")
    alpha = image.getchannel("A")
    with open(listing, "w") as f:
        f.write(f"{WIDTH} {HEIGHT}\n")
        for y in range(HEIGHT):
            f.write(" ".join(str(alpha.getpixel((x, y))) for x in range(WIDTH)) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
