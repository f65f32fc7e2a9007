#!/usr/bin/python3
"""Seeded completion item sets filtered and ordered by an independent transcription of the completion
ranking rules (standard library only; the fuzzy score comes from the fuzzy matcher's transcription beside
this script). Each set is written as
    set <item count>
    item <label hex> <filter hex> <sort hex> <preselect 0/1> <last-use stamp>   (one line per item, "-" = empty)
    query <word hex> <passing item indexes in display order joined by ",", "-" for none>   (several per set)
Usage: make_completion_rank_cases.py OUT"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_fuzzy_match_cases import fuzzy, lower  # noqa: E402

PRESELECT_BONUS = 0x100000


def is_subsequence(query, candidate):
    k = 0
    for b in candidate:
        if k < len(query) and query[k] == b:
            k += 1
    return k == len(query)


def rank(items, stamps, word):
    lw = lower(word)
    passing = []
    for i, (label, filt, sort, pre) in enumerate(items):
        text = filt or label
        score = 0
        if lw:
            if not is_subsequence(lw, lower(text)):
                continue
            score = fuzzy(word, text)[0]
            if score <= 0:
                continue
        if pre:
            score += PRESELECT_BONUS
        passing.append((-score, -stamps.get(label, 0), sort or label, i))
    passing.sort()
    return [p[3] for p in passing]


def word_from(rng, alphabet):
    return bytes(rng.choice(alphabet) for _ in range(rng.randrange(1, 9)))


def main():
    rng = random.Random(15124)
    alphabet = b"abcdeABCDE-_x"
    out = []
    for _ in range(150):
        n = rng.randrange(0, 60)
        labels = [word_from(rng, alphabet) for _ in range(max(1, n // 2))]
        items = []
        for _ in range(n):
            label = rng.choice(labels) if rng.random() < 0.3 else word_from(rng, alphabet)
            if rng.random() < 0.05:
                label = b""
            filt = word_from(rng, alphabet) if rng.random() < 0.2 else b""
            sort = (word_from(rng, b"0123ab") if rng.random() < 0.5 else b"") if rng.random() < 0.3 else b""
            items.append((label, filt, sort, 1 if rng.random() < 0.08 else 0))
        stamps = {}
        for label, _, _, _ in items:
            if label not in stamps and rng.random() < 0.25:
                stamps[label] = rng.randrange(1, 40)
        out.append("set %d" % n)
        for label, filt, sort, pre in items:
            out.append("item %s %s %s %d %d" % (label.hex() or "-", filt.hex() or "-", sort.hex() or "-", pre,
                                                stamps.get(label, 0)))
        queries = [b""]
        for _ in range(6):
            if items and rng.random() < 0.7:
                src = rng.choice(items)[1] or rng.choice(items)[0]
                if src:
                    idx = sorted(rng.sample(range(len(src)), rng.randrange(1, min(len(src), 4) + 1)))
                    queries.append(bytes(src[k] ^ (32 if rng.random() < 0.3 and chr(src[k]).isalpha() else 0)
                                         for k in idx))
                    continue
            queries.append(word_from(rng, alphabet)[:3])
        for q in queries:
            order = rank([(l, f, s, p) for l, f, s, p in items], stamps, q)
            out.append("query %s %s" % (q.hex() or "-", ",".join(map(str, order)) or "-"))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
