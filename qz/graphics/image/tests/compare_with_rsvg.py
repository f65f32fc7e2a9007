#!/usr/bin/python3
"""Renders every SVG file of a folder with our renderer and with rsvg-convert at 128 x 128 and compares:
the mean alpha difference must stay under 1 % and, where both pixels are opaque, every colour channel
within 3/255. Fails (never skips) when rsvg-convert or Pillow is missing.

usage: compare_with_rsvg.py <qz_svg_render> <svg folder> <work folder>
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

SIZE = 128
renderer, folder, work = sys.argv[1:4]
if shutil.which("rsvg-convert") is None:
    sys.exit("rsvg-convert is missing (librsvg2-bin)")
os.makedirs(work, exist_ok=True)

failures = []
names = sorted(n for n in os.listdir(folder) if n.endswith(".svg"))
if not names:
    sys.exit("no SVG files in " + folder)
for name in names:
    source = os.path.join(folder, name)
    ours = os.path.join(work, name + ".ours.png")
    theirs = os.path.join(work, name + ".rsvg.png")
    subprocess.run([renderer, source, ours, str(SIZE), str(SIZE)], check=True)
    subprocess.run(["rsvg-convert", "-w", str(SIZE), "-h", str(SIZE), "-o", theirs, source], check=True)
    a = Image.open(ours).convert("RGBA")
    b = Image.open(theirs).convert("RGBA")
    if a.size != b.size:
        failures.append(f"{name}: size {a.size} against {b.size}")
        continue
    alpha_sum = 0
    worst_colour = 0
    worst_at = None
    for (pa, pb, xy) in zip(a.getdata(), b.getdata(), ((x, y) for y in range(SIZE) for x in range(SIZE))):
        alpha_sum += abs(pa[3] - pb[3])
        if pa[3] == 255 and pb[3] == 255:
            d = max(abs(pa[c] - pb[c]) for c in range(3))
            if d > worst_colour:
                worst_colour, worst_at = d, xy
    mean_alpha = alpha_sum / (255.0 * SIZE * SIZE)
    print(f"{name}: mean alpha difference {mean_alpha * 100:.3f} %, worst opaque colour difference {worst_colour}"
          + (f" at {worst_at}" if worst_at else ""))
    if mean_alpha >= 0.01:
        failures.append(f"{name}: mean alpha difference {mean_alpha * 100:.3f} %")
    if worst_colour > 3:
        failures.append(f"{name}: colour difference {worst_colour} at {worst_at}")

if failures:
    print("\n".join(failures))
    sys.exit(1)
