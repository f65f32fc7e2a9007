"""End to end: the launcher opens three buttons, and a script drives them through the driver's files.

    test_driver.py <guilauncher> <scene.qzr> [runner]
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qzdriver import Launcher  # noqa: E402


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def main():
    exe, scene = sys.argv[1], sys.argv[2]
    runner = sys.argv[3] if len(sys.argv) > 3 else None
    with Launcher.start(exe, scene, runner) as app:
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

        check(app.command("bogus") == "ERROR unknown command: bogus", "an unknown command is answered")
        check(app.command("CLOSE") == "OK", "CLOSE is answered")
        code = app.wait()
        check(code == 0, "the launcher ends with code 0 after CLOSE, not %r" % code)
    print("guilauncher driver: ok")


if __name__ == "__main__":
    main()
