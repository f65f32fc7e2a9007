"""End to end: the launcher opens three buttons and a selector box, and a script drives them through the
driver's files. On the Windows backend the selector's popup gets a native window of its own, and the
launcher's window is maximised and restored.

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


def viewports(app):
    listed = app.command("LIST_VIEWPORTS")
    check(listed.startswith("OK "), "LIST_VIEWPORTS answers: %r" % listed[:80])
    return json.loads(listed[3:])


def wait_for(app, condition, what, rounds=100):
    """Asks `condition` once every few frames until it answers something true; that answer."""
    for _ in range(rounds):
        answer = condition()
        if answer:
            return answer
        app.command("WAIT 3")
    raise AssertionError("waited in vain for " + what)


def centre_of(app, widget):
    found = re.fullmatch(r"OK rect=(-?\d+),(-?\d+),(\d+),(\d+)", app.command("QUERY_RECT " + widget))
    check(found, "QUERY_RECT %s answers a rectangle" % widget)
    x, y, w, h = (int(v) for v in found.groups())
    return x + w // 2, y + h // 2


def shows_popup(app):
    return re.search(r"^\s*QZPopupWindow ", app.command("QUERY_TREE"), re.M) is not None


def check_popup_viewport(app, native_windows):
    """The selector box's popup does not fit below the box inside the window: with native windows it gets
    a viewport of its own, which SELECT_VIEWPORT targets until it closes; without, it opens in the root."""
    check(app.command("MOUSE_CLICK %d %d" % centre_of(app, "choice")) == "OK", "the box is clicked")
    if not native_windows:
        check(shows_popup(app), "the popup opens inside the root")
        check(viewports(app)["count"] == 1, "no viewport of its own without native windows")
        check(app.command("MOUSE_CLICK %d %d" % centre_of(app, "first")) == "OK", "a click on another widget")
        wait_for(app, lambda: not shows_popup(app), "the popup to close")
        return
    listed = wait_for(app, lambda: (lambda v: v["count"] == 2 and v)(viewports(app)), "a second viewport")
    popup = [v for v in listed["viewports"] if not v["is_main"]]
    check(len(popup) == 1, "one popup viewport: %r" % listed)
    popup = popup[0]
    check({"PopupWindow", "NoActivate", "TopMost"} <= set(popup["flags"]) and popup["owns_window"],
          "the popup's viewport has a popup window of its own: %r" % popup)
    selected = app.command("SELECT_VIEWPORT handle=%d" % popup["handle"])
    check(json.loads(selected[3:])["is_target"], "the popup's viewport is the target: %r" % selected)
    check(shows_popup(app), "queries read the popup's tree")
    # A click on its grid chooses an option, which closes the popup and its viewport.
    check(app.command("MOUSE_CLICK %d %d" % (popup["width"] // 2, popup["height"] // 2)) == "OK", "a click")
    listed = wait_for(app, lambda: (lambda v: v["count"] == 1 and v)(viewports(app)), "the popup to close")
    main = listed["viewports"][0]
    check(main["is_main"] and main["is_target"], "the target falls back to the main viewport: %r" % main)
    check(app.command("QUERY_RECT second").startswith("OK rect="), "commands address the main viewport")


def check_os_window(app, native_windows):
    """OS_WINDOW maximises the launcher's window and restores it; the main viewport follows its size."""
    if not native_windows:
        check(app.command("OS_WINDOW") == "ERROR no platform window", "no native window on the headless backend")
        return

    def main_width():
        return [v for v in viewports(app)["viewports"] if v["is_main"]][0]["width"]

    check(app.command("OS_WINDOW state=query") == 'OK {"mode":"normal","was":"normal"}', "a normal window")
    check(app.command("OS_WINDOW") == 'OK {"mode":"maximized","was":"normal"}', "maximised")
    wait_for(app, lambda: main_width() > 640, "the maximised window to grow")
    check(app.command("OS_WINDOW state=get") == 'OK {"mode":"maximized","was":"maximized"}', "it stays maximised")
    check(app.command("OS_WINDOW state=toggle") == 'OK {"mode":"normal","was":"maximized"}', "toggle restores")
    wait_for(app, lambda: main_width() == 640, "the restored window to shrink")
    check(app.command("OS_WINDOW state=query") == 'OK {"mode":"normal","was":"normal"}', "a normal window again")


def read_entry(path):
    """A registry entry, or None for one that cannot be read: the folder is shared by every launcher of the
    user, and one that ended without cleaning up (killed, or out of disk space) may have left a broken file."""
    try:
        with open(path, encoding="utf-8") as entry:
            return json.load(entry)
    except (OSError, ValueError):
        return None


def main():
    exe, scene = sys.argv[1], sys.argv[2]
    runner = sys.argv[3] if len(sys.argv) > 3 else None
    with Launcher.start(exe, scene, runner, sys.argv[4:]) as app:
        # The registry file names the files the client found through the launcher's report.
        registry_path = os.path.join(app.folder, "apps")
        entries = [name for name in os.listdir(registry_path) if name.endswith(".json")]
        mine = [read_entry(os.path.join(registry_path, name)) for name in entries]
        mine = [entry for entry in mine if entry and entry["cmd"].endswith(os.path.basename(app.command_path))]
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
        native_windows = "win32" in sys.argv[4:]
        check_popup_viewport(app, native_windows)
        check_os_window(app, native_windows)

        check(app.command("bogus") == "ERROR unknown command: bogus", "an unknown command is answered")
        check(app.command("CLOSE") == "OK", "CLOSE is answered")
        code = app.wait()
        check(code == 0, "the launcher ends with code 0 after CLOSE, not %r" % code)
    print("guilauncher driver: ok")


if __name__ == "__main__":
    main()
