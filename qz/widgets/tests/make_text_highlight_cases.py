#!/usr/bin/python3
"""Random texts and queries for the text area's context highlight, its spans found with bytes.lower()
and bytes.find (standard library only). One line per case:
    highlight <text hex> <query hex> <span count> {<start> <end>}...
Hex "-" stands for an empty text. Usage: make_text_highlight_cases.py OUT"""

import random
import re
import sys


def spans_for(text, query):
    spans = []

    def add(start, end):
        if spans and spans[-1][0] <= start <= spans[-1][1]:
            spans[-1][1] = max(spans[-1][1], end)
        else:
            spans.append([start, end])

    def occurrences(needle):
        if not needle:
            return False
        low, found = text.lower(), False
        i = low.find(needle.lower())
        while i >= 0:
            add(i, i + len(needle))
            found = True
            i = low.find(needle.lower(), i + len(needle))
        return found

    if not query:
        return []
    if not occurrences(query):
        for token in re.split(rb"[ \t]+", query):
            occurrences(token)
    spans.sort(key=lambda s: s[0])
    merged = []
    for s in spans:
        if merged and s[0] <= merged[-1][1]:
            merged[-1][1] = max(merged[-1][1], s[1])
        else:
            merged.append(list(s))
    return merged


def main():
    rng = random.Random(7117)
    words = [b"ab", b"AB", b"Ab", b"cd", b"x", b"\xc3\x89", b"\xc3\xa9", b"aba", b" ", b"\t", b"..", b"abab"]
    cases = [(b"xab cdx", b"ab cd"), (b"cd..ab", b"ab cd"), (b"ab Ab AB", b"AB"), (b"\xc3\x89\xc3\xa9", b"\xc3\xa9"),
             (b"text", b"")]
    while len(cases) < 5000:
        text = b"".join(rng.choice(words) for _ in range(rng.randrange(0, 16)))
        query = b"".join(rng.choice(words) for _ in range(rng.randrange(1, 4)))
        cases.append((text, query))
    with open(sys.argv[1], "w") as f:
        for text, query in cases:
            spans = spans_for(text, query)
            fields = ["highlight", text.hex() or "-", query.hex() or "-", str(len(spans))]
            for s in spans:
                fields += [str(s[0]), str(s[1])]
            f.write(" ".join(fields) + "\n")


if __name__ == "__main__":
    main()
