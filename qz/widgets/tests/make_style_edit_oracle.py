"""Seeded editing scripts for the StyleEdit text engine, run through an independent transcription of its
text model, horizontal caret keys, Enter, Tab, Backspace, Delete, Ctrl+D, clipboard and undo/redo stacks.

Writes, per script, a "script seed multiline crlf initial-hex" line, then per step one "step" line (the
operation and its arguments) and one "state" line (FNV-1a 64 of the block texts, block count, caret block
and offset, selection or "-", undo and redo depths). Standard library only.
"""
import random
import sys

SEPARATORS = set(b'\0\t\n\r !"#$&\'()*+,-./:;<=>?@[\\]^{|}~')
CTRL, SHIFT = 1, 2
LEFT, RIGHT, ENTER, TAB, BACKSPACE, DELETE = 17, 18, 11, 12, 14, 20


def is_cont(b):
    return (b & 0xC0) == 0x80


def utf8_next(t, i):
    n = len(t)
    if i >= n:
        return i
    i += 1
    stepped = 1
    while stepped < 4 and 0 < i < n:
        if not is_cont(t[i]):
            break
        i += 1
        stepped += 1
    return i


def utf8_prev(t, i):
    if i <= 0:
        return i
    i -= 1
    stepped = 1
    while stepped < 4 and i > 0:
        if not is_cont(t[i]):
            break
        i -= 1
        stepped += 1
    return i


def decoded_length(t, i):
    """Bytes of the well-formed character at i, 0 when rejected."""
    n = len(t)
    b0 = t[i]
    if b0 < 0x80:
        return 1
    if is_cont(b0) or i + 1 >= n or not is_cont(t[i + 1]):
        return 0
    b1 = t[i + 1]
    if b0 & 0xE0 == 0xC0:
        return 2 if ((b0 & 0x1F) << 6 | (b1 & 0x3F)) >= 0x80 else 0
    if i + 2 >= n or not is_cont(t[i + 2]):
        return 0
    b2 = t[i + 2]
    if b0 & 0xF0 == 0xE0:
        cp = (b0 & 0x0F) << 12 | (b1 & 0x3F) << 6 | (b2 & 0x3F)
        return 3 if cp >= 0x800 and not 0xD800 <= cp <= 0xDFFF else 0
    if i + 3 >= n or b0 & 0xF8 != 0xF0 or not is_cont(t[i + 3]):
        return 0
    cp = (b0 & 0x07) << 18 | (b1 & 0x3F) << 12 | (b2 & 0x3F) << 6 | (t[i + 3] & 0x3F)
    return 4 if 0x10000 <= cp <= 0x10FFFF else 0


def one_code_point(t):
    return len(t) > 0 and max(decoded_length(t, 0), 1) == len(t)


def final_break(t):
    if t.endswith(b"\r\n"):
        return 2
    if t[-1:] in (b"\r", b"\n", b"\0"):
        return 1
    return 0


def encode(cp):
    if cp > 0x10FFFF or 0xD800 <= cp <= 0xDFFF:
        cp = 0xFFFD
    return chr(cp).encode("utf-8")


class Block:
    def __init__(self, text=b""):
        self.text = text


class Model:
    def __init__(self, multiline, crlf):
        self.multiline = multiline
        self.crlf = crlf
        self.blocks = [Block()]
        self.caret = (self.blocks[0], 0)
        self.sel = None  # (start, stop) positions, ordered
        self.undo_stack = []
        self.redo_stack = []
        self.applying = False
        self.clipboard = b""

    # ---- positions ----
    def index(self, block):
        return next(i for i, b in enumerate(self.blocks) if b is block)

    def nxt(self, block):
        i = self.index(block)
        return self.blocks[i + 1] if i + 1 < len(self.blocks) else None

    def prv(self, block):
        i = self.index(block)
        return self.blocks[i - 1] if i > 0 else None

    def to_offset(self, pos):
        block, off = pos
        total = 0
        for b in self.blocks:
            if b is block:
                return total + off
            total += len(b.text)
        raise AssertionError("position outside the text")

    def total(self):
        return sum(len(b.text) for b in self.blocks)

    def before(self, a, b):
        ia, ib = self.index(a[0]), self.index(b[0])
        return ia < ib if ia != ib else a[1] < b[1]

    def snap_back(self, block, off):
        t = block.text
        if off <= 0 or off >= len(t):
            return off
        if t[off - 1] == 13 and t[off] == 10:
            return off - 1  # never between the two bytes of one line break
        lead = off
        steps = 0
        while steps < 3 and lead > 0 and is_cont(t[lead]):
            lead -= 1
            steps += 1
        if lead == off:
            return off
        return lead if utf8_next(t, lead) > off else off

    def to_position(self, offset):
        if offset < 0 or offset > self.total():
            return None
        for b in self.blocks:
            if len(b.text) >= offset:
                return (b, self.snap_back(b, offset))
            offset -= len(b.text)
        return None

    def walk(self, block, off):
        while off > len(block.text) and self.nxt(block):
            off -= len(block.text)
            block = self.nxt(block)
        return (block, max(0, min(off, len(block.text))))

    # ---- caret ----
    def place_caret(self, block, off, snap, forward):
        while off > len(block.text) and self.nxt(block):
            off -= len(block.text)
            block = self.nxt(block)
        while off < 0 and self.prv(block):
            block = self.prv(block)
            off += len(block.text)
        off = max(0, min(off, len(block.text)))
        if snap:
            brk = len(block.text) - final_break(block.text)
            if off > brk:
                if forward and self.nxt(block):
                    block, off = self.nxt(block), 0
                else:
                    off = brk
        self.caret = (block, off)

    def place_caret_at_offset(self, offset, snap, forward):
        pos = self.to_position(offset)
        if pos:
            self.place_caret(pos[0], pos[1], snap, forward)

    # ---- selection ----
    def set_selection(self, start, stop):
        if self.before(stop, start):
            start, stop = stop, start
        self.sel = None if (start[0] is stop[0] and start[1] == stop[1]) else (start, stop)

    def select_range(self, a, b):
        total = self.total()
        self.set_selection(self.to_position(max(0, min(a, total))), self.to_position(max(0, min(b, total))))

    def extend_selection(self, anchor):
        if self.sel:
            start, stop = self.sel
            if anchor[0] is start[0] and anchor[1] == start[1]:
                start = self.caret
            else:
                stop = self.caret
            self.set_selection(start, stop)
        else:
            self.set_selection(anchor, self.caret)

    def selected_text(self):
        (sb, so), (eb, eo) = self.sel
        if sb is eb:
            return sb.text[so:eo]
        out = sb.text[so:]
        b = self.nxt(sb)
        while b is not eb:
            out += b.text
            b = self.nxt(b)
        return out + eb.text[:eo]

    # ---- blocks ----
    def new_block_after(self, block):
        b = Block()
        self.blocks.insert(self.index(block) + 1, b)
        return b

    def split_block(self, block):
        t = block.text
        end = len(t) - final_break(t)
        at = 0
        while at < end and t[at] not in (0, 10, 13):
            at += 1
        if at >= end:
            return
        brk = 2 if t[at] == 13 and at + 1 < len(t) and t[at + 1] == 10 else 1
        new = self.new_block_after(block)
        new.text = t[at + brk:]
        self.split_block(new)
        block.text = t[:at + brk]

    def join_with_next(self, block):
        n = self.nxt(block)
        if n is None or final_break(block.text) > 0:
            return
        block.text += n.text
        self.blocks.remove(n)

    def insert_into_block(self, block, off, text, split_lines):
        cr, lf = text.find(b"\r"), text.find(b"\n")
        brk = min(x for x in (cr, lf, len(text)) if x >= 0)
        chunk = len(text)
        if brk < len(text):
            blen = 2 if text[brk:brk + 2] == b"\r\n" else 1
            chunk = brk + blen if self.multiline else brk
        block.text = block.text[:off] + text[:chunk] + block.text[off:]
        self.split_block(block)
        consumed = chunk
        if split_lines and self.multiline and consumed < len(text):
            touched = block
            while consumed < len(text):
                n = self.nxt(touched) or self.new_block_after(touched)
                consumed += self.insert_into_block(n, 0, text[consumed:], False)
                touched = n
        return consumed

    # ---- editing ----
    def remove_selected_text(self):
        if not self.sel:
            return
        (sb, so), (eb, eo) = self.sel
        pos = self.to_offset((sb, so))
        record = not self.applying
        if sb is eb:
            if record and eo > so:
                self.redo_stack.clear()
                self.undo_stack.append([sb.text[so:eo], pos, 0, 0])
            sb.text = sb.text[:so] + sb.text[eo:]
        else:
            removed = self.selected_text()
            sb.text = sb.text[:so]
            while self.nxt(sb) is not eb:
                self.blocks.remove(self.nxt(sb))
            if record:
                self.redo_stack.clear()
                self.undo_stack.append([removed, pos, 0, 0])
            eb.text = eb.text[eo:]
        self.join_with_next(eb)
        self.join_with_next(sb)
        self.place_caret(sb, so, True, False)
        self.sel = None

    def record_edit(self, pos, length, text, grouped):
        if self.applying:
            return
        self.redo_stack.clear()
        piece = text[:min(length, len(text))]
        if self.undo_stack and one_code_point(piece):
            top = self.undo_stack[-1]
            if top[2] and top[1] + len(top[0]) == pos:
                plain = not any(c in top[0] for c in b" \r\n")
                space = piece == b" " and b"\r" not in top[0] and b"\n" not in top[0]
                if plain or space:
                    top[0] = top[0] + piece
                    return
        self.undo_stack.append([piece, pos, 1, grouped])

    def insert_text(self, text):
        text = text.replace(b"\0", b"")
        if self.sel:
            self.remove_selected_text()
        if not text:
            return
        pos = self.to_offset(self.caret)
        consumed = self.insert_into_block(self.caret[0], self.caret[1], text, True)
        self.record_edit(pos, consumed, text, 0)
        block, off = self.caret
        self.place_caret(block, off + consumed, True, True)

    def word_forward(self, t, i):
        n = len(t)
        if i >= n:
            return n
        c = t[i]
        if c in (0, 10, 13):
            return i + 1
        if c in SEPARATORS:
            while i < n and t[i] in SEPARATORS and t[i] not in (0, 10, 13):
                i += 1
            return i
        while i < n and t[i] not in SEPARATORS:
            i += 1
        while i < n and t[i] == 32:
            i += 1
        return i

    def word_backward(self, t, i):
        while i > 0 and t[i - 1] == 32:
            i -= 1
        if i > 0 and t[i - 1] in SEPARATORS:
            while i > 0 and t[i - 1] in SEPARATORS:
                i -= 1
        else:
            while i > 0 and t[i - 1] not in SEPARATORS:
                i -= 1
        return i

    def move_caret(self, forward, by_word):
        block, off = self.caret
        t = block.text
        boundary = off >= len(t) if forward else off <= 0
        if by_word and not boundary:
            off = self.word_forward(t, off) if forward else self.word_backward(t, off)
        elif forward:
            if off >= len(t) and self.nxt(block):
                block, off = self.nxt(block), 0
            else:
                off = utf8_next(t, off)
        else:
            if off <= 0 and self.prv(block):
                block = self.prv(block)
                off = len(block.text)
            else:
                off = utf8_prev(t, off)
        self.place_caret(block, off, True, forward)

    def insert_newline(self):
        brk = b"\r\n" if self.crlf else b"\n"
        block, off = self.caret
        lead = 0
        while lead < len(block.text) and block.text[lead] == 9:
            lead += 1
        tabs = min(off, lead, 24)
        at_end = off == len(block.text) and final_break(block.text) == 0
        text = brk + (brk if at_end and tabs == 0 else b"") + b"\t" * tabs
        self.remove_selected_text()
        pos = self.to_offset(self.caret)
        consumed = self.insert_into_block(self.caret[0], self.caret[1], text, True)
        self.record_edit(pos, consumed, text, 0)
        self.place_caret(self.caret[0], self.caret[1] + consumed, False, True)
        if tabs:
            return
        block, off = self.caret
        brk_start = len(block.text) - final_break(block.text)
        if off > brk_start:
            if self.nxt(block):
                self.place_caret(self.nxt(block), 0, True, True)
            else:
                self.place_caret(block, brk_start, True, False)

    def indent_lines(self, outdent):
        whole = self.sel and (self.sel[0][1] == 0 or self.sel[0][0] is not self.sel[1][0])
        if not whole:
            if not outdent:
                self.insert_text(b"\t")
            return
        before = len(self.undo_stack)
        (sb, so), (eb, eo) = self.sel
        pos = self.to_offset((sb, 0))
        b = sb
        while True:
            if not outdent:
                self.insert_into_block(b, 0, b"\t", False)
                self.record_edit(pos, 1, b"\t", 1)
            elif b.text[:1] == b"\t":
                if not self.applying:
                    self.redo_stack.clear()
                    self.undo_stack.append([b"\t", pos, 0, 1])
                b.text = b.text[1:]
            pos += len(b.text)
            if b is eb:
                break
            b = self.nxt(b)
        if len(self.undo_stack) > before:
            self.undo_stack[-1][3] = 0
        self.sel = ((sb, min(so, len(sb.text))), (eb, min(eo, len(eb.text))))
        self.place_caret(self.caret[0], self.caret[1], True, False)

    def duplicate_lines(self):
        first = self.sel[0][0] if self.sel else self.caret[0]
        last = self.sel[1][0] if self.sel else self.caret[0]
        caret_block, caret_off = self.caret
        had = self.sel
        self.place_caret(first, 0, False, False)
        self.sel = None
        lines = []
        b = first
        while True:
            lines.append(b)
            if b is last:
                break
            b = self.nxt(b)
        copy = b"".join(x.text for x in lines)
        if final_break(last.text) == 0:
            copy += b"\r\n" if self.crlf else b"\n"
        pos = self.to_offset((first, 0))
        consumed = self.insert_into_block(first, 0, copy, True)
        self.record_edit(pos, consumed, copy, 0)

        def down(block, n):
            for _ in range(n):
                if self.nxt(block) is None:
                    break
                block = self.nxt(block)
            return block

        if had:
            (sb, so), (eb, eo) = had
        if len(lines) == 1:
            caret_block = down(caret_block, 1)
            if had:
                sb, eb = down(sb, 1), down(eb, 1)
        elif had:
            sb = down(sb, len(lines))
        if had:
            self.set_selection((sb, min(so, len(sb.text))), (eb, min(eo, len(eb.text))))
        self.place_caret(caret_block, caret_off, True, False)

    def handle_key(self, key, mods):
        ctrl, shift = mods & CTRL, mods & SHIFT
        old = self.caret
        if key in (LEFT, RIGHT):
            if not shift:
                self.sel = None
            self.move_caret(key == RIGHT, ctrl)
            if shift:
                self.extend_selection(old)
        elif key == ord("d"):
            if self.multiline:
                self.duplicate_lines()
        elif key == ENTER:
            if self.multiline and not ctrl:
                self.insert_newline()
        elif key == TAB:
            if self.multiline:
                self.indent_lines(shift)
        elif key in (BACKSPACE, DELETE):
            if not self.sel:
                anchor = self.caret
                self.move_caret(key == DELETE, ctrl)
                self.extend_selection(anchor)
            self.remove_selected_text()

    # ---- history and clipboard ----
    def apply_edit(self, entry, undoing):
        self.applying = True
        text, pos = entry[0], entry[1]
        self.sel = None
        self.place_caret_at_offset(pos, True, True)
        if undoing == bool(entry[2]):
            start = self.caret
            stop = self.walk(start[0], start[1] + len(text))
            self.caret = stop
            self.set_selection(start, stop)
            self.remove_selected_text()
        else:
            last = self.blocks[-1]
            if pos == self.total() and final_break(last.text):
                # The end of a text whose last line ends in a break: the text goes onto a new last line.
                self.blocks.append(Block())
                self.caret = (self.blocks[-1], 0)
            self.insert_text(text)
            if undoing and len(text) > 1:
                self.select_range(pos, pos + len(text))
        self.applying = False

    def undo(self):
        if not self.undo_stack:
            return
        while True:
            self.redo_stack.append(self.undo_stack.pop())
            if not self.undo_stack or not self.undo_stack[-1][3]:
                break
            self.apply_edit(list(self.redo_stack[-1]), True)
        self.apply_edit(list(self.redo_stack[-1]), True)

    def redo(self):
        if not self.redo_stack:
            return
        while True:
            self.undo_stack.append(self.redo_stack.pop())
            if not self.redo_stack or not self.undo_stack[-1][3]:
                break
            self.apply_edit(list(self.undo_stack[-1]), False)
        self.apply_edit(list(self.undo_stack[-1]), False)

    def cut(self):
        if self.sel:
            self.clipboard = self.selected_text()
        else:
            anchor = self.caret
            self.move_caret(True, False)
            self.extend_selection(anchor)
        self.remove_selected_text()

    def paste(self):
        if self.clipboard:
            self.insert_text(self.clipboard)

    def set_text(self, text):
        text = text.replace(b"\0", b"")
        self.blocks = [Block()]
        self.sel = None
        self.undo_stack, self.redo_stack = [], []
        self.caret = (self.blocks[0], 0)
        if text:
            self.insert_into_block(self.blocks[0], 0, text, True)
            self.place_caret(self.blocks[0], 0, False, True)

    # ---- state ----
    def state(self):
        h = 0xcbf29ce484222325
        for b in self.blocks:
            for c in b.text + b"\xff":
                h = ((h ^ c) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
        sel = "-"
        if self.sel:
            (sb, so), (eb, eo) = self.sel
            sel = "%d:%d-%d:%d" % (self.index(sb), so, self.index(eb), eo)
        return "state %016x %d %d %d %s %d %d" % (h, len(self.blocks), self.index(self.caret[0]), self.caret[1], sel,
                                                 len(self.undo_stack), len(self.redo_stack))

    def text(self):
        return b"".join(b.text for b in self.blocks)


PIECES = ["a", "b", "x", " ", "\t", ".", ",", "(", "é", "ß", "€", "中", "𝄞", "😀"]


def random_text(rng, n):
    out = []
    for _ in range(n):
        r = rng.random()
        if r < 0.12:
            out.append(rng.choice(["\r\n", "\n", "\r"]))
        else:
            out.append(rng.choice(PIECES))
    return "".join(out).encode("utf-8")


def random_code_point(rng):
    r = rng.random()
    if r < 0.55:
        return rng.choice(b"abcdefgh xyz.,;()_-\"'")
    if r < 0.7:
        return rng.randint(0x80, 0x7FF)
    if r < 0.85:
        return rng.choice([0x20AC, 0x4E2D, 0x3042, 0xFFFD, 0xD834])
    return rng.choice([0x1D11E, 0x1F600, 0x10FFFF, 0x110000])


def script(rng, seed, multiline, crlf, steps, out):
    m = Model(multiline, crlf)
    initial = random_text(rng, rng.randint(0, 30))
    m.set_text(initial)
    first = m.text()
    out.append("script %d %d %d %s" % (seed, multiline, crlf, initial.hex() or "-"))
    out.append(m.state())
    for _ in range(steps):
        r = rng.random()
        total = m.total()
        if total > 2500 and r < 0.5:
            r = 0.97  # shrink: select a stretch and remove it
        if r < 0.34:
            cp = random_code_point(rng)
            out.append("step type %d" % cp)
            m.insert_text(encode(cp))
        elif r < 0.50:
            key = rng.choice([LEFT, RIGHT])
            mods = rng.choice([0, 0, CTRL, SHIFT, CTRL | SHIFT])
            out.append("step key %d %d" % (key, mods))
            m.handle_key(key, mods)
        elif r < 0.56:
            out.append("step key %d 0" % ENTER)
            m.handle_key(ENTER, 0)
        elif r < 0.61:
            mods = rng.choice([0, SHIFT])
            out.append("step key %d %d" % (TAB, mods))
            m.handle_key(TAB, mods)
        elif r < 0.70:
            key = rng.choice([BACKSPACE, DELETE])
            mods = rng.choice([0, 0, CTRL])
            out.append("step key %d %d" % (key, mods))
            m.handle_key(key, mods)
        elif r < 0.72:
            out.append("step dup")
            m.handle_key(ord("d"), CTRL)
        elif r < 0.80:
            a = rng.randint(0, total + 2)
            b = rng.randint(max(0, a - 40), a + 40)
            out.append("step select %d %d" % (a, b))
            m.select_range(a, b)
        elif r < 0.84:
            text = random_text(rng, rng.randint(1, 12))
            m.clipboard = text
            out.append("step paste %s" % text.hex())
            m.paste()
        elif r < 0.86:
            out.append("step cut")
            m.cut()
        elif r < 0.93:
            n = rng.randint(1, 6)
            out.append("step undo %d" % n)
            for _ in range(n):
                m.undo()
        elif r < 0.96:
            n = rng.randint(1, 6)
            out.append("step redo %d" % n)
            for _ in range(n):
                m.redo()
        else:
            a = rng.randint(0, total)
            out.append("step select %d %d" % (a, a + 200))
            m.select_range(a, a + 200)
            out.append(m.state())
            out.append("step key %d 0" % BACKSPACE)
            m.handle_key(BACKSPACE, 0)
        out.append(m.state())
    while m.redo_stack:
        m.redo()
    out.append("step redoall")
    out.append(m.state())
    last = m.text()
    while m.undo_stack:
        m.undo()
    assert m.text() == first, "undoing everything gives the first text"
    out.append("step undoall")
    out.append(m.state())
    while m.redo_stack:
        m.redo()
    assert m.text() == last, "redoing everything gives the last text"
    out.append("step redoall")
    out.append(m.state())
    out.append("end %s %s" % (first.hex() or "-", last.hex() or "-"))


def main():
    out = []
    for seed, multiline, crlf in [(11, 1, 1), (12, 1, 1), (13, 1, 1), (14, 0, 1), (15, 1, 1)]:
        script(random.Random(seed), seed, multiline, crlf, 10000, out)
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
