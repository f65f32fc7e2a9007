"""Host mode end to end: the plug-in's editor opened by the launcher's minimal host, scripted through the
driver the editor starts inside the plug-in, checked against the edits the host receives.

    test_plugin_host.py <guilauncher> <bundle.vst3> [runner]
"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from qzdriver import DriverError, Launcher  # noqa: E402

THRESHOLD = 0  # parameter ids the host sees
IN = 5
EDIT_TIMEOUT = 10.0


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def edits_until_end(app, param):
    """The edit lines the host prints up to the end of the first gesture on `param` that changed it."""
    seen = []
    performed = False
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


def main():
    exe, bundle = sys.argv[1], sys.argv[2]
    runner = sys.argv[3] if len(sys.argv) > 3 else None
    with Launcher.start_plugin(exe, bundle, runner) as app:
        tree = app.command("QUERY_TREE")
        check(tree.startswith("OK\n"), "QUERY_TREE answers: %r" % tree[:80])
        rows = [line.split()[0] for line in tree.splitlines()[1:]]
        check(rows[:4] == ["QZViewportRoot", "QZWindowPanel", "RenderedPanel", "SpritePlate"],
              "the viewport's root, the editor's panel and plate: %r" % rows)
        check(rows.count("QZKnob") == 7, "seven knobs in the editor's tree: %r" % rows)
        _, since = event_types(app, 0)

        # The threshold knob dragged up: the host sees one gesture raising the parameter. (QUERY_VALUE
        # answers integer values: a knob's fraction shows only in what the host receives.)
        x, y, w, h = rect_of(app, "threshold")
        cx, cy = x + w // 2, y + h // 2
        check(app.command("MOUSE_DOWN %d %d" % (cx, cy)) == "OK", "the press is taken")
        for step in range(1, 11):
            check(app.command("MOUSE_MOVE %d %d" % (cx, cy - 5 * step)) == "OK", "a move is taken")
        check(app.command("MOUSE_UP %d %d" % (cx, cy - 50)) == "OK", "the release is taken")
        edits = edits_until_end(app, THRESHOLD)
        check(edits[0] == "edit begin %d" % THRESHOLD, "the gesture begins with beginEdit: %r" % edits)
        performs = [float(line.split()[3]) for line in edits if line.startswith("edit perform %d " % THRESHOLD)]
        check(performs, "the host receives the threshold's values: %r" % edits)
        check(all(b > a for a, b in zip(performs, performs[1:])), "dragging up only raises it: %r" % performs)
        check(performs[-1] > 0.7, "45 px up (the first move taken by the pointer lock) reach over 0.7: %r" % performs)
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
    print("host mode driver: ok")


if __name__ == "__main__":
    main()
