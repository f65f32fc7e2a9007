"""Pixel goldens of a text-free scene (boxes, a border, gradients, a star, a polygon, an SVG and an image)
and of the pointer overlay with the button down, from the launcher's screenshots.

    test_goldens.py <guilauncher> <goldens folder> [runner [launcher options...]]

The native launcher draws with the CPU reference renderer and must give the committed PNGs byte for byte;
every other build (the reference renderer compiled for Windows, the Direct3D 11 window under wine) must come
within 3 of 255 in every channel. With QZ_WRITE_REFERENCE_GOLDENS=1 the native run writes the PNGs instead
(scripts/regenerate-reference-goldens.sh).
"""

import base64
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qzdriver import Launcher, decode_rgba_png  # noqa: E402

WIDTH, HEIGHT = 320, 240
TOLERANCE = 3


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def screenshot(app):
    app.command("WAIT 3")
    shot = app.command("SCREENSHOT_B64")
    check(shot.startswith("OK "), "SCREENSHOT_B64 answers: %r" % shot[:80])
    reply = json.loads(shot[3:])
    check((reply["width"], reply["height"]) == (WIDTH, HEIGHT), "the screenshot's size: %r" % shot[:120])
    return base64.b64decode(reply["png_b64"])


def compare(png, goldens, name, exact):
    path = os.path.join(goldens, name)
    if exact and os.environ.get("QZ_WRITE_REFERENCE_GOLDENS") == "1":
        with open(path, "wb") as out:
            out.write(png)
        return
    with open(path, "rb") as golden_file:
        golden = golden_file.read()
    if exact:
        check(png == golden, "%s: the screenshot's PNG differs from the committed one" % name)
        return
    width, height, pixels = decode_rgba_png(png)
    golden_width, golden_height, golden_pixels = decode_rgba_png(golden)
    check((width, height) == (golden_width, golden_height), "%s: sizes differ" % name)
    worst, at = 0, 0
    for i, (a, b) in enumerate(zip(pixels, golden_pixels)):
        if abs(a - b) > worst:
            worst, at = abs(a - b), i
    pixel = at // 4
    check(worst <= TOLERANCE, "%s: a channel is %d steps off the golden at (%d, %d)"
          % (name, worst, pixel % width, pixel // width))


def main():
    exe, goldens = sys.argv[1], sys.argv[2]
    runner = sys.argv[3] if len(sys.argv) > 3 else None
    extra = sys.argv[4:]
    # Only the native build's reference renderer is the one the goldens come from.
    exact = runner is None and not extra
    options = ["--size", "%dx%d" % (WIDTH, HEIGHT)] + extra
    with Launcher.start(exe, os.path.join(goldens, "shapes.qzr"), runner, options) as app:
        check(app.command("FPS hide") == 'OK {"show":false}', "the frame counter goes")
        check(app.command("CURSOR hide").startswith('OK {"show":false'), "the pointer overlay goes")
        compare(screenshot(app), goldens, "shapes.png", exact)

        check(app.command("CURSOR show").startswith('OK {"show":true'), "the pointer overlay comes back")
        check(app.command("MOUSE_DOWN 260 215") == "OK", "the button goes down")
        compare(screenshot(app), goldens, "pointer-down.png", exact)
        check(app.command("MOUSE_UP 260 215") == "OK", "the button comes up")

        check(app.command("CLOSE") == "OK", "CLOSE is answered")
        code = app.wait()
        check(code == 0, "the launcher ends with code 0 after CLOSE, not %r" % code)
    print("guilauncher goldens: ok")


if __name__ == "__main__":
    main()
