#!/usr/bin/python3
# The step grid's pattern model transcribed in Python, run on random edit scripts over random patterns. One
# line per script ("script stepCount rowCount monophonic octaveWrap rowsPerOctave fixedLength suspendUndo"),
# then per step an "op name args..." line followed by the state it leaves:
# "state stepCount selectionGeneration undo redo dragging changed N cells... M covered... K clipboard...",
# each cell as step row velocity flags ratchet octave id selected.
import random
import sys

MAX_CELLS = 1024
MAX_UNDO = 256
ROW_LIMIT = 128
MAX_STEPS = 256
WIDE, TIE = 1, 2


class Cell:
    __slots__ = ("step", "row", "velocity", "flags", "ratchet", "octave", "id", "selected")

    def __init__(self, step, row, velocity, flags=0, ratchet=1, octave=0, id=0, selected=False):
        self.step, self.row, self.velocity, self.flags = step, row, velocity, flags
        self.ratchet, self.octave, self.id, self.selected = ratchet, octave, id, selected

    def copy(self, **changes):
        c = Cell(self.step, self.row, self.velocity, self.flags, self.ratchet, self.octave, self.id, self.selected)
        for k, v in changes.items():
            setattr(c, k, v)
        return c

    def fields(self):
        return [self.step, self.row, self.velocity, self.flags, self.ratchet, self.octave, self.id,
                int(self.selected)]


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def later_wins(earlier, later):
    if later.selected != earlier.selected:
        return later.selected
    return later.velocity > earlier.velocity


class Model:
    def __init__(self, steps, rows, mono, wrap, rpo, fixed, suspend):
        self.cells, self.drag_origin, self.covered = [], [], []
        self.undo, self.redo, self.clip = [], [], []
        self.clip_step = self.clip_row = 0
        self.step_count, self.row_count = steps, rows
        self.mono, self.wrap, self.rpo, self.fixed, self.suspend = mono, wrap, rpo, fixed, suspend
        self.app_flag = self.app_a = self.app_b = 0
        self.dragging = self.move_applied = False
        self.last_ds = self.last_dr = 0
        self.generation = 0
        self.next_id = 1
        self.changed = False

    # Terms.
    def snapshot(self):
        return ([c.copy() for c in self.cells], [c.copy() for c in self.covered], self.app_flag, self.step_count,
                self.app_a, self.app_b, self.mono)

    def restore(self, s):
        (self.cells, self.covered, self.app_flag, self.step_count, self.app_a, self.app_b, self.mono) = s

    def push_undo(self):
        self.undo.append(self.snapshot())
        if len(self.undo) > MAX_UNDO:
            self.undo.pop(0)
        self.redo = []

    def begin_edit(self):
        if not self.suspend:
            if not self.dragging:
                self.push_undo()
            self.covered = []
        self.changed = True

    def prelude(self):
        if self.covered:
            self.covered = []
            self.changed = True
        self.generation += 1

    def merge(self, added):
        for n in added:
            self.cells = [c for c in self.cells if not (c.step == n.step and c.row == n.row)]
            self.cells.append(n)
        if self.mono:
            self.resolve_steps()

    def resolve_pairs(self, conflict, on_mixed=None):
        i = 0
        while i < len(self.cells):
            j = len(self.cells) - 1
            while j > i:
                a, b = self.cells[i], self.cells[j]
                if conflict(a, b):
                    if on_mixed is not None and a.selected != b.selected:
                        on_mixed(a, b)
                        if b.selected:
                            self.cells[i] = b
                    elif later_wins(a, b) if on_mixed is None else b.velocity > a.velocity:
                        self.cells[i] = b
                    del self.cells[j]
                j -= 1
            i += 1

    def resolve_steps(self):
        self.resolve_pairs(lambda a, b: a.step == b.step)

    def resolve_overlaps(self):
        def cover(a, b):
            self.covered.append(a if b.selected else b)
        self.resolve_pairs(lambda a, b: a.step == b.step and (self.mono or a.row == b.row), cover)

    def find(self, step, row):
        for i, c in enumerate(self.cells):
            if c.step == step and c.row == row:
                return i
        return -1

    def selected_count(self):
        return sum(1 for c in self.cells if c.selected)

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    # Single-cell edits.
    def set_cell(self, step, row, velocity, select):
        if step < 0 or step >= self.step_count or row < 0 or row >= ROW_LIMIT:
            return 0
        self.begin_edit()
        i = self.find(step, row)
        if i >= 0:
            self.cells[i].velocity = clamp(velocity, 1, 127)
            if select:
                self.cells[i].selected = True
            return self.cells[i].id
        if len(self.cells) >= MAX_CELLS:
            return 0
        cell = Cell(step, row, clamp(velocity, 1, 127), id=self.new_id(), selected=select)
        if self.mono:
            self.cells = [c for c in self.cells if c.step != step]
        self.cells.append(cell)
        return cell.id

    def remove_cell(self, step, row):
        i = self.find(step, row)
        if i >= 0:
            self.begin_edit()
            del self.cells[i]

    def remove_step(self, step):
        self.begin_edit()
        self.cells = [c for c in self.cells if c.step != step]

    def set_ratchet(self, step, row, count):
        count = clamp(count, 1, 8)
        i = self.find(step, row)
        if i >= 0 and self.cells[i].ratchet != count:
            self.begin_edit()
            self.cells[i].ratchet = count

    # Selection.
    def select_all(self, value=None):
        self.prelude()
        for c in self.cells:
            c.selected = (not c.selected) if value is None else value

    def select_cell(self, step, row, toggle):
        self.prelude()
        if not toggle:
            self.generation += 1
            for c in self.cells:
                c.selected = False
        i = self.find(step, row)
        if i >= 0:
            self.cells[i].selected = (not self.cells[i].selected) if toggle else True

    def select_rect(self, s0, s1, r0, r1, mode):
        self.prelude()
        if mode == 0:
            self.generation += 1
            for c in self.cells:
                c.selected = False
        for c in self.cells:
            if min(s0, s1) <= c.step <= max(s0, s1) and min(r0, r1) <= c.row <= max(r0, r1):
                c.selected = (not c.selected) if mode == 2 else True

    # Commands.
    def target(self, c, only_selected):
        return c.selected or not only_selected

    def clear(self):
        if self.cells:
            self.begin_edit()
            self.cells = []

    def delete_selected(self):
        if self.selected_count() > 0:
            self.begin_edit()
            self.cells = [c for c in self.cells if not c.selected]

    def copy(self):
        self.clip = []
        if not self.cells:
            return
        only = self.selected_count() > 0
        ms, mr = MAX_STEPS, ROW_LIMIT
        for c in self.cells:
            if self.target(c, only):
                ms, mr = min(ms, c.step), min(mr, c.row)
        if ms == MAX_STEPS:
            return
        self.clip_step, self.clip_row = ms, mr
        self.clip = [c.copy(step=c.step - ms, row=c.row - mr, selected=False) for c in self.cells
                     if self.target(c, only)]

    def cut(self):
        self.copy()
        self.delete_selected()

    def paste(self, ts, tr):
        if not self.clip:
            return
        self.begin_edit()
        self.prelude()
        for c in self.cells:
            c.selected = False
        added = []
        for c in self.clip:
            s, r = ts + c.step, tr + c.row
            if s < 0 or s >= self.step_count or r < 0 or r >= ROW_LIMIT:
                continue
            if len(self.cells) + len(added) >= MAX_CELLS:
                break
            added.append(c.copy(step=s, row=r, id=self.new_id(), selected=True))
        self.merge(added)

    def duplicate(self):
        sel = [c.step for c in self.cells if c.selected]
        if not sel:
            return
        lo, hi = min(sel), max(sel)
        L = hi - lo + 1
        required = self.step_count if self.fixed else clamp(hi + L + 1, 1, MAX_STEPS)
        if not any(c.selected and c.step + L < required for c in self.cells):
            return
        self.begin_edit()
        if self.step_count < required:
            self.step_count = required
        added = []
        for c in self.cells:
            if not c.selected:
                continue
            c.selected = False
            if c.step + L < self.step_count and len(self.cells) + len(added) < MAX_CELLS:
                added.append(c.copy(step=c.step + L, id=self.new_id(), selected=True))
        self.merge(added)

    def walk_back(self, make):
        only = self.selected_count() > 0
        added = []
        for i in range(len(self.cells) - 1, -1, -1):
            if self.target(self.cells[i], only):
                added.append(make(self.cells[i]))
                del self.cells[i]
        self.merge(added)

    def reverse(self):
        if not self.cells or self.step_count <= 0:
            return
        self.begin_edit()
        kept = [c.copy() for c in self.cells]
        n = self.step_count

        def make(c):
            prev = (n + c.step - 1) % n
            tie = any(k.step == prev and k.flags & TIE for k in kept)
            return c.copy(step=n - 1 - c.step, flags=(c.flags | TIE) if tie else (c.flags & ~TIE))
        self.walk_back(make)

    def shift(self, d):
        if not self.cells or self.step_count <= 0:
            return
        self.begin_edit()
        n = self.step_count
        self.walk_back(lambda c: c.copy(step=(c.step + d) % n))

    def transpose_cell(self, c, delta):
        n = min(self.row_count, ROW_LIMIT)
        if n <= 0:
            return
        a = c.row + delta
        if not self.wrap:
            c.row = a % n
            return
        if 0 <= a < n:
            c.row = a
            return
        d = self.rpo if 0 < self.rpo < n else n
        k = (n - 1 - a) // d
        c.row = a + d * k
        c.octave = (c.octave + k + 1) % 3 - 1

    def transpose(self, delta):
        if delta == 0 or not self.cells:
            return
        self.begin_edit()

        def make(c):
            t = c.copy()
            self.transpose_cell(t, delta)
            return t
        self.walk_back(make)

    def flatten(self):
        sel = [c.row for c in self.cells if c.selected]
        if not sel:
            return
        top = min(sel)
        self.begin_edit()
        for c in self.cells:
            if c.selected:
                c.row = top
        self.resolve_pairs(lambda a, b: a.step == b.step and a.row == b.row)
        if self.mono:
            self.resolve_steps()

    def undo_edit(self, forward=False):
        src, dst = (self.redo, self.undo) if forward else (self.undo, self.redo)
        if self.dragging or not src:
            return
        dst.append(self.snapshot())
        self.restore(src.pop())
        self.changed = True

    # Drags.
    def begin_drag(self):
        if self.dragging:
            return
        self.push_undo()
        for c in self.covered:
            if len(self.cells) < MAX_CELLS:
                self.cells.append(c)
        self.covered = []
        self.drag_origin = [c.copy() for c in self.cells]
        self.resolve_overlaps()
        self.dragging = True
        self.move_applied = False
        self.changed = True

    def revert_drag(self):
        if not self.dragging:
            return
        self.cells = [c.copy() for c in self.drag_origin]
        self.covered = []
        self.resolve_overlaps()
        self.move_applied = False
        self.changed = True

    def move_drag(self, ds, dr):
        if not self.dragging:
            return
        if self.move_applied and ds == self.last_ds and dr == self.last_dr:
            return
        self.move_applied = True
        self.last_ds, self.last_dr = ds, dr
        self.cells = [c.copy() for c in self.drag_origin]
        self.covered = []
        for c in self.cells:
            if c.selected:
                c.step = 0 if self.step_count <= 0 else (c.step + ds) % self.step_count
                self.transpose_cell(c, dr)
        self.resolve_overlaps()
        self.changed = True

    def duplicate_dragged(self):
        if not self.dragging:
            return
        copies = []
        for c in self.drag_origin:
            if c.selected:
                c.selected = False
                copies.append(c.copy(id=self.new_id(), selected=True))
        for c in copies:
            if len(self.drag_origin) < MAX_CELLS:
                self.drag_origin.append(c)
        self.move_applied = False
        self.changed = True

    def end_drag(self):
        self.dragging = False
        self.drag_origin = []

    def nudge(self, ds, dr):
        if not self.cells or self.selected_count() == 0:
            return
        if not self.dragging:
            self.begin_drag()
        self.move_drag(ds, dr)
        self.end_drag()

    def state(self):
        out = [self.step_count, self.generation, len(self.undo), len(self.redo), int(self.dragging),
               int(self.changed)]
        for group in (self.cells, self.covered, self.clip):
            out.append(len(group))
            for c in group:
                out.extend(c.fields())
        return "state " + " ".join(str(v) for v in out)


def random_op(rng, m):
    s = rng.randrange(-1, m.step_count + 2)
    r = rng.randrange(-1, min(m.row_count, 130) + 2)
    kind = rng.choice(["set"] * 8 + ["remove", "removestep", "ratchet", "selall", "desel", "invert", "selcell",
                       "selrect", "clear", "delete", "copy", "cut", "paste", "paste", "dup", "reverse", "shift",
                       "transpose", "flatten", "undo", "redo", "begin", "revert", "move", "move", "dupdrag",
                       "end", "nudge", "nudge", "poke"])
    args = {
        "set": [s, r, rng.randrange(-3, 140), rng.randrange(2)],
        "remove": [s, r], "removestep": [s], "ratchet": [s, r, rng.randrange(-1, 11)],
        "selcell": [s, r, rng.randrange(2)],
        "selrect": [s, rng.randrange(-1, m.step_count + 2), r, rng.randrange(-1, 20), rng.randrange(3)],
        "paste": [rng.randrange(-3, m.step_count + 1), rng.randrange(-3, 130)],
        "shift": [rng.choice([-1, 1])], "transpose": [rng.choice([-1, 1, -13, 5, 0])],
        "move": [rng.randrange(-20, 21), rng.randrange(-30, 31)],
        "nudge": [rng.choice([-1, 0, 1]), rng.choice([-1, 0, 1])],
        "poke": [rng.randrange(1000), rng.randrange(256), rng.randrange(0, 9), rng.randrange(-8, 9)],
    }.get(kind, [])
    return kind, args


def apply_op(m, kind, a):
    m.changed = False
    if kind == "set": m.set_cell(a[0], a[1], a[2], bool(a[3]))
    elif kind == "remove": m.remove_cell(a[0], a[1])
    elif kind == "removestep": m.remove_step(a[0])
    elif kind == "ratchet": m.set_ratchet(a[0], a[1], a[2])
    elif kind == "selall": m.select_all(True)
    elif kind == "desel": m.select_all(False)
    elif kind == "invert": m.select_all(None)
    elif kind == "selcell": m.select_cell(a[0], a[1], bool(a[2]))
    elif kind == "selrect": m.select_rect(*a)
    elif kind == "clear": m.clear()
    elif kind == "delete": m.delete_selected()
    elif kind == "copy": m.copy()
    elif kind == "cut": m.cut()
    elif kind == "paste": m.paste(a[0], a[1])
    elif kind == "dup": m.duplicate()
    elif kind == "reverse": m.reverse()
    elif kind == "shift": m.shift(a[0])
    elif kind == "transpose": m.transpose(a[0])
    elif kind == "flatten": m.flatten()
    elif kind == "undo": m.undo_edit()
    elif kind == "redo": m.undo_edit(True)
    elif kind == "begin": m.begin_drag()
    elif kind == "revert": m.revert_drag()
    elif kind == "move": m.move_drag(a[0], a[1])
    elif kind == "dupdrag": m.duplicate_dragged()
    elif kind == "end": m.end_drag()
    elif kind == "nudge": m.nudge(a[0], a[1])
    elif kind == "poke":
        # The application writing a cell's flags, ratchet and octave directly.
        if m.cells:
            c = m.cells[a[0] % len(m.cells)]
            c.flags, c.ratchet, c.octave = a[1], a[2], a[3]


def main():
    rng = random.Random(150)
    with open(sys.argv[1], "w") as out:
        for _ in range(160):
            settings = [rng.choice([1, 4, 16, 16, 32, 250]), rng.choice([0, 1, 5, 12, 12, 24, 200]),
                        int(rng.random() < 0.3), int(rng.random() < 0.5), rng.choice([0, 3, 12, 30]),
                        int(rng.random() < 0.3), int(rng.random() < 0.1)]
            m = Model(settings[0], settings[1], bool(settings[2]), bool(settings[3]), settings[4],
                      bool(settings[5]), bool(settings[6]))
            out.write("script " + " ".join(str(v) for v in settings) + "\n")
            # A random pattern to start from.
            for _ in range(rng.randrange(0, 40)):
                op = ("set", [rng.randrange(m.step_count), rng.randrange(min(m.row_count, 128) or 1),
                              rng.randrange(1, 128), rng.randrange(2)])
                apply_op(m, *op)
                out.write("op %s %s\n%s\n" % (op[0], " ".join(map(str, op[1])), m.state()))
            for _ in range(rng.randrange(20, 120)):
                kind, args = random_op(rng, m)
                apply_op(m, kind, args)
                out.write("op %s %s\n%s\n" % (kind, " ".join(map(str, args)), m.state()))


main()
