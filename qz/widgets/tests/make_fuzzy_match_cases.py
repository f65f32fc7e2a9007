#!/usr/bin/python3
"""Random query and candidate pairs scored by an independent transcription of the fuzzy matcher's rules
(standard library only), the listed scores first. One line per case:
    fuzzy <query hex> <candidate hex> <score> <positions joined by "," or "-">
Usage: make_fuzzy_match_cases.py OUT"""

import random
import sys

BOUNDARY = {ord(c): 4 for c in " \"'-.:_"}
BOUNDARY.update({ord("/"): 5, ord("\\"): 5})


def lower(bs):
    return bytes(b + 32 if 65 <= b <= 90 else b for b in bs)


def run_value(run):
    if run == 0:
        return 1
    if run <= 3:
        return 6 * run + 1
    return 3 * run + 10


def fuzzy(query, candidate):
    q, n = len(query), len(candidate)
    if q == 0 or n == 0 or n < q:
        return 0, []
    lq, lc = lower(query), lower(candidate)
    scores = [[0] * n for _ in range(q)]
    runs = [[0] * n for _ in range(q)]
    for i in range(q):
        for j in range(n):
            left = scores[i][j - 1] if j > 0 else 0
            diag, run = 0, 0
            if i > 0:
                if j == 0 or scores[i - 1][j - 1] == 0:
                    scores[i][j], runs[i][j] = left, 0
                    continue
                diag, run = scores[i - 1][j - 1], runs[i - 1][j - 1]
            if lq[i] != lc[j]:
                scores[i][j], runs[i][j] = left, 0
                continue
            value = run_value(run)
            if query[i] == candidate[j]:
                value += 1
            if j == 0:
                value += 8
            elif BOUNDARY.get(candidate[j - 1], 0) > 0:
                value += BOUNDARY[candidate[j - 1]]
            elif run == 0 and 65 <= candidate[j] <= 90:
                value += 2
            if diag + value >= left:
                scores[i][j], runs[i][j] = diag + value, run + 1
            else:
                scores[i][j], runs[i][j] = left, 0
    score = scores[q - 1][n - 1]
    if score <= 0:
        return 0, []
    positions, i = [], q - 1
    for j in range(n - 1, -1, -1):
        if i < 0:
            break
        if runs[i][j] != 0:
            positions.append(j)
            i -= 1
    return score, sorted(positions)


LISTED = [(b"ab", b"ab"), (b"a", b"a"), (b"abc", b"abc"), (b"abcd", b"abcd"), (b"abc", b"ABC"), (b"ab", b"xab"),
          (b"fb", b"foo_bar"), (b"fb", b"FooBar"), (b"fb", b"fabric"), (b"ff", b"f/f"), (b"ob", b"foobar"),
          (b"x", b"abc"), (b"", b"abc"), (b"abcd", b"abc")]


def main():
    rng = random.Random(7115)
    alphabet = b"abcABC_-/ .:\\\"'xyzXYZ\xc3\xa9\x00"
    pairs = list(LISTED)
    while len(pairs) < 20000:
        cand = bytes(rng.choice(alphabet) for _ in range(rng.randrange(0, 40)))
        if cand and rng.random() < 0.7:
            # A query drawn from the candidate (case flipped at times), so that most pairs match.
            idx = sorted(rng.sample(range(len(cand)), rng.randrange(1, min(len(cand), 8) + 1)))
            query = bytes((c ^ 32) if rng.random() < 0.2 and chr(c).isalpha() and c < 128 else c
                          for c in (cand[k] for k in idx))
        else:
            query = bytes(rng.choice(alphabet) for _ in range(rng.randrange(0, 6)))
        pairs.append((query, cand))
    with open(sys.argv[1], "w") as f:
        for query, cand in pairs:
            score, pos = fuzzy(query, cand)
            f.write("fuzzy %s %s %d %s\n" % (query.hex() or "-", cand.hex() or "-", score,
                                              ",".join(map(str, pos)) or "-"))


if __name__ == "__main__":
    main()
