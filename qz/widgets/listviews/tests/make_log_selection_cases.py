#!/usr/bin/python3
"""Seeded random logs and selections whose copied text is cut by Python slicing (standard library only).
Per log:
    log <record count>
    rec <text hex or ->                  one line per record
    sel <anchor row> <anchor start> <anchor end> <focus row> <focus> <expected text hex or ->
Offsets are held within [0, length]; negative offsets are unset.
Usage: make_log_selection_cases.py OUT"""

import random
import sys


def held(offset, length):
    return offset if offset < 0 else min(offset, length)


def copied(records, ar, a_start, a_end, fr, focus):
    if ar == fr:
        text = records[ar]
        s, e = held(min(a_start, focus), len(text)), held(max(a_end, focus), len(text))
        if s < 0 and e < 0:
            return text
        if s < 0:
            return text[e:]
        if e < 0:
            return text[s:]
        return text[min(s, e):max(s, e)]
    forwards = ar < fr
    first, last = (ar, fr) if forwards else (fr, ar)
    start = max(0, held(a_start if forwards else focus, len(records[first])))
    end = held(focus if forwards else a_end, len(records[last]))
    parts = [records[first][start:]] + records[first + 1:last] + [records[last] if end < 0 else records[last][:end]]
    return b"\n".join(parts)


def main():
    rng = random.Random(13210)
    out = []
    for _ in range(60):
        records = []
        for _ in range(rng.randint(1, 80)):
            n = rng.choice((0, 1, 5, 20, 60))
            records.append(bytes(rng.choice(b"abc XYZ\xc3\xa9:\t") for _ in range(n)))
        out.append("log %d" % len(records))
        out.extend("rec " + (r.hex() or "-") for r in records)
        for _ in range(25):
            ar, fr = rng.randrange(len(records)), rng.randrange(len(records))
            if rng.random() < 0.3:
                fr = ar
            def offset(row):
                return rng.choice((-1, 0, len(records[row]), len(records[row]) + 3, rng.randint(0, len(records[row]))))
            a_start = offset(ar)
            a_end = a_start if rng.random() < 0.5 or a_start < 0 else max(a_start, offset(ar))
            focus = offset(fr)
            text = copied(records, ar, a_start, a_end, fr, focus)
            out.append("sel %d %d %d %d %d %s" % (ar, a_start, a_end, fr, focus, text.hex() or "-"))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
