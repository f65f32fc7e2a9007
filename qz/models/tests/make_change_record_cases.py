#!/usr/bin/env python3
"""Writes seeded notification streams for the per-parent change record, with what the record must add up to.

Each case is one JSON object on its own line:
  {"steps": [...], "reset": bool, "base": [...], "current": [...], "changed": [...]}
steps, in the order a view hears them (positions are those of the children when the notification arrives):
  ["c", unsorted, [[first, last], ...]]   items changed in place
  ["i", [[at, count], ...]]               new children before the child at `at`
  ["r", [[first, last], ...]]             children removed
  ["reset"]                               the source was reset
  ["clear"]                               the view applied the record: the current children become the base
base: the children at the last clear; current: the children now (new children carry fresh ids);
changed: the ascending current positions of the children reported changed since the last clear that are
still present. With reset set the record owes nothing but its reset state.
"""
import json
import random
import sys

STREAMS = 10000


def random_ranges(rng, length, most):
    """Ascending, disjoint [first, last] ranges inside 0..length-1 (touching ones allowed)."""
    if length == 0:
        return []
    cuts = sorted(rng.sample(range(length + 1), min(length + 1, 2 * rng.randint(1, most))))
    ranges = []
    for i in range(0, len(cuts) - 1, 2):
        first, end = cuts[i], cuts[i + 1]
        if end > first:
            ranges.append([first, end - 1])
    return ranges


def changed_step(rng, current, changed_ids):
    ranges = random_ranges(rng, len(current), 3)
    if not ranges:
        return None
    unsorted = False
    if len(ranges) > 1 and rng.random() < 0.4:
        # A flagged set may come in any order and may overlap.
        unsorted = True
        rng.shuffle(ranges)
        if rng.random() < 0.5:
            a, b = ranges[0]
            ranges.append([a, min(len(current) - 1, b + rng.randint(0, 2))])
    for first, last in ranges:
        changed_ids.update(current[first:last + 1])
    return ["c", unsorted, ranges]


def insert_step(rng, current, next_id):
    ats = sorted(rng.sample(range(len(current) + 1), min(len(current) + 1, rng.randint(1, 3))))
    entries = [[at, rng.randint(1, 3)] for at in ats]
    result = []
    position = 0
    for at, count in entries:
        result.extend(current[position:at])
        result.extend(range(next_id, next_id + count))
        next_id += count
        position = at
    result.extend(current[position:])
    current[:] = result
    return ["i", entries], next_id


def remove_step(rng, current):
    ranges = random_ranges(rng, len(current), 3)
    if not ranges:
        return None
    gone = set()
    for first, last in ranges:
        gone.update(range(first, last + 1))
    current[:] = [child for position, child in enumerate(current) if position not in gone]
    return ["r", ranges]


def make_stream(seed):
    rng = random.Random(seed)
    base = list(range(rng.randint(0, 12)))
    current = list(base)
    next_id = len(base)
    changed_ids = set()
    reset = False
    steps = []
    for _ in range(rng.randint(1, 12)):
        kind = rng.random()
        if kind < 0.3:
            step = changed_step(rng, current, changed_ids)
        elif kind < 0.6:
            step, next_id = insert_step(rng, current, next_id)
        elif kind < 0.9:
            step = remove_step(rng, current)
        elif kind < 0.95:
            step = ["reset"]
            reset = True
        else:
            step = ["clear"]
            base = list(current)
            changed_ids = set()
            reset = False
        if step is not None:
            steps.append(step)
    changed = [position for position, child in enumerate(current) if child in changed_ids]
    return {"steps": steps, "reset": reset, "base": base, "current": current, "changed": changed}


def main():
    with open(sys.argv[1], "w") as out:
        for seed in range(STREAMS):
            out.write(json.dumps(make_stream(seed), separators=(",", ":")))
            out.write("\n")


if __name__ == "__main__":
    main()
