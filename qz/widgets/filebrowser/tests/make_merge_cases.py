#!/usr/bin/env python3
# Writes random before and after listings of one folder with the row changes that merging the fresh
# listing into the old children makes, by a transcription of the merge: a walk of both sorted lists in
# natural order (names equal in it pair byte-equal names first, then in order), then the changed rows,
# the removed rows and the inserted rows, each row counted at the moment of its change.
# Case block: "case N", "before k" + k entries, "after m" + m entries (hex name, size, mtime, label or -),
# "events e" + e lines "C row" / "R row" / "I row", "end".
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_natural_order_cases import natural, tie_broken  # noqa: E402
from functools import cmp_to_key  # noqa: E402

FRAGMENTS = [b"a", b"A", b"b", b"B", b"1", b"01", b"10", b"2", b".", b"x", b"\xc3\xa9"]


def listing(rng, pool):
    distinct = sorted(set(pool))
    names = rng.sample(distinct, rng.randrange(0, len(distinct) + 1))
    entries = []
    for name in names:
        entries.append([name, rng.choice([1, 2, 3]), rng.choice([10, 20]), rng.choice([b"", b"", b"L"])])
    entries.sort(key=cmp_to_key(lambda p, q: tie_broken(p[0], q[0])))
    return entries


def merge(existing, fresh):
    kept, removed, added = [], [], []
    i = j = 0
    while i < len(existing) and j < len(fresh):
        order = natural(existing[i][0], fresh[j][0])
        if order < 0:
            removed.append(existing[i])
            i += 1
            continue
        if order > 0:
            added.append(fresh[j])
            j += 1
            continue
        ie, je = i + 1, j + 1
        while ie < len(existing) and natural(existing[ie][0], fresh[j][0]) == 0:
            ie += 1
        while je < len(fresh) and natural(fresh[je][0], fresh[j][0]) == 0:
            je += 1
        run_e, run_f = existing[i:ie], fresh[j:je]
        rest_e, rest_f = [], []
        a = b = 0
        while a < len(run_e) and b < len(run_f):
            if run_e[a][0] == run_f[b][0]:
                kept.append((run_e[a], run_f[b]))
                a += 1
                b += 1
            elif run_e[a][0] < run_f[b][0]:
                rest_e.append(run_e[a])
                a += 1
            else:
                rest_f.append(run_f[b])
                b += 1
        rest_e += run_e[a:]
        rest_f += run_f[b:]
        paired = min(len(rest_e), len(rest_f))
        kept += list(zip(rest_e[:paired], rest_f[:paired]))
        removed += rest_e[paired:]
        added += rest_f[paired:]
        i, j = ie, je
    removed += existing[i:]
    added += fresh[j:]

    rows = list(existing)
    events = []
    for old, new in kept:
        if old[1:] != new[1:]:
            events.append("C %d" % next(k for k, e in enumerate(rows) if e is old))
            old[1:] = new[1:]
    for old in removed:
        k = next(k for k, e in enumerate(rows) if e is old)
        events.append("R %d" % k)
        del rows[k]
    for new in added:
        at = 0
        while at < len(rows) and tie_broken(new[0], rows[at][0]) > 0:
            at += 1
        events.append("I %d" % at)
        rows.insert(at, new)
    return events, rows


def write_entries(out, tag, entries):
    out.write("%s %d\n" % (tag, len(entries)))
    for name, size, mtime, label in entries:
        out.write("%s %d %d %s\n" % (name.hex(), size, mtime, label.hex() or "-"))


def main():
    rng = random.Random(1706)
    with open(sys.argv[1], "w") as out:
        for case in range(2000):
            pool = [b"".join(rng.choice(FRAGMENTS) for _ in range(rng.randrange(1, 3))) for _ in range(10)]
            before, after = listing(rng, pool), listing(rng, pool)
            existing = [list(e) for e in before]
            events, rows = merge(existing, [list(e) for e in after])
            out.write("case %d\n" % case)
            write_entries(out, "before", before)
            write_entries(out, "after", after)
            out.write("events %d\n" % len(events))
            for event in events:
                out.write(event + "\n")
            write_entries(out, "final", rows)
            out.write("end\n")


if __name__ == "__main__":
    main()
