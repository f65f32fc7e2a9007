#!/usr/bin/env python3
"""Writes random item trees with expand, collapse, insert and remove scripts, and what a tree view shows
after every step, computed by plain enumeration of the rows.

The rows of a view: the top-level items in order, each expanded item followed by the rows of its children
(an item shows its children only while it is expanded; a new item is collapsed; a removed item takes its
expansion with it). Hypothesis draws the trees and scripts (derandomized, so the file is the same on every
run). One JSON object per line.

Script lines: {"tree": [[flags, [subtree...]], ...], "steps": [step, ...]} with items numbered in
pre-order from 0 in the order they are made (inserted items take the next numbers). Steps:
  {"do": "expand", "id", "on"}            the item's expansion set or cleared
  {"do": "insert", "parent", "at", "count"} count new leaves before row `at` (parent -1: the top level)
  {"do": "remove", "parent", "first", "last"}
each with "expect":
  "flat": [ids]                  the rows, top to bottom
  "pos": [[parent, row], ...]    the parent id and row of each row's item (parent -1: the top level)
  "shownBy": [[id, shown], ...]  for every item, the item whose row shows it (itself when visible)
  "nextSel", "prevSel": [id]     per row, the next and previous row whose item has none of the flags 0x63
  "last": [[id, last], ...]      per item, its last visible descendant: from the item, while the current
                                 one is expanded, its last child (-1 when the item is collapsed or childless)
  "pairs": [[i, j], ...]         rows whose items select the rows between them
  "anim" (last step only, when the tree has one): {"node", "fromEnd", "animating": [[id, shown], ...],
                                 "offsets": [[2x, 2y, flag]]}: an expanded node (-1: the root) and one to
                                 three expanded nodes in its visible subtree (nested or not) whose expansion
                                 animations show `shown` rows of their subtrees as those show now: the first
                                 rows, or with "fromEnd" (the node's reveal from its last row) the last ones.
                                 The rows the node's subtree shows now are listed in order (from the bottom
                                 with "fromEnd"), and an offset x = k + 0.5 into them lies at y = (start of
                                 shown row k in the full layout, counted the same way) + 0.5, flag telling
                                 whether row k is an animating node or inside one's subtree (offsets in half
                                 rows, as the case reader takes integers only)
Key lines: {"hash": [["item in hex", row, extra, "key in hex"], ...]} for the item key's SplitMix64 transcription.
"""
import json
import sys

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

SCRIPTS = 300
UNSELECTABLE = 0x63
MASK64 = (1 << 64) - 1


class Tree:
    def __init__(self):
        self.children = {-1: []}
        self.flags = {}
        self.parent = {}
        self.expanded = set()
        self.next_id = 0

    def make(self, parent, flags, at=None):
        item = self.next_id
        self.next_id += 1
        self.children[item] = []
        self.flags[item] = flags
        self.parent[item] = parent
        kids = self.children[parent]
        kids.insert(len(kids) if at is None else at, item)
        return item

    def build(self, layout, parent=-1):
        for flags, sub in layout:
            item = self.make(parent, flags)
            self.build(sub, item)

    def drop(self, item):
        for kid in self.children.pop(item):
            self.drop(kid)
        self.expanded.discard(item)
        del self.parent[item]

    def rows(self):
        out = []

        def walk(parent):
            for row, kid in enumerate(self.children[parent]):
                out.append((kid, parent, row))
                if kid in self.expanded:
                    walk(kid)

        walk(-1)
        return out

    def shown_by(self, item):
        shown = item
        at = self.parent[item]
        while at != -1:
            if at not in self.expanded:
                shown = at
            at = self.parent[at]
        return shown

    def last_descendant(self, item):
        if item not in self.expanded or not self.children[item]:
            return -1
        at = self.children[item][-1]
        while at in self.expanded and self.children[at]:
            at = self.children[at][-1]
        return at


def expectations(tree, draw_pairs):
    rows = tree.rows()
    flat = [item for item, _, _ in rows]
    selectable = [tree.flags[item] & UNSELECTABLE == 0 for item in flat]
    next_sel, prev_sel = [], []
    for i in range(len(flat)):
        after = [flat[k] for k in range(i + 1, len(flat)) if selectable[k]]
        before = [flat[k] for k in range(i - 1, -1, -1) if selectable[k]]
        next_sel.append(after[0] if after else -1)
        prev_sel.append(before[0] if before else -1)
    items = sorted(tree.parent)
    return {
        "flat": flat,
        "pos": [[parent, row] for _, parent, row in rows],
        "shownBy": [[item, tree.shown_by(item)] for item in items],
        "nextSel": next_sel,
        "prevSel": prev_sel,
        "last": [[item, tree.last_descendant(item)] for item in items],
        "pairs": draw_pairs(len(flat)),
    }


item_flags = st.sampled_from([0, 0, 0, 0x1, 0x2, 0x20, 0x40, 0x4])
subtrees = st.recursive(
    st.just([]),
    lambda sub: st.lists(st.tuples(item_flags, sub), min_size=1, max_size=4),
    max_leaves=12,
)
layouts = st.lists(st.tuples(item_flags, subtrees), min_size=2, max_size=6)


def depth_of(layout):
    return 1 + max((depth_of(sub) for _, sub in layout), default=0) if layout else 0


def script(data):
    layout = data.draw(layouts.filter(lambda l: depth_of(l) <= 6))
    tree = Tree()
    tree.build([list(x) for x in layout])

    def draw_pairs(n):
        if n == 0:
            return []
        return [[data.draw(st.integers(0, n - 1)), data.draw(st.integers(0, n - 1))] for _ in range(3)]

    steps = []
    expand_all = sorted(tree.parent)
    for item in expand_all:
        if data.draw(st.booleans()):
            tree.expanded.add(item)
            steps.append({"do": "expand", "id": item, "on": True, "expect": expectations(tree, draw_pairs)})
    for _ in range(data.draw(st.integers(3, 10))):
        kind = data.draw(st.sampled_from(["expand", "expand", "insert", "remove"]))
        parents = [-1] + sorted(tree.parent)
        if kind == "expand" and tree.parent:
            item = data.draw(st.sampled_from(sorted(tree.parent)))
            on = data.draw(st.booleans())
            (tree.expanded.add if on else tree.expanded.discard)(item)
            step = {"do": "expand", "id": item, "on": on}
        elif kind == "insert":
            parent = data.draw(st.sampled_from(parents))
            at = data.draw(st.integers(0, len(tree.children[parent])))
            count = data.draw(st.integers(1, 3))
            for k in range(count):
                tree.make(parent, 0, at + k)
            step = {"do": "insert", "parent": parent, "at": at, "count": count}
        else:
            candidates = [p for p in parents if tree.children[p]]
            if not candidates:
                continue
            parent = data.draw(st.sampled_from(candidates))
            first = data.draw(st.integers(0, len(tree.children[parent]) - 1))
            last = data.draw(st.integers(first, len(tree.children[parent]) - 1))
            for kid in tree.children[parent][first:last + 1]:
                tree.drop(kid)
            del tree.children[parent][first:last + 1]
            step = {"do": "remove", "parent": parent, "first": first, "last": last}
        step["expect"] = expectations(tree, draw_pairs)
        steps.append(step)
    if steps:
        anim = animation_case(tree, data)
        if anim:
            steps[-1]["expect"]["anim"] = anim
    return {"tree": [list(x) for x in layout], "steps": steps}


def subtree_rows(tree, node):
    """The rows of a node's visible subtree, in order, below the node itself."""
    rows = []

    def walk(parent):
        for kid in tree.children[parent]:
            rows.append(kid)
            if kid in tree.expanded:
                walk(kid)

    if node == -1 or node in tree.expanded:
        walk(node)
    return rows


def shown_rows(tree, node, shown, from_end):
    """The rows a node's subtree shows while the nodes in `shown` animate, in order, below the node."""
    rows = []
    for kid in tree.children[node]:
        rows.append(kid)
        if kid in tree.expanded:
            inner = shown_rows(tree, kid, shown, from_end)
            if kid in shown:
                inner = inner[len(inner) - shown[kid]:] if from_end else inner[:shown[kid]]
            rows += inner
    return rows


def animation_case(tree, data):
    tops = [-1] + [item for item in sorted(tree.parent) if item in tree.expanded and tree.children[item]]
    node = data.draw(st.sampled_from(tops))
    full = subtree_rows(tree, node)
    candidates = [item for item in full if item in tree.expanded and tree.children[item]]
    if not candidates:
        return None
    from_end = data.draw(st.booleans())
    chosen = data.draw(st.lists(st.sampled_from(candidates), min_size=1, max_size=3, unique=True))
    # Inner animations first: an outer one shows part of what its subtree shows with them running.
    chosen.sort(key=lambda item: -len(ancestors(tree, item)))
    shown = {}
    for item in chosen:
        now = len(shown_rows(tree, item, shown, from_end))
        shown[item] = data.draw(st.integers(0, max(0, now - 1)))
    inside = set()
    for item in chosen:
        inside |= set(subtree_rows(tree, item)) | {item}
    rows = shown_rows(tree, node, shown, from_end)
    if from_end:
        full, rows = full[::-1], rows[::-1]
    place = {item: pos for pos, item in enumerate(full)}
    offsets = [[2 * k + 1, 2 * place[item] + 1, item in inside] for k, item in enumerate(rows)]
    return {"node": node, "fromEnd": from_end, "animating": [[item, shown[item]] for item in chosen],
            "offsets": offsets}


def ancestors(tree, item):
    out = []
    while tree.parent.get(item, -1) != -1:
        item = tree.parent[item]
        out.append(item)
    return out


def as_json_layout(layout):
    return [[flags, as_json_layout(sub)] for flags, sub in layout]


def mix(z):
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9 & MASK64
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB & MASK64
    return z ^ (z >> 31)


def item_key(item, row, extra):
    golden = 0x9E3779B97F4A7C15
    a = mix((item + golden) & MASK64)
    r = (mix(((row & 0xFFFFFFFF) + golden) & MASK64) + golden) & MASK64
    e = (mix(((extra & 0xFFFFFFFF) + golden) & MASK64) + 0xBF58476D1CE4E5B9) & MASK64
    h = mix(((a ^ r ^ e) + golden) & MASK64)
    return MASK64 - 1 if h == MASK64 else h


def main():
    out = []

    @settings(max_examples=SCRIPTS, derandomize=True, database=None, deadline=None,
              suppress_health_check=list(HealthCheck))
    @given(st.data())
    def collect(data):
        case = script(data)
        case["tree"] = as_json_layout(case["tree"])
        out.append(json.dumps(case, separators=(",", ":")))

    collect()
    keys = []
    for item in [0, 1, 0x1000, 0x7FFF12345670, MASK64, 0x8000000000000000]:
        for row in [-1, 0, 1, 77, 0x7FFFFFFF]:
            for extra in [0, 3, -5]:
                keys.append([format(item, "x"), row, extra, format(item_key(item, row, extra), "x")])
    out.append(json.dumps({"hash": keys}, separators=(",", ":")))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
