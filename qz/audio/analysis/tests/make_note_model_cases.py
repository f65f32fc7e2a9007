#!/usr/bin/python3
# The note model and its editing commands transcribed from their rules, run on random note lists with
# automation events through random command scripts (every command, gestures, undo, redo, clipboard).
# Lines:
#   "case <nextId> <lengthTicks> <noteCount>" then one "note ..." line per note;
#   "op <name> <args...>" followed by "state <lengthTicks> <undo> <redo> <modified> <gesture> <nextId>
#   <clipboard> <noteCount>" and one "note ..." line per note;
#   "note <start> <length> <pitch> <velocity> <percent> <spare1> <flags> <spare2> <group> <id> <selected>
#   <eventCount> (<offset> <value> <lane>)*", values as float.hex;
#   "mix <seed> <pitch> <start> <velocity> <ticks> <amount> <humanizedStart> <randomVelocity>".
import math
import random
import sys

NOTE_LIMIT = 1024
UNDO_DEPTH = 256
M32 = 0xFFFFFFFF


class Note:
    __slots__ = ("start", "length", "pitch", "velocity", "percent", "spare1", "flags", "spare2", "group",
                 "id", "selected", "events")

    def __init__(self):
        self.start, self.length, self.pitch, self.velocity = 0, 1, 0, 100
        self.percent, self.spare1, self.flags, self.spare2, self.group = 100, 0, 0, 0, 0
        self.id, self.selected, self.events = 0, False, []

    def copy(self):
        n = Note()
        for k in Note.__slots__:
            setattr(n, k, getattr(self, k))
        n.events = [list(e) for e in self.events]  # [offset, value, lane]
        return n

    def end(self):
        return self.start + self.length


def deep(notes):
    return [n.copy() for n in notes]


def mix(h):
    h ^= h >> 16
    h = (h * 0x7FEB352D) & M32
    h ^= h >> 15
    h = (h * 0x846CA68B) & M32
    return h


def f32(v):
    import struct
    return struct.unpack("<f", struct.pack("<f", v))[0]


def round_half_away(x):
    r = math.floor(x)
    d = x - r
    if d > 0.5 or (d == 0.5 and x > 0):
        return r + 1
    return r


class Model:
    def __init__(self):
        self.notes, self.drag_origin = [], []
        self.drag_applied = False
        self.last_pitch, self.last_time = 0, 0
        self.last_resize, self.last_left = 0, False
        self.last_anchor, self.last_factor = 0, 0.0
        self.undo_stack, self.redo_stack, self.clipboard = [], [], []
        self.gesture = False
        self.clip_origin, self.length_ticks, self.next_id, self.modified = 0, 0, 1, False

    # --- shared rules
    def prologue(self):
        if not self.gesture:
            self.push_undo()
        self.modified = True

    def any_selected(self):
        return any(n.selected for n in self.notes)

    def chosen(self, n, anysel):
        return n.selected if anysel else True

    def take_id(self):
        i = self.next_id
        self.next_id += 1
        return i

    def index_of(self, ident):
        for i, n in enumerate(self.notes):
            if n.id == ident:
                return i
        return -1

    # --- notes
    def add_note(self, pitch, start, length, velocity, selected):
        if len(self.notes) >= NOTE_LIMIT:
            return 0
        self.prologue()
        n = Note()
        n.start, n.length = max(0, start), max(1, length)
        n.pitch = min(max(pitch, 0), 127)
        n.velocity = 100 if velocity == 0 else (127 if velocity > 127 else velocity)
        n.id, n.selected = self.take_id(), selected
        self.notes.append(n)
        self.trim_overlaps(n.id)
        self.sort_notes()
        return n.id

    def delete_note(self, ident):
        i = self.index_of(ident)
        if i < 0:
            return
        self.prologue()
        del self.notes[i]

    def delete_selected(self):
        if not self.notes or not self.any_selected():
            return
        self.prologue()
        self.notes = [n for n in self.notes if not n.selected]

    # --- selection
    def clear_selection(self):
        for n in self.notes:
            n.selected = False

    def select_all(self):
        for n in self.notes:
            n.selected = True

    def invert_selection(self):
        for n in self.notes:
            n.selected = not n.selected

    def select_note(self, ident, additive):
        if not additive:
            self.clear_selection()
        i = self.index_of(ident)
        if i >= 0:
            self.notes[i].selected = True

    def deselect_note(self, ident):
        i = self.index_of(ident)
        if i >= 0:
            self.notes[i].selected = False

    def select_rect(self, pa, pb, ta, tb, additive):
        if not additive:
            self.clear_selection()
        for n in self.notes:
            if min(pa, pb) <= n.pitch <= max(pa, pb) and min(ta, tb) < n.end() and n.start < max(ta, tb):
                n.selected = True

    def select_muted(self):
        for n in self.notes:
            n.selected = bool(n.flags & 1)

    def select_same_pitch(self):
        pitches = {n.pitch for n in self.notes if n.selected}
        if not pitches:
            return
        for n in self.notes:
            n.selected = n.pitch in pitches

    def selection_bounds(self):
        if not self.notes:
            return None
        anysel = self.any_selected()
        ch = [n for n in self.notes if self.chosen(n, anysel)]
        return min(n.start for n in ch), max(n.end() for n in ch)

    # --- order and overlap
    def sort_notes(self):
        a = self.notes
        for i in range(1, len(a)):
            j = i
            while j > 0 and (a[j - 1].start > a[j].start or (a[j - 1].start == a[j].start and a[j - 1].pitch > a[j].pitch)):
                a[j - 1], a[j] = a[j], a[j - 1]
                j -= 1

    def trim_overlaps(self, ident):
        i = self.index_of(ident)
        if i < 0:
            return
        w = self.notes[i]
        s, e, p = w.start, w.end(), w.pitch
        out = []
        for n in self.notes:
            if n is w or n.pitch != p or not (n.start < e and s < n.end()):
                out.append(n)
            elif n.start < s:
                n.length = s - n.start
                out.append(n)
            elif n.end() <= e:
                pass
            else:
                n.length -= e - n.start
                n.start = e
                out.append(n)
        self.notes = out

    def trim_selected(self):
        for ident in [n.id for n in self.notes if n.selected]:
            self.trim_overlaps(ident)

    # --- clipboard
    def copy_selection(self):
        self.clipboard = []
        for n in self.notes:
            if n.selected:
                c = n.copy()
                c.id, c.selected = 0, False
                self.clipboard.append(c)
        self.clip_origin = min((c.start for c in self.clipboard), default=0)

    def cut_selection(self):
        self.copy_selection()
        if self.clipboard:
            self.delete_selected()

    def paste(self, at):
        if not self.clipboard:
            return
        self.prologue()
        self.clear_selection()
        for c in self.clipboard:
            if len(self.notes) >= NOTE_LIMIT:
                break
            n = c.copy()
            n.start = max(0, c.start + at - self.clip_origin)
            n.id, n.selected = self.take_id(), True
            self.notes.append(n)
        self.trim_selected()
        self.sort_notes()

    # --- history
    def push_undo(self):
        self.undo_stack.append((deep(self.notes), self.length_ticks))
        if len(self.undo_stack) > UNDO_DEPTH:
            del self.undo_stack[0]
        self.redo_stack = []

    def undo(self):
        # A running gesture keeps its own snapshot as the state before it.
        if self.gesture or not self.undo_stack:
            return
        self.redo_stack.append((self.notes, self.length_ticks))
        self.notes, self.length_ticks = self.undo_stack.pop()
        self.modified = True

    def redo(self):
        if self.gesture or not self.redo_stack:
            return
        self.undo_stack.append((self.notes, self.length_ticks))
        self.notes, self.length_ticks = self.redo_stack.pop()
        self.modified = True

    def begin_gesture(self):
        if self.gesture:
            return
        self.push_undo()
        self.drag_origin = deep(self.notes)
        self.gesture, self.modified, self.drag_applied = True, True, False

    def end_gesture(self):
        self.gesture = False
        self.drag_origin = []

    # --- selection edits
    def nudge(self, delta):
        if not self.notes or not self.any_selected() or delta == 0:
            return
        self.prologue()
        for n in self.notes:
            if n.selected:
                n.start = max(0, n.start + delta)
        self.trim_selected()
        self.sort_notes()

    @staticmethod
    def resize_note(n, delta, left):
        if left:
            end = n.end()
            n.start = max(0, n.start - delta)
            n.length = max(1, end - n.start)
        else:
            n.length = max(1, n.length + delta)

    def resize(self, delta, left):
        if not self.notes or not self.any_selected() or delta == 0:
            return
        self.prologue()
        for n in self.notes:
            if n.selected:
                self.resize_note(n, delta, left)
        self.trim_selected()
        self.sort_notes()

    def transpose(self, semis):
        if not self.notes or not self.any_selected() or semis == 0:
            return
        self.prologue()
        for n in self.notes:
            if n.selected:
                n.pitch = min(max(n.pitch + semis, 0), 127)
        self.trim_selected()
        self.sort_notes()

    def toggle_mute(self):
        if not self.notes or not self.any_selected():
            return
        self.prologue()
        for n in self.notes:
            if n.selected:
                n.flags ^= 1

    def group(self):
        if not self.notes or not self.any_selected():
            return
        used = {n.group for n in self.notes if 1 <= n.group <= 16}
        free = [g for g in range(1, 17) if g not in used]
        if not free:
            return
        self.prologue()
        for n in self.notes:
            if n.selected:
                n.group = free[0]

    def ungroup(self):
        if not self.notes or not self.any_selected():
            return
        self.prologue()
        for n in self.notes:
            if n.selected:
                n.group = 0

    # --- commands
    @staticmethod
    def crop_events(n, frm, span):
        n.events = [[e[0] - frm, e[1], e[2]] for e in n.events if frm <= e[0] < frm + span]

    def chosen_indexes(self):
        anysel = self.any_selected()
        return [i for i, n in enumerate(self.notes) if self.chosen(n, anysel)]

    def pitch_sorted(self, idx, down):
        idx = list(idx)
        for i in range(1, len(idx)):
            j = i
            while j > 0:
                a, b = self.notes[idx[j]].pitch, self.notes[idx[j - 1]].pitch
                if (a > b) if down else (a < b):
                    idx[j], idx[j - 1] = idx[j - 1], idx[j]
                    j -= 1
                else:
                    break
        return idx

    def arpeggiate(self, step, down):
        ch = self.chosen_indexes()
        if step <= 0 or len(ch) < 2:
            return
        c = min(self.notes[i].start for i in ch)
        order = self.pitch_sorted(ch, down)
        self.prologue()
        for l, i in enumerate(order):
            self.notes[i].start, self.notes[i].length = c + step * l, step
        self.trim_selected()
        self.sort_notes()

    def strum(self, step, down):
        ch = self.chosen_indexes()
        if step <= 0 or len(ch) < 2:
            return
        self.prologue()
        runs, a = [], 0
        while a < len(ch):
            b = a + 1
            while b < len(ch) and self.notes[ch[b]].start == self.notes[ch[a]].start:
                b += 1
            runs.append(ch[a:b])
            a = b
        for run in runs:
            if len(run) < 2:
                continue
            s = self.notes[run[0]].start
            for l, i in enumerate(self.pitch_sorted(run, down)):
                self.notes[i].start = s + step * l
        self.trim_selected()
        self.sort_notes()

    def chop(self, grid):
        if grid <= 0:
            return
        ids = [self.notes[i].id for i in self.chosen_indexes()]
        # Collection stops at the room the list has left: more pieces would be dropped anyway.
        room = NOTE_LIMIT - len(self.notes)
        pieces, cut = [], False
        for ident in ids:
            i = self.index_of(ident)
            if i < 0:
                continue
            n = self.notes[i]
            s, e = n.start, n.end()
            f = s - (s % grid) + grid
            if f >= e:
                continue
            if not cut:
                self.prologue()
                cut = True
            copy = n.copy()
            n.length = f - s
            self.crop_events(n, 0, f - s)
            while f < e and len(pieces) < room:
                pe = min(e, f + grid)
                p = copy.copy()
                p.start, p.length, p.id = f, pe - f, self.take_id()
                p.events = [[ev[0] - (f - s), ev[1], ev[2]] for ev in copy.events if f - s <= ev[0] < pe - s]
                pieces.append(p)
                f = pe
        if not cut:
            return
        for p in pieces:
            if len(self.notes) >= NOTE_LIMIT:
                break
            self.notes.append(p)
        self.sort_notes()

    def split_at(self, tick):
        anysel = self.any_selected()
        inside = [n for n in self.notes if self.chosen(n, anysel) and n.start < tick < n.end()]
        if not inside:
            return
        self.prologue()
        halves = []
        for n in inside:
            h = n.copy()
            h.start, h.length, h.id = tick, n.end() - tick, self.take_id()
            d = tick - n.start
            h.events = [[e[0] - d, e[1], e[2]] for e in n.events if d <= e[0] < n.length]
            self.crop_events(n, 0, d)
            n.length = d
            halves.append(h)
        for h in halves:
            if len(self.notes) >= NOTE_LIMIT:
                break
            self.notes.append(h)
        self.sort_notes()

    def join(self):
        def sel_of(p):
            return [n for n in self.notes if n.selected and n.pitch == p]
        if not any(len(sel_of(p)) >= 2 for p in range(128)):
            return
        self.prologue()
        for p in range(128):
            group = sel_of(p)
            if len(group) < 2:
                continue
            keeper = group[0]
            s, e = min(n.start for n in group), max(n.end() for n in group)
            keeper.start, keeper.length = s, e - s
            self.notes = [n for n in self.notes if n is keeper or not (n.selected and n.pitch == p)]
        self.sort_notes()

    def legato(self, limit):
        if not self.notes:
            return
        self.prologue()
        anysel = self.any_selected()
        for q in self.notes:
            if not self.chosen(q, anysel):
                continue
            d = limit
            for r in self.notes:
                if q.start < r.start < d:
                    d = r.start
            if d > q.start:
                q.length = d - q.start
        self.trim_selected()
        self.sort_notes()

    def glide(self, time):
        ch = self.chosen_indexes()
        if time < 1 or len(ch) < 2:
            return
        self.prologue()
        prev = None
        for i in ch:
            n = self.notes[i]
            n.events = [e for e in n.events if e[2] != 0]
            if prev is not None:
                dur = max(1, min(time, n.length))
                n.events.append([0, float(min(max(prev - n.pitch, -48), 48)), 0])
                n.events.append([dur, 0.0, 0])
                ev = n.events
                for a in range(1, len(ev)):
                    b = a
                    while b > 0 and (ev[b][2], ev[b][0]) < (ev[b - 1][2], ev[b - 1][0]):
                        ev[b], ev[b - 1] = ev[b - 1], ev[b]
                        b -= 1
            prev = n.pitch

    def quantize(self, grid, strength):
        if grid <= 0 or not self.notes:
            return
        s = min(max(f32(strength), 0.0), 1.0)
        self.prologue()
        anysel = self.any_selected()
        for n in self.notes:
            if not self.chosen(n, anysel):
                continue
            r = n.start % grid
            target = n.start - r + (grid if 2 * r >= grid else 0)
            h = -0.5 if n.start > target else 0.5
            n.start = max(0, n.start + math.trunc(float(target - n.start) * s + h))
        self.trim_selected()
        self.sort_notes()

    def reverse(self):
        b = self.selection_bounds()
        if b is None or b[0] >= b[1]:
            return
        first, last = b
        self.prologue()
        anysel = self.any_selected()
        for n in self.notes:
            if self.chosen(n, anysel):
                n.start = max(0, first + last - n.start - n.length)
        self.trim_selected()
        self.sort_notes()

    def humanize(self, amount, seed):
        if amount <= 0 or not self.notes:
            return
        self.prologue()
        anysel = self.any_selected()
        for n in self.notes:
            if self.chosen(n, anysel):
                n.start = humanized_start(n.pitch, n.start, amount, seed)
        self.sort_notes()

    def randomize_velocities(self, amount, seed):
        if amount <= 0 or not self.notes:
            return
        self.prologue()
        anysel = self.any_selected()
        for n in self.notes:
            if self.chosen(n, anysel):
                n.velocity = random_velocity(n.pitch, n.start, n.velocity, amount, seed)

    def insert_time(self, at, span):
        if span <= 0 or at < 0:
            return
        self.prologue()
        for n in self.notes:
            if n.start >= at:
                n.start += span
        self.length_ticks += span
        self.sort_notes()

    def delete_time(self, at, span):
        if span <= 0 or at < 0:
            return
        self.prologue()
        out = []
        for n in self.notes:
            if n.start >= at + span:
                n.start -= span
            elif n.start >= at:
                continue
            elif n.end() > at:
                n.length = at - n.start
            out.append(n)
        self.notes = out
        self.length_ticks -= span
        if self.length_ticks < 1:
            self.length_ticks = 1
        self.sort_notes()

    def duplicate_time(self, at, span):
        if span <= 0 or at < 0:
            return
        self.prologue()
        for n in self.notes:
            if n.start >= at + span:
                n.start += span
        for n in list(self.notes):
            if at <= n.start < at + span and len(self.notes) < NOTE_LIMIT:
                c = n.copy()
                c.start, c.id, c.selected = n.start + span, self.take_id(), False
                self.notes.append(c)
        self.length_ticks += span
        self.sort_notes()

    def drag_step(self, change):
        self.drag_applied = True
        self.notes = deep(self.drag_origin)
        for n in self.notes:
            if n.selected:
                change(n)
        self.trim_selected()
        self.sort_notes()
        self.modified = True

    def drag_move(self, dp, dt):
        if not self.gesture or (self.drag_applied and (dp, dt) == (self.last_pitch, self.last_time)):
            return
        self.last_pitch, self.last_time = dp, dt

        def change(n):
            n.pitch = min(max(n.pitch + dp, 0), 127)
            n.start = max(0, n.start + dt)
        self.drag_step(change)

    def drag_resize(self, delta, left):
        if not self.gesture or (self.drag_applied and (delta, left) == (self.last_resize, self.last_left)):
            return
        self.last_resize, self.last_left = delta, left
        self.drag_step(lambda n: self.resize_note(n, delta, left))

    def drag_scale(self, anchor, factor):
        if not self.gesture or (self.drag_applied and (anchor, factor) == (self.last_anchor, self.last_factor)):
            return
        self.last_anchor, self.last_factor = anchor, factor
        f = max(factor, 0.01)

        def change(n):
            n.start = max(0, round_half_away(float(n.start - anchor) * f + float(anchor)))
            n.length = max(1, math.trunc(float(n.length) * f + 0.5))
        self.drag_step(change)

    def duplicate_in_gesture(self):
        if not self.gesture:
            return
        for n in list(self.drag_origin):
            if n.selected:
                c = n.copy()
                c.id, c.selected = self.take_id(), True
                n.selected = False
                if len(self.drag_origin) < NOTE_LIMIT:
                    self.drag_origin.append(c)
        self.modified, self.drag_applied = True, False


def humanized_start(pitch, start, amount, seed):
    k = ((seed ^ 0x484D5A54) * 0x9E3779B1) & M32
    h = mix(((pitch * 0x85EBCA77) & M32) ^ k)
    h = mix((((start & M32) * 0xC2B2AE3D) & M32) ^ (h >> 16) ^ h)
    h ^= h >> 16
    return max(0, start + h % (2 * amount + 1) - amount)


def random_velocity(pitch, start, velocity, amount, seed):
    k = (seed * 0x9E3779B1) & M32
    h = mix((((start & M32) * 0x85EBCA77) & M32) ^ k)
    h = mix(((pitch * 0xC2B2AE3D) & M32) ^ (h >> 16) ^ h)
    h ^= h >> 16
    return min(max(h % (2 * amount + 1) + velocity - amount, 1), 127)


def note_line(n):
    parts = [n.start, n.length, n.pitch, n.velocity, n.percent, n.spare1, n.flags, n.spare2, n.group, n.id,
             int(bool(n.selected)), len(n.events)]
    text = "note " + " ".join(str(v) for v in parts)
    for e in n.events:
        text += " %d %s %d" % (e[0], float(e[1]).hex(), e[2])
    return text


def random_note(rng, ident):
    n = Note()
    n.start = rng.randrange(0, 1200, rng.choice([1, 10, 50]))
    n.length = rng.randint(1, 400)
    n.pitch = rng.randint(58, 64)
    n.velocity = rng.randint(1, 127)
    n.percent = rng.choice([100, 100, 50])
    n.spare1, n.spare2 = rng.randint(0, 255), rng.randint(0, 255)
    n.flags = rng.randint(0, 255)
    n.group = rng.choice([0, 0, 1, 2, 4, 16])
    n.id, n.selected = ident, rng.random() < 0.4
    n.events = [[rng.randint(-20, n.length + 20), rng.randint(-64, 64) / 4.0, rng.randint(0, 2)]
                for _ in range(rng.randint(0, 3))]
    return n


def random_op(rng, m):
    ids = [n.id for n in m.notes] + [9999]
    t = lambda: rng.choice([rng.randint(-200, 1400), rng.randrange(0, 1400, 50)])
    grid = lambda: rng.choice([0, -5, 1, 7, 50, 100, 100, 100])
    ops = [
        ("addNote", lambda: [rng.randint(-5, 132), rng.randint(-20, 1300), rng.randint(-5, 300),
                             rng.choice([0, 1, 100, 127, 200, 255]), rng.randint(0, 1)]),
        ("deleteNote", lambda: [rng.choice(ids)]),
        ("deleteSelected", list), ("clearSelection", list), ("selectAll", list), ("invertSelection", list),
        ("selectNote", lambda: [rng.choice(ids), rng.randint(0, 1)]),
        ("deselectNote", lambda: [rng.choice(ids)]),
        ("selectRect", lambda: [rng.randint(56, 66), rng.randint(56, 66), t(), t(), rng.randint(0, 1)]),
        ("selectMuted", list), ("selectSamePitch", list),
        ("copySelection", list), ("cutSelection", list), ("paste", lambda: [t()]),
        ("undo", list), ("redo", list), ("beginGesture", list), ("endGesture", list),
        ("nudgeSelected", lambda: [rng.choice([0, -100, 30, 250, -2000])]),
        ("resizeSelected", lambda: [rng.choice([0, -500, -30, 40, 300]), rng.randint(0, 1)]),
        ("transposeSelected", lambda: [rng.choice([0, 1, -1, 12, -12, 100, -100])]),
        ("toggleMuteSelected", list), ("groupSelected", list), ("ungroupSelected", list),
        ("arpeggiate", lambda: [grid(), rng.randint(0, 1)]),
        ("strum", lambda: [rng.choice([0, 5, 13]), rng.randint(0, 1)]),
        ("chop", lambda: [grid()]), ("splitAt", lambda: [t()]), ("joinSelected", list),
        ("legato", lambda: [rng.choice([0, 500, 1000, 3000])]),
        ("glide", lambda: [rng.choice([0, 1, 60, 1000])]),
        ("quantize", lambda: [grid(), rng.choice(["0x1.0p+0", "0x1.0p-1", "0x1.0p+1", "0x0.0p+0",
                                                  float(f32(0.3)).hex(), "-0x1.0p+0"])]),
        ("reverseSelected", list),
        ("humanize", lambda: [rng.choice([0, 10, 100]), rng.getrandbits(32)]),
        ("randomizeVelocities", lambda: [rng.choice([0, 20, 127]), rng.getrandbits(32)]),
        ("insertTime", lambda: [rng.choice([-1, 0, 100, 400]), rng.choice([0, 50, 200])]),
        ("deleteTime", lambda: [rng.choice([-1, 0, 100, 400]), rng.choice([0, 50, 200, 5000])]),
        ("duplicateTime", lambda: [rng.choice([-1, 0, 100, 400]), rng.choice([0, 50, 200])]),
        ("dragMove", lambda: [rng.choice([0, 0, 1, -3, 12]), rng.choice([0, 0, 100, -50, 333])]),
        ("dragResize", lambda: [rng.choice([0, 100, -50, 333, -1000]), rng.randint(0, 1)]),
        ("dragScale", lambda: [rng.choice([0, 100, 250]), rng.choice([2.0, 0.5, 1.0, 0.001, 1.37, 3.25])]),
        ("duplicateInGesture", list),
    ]
    name, args = rng.choice(ops)
    return name, args()


def apply(m, name, a):
    calls = {
        "addNote": lambda: m.add_note(a[0], a[1], a[2], a[3], bool(a[4])),
        "deleteNote": lambda: m.delete_note(a[0]), "deleteSelected": m.delete_selected,
        "clearSelection": m.clear_selection, "selectAll": m.select_all, "invertSelection": m.invert_selection,
        "selectNote": lambda: m.select_note(a[0], bool(a[1])), "deselectNote": lambda: m.deselect_note(a[0]),
        "selectRect": lambda: m.select_rect(a[0], a[1], a[2], a[3], bool(a[4])),
        "selectMuted": m.select_muted, "selectSamePitch": m.select_same_pitch,
        "copySelection": m.copy_selection, "cutSelection": m.cut_selection, "paste": lambda: m.paste(a[0]),
        "undo": m.undo, "redo": m.redo, "beginGesture": m.begin_gesture, "endGesture": m.end_gesture,
        "nudgeSelected": lambda: m.nudge(a[0]), "resizeSelected": lambda: m.resize(a[0], bool(a[1])),
        "transposeSelected": lambda: m.transpose(a[0]), "toggleMuteSelected": m.toggle_mute,
        "groupSelected": m.group, "ungroupSelected": m.ungroup,
        "arpeggiate": lambda: m.arpeggiate(a[0], bool(a[1])), "strum": lambda: m.strum(a[0], bool(a[1])),
        "chop": lambda: m.chop(a[0]), "splitAt": lambda: m.split_at(a[0]), "joinSelected": m.join,
        "legato": lambda: m.legato(a[0]), "glide": lambda: m.glide(a[0]),
        "quantize": lambda: m.quantize(a[0], float.fromhex(a[1])), "reverseSelected": m.reverse,
        "humanize": lambda: m.humanize(a[0], a[1]),
        "randomizeVelocities": lambda: m.randomize_velocities(a[0], a[1]),
        "insertTime": lambda: m.insert_time(a[0], a[1]), "deleteTime": lambda: m.delete_time(a[0], a[1]),
        "duplicateTime": lambda: m.duplicate_time(a[0], a[1]),
        "dragMove": lambda: m.drag_move(a[0], a[1]), "dragResize": lambda: m.drag_resize(a[0], bool(a[1])),
        "dragScale": lambda: m.drag_scale(a[0], a[1]), "duplicateInGesture": m.duplicate_in_gesture,
    }
    calls[name]()


def arg_text(v):
    return v.hex() if isinstance(v, float) else str(v)


def main():
    rng = random.Random(0x4E6F7465)
    out = []
    for _ in range(400):
        m = Model()
        m.length_ticks = rng.choice([1, 40, 1000, 2000])
        m.next_id = rng.randint(1, 50)
        # Most lists are short; one in eight is long enough for the sort's merging path.
        for _ in range(rng.randint(33, 90) if rng.random() < 0.125 else rng.randint(0, 14)):
            m.notes.append(random_note(rng, m.take_id()))
        m.sort_notes()
        out.append("case %d %d %d" % (m.next_id, m.length_ticks, len(m.notes)))
        out.extend(note_line(n) for n in m.notes)
        for _ in range(rng.randint(10, 60)):
            name, args = random_op(rng, m)
            apply(m, name, args)
            out.append("op " + " ".join([name] + [arg_text(v) for v in args]))
            out.append("state %d %d %d %d %d %d %d %d" % (m.length_ticks, len(m.undo_stack), len(m.redo_stack),
                                                          int(m.modified), int(m.gesture), m.next_id,
                                                          len(m.clipboard), len(m.notes)))
            out.extend(note_line(n) for n in m.notes)
    for _ in range(10000):
        seed = rng.getrandbits(32)
        pitch, start = rng.randint(0, 127), rng.choice([rng.randint(0, 5000), rng.getrandbits(40)])
        velocity, ticks, amount = rng.randint(1, 127), rng.choice([1, 7, 100, rng.getrandbits(33)]), rng.randint(1, 127)
        out.append("mix %d %d %d %d %d %d %d %d" % (seed, pitch, start, velocity, ticks, amount,
                                                    humanized_start(pitch, start, ticks, seed),
                                                    random_velocity(pitch, start, velocity, amount, seed)))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
