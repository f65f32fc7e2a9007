#!/usr/bin/python3
"""Writes attribute tables and the table hash that widgets must report for them.

Texts are hashed with the system's FNV-1a (bytes taken as signed chars, the empty text gives 0); the
table hash sums a mixed term per entry and turns a sum of 0 into 1. Some tables are built so that
their terms cancel, which exercises that last rule.

Output lines:
  table <expectedHash>                         (hexadecimal)
  entry <keyHash> <textHash> <textAsHexBytes or ->   (hexadecimal; an empty text is written as -)
"""
import random
import sys

M = 0xFFFFFFFF


def fnv1a(data):
    if not data:
        return 0
    h = 0x811C9DC5
    for b in data:
        signed = b - 256 if b >= 128 else b
        h = ((h ^ (signed & M)) * 16777619) & M
    return h


def mix(key, value_hash):
    h = ((key * 0x9E3779B1) & M) ^ value_hash
    h ^= h >> 16
    h = (h * 0x85EBCA6B) & M
    h ^= h >> 13
    return h


def unmix(term):
    """The h before mixing whose mixed value is `term` (each step is invertible)."""
    h = term
    h ^= (h >> 13) ^ (h >> 26)
    h = (h * pow(0x85EBCA6B, -1, 1 << 32)) & M
    h ^= h >> 16
    return h


def table_hash(entries):
    if not entries:
        return 0
    total = sum(mix(k, fnv1a(t)) for k, t in entries) & M
    return 1 if total == 0 else total


def random_text(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return b""
    if kind == 1:
        return bytes(rng.randrange(0x80, 0x100) for _ in range(rng.randrange(1, 6)))  # signed bytes
    alphabet = b"abcdefghijklmnopqrstuvwxyz0123456789-_ "
    return bytes(rng.choice(alphabet) for _ in range(rng.randrange(1, 12)))


def cancelling_table(rng):
    """Random entries plus one whose key makes the terms sum to 0."""
    entries = []
    keys = set()
    for _ in range(rng.randrange(1, 4)):
        key = rng.randrange(1, 1 << 32)
        keys.add(key)
        entries.append((key, random_text(rng)))
    total = sum(mix(k, fnv1a(t)) for k, t in entries) & M
    text = random_text(rng)
    h = unmix((-total) & M)
    key = ((h ^ fnv1a(text)) * pow(0x9E3779B1, -1, 1 << 32)) & M
    if key in keys:
        return None
    entries.append((key, text))
    assert sum(mix(k, fnv1a(t)) for k, t in entries) & M == 0
    return entries


def write_table(out, entries):
    out.write("table %08x\n" % table_hash(entries))
    for key, text in entries:
        out.write("entry %08x %08x %s\n" % (key, fnv1a(text), text.hex() if text else "-"))


def main():
    rng = random.Random(20251213)
    tables = []
    for _ in range(200):
        count = rng.randrange(1, 9)  # up to twice the inline capacity
        keys = rng.sample(range(1, 1 << 32), count)
        tables.append([(k, random_text(rng)) for k in keys])
    while sum(1 for t in tables if table_hash(t) == 1) < 5:
        entries = cancelling_table(rng)
        if entries:
            tables.append(entries)
    with open(sys.argv[1], "w") as out:
        for entries in tables:
            write_table(out, entries)


if __name__ == "__main__":
    main()
