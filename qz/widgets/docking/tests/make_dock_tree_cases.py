#!/usr/bin/python3
"""Random docking sequences over a dock container, run through an independent transcription of its
split-tree rules on an abstract tree (kind, mode, axis, gravity, children), and the tree each sequence
leaves, printed as the dock tests print it. One line per case:
    dock <ops joined by ";"> <tree>
with ops "L<window><side>" (dock the window at that outer edge), "B<window><target><side>" (dock it beside
a docked window), "U<window>" (undock it quietly) and "R<window>" (take it out for good).
Usage: make_dock_tree_cases.py OUT"""

import random
import sys

NEVER, ZERO, ONE = 0, 1, 2
MODES = ["never", "zero", "one"]
GRAVITY = {1: 13, 2: 14, 4: 7, 8: 11}


class Node:
    def __init__(self, kind, name, mode=NEVER, axis=0, gravity=15):
        self.kind, self.name, self.mode, self.axis, self.gravity = kind, name, mode, axis, gravity
        self.children = []
        self.parent = None


def insert(parent, child, index):
    child.parent = parent
    parent.children.insert(index, child)


def remove(child, permanent):
    parent = child.parent
    parent.children.remove(child)
    child.parent = None
    if permanent and parent.kind == "split":
        collapse(parent)


def collapse(layout):
    if layout.mode == NEVER or len(layout.children) >= 2:
        return
    parent = layout.parent
    if parent is None or parent.kind != "split":
        return
    if layout.mode == ONE and len(layout.children) == 1:
        only = layout.children[0]
        remove(only, False)
        index = parent.children.index(layout)
        insert(parent, only, index + 1)
        remove(layout, False)
    if not layout.children and layout.parent is not None:
        remove(layout, True)


class Dock:
    def __init__(self):
        self.container = Node("container", "container")
        self.root = Node("split", "root")
        self.main = Node("split", "main")
        insert(self.container, self.root, 0)
        insert(self.root, self.main, 0)

    def wrap_first(self, inner, axis):
        remove(inner, False)
        wrapper = Node("split", "split", ONE, axis)
        insert(self.root, wrapper, len(self.root.children))
        insert(wrapper, inner, 0)
        return wrapper

    def dock_at_edge(self, window, side):
        if side not in GRAVITY or not self.root.children:
            return
        if window.parent is not None:
            remove(window, True)
        first = self.root.children[0]
        axis = 0 if side in (1, 2) else 1
        at_start = side in (1, 4)
        g = GRAVITY[side]
        outer = None
        if first is self.main:
            outer = self.wrap_first(self.main, axis)
        else:
            if len(first.children) == 1:
                first.axis = axis
            if first.axis == axis:
                candidate = first.children[-1] if at_start else first.children[0]
                strip = candidate
                if len(first.children) == 1 or candidate.kind != "split" or candidate.gravity != g:
                    strip = Node("split", "split", ZERO, axis, g)
                    insert(first, strip, 0 if at_start else len(first.children))
                insert(strip, window, 0 if at_start else len(strip.children))
            else:
                outer = self.wrap_first(first, axis)
        if outer is not None:
            strip = Node("split", "split", ZERO, axis, g)
            insert(outer, strip, 0 if at_start else len(outer.children))
            insert(strip, window, len(strip.children))


def dock_beside(window, target, side):
    axis = 0 if side in (1, 2) else 1
    after = side in (2, 8)
    layout = target.parent
    if len(layout.children) <= 1 or layout.axis == axis:
        if window.parent is not None:
            remove(window, window.parent is not layout)
        layout = target.parent
        if len(layout.children) <= 1:
            layout.axis = axis
        if layout.axis != axis:
            dock_beside(window, target, side)
            return
        layout.axis = axis
        insert(layout, window, layout.children.index(target) + (1 if after else 0))
        return
    split = Node("split", "split", ONE, axis)
    index = layout.children.index(target)
    insert(layout, split, index + 1)
    remove(target, True)
    if window.parent is not None:
        remove(window, True)
    insert(split, target, 0)
    insert(split, window, 1 if after else 0)


def text(node):
    if node.kind == "window":
        return node.name
    out = "%s:%s/%s" % (node.name, MODES[node.mode], "y" if node.axis else "x")
    if node.gravity != 15:
        out += "/%d" % node.gravity
    return out + "{" + " ".join(text(c) for c in node.children) + "}"


def main():
    rng = random.Random(7031)
    lines = []
    for _ in range(5000):
        dock = Dock()
        windows = [Node("window", "W%d" % i) for i in range(5)]
        ops = []
        for _ in range(rng.randint(1, 12)):
            i = rng.randrange(5)
            roll = rng.random()
            docked = [j for j in range(5) if j != i and windows[j].parent is not None]
            if roll < 0.4:
                side = rng.choice([1, 2, 4, 8, 1, 2, 4, 8, 16, 3])
                ops.append("L%d%d" % (i, side))
                dock.dock_at_edge(windows[i], side)
            elif roll < 0.75 and docked:
                j = rng.choice(docked)
                side = rng.choice([1, 2, 4, 8])
                ops.append("B%d%d%d" % (i, j, side))
                dock_beside(windows[i], windows[j], side)
            elif roll < 0.85:
                ops.append("U%d" % i)
                if windows[i].parent is not None:
                    remove(windows[i], True)
            else:
                ops.append("R%d" % i)
                if windows[i].parent is not None:
                    remove(windows[i], True)
        lines.append("dock %s %s" % (";".join(ops), text(dock.root)))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


main()
