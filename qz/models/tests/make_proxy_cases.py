#!/usr/bin/env python3
"""Writes scripts for the filter and sort proxy, with the rows every shown parent must hold after each step.

The model is a transcription of the proxy's pass rule and row order, applied to the whole input tree after
every step. Hypothesis draws the scripts (derandomized, so the file is the same on every run). One JSON
object per line:
  {"options": [keepAncestors, keepDescendants], "tree": [item, ...], "steps": [step, ...]}
An item is [id, [cell0, cell1, cell2], [children]]; a cell is null, a text, ["d", quarters] (a double of
quarters / 4) or ["i", n] (an int). Ids are unique; -1 is the invisible root. Steps:
  {"do": "insert", "parent", "entries": [[at, count], ...], "items": [item, ...]}
  {"do": "remove", "parent", "ranges": [[first, last], ...]}
  {"do": "change", "id", "column", "cell"}
  {"do": "reorder", "parent", "order": [ids]}
  {"do": "reset", "tree": [item, ...]}
  {"do": "sort", "order", "column"}
  {"do": "filter", "text"}
  {"do": "expand", "id"}            the proxy is asked for the children of that item (when shown)
Every step carries "expect": [[parent id, [child ids in proxy order]], ...] for every shown parent.
"""
import json
import sys

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

SCRIPTS = 300
ROOT = -1
LETTERS = ["a", "b", "A", "B", "\u00e4", "\u00c4", "1"]


def fold(data):
    return bytes(c - 32 if 97 <= c <= 122 else c for c in data)


class Model:
    def __init__(self, tree, keep_ancestors, keep_descendants):
        self.keep_ancestors = keep_ancestors
        self.keep_descendants = keep_descendants
        self.filter = ""
        self.order = 1
        self.column = -1
        self.load(tree)

    def load(self, tree):
        self.cells = {ROOT: [None, None, None]}
        self.children = {ROOT: []}
        self.parent = {}
        for item in tree:
            self.add(item, ROOT)
            self.children[ROOT].append(item[0])

    def add(self, item, parent):
        ident, cells, kids = item
        self.cells[ident] = list(cells)
        self.children[ident] = []
        self.parent[ident] = parent
        for kid in kids:
            self.add(kid, ident)
            self.children[ident].append(kid[0])

    def forget(self, ident):
        for kid in self.children[ident]:
            self.forget(kid)
        del self.children[ident], self.cells[ident], self.parent[ident]

    # The pass rule: the item's own match, a matching descendant, a matching ancestor.
    def matches(self, ident):
        if not self.filter:
            return True
        text = self.cells[ident][0]
        if not isinstance(text, str):
            return False
        return fold(self.filter.encode()) in fold(text.encode())

    def descendant_matches(self, ident):
        return any(self.matches(k) or self.descendant_matches(k) for k in self.children[ident])

    def ancestor_matches(self, ident):
        up = self.parent.get(ident)
        while up is not None:
            if self.matches(up):
                return True
            up = self.parent.get(up)
        return False

    def passes(self, ident):
        if not self.filter or self.matches(ident):
            return True
        if self.keep_ancestors and self.descendant_matches(ident):
            return True
        return self.keep_descendants and self.ancestor_matches(ident)

    # The row order: type code, then value, then input row; order 2 is the exact reverse.
    @staticmethod
    def key(cell):
        if cell is None:
            return (0, 0)
        if isinstance(cell, str):
            return (1, cell.encode())
        if cell[0] == "d":
            return (2, cell[1] / 4)
        return (4, cell[1])

    def rows(self, parent):
        kids = self.children[parent]
        shown = [(row, k) for row, k in enumerate(kids) if self.passes(k)]
        if self.column < 0:
            shown.sort(key=lambda rk: rk[0])
        else:
            shown.sort(key=lambda rk: (self.key(self.cells[rk[1]][self.column]), rk[0]))
        if self.order == 2:
            shown.reverse()
        return [k for _, k in shown]

    def expect(self):
        out, todo = [], [ROOT]
        while todo:
            parent = todo.pop(0)
            rows = self.rows(parent)
            out.append([parent, rows])
            todo.extend(rows)
        return out


def cell_json(cell):
    return cell if cell is None or isinstance(cell, str) else list(cell)


def cells_strategy():
    text = st.lists(st.sampled_from(LETTERS), max_size=4).map("".join)
    return st.one_of(st.none(), text, text, st.tuples(st.just("d"), st.integers(-8, 8)),
                     st.tuples(st.just("i"), st.integers(-3, 3)))


class Ids:
    def __init__(self):
        self.next = 0

    def take(self):
        self.next += 1
        return self.next - 1


def draw_items(data, ids, count, depth):
    items = []
    for _ in range(count):
        cells = [data.draw(cells_strategy()) for _ in range(3)]
        kids = draw_items(data, ids, data.draw(st.integers(0, 3 if depth < 2 else 0)), depth + 1) if depth < 2 else []
        items.append([ids.take(), [cell_json(c) for c in cells], kids])
    return items


def depth_of(model, ident):
    d = 0
    while ident != ROOT:
        ident = model.parent[ident]
        d += 1
    return d


def draw_step(data, model, ids):
    parents = sorted(model.children)
    kind = data.draw(st.sampled_from(["insert", "insert", "remove", "change", "change", "change", "reorder",
                                      "reset", "sort", "filter", "filter", "expand", "expand"]))
    if kind == "insert":
        parent = data.draw(st.sampled_from(parents))
        count = len(model.children[parent])
        ats = sorted(data.draw(st.lists(st.integers(0, count), min_size=1, max_size=3, unique=True)))
        entries = [[at, data.draw(st.integers(1, 2))] for at in ats]
        items = draw_items(data, ids, sum(c for _, c in entries), depth_of(model, parent) + 1 if parent != ROOT else 1)
        result, position, taken = [], 0, 0
        kids = model.children[parent]
        for at, c in entries:
            result += kids[position:at]
            for item in items[taken:taken + c]:
                model.add(item, parent)
                result.append(item[0])
            taken += c
            position = at
        result += kids[position:]
        model.children[parent] = result
        return {"do": "insert", "parent": parent, "entries": entries, "items": items}
    if kind == "remove":
        candidates = [p for p in parents if model.children[p]]
        if not candidates:
            return None
        parent = data.draw(st.sampled_from(candidates))
        count = len(model.children[parent])
        rows = sorted(data.draw(st.lists(st.integers(0, count - 1), min_size=1, max_size=3, unique=True)))
        ranges = []
        for r in rows:
            if ranges and ranges[-1][1] + 1 == r:
                ranges[-1][1] = r
            else:
                ranges.append([r, r])
        kept = []
        for row, k in enumerate(model.children[parent]):
            if any(a <= row <= b for a, b in ranges):
                model.forget(k)
            else:
                kept.append(k)
        model.children[parent] = kept
        return {"do": "remove", "parent": parent, "ranges": ranges}
    if kind == "change":
        items = [p for p in parents if p != ROOT]
        if not items:
            return None
        ident = data.draw(st.sampled_from(items))
        column = data.draw(st.integers(0, 2))
        cell = cell_json(data.draw(cells_strategy()))
        model.cells[ident][column] = cell
        return {"do": "change", "id": ident, "column": column, "cell": cell}
    if kind == "reorder":
        candidates = [p for p in parents if len(model.children[p]) > 1]
        if not candidates:
            return None
        parent = data.draw(st.sampled_from(candidates))
        order = data.draw(st.permutations(model.children[parent]))
        model.children[parent] = list(order)
        return {"do": "reorder", "parent": parent, "order": list(order)}
    if kind == "reset":
        tree = draw_items(data, ids, data.draw(st.integers(0, 5)), 0)
        model.load(tree)
        return {"do": "reset", "tree": tree}
    if kind == "sort":
        model.order = data.draw(st.integers(0, 2))
        model.column = data.draw(st.integers(-1, 2))
        return {"do": "sort", "order": model.order, "column": model.column}
    if kind == "filter":
        old = model.filter
        how = data.draw(st.sampled_from(["narrow", "widen", "unrelated", "case"]))
        if how == "narrow":
            new = old + data.draw(st.sampled_from(LETTERS))
        elif how == "widen":
            new = old[:-1] if old else ""
        elif how == "case":
            new = old.swapcase()
        else:
            new = "".join(data.draw(st.lists(st.sampled_from(LETTERS), max_size=2)))
        model.filter = new
        return {"do": "filter", "text": new}
    ident = data.draw(st.sampled_from(parents))
    return {"do": "expand", "id": ident}


CASES = []


@settings(max_examples=SCRIPTS, derandomize=True, database=None, deadline=None,
          suppress_health_check=list(HealthCheck))
@given(st.data())
def draw_script(data):
    ids = Ids()
    options = [data.draw(st.booleans()), data.draw(st.booleans())]
    tree = draw_items(data, ids, data.draw(st.integers(0, 5)), 0)
    model = Model(tree, options[0], options[1])
    steps = []
    for _ in range(data.draw(st.integers(1, 14))):
        step = draw_step(data, model, ids)
        if step is None:
            continue
        step["expect"] = model.expect()
        steps.append(step)
    CASES.append({"options": options, "tree": tree, "steps": steps})


def main():
    draw_script()
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for script in CASES:
            out.write(json.dumps(script, separators=(",", ":"), ensure_ascii=False))
            out.write("\n")


if __name__ == "__main__":
    main()
