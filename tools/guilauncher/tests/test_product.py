"""End to end: the launcher's product mode opens the editor of an instance of its own, in both modes, and
the driver's screenshot of it matches the editor's committed CPU-reference golden.

    test_product.py <guilauncher> <goldens folder> [runner]
"""

import base64
import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qzdriver import Launcher, decode_rgba_png  # noqa: E402

# The screenshot is read back from the same renderer the goldens come from; glyph edges may round one
# way or the other, so a channel may differ by a few steps.
TOLERANCE = 3


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def largest_difference(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def check_mode(exe, goldens, runner, value, golden_name):
    if value is None:
        os.environ.pop("VALDORA_SVG_UI", None)
    else:
        os.environ["VALDORA_SVG_UI"] = value
    with Launcher.start(exe, None, runner) as app:
        # The threshold knob at its place in the 300 x 712 window.
        under = app.command("QUERY_WIDGET_AT 90 268")
        found = re.match(r"OK type=QZKnob .* rect=(\d+),(\d+),(\d+),(\d+) ", under)
        check(found, "the threshold knob is under its centre: %r" % under)
        x, y, w, h = (int(v) for v in found.groups())
        check(abs(x - 65) <= 1 and abs(y - 243) <= 1 and abs(w - 50) <= 1 and abs(h - 50) <= 1,
              "the threshold knob covers about {65, 243, 50, 50}: %r" % under)

        # The driver's frame counter would cover the top-left corner.
        check(app.command("FPS hide") == 'OK {"show":false}', "the frame counter goes")
        app.command("FRAMES")
        shot = app.command("SCREENSHOT_B64")
        check(shot.startswith("OK "), "SCREENSHOT_B64 answers: %r" % shot[:80])
        reply = json.loads(shot[3:])
        width, height, pixels = decode_rgba_png(base64.b64decode(reply["png_b64"]))
        check((width, height) == (300, 712), "the editor is 300 x 712, not %d x %d" % (width, height))
        with open(os.path.join(goldens, golden_name), "rb") as golden_file:
            golden_width, golden_height, golden = decode_rgba_png(golden_file.read())
        check((golden_width, golden_height) == (300, 712), "the golden is 300 x 712")
        difference = largest_difference(pixels, golden)
        check(difference <= TOLERANCE,
              "%s: the screenshot differs from the golden by %d steps in a channel" % (golden_name, difference))

        check(app.command("CLOSE") == "OK", "CLOSE is answered")
        code = app.wait()
        check(code == 0, "the launcher ends with code 0 after CLOSE, not %r" % code)


def main():
    exe, goldens = sys.argv[1], sys.argv[2]
    runner = sys.argv[3] if len(sys.argv) > 3 else None
    for value, golden in ((None, "editor-sprites.png"), ("1", "editor-blueprint.png")):
        check_mode(exe, goldens, runner, value, golden)
    print("guilauncher product: ok")


if __name__ == "__main__":
    main()
