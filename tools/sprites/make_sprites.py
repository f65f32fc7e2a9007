#!/usr/bin/env python3
"""Builds the editor's sprite images and their style sheet.

Each strip is composed as one SVG from the committed parts (frame layouts from gui_assets.json) and
rendered by rsvg-convert; the panel is the blueprint at full design size with its controls and its
construction shapes hidden. Usage:
    make_sprites.py ASSETS_JSON PARTS_DIR BLUEPRINT_SVG OUT_DIR
"""
import json
import re
import subprocess
import sys
from pathlib import Path

SHEET_HEADER = "/* GENERATED - do not edit. One rule per sprite; the strip IS the artwork. */\n"
# One rule per image, in this order: class name, image file.
SHEET_RULES = [
    ("valdora-knob", "knob.png"),
    ("valdora-led-key", "led_key.png"),
    ("valdora-needle", "needle.png"),
    ("valdora-needle-shadow", "needle_shadow.png"),
    ("valdora-panel", "panel.png"),
    ("valdora-switch-in", "switch_in.png"),
]
URL_PREFIX = "/resources/valdora/"
# The panel shows only what no control draws itself.
HIDDEN_IN_PANEL = "g[data-role], .no-render { display: none; }\n"


def part_body(parts, name):
    """The inside of a part's root <svg> element, so it can be nested at any offset."""
    text = (parts / name).read_text()
    opening = re.search(r"<svg\b[^>]*>", text)
    closing = text.rindex("</svg>")
    return text[opening.end():closing]


def nested(parts, name, x, y, w, h, transform=None, ids=None):
    """A part placed at (x, y); the nested viewport clips it to its own w x h."""
    body = part_body(parts, name)
    if ids is not None:
        # Gradient and filter ids must stay unique when a part appears more than once.
        ids[0] += 1
        suffix = f"-{ids[0]}"
        for local in re.findall(r'id="([^"]+)"', body):
            body = body.replace(f'id="{local}"', f'id="{local}{suffix}"')
            body = body.replace(f"url(#{local})", f"url(#{local}{suffix})")
    inner = f'<g transform="{transform}">{body}</g>' if transform else body
    return (f'<svg x="{x}" y="{y}" width="{w}" height="{h}" viewBox="0 0 {w} {h}" overflow="hidden">'
            f"{inner}</svg>")


def document(width, height, content):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{"".join(content)}</svg>\n')


def knob_strip(assets, parts):
    k = assets["knobFrames"]
    fw, fh = k["frame"]
    cx, cy = k["centre"]
    rows = k["rows"]
    ids = [0]
    content = []
    for i in range(k["count"]):
        x, y = fw * (i // rows), fh * (i % rows)
        angle = k["startAngle"] + k["sweepAngle"] * i / (k["count"] - 1)
        content.append(nested(parts, "knob_body.svg", x, y, fw, fh, ids=ids))
        content.append(nested(parts, "knob_pointer.svg", x, y, fw, fh, f"rotate({angle:.6f} {cx} {cy})"))
    return content


def switch_strip(assets, parts):
    s = assets["switch"]
    fw, fh = s["frame"]
    bx, by, bw, bh = s["body"]
    ids = [0]
    content = []
    # Frame index = lit + 2 * pressed.
    for i in range(s["count"]):
        pressed, lit = divmod(i, 2)
        y = fh * i + by
        content.append(nested(parts, "switch_in.svg" if pressed else "switch_out.svg", bx, y, bw, bh, ids=ids))
        if lit:
            content.append(nested(parts, "switch_lamp.svg", bx, y, bw, bh, ids=ids))
    return content


def led_strip(assets, parts):
    w, h = assets["led"]["frame"]
    ids = [0]
    names = ["led_off.svg", "led_on.svg", "led_glow.svg"]
    return [nested(parts, name, 0, h * i, w, h, ids=ids) for i, name in enumerate(names)]


def single(parts, name, size):
    return [nested(parts, name, 0, 0, size[0], size[1])]


def render(svg_path, png_path, size, stylesheet=None):
    command = ["rsvg-convert", "-w", str(size[0]), "-h", str(size[1]), "-o", str(png_path)]
    if stylesheet:
        command += ["--stylesheet", str(stylesheet)]
    subprocess.run(command + [str(svg_path)], check=True)


def keep_alpha(png_path):
    """rsvg-convert drops the alpha channel of a fully opaque picture; every sprite image is RGBA."""
    from PIL import Image

    with Image.open(png_path) as image:
        if image.mode == "RGBA":
            return
        rgba = image.convert("RGBA")
    rgba.save(png_path)


def sheet_text():
    return SHEET_HEADER + "".join(
        f'.{cls} {{ background-image: url("{URL_PREFIX}{image}"); }}\n' for cls, image in SHEET_RULES)


def main(argv):
    if len(argv) != 5:
        sys.stderr.write(__doc__)
        return 2
    assets = json.loads(Path(argv[1]).read_text())
    parts, blueprint, out = Path(argv[2]), Path(argv[3]), Path(argv[4])
    work = out / "strips"
    work.mkdir(parents=True, exist_ok=True)
    sizes = assets["images"]
    strips = {
        "knob.png": knob_strip(assets, parts),
        "switch_in.png": switch_strip(assets, parts),
        "led_key.png": led_strip(assets, parts),
        "needle.png": single(parts, "needle.svg", sizes["needle.png"]),
        "needle_shadow.png": single(parts, "needle_shadow.svg", sizes["needle_shadow.png"]),
    }
    for image, content in strips.items():
        w, h = sizes[image]
        svg = work / (Path(image).stem + ".svg")
        svg.write_text(document(w, h, content))
        render(svg, out / image, (w, h))
    hide = work / "panel-hide.css"
    hide.write_text(HIDDEN_IN_PANEL)
    render(blueprint, out / "panel.png", sizes["panel.png"], hide)
    keep_alpha(out / "panel.png")
    (out / "valdora-render.css").write_bytes(sheet_text().encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
