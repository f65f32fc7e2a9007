#!/usr/bin/env python3
"""Writes seeded insert and remove batches under a drop-down's top level, with the selected row after each.

Each stream is one JSON object on its own line:
  {"count": rows, "selected": row, "steps": [step, ...], "expect": [[selected, changed], ...]}
steps, positions being those of the rows before the batch:
  ["i", [[at, count], ...]]      rows inserted before the row at `at`, ascending `at`
  ["r", [[first, last], ...]]    rows removed, ascending, disjoint
The rules, written from the description of the drop-down viewer:
- insert end: when the first entry's at <= selected, selected grows by the counts of all entries with
  at <= selected and the viewer is told; otherwise nothing happens.
- remove end: when the first range's first <= selected, the rows removed before the selected one (the
  whole range when last < selected, selected - first when the selected row lies inside it) are taken off,
  the result is limited to the new row count - 1 and then to at least 0, and the viewer is told.
"""
import json
import random
import sys

STREAMS = 1000
STEPS = 10  # 10 000 batches in all


def after_insert(selected, entries):
    if not entries or entries[0][0] > selected:
        return selected, False
    return selected + sum(count for at, count in entries if at <= selected), True


def after_remove(selected, ranges, count_after):
    if not ranges or ranges[0][0] > selected:
        return selected, False
    before = 0
    for first, last in ranges:
        if last < selected:
            before += last - first + 1
        elif first < selected <= last:
            before += selected - first
    return max(min(selected - before, count_after - 1), 0), True


def insert_entries(rng, count):
    ats = sorted(rng.sample(range(count + 1), rng.randint(1, min(3, count + 1))))
    return [[at, rng.randint(1, 3)] for at in ats]


def remove_ranges(rng, count):
    cuts = sorted(rng.sample(range(count + 1), min(count + 1, 2 * rng.randint(1, 3))))
    ranges = []
    for i in range(0, len(cuts) - 1, 2):
        if cuts[i + 1] > cuts[i]:
            ranges.append([cuts[i], cuts[i + 1] - 1])
    return ranges


def stream(rng):
    count = rng.randint(0, 12)
    selected = rng.choice([-1, 0] + list(range(count)))
    out = {"count": count, "selected": selected, "steps": [], "expect": []}
    for _ in range(STEPS):
        if count == 0 or rng.random() < 0.5:
            entries = insert_entries(rng, count)
            count += sum(c for _, c in entries)
            selected, changed = after_insert(selected, entries)
            out["steps"].append(["i", entries])
        else:
            ranges = remove_ranges(rng, count)
            if not ranges:
                ranges = [[0, 0]]
            count -= sum(last - first + 1 for first, last in ranges)
            selected, changed = after_remove(selected, ranges, count)
            out["steps"].append(["r", ranges])
        out["expect"].append([selected, changed])
    return out


def main():
    rng = random.Random(0xD40D)
    with open(sys.argv[1], "w") as f:
        for _ in range(STREAMS):
            f.write(json.dumps(stream(rng), separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main()
