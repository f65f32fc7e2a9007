#!/usr/bin/python3
"""Seeded texts and queries for the code editor's find bar, searched line by line with bytes.find on the
raw bytes (match case) or on bytes.lower() copies (ASCII-only folding), matches never overlapping and
never crossing a line break. One line per case:
    find <text hex> <query hex> <match case 0/1> <document offsets joined by ",", "-" for none>
Document offsets count every byte of the earlier lines, their line breaks included.
Usage: make_find_bar_cases.py OUT"""

import random
import sys


def lines_of(text):
    """The lines with their breaks ("\\r\\n" or "\\n"), as the editor keeps them."""
    out, start = [], 0
    while True:
        at = text.find(b"\n", start)
        if at < 0:
            out.append(text[start:])
            return out
        out.append(text[start:at + 1])
        start = at + 1


def search(text, query, match_case):
    if not query:
        return []
    found, running = [], 0
    for line in lines_of(text):
        body = line[:-2] if line.endswith(b"\r\n") else line[:-1] if line.endswith(b"\n") else line
        hay, needle = (body, query) if match_case else (body.lower(), query.lower())
        at = hay.find(needle)
        while at >= 0:
            found.append(running + at)
            at = hay.find(needle, at + len(needle))
        running += len(line)
    return found


def main():
    rng = random.Random(15121)
    alphabet = [b"a", b"A", b"b", b"B", b"z", b" ", b"\t", b"\n", b"\xc3\xa9", b"\xc3\x89", b"-", b"\xe2\x82\xac"]
    cases = []
    for _ in range(600):
        text = b"".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 80)))
        if rng.random() < 0.6 and text:
            a = rng.randrange(len(text))
            query = text[a:a + rng.randrange(1, 4)]
            if rng.random() < 0.3:
                query = query.swapcase()
        else:
            query = b"".join(rng.choice(alphabet) for _ in range(rng.randrange(0, 3)))
        for match_case in (0, 1):
            cases.append((text, query, match_case, search(text, query, match_case)))
    with open(sys.argv[1], "w") as f:
        for text, query, match_case, found in cases:
            f.write("find %s %s %d %s\n" % (text.hex() or "-", query.hex() or "-", match_case,
                                           ",".join(map(str, found)) or "-"))


if __name__ == "__main__":
    main()
