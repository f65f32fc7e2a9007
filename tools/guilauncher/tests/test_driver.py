"""End to end: the launcher opens three buttons, and a script drives them through the driver's files.

    test_driver.py <guilauncher> <scene.qzr> [runner [launcher options...]]
"""

import base64
import io
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qzdriver import Launcher, png_chunks  # noqa: E402


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def png_rows_filters(png):
    """The filter byte of every row of an 8-bit RGBA PNG."""
    check(png[:8] == b"\x89PNG\r\n\x1a\n", "a PNG signature")
    width, height, data = 0, 0, b""
    for kind, body in png_chunks(png):
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            data += body
    raw = zlib.decompress(data)
    stride = width * 4 + 1
    check(len(raw) == stride * height, "IDAT holds height rows of width RGBA pixels")
    return [raw[row * stride] for row in range(height)]


def check_png(png, width, height):
    """Pillow reads the PNG at the viewport's size; every row is unfiltered; pngcheck accepts it."""
    from PIL import Image
    image = Image.open(io.BytesIO(png))
    check(image.size == (width, height), "the PNG is %dx%d, not %r" % (width, height, image.size))
    check(set(png_rows_filters(png)) == {0}, "every row has filter 0")
    with tempfile.NamedTemporaryFile(suffix=".png") as copy:
        copy.write(png)
        copy.flush()
        checked = subprocess.run(["pngcheck", "-q", copy.name], capture_output=True)
    check(checked.returncode == 0, "pngcheck accepts the PNG: %r" % checked.stdout)


def check_events_and_screenshots(app, runner):
    events = app.command("EVENTS")
    check(events.startswith("OK "), "EVENTS answers: %r" % events[:80])
    log = json.loads(events[3:])
    clicks = [e for e in log["events"] if e["kind"] == "event" and e["type"] == "Click"]
    check(clicks and clicks[-1]["widget_class"] == "QZButton" and clicks[-1]["widget_id"] == "(unavailable)",
          "the click is logged on a button: %r" % clicks)
    check(any(e["kind"] == "focus_gained" for e in log["events"]), "the focus change is logged")
    later = json.loads(app.command("EVENTS since=%d" % log["next_seq"])[3:])
    check(later["first_seq"] == log["next_seq"] + 1, "since asks for newer records: %r" % later)

    inspected = json.loads(app.command("INSPECT second")[3:])
    check(inspected["type"] == "QZButton" and inspected["text"] == "Two" and inspected["id"] == "(unavailable)",
          "INSPECT describes the second button: %r" % inspected)
    picked = json.loads(app.command("PICK by=text val=THREE")[3:])
    check(picked["text"] == "Three", "PICK by text ignores case: %r" % picked)
    check(app.command("PICK by=type val=qzbutton nth=5") == "OK null", "PICK past the last button")

    shot = app.command("SCREENSHOT_B64")
    check(shot.startswith("OK "), "SCREENSHOT_B64 answers: %r" % shot[:80])
    reply = json.loads(shot[3:])
    check((reply["width"], reply["height"], reply["dpr"]) == (640, 480, 1.0), "the sizes: %r" % shot[:120])
    check_png(base64.b64decode(reply["png_b64"]), 640, 480)

    shot = app.command("SCREENSHOT")
    found = re.fullmatch(r"OK path=(\S+) width=640 height=480 logical_width=640 logical_height=480 dpr=1\.000", shot)
    check(found and found.group(1).replace("\\", "/").endswith("/qzr_screenshot.png"), "SCREENSHOT: %r" % shot)
    default_file = os.path.join(app.folder, "qzr_screenshot.png")
    with open(default_file, "rb") as written:
        check_png(written.read(), 640, 480)
    os.remove(default_file)
    if not runner:
        given = os.path.join(app.folder, "given.png")
        check(app.command("SCREENSHOT " + given).startswith("OK path=%s " % given), "a path is written as given")
        with open(given, "rb") as written:
            check_png(written.read(), 640, 480)
        os.remove(given)


def main():
    exe, scene = sys.argv[1], sys.argv[2]
    runner = sys.argv[3] if len(sys.argv) > 3 else None
    with Launcher.start(exe, scene, runner, sys.argv[4:]) as app:
        # The registry file names the files the client found through the launcher's report.
        registry_path = os.path.join(app.folder, "apps")
        entries = [name for name in os.listdir(registry_path) if name.endswith(".json")]
        mine = [json.load(open(os.path.join(registry_path, name), encoding="utf-8")) for name in entries]
        mine = [entry for entry in mine if entry["cmd"].endswith(os.path.basename(app.command_path))]
        check(len(mine) == 1, "one registry entry names our command file: %r" % entries)

        rect = app.command("QUERY_RECT second")
        found = re.fullmatch(r"OK rect=(-?\d+),(-?\d+),(\d+),(\d+)", rect)
        check(found, "QUERY_RECT answers a rectangle: %r" % rect)
        x, y, w, h = (int(v) for v in found.groups())
        cx, cy = x + w // 2, y + h // 2

        under = app.command("QUERY_WIDGET_AT %d %d" % (cx, cy))
        check(under.startswith("OK type=QZButton ") and "text=\"Two\"" in under,
              "the second button is under its centre: %r" % under)

        check(app.command("MOUSE_CLICK %d %d" % (cx, cy)) == "OK", "the click is taken")
        focused = app.command("QUERY_FOCUSED")
        check("text=\"Two\"" in focused, "the click focuses the second button: %r" % focused)

        check(app.command("KEY_PRESS tab") == "OK", "tab is taken")
        focused = app.command("QUERY_FOCUSED")
        check("text=\"Three\"" in focused, "tab moves the focus on: %r" % focused)

        check_events_and_screenshots(app, runner)

        check(app.command("bogus") == "ERROR unknown command: bogus", "an unknown command is answered")
        check(app.command("CLOSE") == "OK", "CLOSE is answered")
        code = app.wait()
        check(code == 0, "the launcher ends with code 0 after CLOSE, not %r" % code)
    print("guilauncher driver: ok")


if __name__ == "__main__":
    main()
