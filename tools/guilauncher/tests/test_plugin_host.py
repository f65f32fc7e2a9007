"""Host mode end to end: the plug-in's editor opened by the launcher's minimal host, scripted through the
driver the editor starts inside the plug-in and through the host's own commands (real pointer input,
parameter changes from the host), checked against the edits the host receives and against the editor's
CPU-reference golden.

    test_plugin_host.py <guilauncher> <bundle.vst3> [runner] [--goldens DIR] [--blueprint] [--idle]

VALDORA_SVG_UI is set for the plug-in by --blueprint; --idle lets the driver run the toolkit's own frames (no
forced frame after frame) and checks that the editor left alone sleeps yet follows the host, then prints what
1 and 8 idle editors cost the process; QZ_EXPECT_SYSTEM_DPI (the LogPixels of the wine
prefix) scales the sizes expected and leaves out the golden, which is drawn at 96 DPI.
"""

import argparse
import base64
import json
import os
import re
import sys
import time
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qzdriver import DriverError, Launcher, decode_rgba_png  # noqa: E402
from test_product import TOLERANCE  # noqa: E402

BLUEPRINT_SVG = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "audioplugins", "valdora",
                             "resources", "vld-blueprint.svg")
# The reference renderer draws the end pixel of one knob tick of the blueprint brighter than Direct3D 11 does
# (125 against the line's 102 at the lower end of the filter knob's first tick): a few lone pixels may differ.
BLUEPRINT_STRAY_PIXELS = 4
BLUEPRINT_KNOB_TRAVEL = 500.0  # logical px for a plain knob's whole range
THRESHOLD = 0  # parameter ids the host sees
IN = 5
EDIT_TIMEOUT = 10.0
# Seconds each editor may take to open or close (its device and 18 shader compiles under wine's software
# renderer) on a loaded machine: seven editors opened at once took more than 90 s in one CI run.
EDITOR_OPEN_TIMEOUT = 40.0
IDLE_WINDOW = 2.0  # seconds
# Application-thread processor time an idle editor may take per window. Frame after frame of the sprite
# editor takes 400-900 ms of it under wine; an editor that only looks at its meters once per UI tick, 20-50
# (the thread clock counts in 10 ms steps).
IDLE_BUDGET_MS = 150.0
# Processor time per second the whole host process may spend with idle editors open, whatever their number
# (a tenth of what one editor rendering frame after frame takes under wine), and how many are opened.
PROCESS_IDLE_BUDGET_MS = 250.0
IDLE_EDITORS = 8


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def edits_until_end(app, param, seen=()):
    """The edit lines the host prints up to the end of the first gesture on `param` that changed it, after the
    lines `seen` already read (a gesture's first lines may come before the reply of the command that made it)."""
    seen = list(seen)
    performed = any(line.startswith("edit perform %d " % param) for line in seen)
    while True:
        try:
            line = app.next_line(EDIT_TIMEOUT)
        except DriverError:
            raise AssertionError("no completed edit of %d; the host saw %r" % (param, seen)) from None
        seen.append(line)
        performed = performed or line.startswith("edit perform %d " % param)
        if performed and line == "edit end %d" % param:
            return seen


def rect_of(app, name):
    found = re.fullmatch(r"OK rect=(-?\d+),(-?\d+),(\d+),(\d+)", app.command("QUERY_RECT " + name))
    check(found, "QUERY_RECT %s answers a rectangle" % name)
    return tuple(int(v) for v in found.groups())


def value_of(app, name):
    found = re.fullmatch(r"OK value=(-?\d+)", app.command("QUERY_VALUE " + name))
    check(found, "QUERY_VALUE %s answers a value" % name)
    return int(found.group(1))


def event_types(app, since):
    log = json.loads(app.command("EVENTS since=%d" % since)[3:])
    return [e.get("type") for e in log["events"] if e["kind"] == "event"], log["next_seq"]


def host_command(app, line, answer, timeout=EDIT_TIMEOUT):
    """Sends a host command on the launcher's standard input; answers its reply line (edit lines that come
    first are returned too, as the second value)."""
    app.process.stdin.write(line + "\n")
    app.process.stdin.flush()
    before = []
    while True:
        try:
            reply = app.next_line(timeout)
        except DriverError:
            print("no reply to %r; the host's threads:\n%s" % (line, app.stacks()), flush=True)
            raise
        if reply.startswith("host "):
            check(reply.startswith("host " + answer), "%s answers %r" % (line, reply))
            return reply, before
        before.append(reply)


def await_event(app, kind, since):
    """Waits until the driver's event log shows an event of `kind` after `since`; answers the log's last
    sequence number then (one move may be logged by more than one widget)."""
    deadline = time.monotonic() + EDIT_TIMEOUT
    while True:
        log = json.loads(app.command("EVENTS since=%d" % since)[3:])
        for event in log["events"]:
            if event["kind"] == "event" and event.get("type") == kind:
                return log["next_seq"]
        check(time.monotonic() < deadline, "the editor sees a %s after event %d: %r" % (kind, since, log))


def system_drag(app, x, y, moves):
    """A drag by system pointer input on a widget that takes the pointer lock: the press at the client point,
    each relative move of `moves` (y only), the release. A move sent before the lock engaged may be folded
    into where the lock starts, and moves the editor has not taken yet merge into one, while the knob
    swallows the first move after its press whatever its size: so the moves wait for the lock, and each is
    sent only after the editor saw the one before. Answers the edit lines the host printed meanwhile."""
    edits = []
    _, since = event_types(app, 0)
    edits += host_command(app, "press %d %d" % (x, y), "press done")[1]
    since = await_event(app, "MouseDown", since)
    reply, early = host_command(app, "lock", "lock")
    check(reply == "host lock 1", "the press takes the pointer lock: %r" % reply)
    edits += early
    for dy in moves:
        edits += host_command(app, "move 0 %d" % dy, "move done")[1]
        since = await_event(app, "MouseMove", since)
    edits += host_command(app, "release", "release done")[1]
    return edits


def screenshot(app):
    app.command("FRAMES")
    shot = app.command("SCREENSHOT_B64")
    check(shot.startswith("OK "), "SCREENSHOT_B64 answers: %r" % shot[:80])
    return decode_rgba_png(base64.b64decode(json.loads(shot[3:])["png_b64"]))


def changed_screenshot(app, before, timeout=EDIT_TIMEOUT):
    """The first screenshot that differs from `before` and is the same in the next one (the change drawn in
    full), or the last taken when none has come within `timeout` seconds."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        shot = screenshot(app)
        if shot[2] != before and last is not None and shot[2] == last[2]:
            return shot
        if time.monotonic() > deadline:
            return shot
        last = shot


def differing_box(a, b, width, height):
    """The bounding box (x0, y0, x1, y1) of the pixels that differ by more than TOLERANCE; None when none."""
    box = None
    stride = width * 4
    for y in range(height):
        row_a, row_b = a[y * stride:(y + 1) * stride], b[y * stride:(y + 1) * stride]
        if row_a == row_b:
            continue
        for x in range(width):
            if max(abs(row_a[x * 4 + c] - row_b[x * 4 + c]) for c in range(4)) > TOLERANCE:
                box = (x, y, x + 1, y + 1) if box is None else (
                    min(box[0], x), min(box[1], y), max(box[2], x + 1), max(box[3], y + 1))
    return box


def text_boxes(blueprint_svg, scale):
    """Where the blueprint's legends may be drawn, in window pixels: each <text>'s run spans at most a wide
    glyph plus its letter spacing per character on either side of its x (start or middle anchored alike),
    from an ascent above its baseline to a descent below it. The fonts differ between the reference renderer
    and DirectWrite, so only the picture outside these boxes is compared."""
    root = ET.parse(blueprint_svg).getroot()
    style = "".join(t.text or "" for t in root.iter("{http://www.w3.org/2000/svg}style"))
    rule = re.search(r"\.legend\s*\{([^}]*)\}", style)
    check(rule, "the blueprint's legend rule")

    def length(declarations, name, default):
        found = re.search(r"%s:\s*([0-9.]+)px" % name, declarations)
        return float(found.group(1)) if found else default

    boxes = []
    for text in root.iter("{http://www.w3.org/2000/svg}text"):
        size = length(text.get("style", ""), "font-size", length(rule.group(1), "font-size", 0.0))
        spacing = length(text.get("style", ""), "letter-spacing", length(rule.group(1), "letter-spacing", 0.0))
        check(size > 0, "a legend has a font size")
        half = len(text.text or "") * (0.8 * size + spacing) + 2
        x, y = float(text.get("x")), float(text.get("y"))
        boxes.append(tuple(round(v * scale) for v in (x - half, y - 1.3 * size, 2 * half, 1.8 * size)))
    return boxes


def legend_box(rect, label):
    """The box a lamp's legend is drawn in: centred, its font 0.23 of the lamp's width high."""
    x, y, w, h = rect
    size = 0.23 * w
    half = len(label) * 0.8 * size + 2
    return (round(x + w / 2 - half), round(y + h / 2 - size), round(2 * half), round(2 * size))


def masked(pixels, width, boxes):
    """The picture with every box cleared to transparent black."""
    out = bytearray(pixels)
    height = len(pixels) // (width * 4)
    for bx, by, bw, bh in boxes:
        for y in range(max(0, by), min(height, by + bh)):
            x0, x1 = max(0, bx), min(width, bx + bw)
            if x1 > x0:
                out[(y * width + x0) * 4:(y * width + x1) * 4] = bytes((x1 - x0) * 4)
    return bytes(out)


def inside(box, rect):
    x, y, w, h = rect
    return box[0] >= x and box[1] >= y and box[2] <= x + w and box[3] <= y + h


def differing_pixels(a, b, width):
    """(x, y, pixel of a, pixel of b) for every pixel where a channel differs by more than TOLERANCE."""
    out = []
    for at in range(0, len(a), 4):
        if a[at:at + 4] != b[at:at + 4] and max(abs(a[at + c] - b[at + c]) for c in range(4)) > TOLERANCE:
            out.append((at // 4 % width, at // 4 // width, tuple(a[at:at + 4]), tuple(b[at:at + 4])))
    return out


def check_golden(pixels, size, goldens, name, text=(), stray=0):
    """The screenshot against a golden, everywhere but in the boxes `text` (where legends are drawn); at most
    `stray` single pixels may differ by more than TOLERANCE."""
    with open(os.path.join(goldens, name), "rb") as golden_file:
        golden_width, golden_height, golden = decode_rgba_png(golden_file.read())
    check((golden_width, golden_height) == size, "the golden %s is %r" % (name, size))
    if text:
        pixels, golden = masked(pixels, size[0], text), masked(golden, size[0], text)
    if stray == 0:
        box = differing_box(pixels, golden, *size)
        check(box is None, "the Direct3D 11 screenshot differs from %s by more than %d steps within %r" %
              (name, TOLERANCE, box))
        return
    differing = differing_pixels(pixels, golden, size[0])
    check(len(differing) <= stray, "the Direct3D 11 screenshot differs from %s by more than %d steps in %d pixels "
          "(x, y, screenshot, golden): %r" % (name, TOLERANCE, len(differing), differing[:20]))


def check_host_side(app, goldens, blueprint, scale):
    """Sizes as the host reads them, the first screenshot against the golden, the threshold dragged by
    system pointer input, then moved by the host; the threshold is given back its first value."""
    width, height = round(300 * scale), round(712 * scale)
    reply, _ = host_command(app, "size", "size")
    check(reply == "host size %d %d window %d %d" % (width, height, width, height),
          "getSize and the editor window are %d x %d: %r" % (width, height, reply))
    check(app.command("FPS hide") == 'OK {"show":false}', "the frame counter goes")
    shot_width, shot_height, first = screenshot(app)
    check((shot_width, shot_height) == (width, height), "the screenshot is %d x %d" % (width, height))
    if goldens and scale == 1.0:
        if blueprint:
            # Legends are text: DirectWrite draws them here, the TrueType renderer drew the golden.
            text = text_boxes(BLUEPRINT_SVG, scale) + [legend_box(rect_of(app, lamp), label)
                                                       for lamp, label in (("in", "IN"), ("sidechain", "KEY"))]
            check_golden(first, (width, height), goldens, "editor-blueprint.png", text, BLUEPRINT_STRAY_PIXELS)
        else:
            check_golden(first, (width, height), goldens, "editor-sprites.png")

    reply, _ = host_command(app, "getparam %d" % THRESHOLD, "param")
    initial = float(reply.split()[3])
    knob = rect_of(app, "threshold")
    cx, cy = knob[0] + knob[2] // 2, knob[1] + knob[3] // 2
    # The press at the knob's centre in window pixels, one move the pointer lock takes, 50 logical px up in
    # 5 px steps, the release.
    # The driver's rectangles are in the window's pixels; the knob turns by logical pixels dragged.
    edits = system_drag(app, cx, cy, [-1] + [-5] * round(10 * scale))
    if "edit end %d" % THRESHOLD not in edits:
        edits = edits_until_end(app, THRESHOLD, edits)
    check(edits[0] == "edit begin %d" % THRESHOLD, "the drag begins with beginEdit: %r" % edits)
    performs = [float(line.split()[3]) for line in edits if line.startswith("edit perform %d " % THRESHOLD)]
    # The sprite knob ends at 0.80; the blueprint's plain knob turns its whole range in 500 logical px.
    expected = initial + 50.0 / BLUEPRINT_KNOB_TRAVEL if blueprint else 0.80
    check(performs and abs(performs[-1] - expected) <= 0.01,
          "50 logical px up by system input end at %.2f +- 0.01: %r" % (expected, performs))
    _, _, dragged = screenshot(app)
    box = differing_box(first, dragged, width, height)
    check(box is not None and inside(box, knob),
          "the drag changes the picture only inside the knob %r: %r" % (knob, box))

    reply, early = host_command(app, "setparam %d 0.25" % THRESHOLD, "setparam")
    check(reply == "host setparam %d 0" % THRESHOLD and not early, "the host's change is taken: %r" % reply)
    _, _, moved = changed_screenshot(app, dragged)
    box = differing_box(dragged, moved, width, height)
    check(box is not None and inside(box, knob), "the knob follows the host: %r" % (box,))
    if goldens and scale == 1.0 and not blueprint:
        # -30 dB shows the strip's frame the CPU reference draws for it.
        check_golden(moved, (width, height), goldens, "editor-sprites-threshold-30.png")
    reply, quiet = host_command(app, "setparam %d %.6f" % (THRESHOLD, initial), "setparam")
    check(not quiet, "a change from the host is not sent back to it: %r" % quiet)


def check_idle(app):
    """Left alone, the editor renders nothing: its application thread's processor time over a window stays
    far below what frame after frame costs. The first frames (device, shaders, the sprites' decoding) are
    over first. A host's change still reaches the sleeping editor within a UI tick or so."""
    def window():
        app.command("FRAMES reset")
        time.sleep(IDLE_WINDOW)
        return json.loads(app.command("FRAMES")[3:])

    check(app.command("FPS hide") == 'OK {"show":false}', "the frame counter goes")
    for _ in range(10):
        if window()["cpu_ms_total"] < IDLE_BUDGET_MS:
            break
    stats = window()
    print("idle editor over %.0f s: %d frame steps, %.1f ms of application-thread processor time" %
          (IDLE_WINDOW, stats["frames"], stats["cpu_ms_total"]))
    check(stats["cpu_ms_total"] < IDLE_BUDGET_MS, "the idle editor sleeps: %r" % stats)

    width, height, before = screenshot(app)
    reply, _ = host_command(app, "getparam %d" % THRESHOLD, "param")
    initial = float(reply.split()[3])
    host_command(app, "setparam %d 0.25" % THRESHOLD, "setparam")
    _, _, after = changed_screenshot(app, before)
    knob = rect_of(app, "threshold")
    box = differing_box(before, after, width, height)
    check(box is not None and inside(box, knob), "the sleeping editor's knob %r follows the host: %r" % (knob, box))
    host_command(app, "setparam %d %.6f" % (THRESHOLD, initial), "setparam")


def check_idle_many(app, count):
    """`count` editors open at once (this one and count - 1 more instances), left alone: what the whole host
    process spends per second, the lowest of three windows once the first frames are over (a neighbour's
    burst lifts only some windows; editors that keep rendering are costly in all)."""
    reply, _ = host_command(app, "editors %d" % (count - 1), "editors", EDITOR_OPEN_TIMEOUT * max(1, count - 1))
    check(reply == "host editors %d" % (count - 1), "%d more editors open: %r" % (count - 1, reply))

    def window():
        before = float(host_command(app, "cpu", "cpu")[0].split()[2])
        app.command("FRAMES reset")
        started = time.monotonic()
        time.sleep(IDLE_WINDOW)
        stats = json.loads(app.command("FRAMES")[3:])
        after = float(host_command(app, "cpu", "cpu")[0].split()[2])
        return (after - before) * 1000.0 / ((time.monotonic() - started) * 1000.0), stats

    for _ in range(10):
        if window()[0] < PROCESS_IDLE_BUDGET_MS:
            break
    windows = [window() for _ in range(3)]
    cost, stats = min(windows, key=lambda w: w[0])
    print("host mode, %d idle editors: %.1f ms of processor time per second for the whole process (%.1f per "
          "editor); this editor's application thread %.1f ms in %d frame steps over %.0f s" %
          (count, cost, cost / count, stats["cpu_ms_total"], stats["frames"], IDLE_WINDOW))
    check(cost < PROCESS_IDLE_BUDGET_MS, "%d idle editors leave the processor alone: %.1f ms/s" % (count, cost))
    reply, _ = host_command(app, "editors 0", "editors", EDITOR_OPEN_TIMEOUT * max(1, count - 1))
    check(reply == "host editors 0", "the further editors close: %r" % reply)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("exe")
    parser.add_argument("bundle")
    parser.add_argument("runner", nargs="?")
    parser.add_argument("--goldens")
    parser.add_argument("--blueprint", action="store_true")
    parser.add_argument("--idle", action="store_true")
    options = parser.parse_args()
    exe, bundle, runner = options.exe, options.bundle, options.runner
    if options.blueprint:
        os.environ["VALDORA_SVG_UI"] = "1"
    else:
        os.environ.pop("VALDORA_SVG_UI", None)
    if options.idle:
        os.environ["QZR_GUI_DRIVER_REAL_FRAMES"] = "1"
    scale = int(os.environ.get("QZ_EXPECT_SYSTEM_DPI", "96")) / 96.0
    with Launcher.start_plugin(exe, bundle, runner) as app:
        tree = app.command("QUERY_TREE")
        check(tree.startswith("OK\n"), "QUERY_TREE answers: %r" % tree[:80])
        rows = [line.split()[0] for line in tree.splitlines()[1:]]
        panel = ["SvgPanel", "QZSVGWidget"] if options.blueprint else ["RenderedPanel", "SpritePlate"]
        check(rows[:4] == ["QZViewportRoot", "QZWindowPanel"] + panel,
              "the viewport's root, the editor's panel and its background: %r" % rows)
        check(rows.count("QZKnob") == 7, "seven knobs in the editor's tree: %r" % rows)
        if options.idle:
            check_idle(app)
            for count in (1, IDLE_EDITORS):
                check_idle_many(app, count)
            app.close_input()
            check(app.wait(60) == 0, "host mode ends cleanly")
            print("host mode driver (idle): ok")
            return
        check_host_side(app, options.goldens, options.blueprint, scale)
        step = round(5 * scale)  # driver coordinates are window pixels
        _, since = event_types(app, 0)

        # The threshold knob dragged up: the host sees one gesture raising the parameter. (QUERY_VALUE
        # answers integer values: a knob's fraction shows only in what the host receives.)
        x, y, w, h = rect_of(app, "threshold")
        cx, cy = x + w // 2, y + h // 2
        check(app.command("MOUSE_DOWN %d %d" % (cx, cy)) == "OK", "the press is taken")
        for moves in range(1, 11):
            check(app.command("MOUSE_MOVE %d %d" % (cx, cy - step * moves)) == "OK", "a move is taken")
        check(app.command("MOUSE_UP %d %d" % (cx, cy - 10 * step)) == "OK", "the release is taken")
        edits = edits_until_end(app, THRESHOLD)
        check(edits[0] == "edit begin %d" % THRESHOLD, "the gesture begins with beginEdit: %r" % edits)
        performs = [float(line.split()[3]) for line in edits if line.startswith("edit perform %d " % THRESHOLD)]
        check(performs, "the host receives the threshold's values: %r" % edits)
        check(all(b > a for a, b in zip(performs, performs[1:])), "dragging up only raises it: %r" % performs)
        # 45 px up (the first move taken by the pointer lock): the sprite knob past 0.7, the blueprint's
        # plain knob 45 / 500 up from its default 0.5.
        reached = 0.5 + 45.0 / BLUEPRINT_KNOB_TRAVEL - 0.01 if options.blueprint else 0.7
        check(performs[-1] > reached, "45 px up reach over %.2f: %r" % (reached, performs))
        types, since = event_types(app, since)
        for kind in ("MouseDown", "MouseUp", "Changed"):
            check(kind in types, "EVENTS shows %s for the drag: %r" % (kind, types))

        # "In" clicked: switched off, the host sees 0.
        check(value_of(app, "in") == 1, "In starts on")
        x, y, w, h = rect_of(app, "in")
        check(app.command("MOUSE_CLICK %d %d" % (x + w // 2, y + h // 2)) == "OK", "the click is taken")
        edits = edits_until_end(app, IN)
        check("edit perform %d 0.000000" % IN in edits, "the host sees In switched off: %r" % edits)
        check(value_of(app, "in") == 0, "QUERY_VALUE shows the switch's change")
        types, _ = event_types(app, since)
        for kind in ("MouseDown", "MouseUp", "Changed"):
            check(kind in types, "EVENTS shows %s for the click: %r" % (kind, types))

        # Closing the host's input closes the editor, the instance and the library.
        app.close_input()
        code = app.wait(60)
        check(code == 0, "host mode ends cleanly (code %r)" % code)
    print("host mode driver%s: ok" % (" (blueprint)" if options.blueprint else ""))


if __name__ == "__main__":
    main()
