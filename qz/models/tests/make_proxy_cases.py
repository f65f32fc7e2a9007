#!/usr/bin/env python3
"""Writes scripts for the filter and sort proxy, with the rows every shown parent must hold after each step.

With live update on, the model is a transcription of the proxy's pass rule and row order, applied to the whole
input tree after every step. With live update off, rows depend on their history (changed items stay where
they are, insertions are placed by input row), so a second model keeps the tables of the parents the proxy
has built and follows each batch, sort and filter change the way the proxy's translation does. Hypothesis
draws the scripts (derandomized, so the file is the same on every run). One JSON object per line:
  {"options": [keepAncestors, keepDescendants, liveUpdate], "exact": bool, "tree": [item, ...],
   "steps": [step, ...]}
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
Every step carries "expect": [[parent id, [child ids in proxy order]], ...]: for every shown parent, or with
"exact" for exactly the parents that have tables.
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


class TableModel(Model):
    """The proxy with live update off: the rows of each parent that has a table, kept from step to step."""

    def __init__(self, tree, keep_ancestors, keep_descendants):
        super().__init__(tree, keep_ancestors, keep_descendants)
        self.built = {ROOT: self.rows(ROOT)}
        self.references = set()  # items the test holds a proxy reference to
        self.tracked = set()  # items whose rows the test's mirror viewer reads

    def row_of(self, ident):
        return self.children[self.parent[ident]].index(ident)

    def shown(self, ident):
        if ident == ROOT:
            return True
        up = self.parent[ident]
        return up in self.built and ident in self.built[up]

    # A parent's table is made when it is asked for and the parent is shown; the ancestors' tables first.
    def node_if_shown(self, ident):
        if ident == ROOT:
            return True
        up = self.parent[ident]
        if not self.node_if_shown(up) or ident not in self.built[up]:
            return False
        if ident not in self.built:
            self.built[ident] = self.rows(ident)
        return True

    def map_from_source(self, ident):
        if ident == ROOT:
            return True
        return self.node_if_shown(self.parent[ident]) and ident in self.built[self.parent[ident]]

    def destroy(self, ident):
        if ident not in self.built:
            return
        del self.built[ident]
        for kid in self.children[ident]:
            self.destroy(kid)

    def ordered(self, parent, idents):
        position = {k: row for row, k in enumerate(self.children[parent])}
        if self.column < 0:
            out = sorted(idents, key=lambda k: position[k])
        else:
            out = sorted(idents, key=lambda k: (self.key(self.cells[k][self.column]), position[k]))
        if self.order == 2:
            out.reverse()
        return out

    # New rows go where a binary search by input row places them (the values are not read).
    def insert_rows(self, parent, new):
        rows = self.built[parent]
        position = {k: row for row, k in enumerate(self.children[parent])}

        def before(a, b):
            return position[a] > position[b] if self.order == 2 else position[a] < position[b]

        ranges, lo, i, m = [], 0, 0, len(rows)
        while i < len(new):
            hi = m
            while lo < hi:
                mid = (lo + hi) // 2
                if before(rows[mid], new[i]):
                    lo = mid + 1
                else:
                    hi = mid
            if lo == m:
                ranges.append((m, new[i:]))
                break
            run = 1
            while i + run < len(new) and before(new[i + run], rows[lo]):
                run += 1
            ranges.append((lo, new[i:i + run]))
            i += run
        out, position_in_rows = [], 0
        for at, items in ranges:
            out += rows[position_in_rows:at] + items
            position_in_rows = at
        self.built[parent] = out + rows[position_in_rows:]

    def remove_shown(self, parent, gone):
        self.built[parent] = [k for k in self.built[parent] if k not in gone]
        for k in gone:
            self.destroy(k)

    def passes_leaving_out(self, ident, left_out):
        if not self.filter or self.matches(ident):
            return True
        if self.keep_ancestors and any(self.matches(k) or self.descendant_matches(k)
                                       for k in self.children[ident] if k != left_out):
            return True
        return self.keep_descendants and self.ancestor_matches(ident)

    def insert(self, parent, entries, items):
        ready = parent in self.built
        if not ready and not (self.keep_ancestors and parent != ROOT and not self.passes(parent)) \
                and self.shown(parent):
            self.built[parent] = self.rows(parent)
            ready = True
        kids, result, position, taken = self.children[parent], [], 0, 0
        for at, count in entries:
            result += kids[position:at]
            for item in items[taken:taken + count]:
                self.add(item, parent)
                result.append(item[0])
            taken += count
            position = at
        self.children[parent] = result + kids[position:]
        if self.keep_ancestors and not ready:
            return  # a watched hidden parent: its ancestor is re-examined, and changes never move rows
        if parent in self.built:
            new = [item[0] for item in items if self.passes(item[0])]
            if new:
                if self.column >= 0 or self.order == 2:
                    new = self.ordered(parent, new)
                self.insert_rows(parent, new)
        elif self.shown(parent):
            self.built[parent] = self.rows(parent)

    def remove(self, parent, ranges):
        kids = self.children[parent]
        gone = [k for row, k in enumerate(kids) if any(a <= row <= b for a, b in ranges)]
        if parent in self.built:
            self.remove_shown(parent, [k for k in gone if k in self.built[parent]])
        for k in gone:
            self.destroy(k)
            self.forget(k)
        self.children[parent] = [k for k in kids if k not in gone]
        if not (self.keep_ancestors and self.filter):
            return
        at, came = parent, None
        while at != ROOT:
            if self.passes(at) if came is None else self.passes_leaving_out(at, came):
                break
            came, at = at, self.parent[at]
        if came is not None and at not in self.built:
            self.node_if_shown(at)

    def change(self, ident, column, cell):
        self.cells[ident][column] = cell
        if self.parent[ident] not in self.built:
            self.node_if_shown(self.parent[ident])

    def reorder(self, parent, order):
        rebuild = parent == ROOT or self.map_from_source(parent)
        self.children[parent] = list(order)
        if rebuild:
            # The batch's own reference to the parent is mapped back like every other reference.
            self.built = {ROOT: self.rows(ROOT)}
            self.map_from_source(parent)
            self.read_tracked()

    def reset(self, tree):
        self.load(tree)
        self.built = {ROOT: self.rows(ROOT)}
        self.tracked = set()

    def sort(self, order, column):
        column = max(column, -1)
        if (order, column) == (self.order, self.column):
            return
        self.order, self.column = order, column
        for parent in self.built:
            self.built[parent] = self.ordered(parent, self.built[parent])

    def set_filter(self, text):
        old, new = self.filter.encode(), text.encode()
        if old == new:
            return
        if not old:
            mode = 2
        elif not new:
            mode = 3
        elif new in old:
            mode = 3
        elif old in new:
            mode = 2
        else:
            mode = 1
        self.filter = text
        self.refilter(ROOT, mode)

    def refilter(self, parent, mode):
        rows, kids = self.built[parent], self.children[parent]
        add, gone = [], []
        if not self.filter:
            if len(rows) != len(kids):
                add = [k for k in kids if k not in rows]
        else:
            for k in kids:
                if k not in rows:
                    if mode != 2 and self.passes(k):
                        add.append(k)
                elif mode != 3 and not self.passes(k):
                    gone.append(k)
        if gone:
            self.remove_shown(parent, gone)
        if add:
            if self.column >= 0 or self.order == 2:
                add = self.ordered(parent, add)
            self.insert_rows(parent, add)
        for kid in kids:
            if kid in self.built:
                self.refilter(kid, mode)

    def expand(self, ident):
        if ident != ROOT and self.map_from_source(ident):
            self.node_if_shown(ident)
            self.references.add(ident)
            self.tracked.add(ident)

    def read_tracked(self):
        for ident in sorted(self.tracked):
            if ident not in self.parent or not self.map_from_source(ident):
                self.tracked.discard(ident)
            else:
                self.node_if_shown(ident)

    def apply(self, step):
        what = step["do"]
        if what == "insert":
            self.insert(step["parent"], step["entries"], step["items"])
        elif what == "remove":
            self.remove(step["parent"], step["ranges"])
        elif what == "change":
            self.change(step["id"], step["column"], step["cell"])
        elif what == "reorder":
            self.reorder(step["parent"], step["order"])
        elif what == "reset":
            self.reset(step["tree"])
        elif what == "sort":
            self.sort(step["order"], step["column"])
        elif what == "filter":
            self.set_filter(step["text"])
        else:
            self.expand(step["id"])

    def expect(self):
        return [[parent, list(self.built[parent])] for parent in sorted(self.built)]

    # The test maps every referenced item after each step, then its mirror reads the rows it tracks.
    def after_check(self):
        for ident in sorted(self.references):
            if ident in self.parent:
                self.map_from_source(ident)
        self.read_tracked()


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
    CASES.append({"options": options + [True], "exact": False, "tree": tree, "steps": steps})


# Live update off: the steps are drawn on a plain model (which only tracks the input tree) and followed by
# the table model.
@settings(max_examples=SCRIPTS, derandomize=True, database=None, deadline=None,
          suppress_health_check=list(HealthCheck))
@given(st.data())
def draw_static_script(data):
    ids = Ids()
    options = [data.draw(st.booleans()), data.draw(st.booleans())]
    tree = draw_items(data, ids, data.draw(st.integers(0, 5)), 0)
    drawing = Model(json.loads(json.dumps(tree)), options[0], options[1])
    model = TableModel(json.loads(json.dumps(tree)), options[0], options[1])
    steps = []
    # Stale rows show under a sort column and a filter: most scripts start with both.
    opening = [{"do": "sort", "order": data.draw(st.integers(0, 2)), "column": data.draw(st.integers(-1, 2))},
               {"do": "filter", "text": data.draw(st.sampled_from(["", "a", "b", "\u00e4"]))}]
    for _ in range(data.draw(st.integers(1, 14))):
        step = opening.pop(0) if opening else draw_step(data, drawing, ids)
        if step is None:
            continue
        if step["do"] == "sort":
            drawing.order, drawing.column = step["order"], step["column"]
        elif step["do"] == "filter":
            drawing.filter = step["text"]
        model.apply(json.loads(json.dumps(step)))
        step["expect"] = model.expect()
        model.after_check()
        steps.append(step)
    CASES.append({"options": options + [False], "exact": True, "tree": tree, "steps": steps})


def main():
    draw_script()
    draw_static_script()
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        for script in CASES:
            out.write(json.dumps(script, separators=(",", ":"), ensure_ascii=False))
            out.write("\n")


if __name__ == "__main__":
    main()
