#!/usr/bin/python3
"""Seeded inputs for the text area's four markup parsers, parsed by an independent transcription of their
rules (standard library only). One line per case:
    case <format> <raw hex> <display hex> <run count> {<start> <end> <hasColour> <colour> <b> <i> <u> <s>}...
Hex "-" stands for an empty text. Usage: make_text_markup_cases.py OUT"""

import random
import sys

CASES_PER_FORMAT = 20000


def fold(b):
    return b + 32 if 65 <= b <= 90 else b


def lower_bytes(bs):
    return bytes(fold(b) for b in bs)


PLAIN = (0, 0, 0, 0, 0, 0)  # hasColour, colour, bold, italic, underline, strike
HAS, COL, BOLD, ITAL, UND, STRIKE = range(6)


class Out:
    def __init__(self):
        self.text = bytearray()
        self.runs = []
        self.run_start = 0

    def flush(self, style):
        end = len(self.text)
        if end > self.run_start:
            self.runs.append((self.run_start, end) + tuple(style))
        self.run_start = end


def with_flag(style, index, value=1):
    s = list(style)
    s[index] = value
    return tuple(s)


MC_COLOURS = [0xff000000, 0xffaa0000, 0xff00aa00, 0xffaaaa00, 0xff0000aa, 0xffaa00aa, 0xff00aaff, 0xffaaaaaa,
              0xff555555, 0xffff5555, 0xff55ff55, 0xffffff55, 0xff5555ff, 0xffff55ff, 0xff55ffff, 0xffffffff]


def minecraft_code(style, code):
    digits = b"0123456789abcdef"
    if code in digits:
        return (1, MC_COLOURS[digits.index(code)], 0, 0, 0, 0)
    if code == ord("k"):
        return style
    if code == ord("l"):
        return with_flag(style, BOLD)
    if code == ord("m"):
        return with_flag(style, STRIKE)
    if code == ord("n"):
        return with_flag(style, UND)
    if code == ord("o"):
        return with_flag(style, ITAL)
    if code == ord("r"):
        return PLAIN
    return None


def parse_minecraft(raw):
    out, style, i = Out(), PLAIN, 0
    while i < len(raw):
        if raw[i] == 0xC2 and i + 1 < len(raw) and raw[i + 1] == 0xA7 and i + 2 < len(raw):
            new = minecraft_code(style, fold(raw[i + 2]))
            if new is not None:
                out.flush(style)
                style = new
                i += 3
                continue
            out.text += raw[i:i + 2]
            i += 2
            continue
        out.text.append(raw[i])
        i += 1
    out.flush(style)
    return bytes(out.text), out.runs


BB_NAMES = {b"black": 0xff000000, b"white": 0xffffffff, b"red": 0xff0000ff, b"green": 0xff00ff00,
            b"blue": 0xffff0000, b"yellow": 0xff00ffff, b"orange": 0xff00a5ff, b"purple": 0xff800080,
            b"magenta": 0xffff00ff, b"cyan": 0xffffff00, b"aqua": 0xffffff00, b"gray": 0xff808080,
            b"grey": 0xff808080, b"darkgray": 0xff404040, b"dark_gray": 0xff404040, b"lightgray": 0xffc0c0c0,
            b"light_gray": 0xffc0c0c0}
HEXDIGITS = b"0123456789abcdefABCDEF"


def hex_color7(text):
    if len(text) != 7 or text[0] != ord("#") or any(c not in HEXDIGITS for c in text[1:]):
        return None
    r, g, b = int(text[1:3], 16), int(text[3:5], 16), int(text[5:7], 16)
    return 0xff000000 + b * 65536 + g * 256 + r


def bbcode_tag(raw, i):
    """(kind, closing, colour, length) or None."""
    close = raw.find(b"]", i + 1)
    if close < 0:
        return None
    content = raw[i + 1:close]
    length = close - i + 1
    if not content:
        return None
    kinds = {b"b": 1, b"i": 2, b"u": 3, b"s": 4}
    if content[:1] == b"/":
        name = lower_bytes(content[1:])
        if not name:
            return None
        if name in kinds:
            return kinds[name], True, None, length
        if name == b"color":
            return 5, True, None, length
        return None
    name = lower_bytes(content)
    if name in kinds:
        return kinds[name], False, None, length
    if len(content) < 6 or lower_bytes(content[:6]) != b"color=":
        return None
    value = content[6:]
    colour = hex_color7(value)
    if colour is None:
        colour = BB_NAMES.get(lower_bytes(value))
    if colour is None:
        return None
    return 5, False, colour, length


FLAG_OF_KIND = {1: (BOLD,), 2: (ITAL,), 3: (UND,), 4: (STRIKE,), 5: (BOLD, ITAL)}


def close_kind(stack, kind):
    for k in range(len(stack) - 1, 0, -1):
        if stack[k][1] == kind:
            del stack[k:]
            return True
    return False


def parse_bbcode(raw):
    out, stack, i = Out(), [(PLAIN, 0)], 0
    while i < len(raw):
        if raw[i] == ord("["):
            tag = bbcode_tag(raw, i)
            if tag is not None:
                kind, closing, colour, length = tag
                out.flush(stack[-1][0])
                if closing:
                    close_kind(stack, kind)
                elif kind == 5:
                    stack.append((with_flag(with_flag(stack[-1][0], HAS), COL, colour), kind))
                else:
                    stack.append((with_flag(stack[-1][0], FLAG_OF_KIND[kind][0]), kind))
                i += length
                continue
        out.text.append(raw[i])
        i += 1
    out.flush(stack[-1][0])
    return bytes(out.text), out.runs


def parse_discord(raw):
    out, stack, i, n = Out(), [(PLAIN, 0)], 0, len(raw)
    while i < n:
        c = raw[i:i + 1]
        if c == b"\\" and raw[i + 1:i + 2] in (b"*", b"_", b"~", b"\\"):
            out.text += raw[i + 1:i + 2]
            i += 2
            continue
        if raw[i:i + 3] == b"***":
            kind, length = 5, 3
        elif c in (b"*", b"_") and i == n - 1:
            kind, length = 2, 1
        elif raw[i:i + 2] == b"**":
            kind, length = 1, 2
        elif c == b"*":
            kind, length = 2, 1
        elif raw[i:i + 2] == b"__":
            kind, length = 3, 2
        elif c == b"_":
            kind, length = 2, 1
        elif raw[i:i + 2] == b"~~":
            kind, length = 4, 2
        else:
            out.text += c
            i += 1
            continue
        out.flush(stack[-1][0])
        if not close_kind(stack, kind):
            style = stack[-1][0]
            for flag in FLAG_OF_KIND[kind]:
                style = with_flag(style, flag)
            stack.append((style, kind))
        i += length
    out.flush(stack[-1][0])
    return bytes(out.text), out.runs


ANSI_BASE = [0xff000000, 0xff0000aa, 0xff00aa00, 0xff00aaaa, 0xffaa0000, 0xffaa00aa, 0xffaaaa00, 0xffaaaaaa]
ANSI_BRIGHT = [0xff555555, 0xff5555ff, 0xff55ff55, 0xff55ffff, 0xffff5555, 0xffff55ff, 0xffffff55, 0xffffffff]


def ansi_code(style, p):
    if p == 0:
        return PLAIN
    simple = {1: (BOLD, 1), 3: (ITAL, 1), 4: (UND, 1), 9: (STRIKE, 1),
              22: (BOLD, 0), 23: (ITAL, 0), 24: (UND, 0), 29: (STRIKE, 0)}
    if p in simple:
        return with_flag(style, *simple[p])
    if 30 <= p <= 37:
        return with_flag(with_flag(style, HAS), COL, ANSI_BASE[p - 30])
    if 90 <= p <= 97:
        return with_flag(with_flag(style, HAS), COL, ANSI_BRIGHT[p - 90])
    if p == 39:
        return with_flag(with_flag(style, HAS, 0), COL, 0)
    return style


def parse_ansi(raw):
    out, style, i, n = Out(), PLAIN, 0, len(raw)
    while i < n:
        if raw[i] == 0x1B and raw[i + 1:i + 2] == b"[":
            params, digits, k, done = [], None, i + 2, False
            while k < n:
                c = raw[k]
                if 48 <= c <= 57:
                    digits = (digits or 0) * 10 + c - 48
                    k += 1
                    continue
                if c in b";m":
                    params.append(min(digits or 0, 99999))
                    digits = None
                    if c == ord("m"):
                        done = True
                        break
                    k += 1
                    continue
                break
            if not done:
                stop = min(k + 1, n)
                out.text += raw[i:stop]
                i = stop
                continue
            out.flush(style)
            for p in params[:8]:
                style = ansi_code(style, p)
            i = k + 1
            continue
        out.text.append(raw[i])
        i += 1
    out.flush(style)
    return bytes(out.text), out.runs


FORMATS = [("minecraft", parse_minecraft), ("bbcode", parse_bbcode), ("discord", parse_discord),
           ("ansi", parse_ansi)]

PIECES = {
    "minecraft": [b"\xc2\xa7" + bytes([c]) for c in b"0123456789abcdefABCDEFklmnorKLMNORgz\xc2\xa7x "] +
                 [b"\xc2\xa7", b"\xc2", b"\xa7"],
    "bbcode": [b"[b]", b"[/b]", b"[i]", b"[/i]", b"[u]", b"[/U]", b"[S]", b"[/s]", b"[color=red]", b"[/color]",
               b"[COLOR=#FF0000]", b"[color=#0a0B0c]", b"[color=Dark_Gray]", b"[color=#f00]", b"[color=]",
               b"[color]", b"[/]", b"[]", b"[x]", b"[", b"]", b"[color=light_gray]", b"[color=aqua]", b"[/color=x]"],
    "discord": [b"*", b"**", b"***", b"_", b"__", b"~", b"~~", b"\\*", b"\\\\", b"\\_", b"\\~", b"\\", b"\\a"],
    "ansi": [b"\x1b[" + p + b"m" for p in (b"", b"0", b"1", b"1;31", b"38;5;1", b"99999999999", b";", b"3;4;9",
                                            b"22;23;24;29", b"39", b"90;91;92", b"1;2;3;4;5;6;7;8;9;1", b"97", b"037")] +
            [b"\x1b[12", b"\x1b[3x", b"\x1b", b"\x1b[", b"\x1b[1;\x1b[31m", b"["],
}
TEXT_PIECES = [b"a", b"Hi", b" ", b"\n", b"\xc3\xa9", b"\xe2\x82\xac", b"\xf0\x9f\x98\x80", b"\xff", b"\x80", b"\x00"]


def dense(rng, fmt):
    pieces = PIECES[fmt]
    parts = [rng.choice(pieces) if rng.random() < 0.55 else rng.choice(TEXT_PIECES) for _ in range(rng.randrange(0, 24))]
    return b"".join(parts)


def random_bytes(rng, fmt):
    alphabet = {"minecraft": b"\xc2\xa7lcR0", "bbcode": b"[]/bicolr=#", "discord": b"*_~\\", "ansi": b"\x1b[;m019"}[fmt]
    out = bytearray()
    for _ in range(rng.randrange(0, 40)):
        out.append(rng.choice(alphabet) if rng.random() < 0.5 else rng.randrange(256))
    return bytes(out)


def invalid_utf8(rng, fmt):
    base = bytearray(dense(rng, fmt))
    for _ in range(rng.randrange(1, 5)):
        pos = rng.randrange(len(base) + 1)
        base[pos:pos] = rng.choice([b"\xc2", b"\xa7", b"\xe2\x82", b"\xf8", b"\xed\xa0\x80", b"\xc0\xaf"])
    return bytes(base)


def hexed(b):
    return b.hex() if b else "-"


def main():
    rng = random.Random(7101)
    lines = []
    for fmt, parse in FORMATS:
        makers = [dense, random_bytes, invalid_utf8]
        fixed = {"ansi": [b"\x1b[99999999999m", b"\x1b[1;31mx\x1b[0my", b"\x1b[m"],
                 "bbcode": [b"[" * 300, b"[b]a[i]b[/b]c"], "discord": [b"***a***"], "minecraft": [b"\xc2\xa7"]}[fmt]
        inputs = list(fixed)
        while len(inputs) < CASES_PER_FORMAT:
            inputs.append(makers[len(inputs) % 3](rng, fmt))
        for raw in inputs:
            display, runs = parse(raw)
            fields = ["case", fmt, hexed(raw), hexed(display), str(len(runs))]
            for r in runs:
                fields += [str(v) for v in r]
            lines.append(" ".join(fields))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
