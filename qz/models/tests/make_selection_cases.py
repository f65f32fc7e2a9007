#!/usr/bin/env python3
"""Writes selection scripts for the selection model, with what the selection must hold after each step.

The model keeps the selection as sets of item ids (committed, pending and the combining operation), the
current id and the anchor id, over a two-level tree of items (top-level items with children). Hypothesis
draws the scripts (derandomized, so the file is the same on every run). One JSON object per line:
  {"tree": [[id, [child ids]], ...], "steps": [step, ...]}
Steps (ids are item ids, -1 is no item; a parent of -1 is the invisible root):
  {"do": "current", "id", "op", "reason", "extend"}        setCurrentItem
  {"do": "apply", "ranges": [[parent, first, last], ...], "op", "reason", "extend"}   applySelection
  {"do": "commit"}  {"do": "clear"}                         commitPending, clearAll(notify)
  {"do": "insert", "parent", "entries": [[at, count], ...], "ids": [...]}   new items, in order
  {"do": "remove", "parent", "ranges": [[first, last], ...]}
  {"do": "sort", "parent", "order": [ids]}                  the parent's children permuted
  {"do": "reset", "tree": [...]}                            the source's items replaced
Every step carries "expect": {"selected": [ids], "current": id, "events": [...]}, the events being
  ["sel", reason, [deselected ids], [selected ids]]  (both empty: rows may have moved)
  ["cur", reason, old id, new id]
"""
import json
import sys

from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

SCRIPTS = 400
NONE, UNION, MINUS, REPLACE, TOGGLE = range(5)
KEY, CLICK = 1, 2
INSERTED, REMOVED, SORTED = 4, 5, 6
ROOT = -1


class Tree:
    def __init__(self, layout):
        self.children = {ROOT: [top for top, _ in layout]}
        for top, kids in layout:
            self.children[top] = list(kids)
        self.parent = {}
        for p, kids in self.children.items():
            for kid in kids:
                self.parent[kid] = p

    def layout(self):
        return [[top, list(self.children[top])] for top in self.children[ROOT]]

    def row(self, item):
        return self.children[self.parent[item]].index(item)

    def display_order(self):
        order = []
        for top in self.children[ROOT]:
            order.append(top)
            order.extend(self.children[top])
        return order

    def subtree(self, item):
        return [item] + list(self.children.get(item, []))

    def items(self):
        return self.display_order()


class Selection:
    def __init__(self, tree):
        self.tree = tree
        self.committed = set()
        self.pending = set()
        self.op = NONE
        self.current = None
        self.anchor = None
        self.events = []

    def effective(self):
        c, p = self.committed, self.pending
        return {NONE: set(c), UNION: c | p, MINUS: c - p, REPLACE: set(p), TOGGLE: c ^ p}[self.op]

    def commit(self):
        if self.pending or self.op == REPLACE:
            self.committed = self.effective()
        self.pending = set()
        self.op = NONE
        self.anchor = None

    def clear_all(self, notify):
        self.commit()
        if self.committed:
            gone = self.committed
            self.committed = set()
            if notify:
                self.events.append(["sel", 0, sorted(gone), []])

    def apply(self, ids, op, reason, extend):
        if op == NONE and (extend or not self.pending):
            return
        old = self.effective()
        if not extend:
            self.anchor = self.current
            self.committed = set() if op == REPLACE else old
            if op == NONE:
                self.pending = set()
                self.op = NONE
                return
        if self.anchor is None:
            self.anchor = self.current
        self.pending = set(ids)
        self.op = op
        new = self.effective()
        if old != new:
            self.events.append(["sel", reason, sorted(old - new), sorted(new - old)])

    def set_current(self, item, op, reason, extend):
        if not extend or (item is not None and self.anchor is None):
            self.anchor = item
        selects = not (op == NONE and extend)
        one = set() if item is None else {item}
        if item == self.current:
            if selects:
                self.apply(one, op, reason, extend)
            return
        old = self.current
        self.current = item
        if selects:
            self.apply(one, op, reason, extend)
        self.events.append(["cur", reason, ident(old), ident(item)])

    def inserted(self, parent):
        self.commit()
        if self.committed:
            self.events.append(["sel", INSERTED, [], []])

    def removing(self, parent, ranges):
        tree = self.tree
        kids = tree.children[parent]
        removed_rows = set()
        for first, last in ranges:
            removed_rows.update(range(first, last + 1))
        if self.current is not None and self.current != parent:
            under = self.current
            while under in tree.parent and tree.parent[under] != parent:
                under = tree.parent[under]
            if under in tree.parent:
                row = tree.row(under)
                for first, last in ranges:
                    if first <= row <= last:
                        if first > 0:
                            new = kids[first - 1]
                        elif last < len(kids) - 1:
                            new = kids[last + 1]
                        else:
                            new = None
                        self.events.append(["cur", 0, ident(self.current), ident(new)])
                        self.current = new
                        break
        self.commit()
        if not self.committed:
            return
        gone = set()
        for row in removed_rows:
            gone.update(tree.subtree(kids[row]))
        dropped = self.committed & gone
        shifted = any(tree.parent[item] == parent and item not in gone and
                      any(r < tree.row(item) for r in removed_rows) for item in self.committed)
        if dropped or shifted:
            self.events.append(["sel", REMOVED, sorted(dropped), []])
        self.committed -= gone

    def sorted_(self):
        self.commit()
        self.events.append(["sel", SORTED, [], []])

    def reset(self):
        self.clear_all(False)
        self.current = None


def ident(item):
    return ROOT if item is None else item


def ranges_between(tree, a, b):
    order = tree.display_order()
    i, j = sorted((order.index(a), order.index(b)))
    runs = {}
    for item in order[i:j + 1]:
        p = tree.parent[item]
        runs.setdefault(p, []).append(tree.row(item))
    return [[p, min(rows), max(rows)] for p, rows in runs.items()]


def ids_in(tree, ranges):
    ids = set()
    for p, first, last in ranges:
        ids.update(tree.children[p][first:last + 1])
    return ids


def draw_tree(data, next_id):
    layout = []
    for _ in range(data.draw(st.integers(0, 6))):
        top = next_id
        kids = list(range(next_id + 1, next_id + 1 + data.draw(st.integers(0, 4))))
        next_id = top + 1 + len(kids)
        layout.append([top, kids])
    return layout, next_id


def draw_removal(data, count):
    rows = sorted(data.draw(st.sets(st.integers(0, count - 1), min_size=1, max_size=min(count, 4))))
    ranges = []
    for row in rows:
        if ranges and row <= ranges[-1][1] + 1:
            ranges[-1][1] = row
        else:
            ranges.append([row, row])
    # Stretch some ranges over their neighbours while they stay apart.
    for k, r in enumerate(ranges):
        limit = ranges[k + 1][0] - 2 if k + 1 < len(ranges) else count - 1
        if r[1] < limit and data.draw(st.booleans()):
            r[1] = data.draw(st.integers(r[1], limit))
    return ranges


def run_script(data):
    layout, next_id = draw_tree(data, 0)
    tree = Tree(layout)
    model = Selection(tree)
    script = {"tree": tree.layout(), "steps": []}
    for _ in range(data.draw(st.integers(5, 30))):
        items = tree.items()
        kind = data.draw(st.sampled_from(
            ["select", "select", "toggle", "toggle", "shift", "ctrlshift", "range", "commit", "clear",
             "insert", "insert", "remove", "remove", "sort", "reset", "none"]))
        model.events = []
        step = None
        if kind in ("select", "toggle", "none") and items:
            item = data.draw(st.sampled_from(items + [None]))
            op = {"select": REPLACE, "toggle": TOGGLE, "none": NONE}[kind]
            reason = data.draw(st.sampled_from([KEY, CLICK]))
            extend = kind == "none" and data.draw(st.booleans())
            model.set_current(item, op, reason, extend)
            step = {"do": "current", "id": ident(item), "op": op, "reason": reason, "extend": extend}
        elif kind in ("shift", "ctrlshift") and items:
            item = data.draw(st.sampled_from(items))
            model.set_current(item, NONE, CLICK, True)
            moved = expectation(tree, model, model.events)
            model.events = []
            op = REPLACE if kind == "shift" else UNION
            ranges = ranges_between(tree, model.anchor, item)
            model.apply(ids_in(tree, ranges), op, CLICK, True)
            # One step, two calls: the current item moves, then the pending range follows it.
            script["steps"].append({"do": "current", "id": item, "op": NONE, "reason": CLICK, "extend": True,
                                    "expect": moved})
            step = {"do": "apply", "ranges": ranges, "op": op, "reason": CLICK, "extend": True}
        elif kind == "range" and items:
            a = data.draw(st.sampled_from(items))
            b = data.draw(st.sampled_from(items))
            ranges = ranges_between(tree, a, b)
            op = data.draw(st.sampled_from([UNION, MINUS, REPLACE, TOGGLE]))
            extend = data.draw(st.booleans())
            model.apply(ids_in(tree, ranges), op, CLICK, extend)
            step = {"do": "apply", "ranges": ranges, "op": op, "reason": CLICK, "extend": extend}
        elif kind == "commit":
            model.commit()
            step = {"do": "commit"}
        elif kind == "clear":
            model.clear_all(True)
            step = {"do": "clear"}
        elif kind == "insert":
            parent = data.draw(st.sampled_from([ROOT] + tree.children[ROOT]))
            kids = tree.children[parent]
            ats = sorted(data.draw(st.sets(st.integers(0, len(kids)), min_size=1, max_size=3)))
            entries = [[at, data.draw(st.integers(1, 3))] for at in ats]
            model.inserted(parent)
            new_ids = []
            result, position = [], 0
            for at, count in entries:
                result.extend(kids[position:at])
                fresh = list(range(next_id, next_id + count))
                next_id += count
                new_ids.extend(fresh)
                result.extend(fresh)
                position = at
            result.extend(kids[position:])
            tree.children[parent] = result
            for item in new_ids:
                tree.parent[item] = parent
                if parent == ROOT:
                    tree.children[item] = []
            step = {"do": "insert", "parent": parent, "entries": entries, "ids": new_ids}
        elif kind == "remove":
            parents = [p for p in [ROOT] + tree.children[ROOT] if tree.children[p]]
            if parents:
                parent = data.draw(st.sampled_from(parents))
                ranges = draw_removal(data, len(tree.children[parent]))
                model.removing(parent, ranges)
                kids = tree.children[parent]
                gone_rows = {r for first, last in ranges for r in range(first, last + 1)}
                for row in gone_rows:
                    for item in tree.subtree(kids[row]):
                        tree.parent.pop(item, None)
                        tree.children.pop(item, None)
                tree.children[parent] = [k for r, k in enumerate(kids) if r not in gone_rows]
                step = {"do": "remove", "parent": parent, "ranges": ranges}
        elif kind == "sort":
            parents = [p for p in [ROOT] + tree.children[ROOT] if tree.children[p]]
            if parents:
                parent = data.draw(st.sampled_from(parents))
                order = data.draw(st.permutations(tree.children[parent]))
                model.sorted_()
                tree.children[parent] = list(order)
                step = {"do": "sort", "parent": parent, "order": list(order)}
        elif kind == "reset":
            layout, next_id = draw_tree(data, next_id)
            model.reset()
            tree.__init__(layout)
            step = {"do": "reset", "tree": tree.layout()}
        if step is None:
            continue
        step["expect"] = expectation(tree, model, model.events)
        script["steps"].append(step)
    return script


def expectation(tree, model, events):
    selected = sorted(model.effective())
    return {"selected": selected, "current": ident(model.current), "events": events}


SCRIPTS_OUT = []


@settings(max_examples=SCRIPTS, derandomize=True, database=None, deadline=None,
          suppress_health_check=list(HealthCheck))
@given(st.data())
def collect(data):
    SCRIPTS_OUT.append(run_script(data))


def main():
    collect()
    with open(sys.argv[1], "w") as out:
        for script in SCRIPTS_OUT:
            out.write(json.dumps(script, separators=(",", ":")))
            out.write("\n")


if __name__ == "__main__":
    main()
