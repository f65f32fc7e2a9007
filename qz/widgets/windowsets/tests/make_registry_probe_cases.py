#!/usr/bin/python3
"""Writes the window registry's id table for 64 registered id texts, and lookups of absent ids, as the
registry's probe order gives them: one line per text "text slot handle" (slot -1 and handle 65535 for
ids that are not registered)."""
import sys

SLOTS = 96
MASK = 0xFFFFFFFF


def fnv1a(text):
    h = 0x811C9DC5
    for b in text.encode("utf-8"):
        # Bytes are taken sign-extended, as the toolkit's hash does.
        signed = b - 256 if b >= 128 else b
        h ^= signed & MASK
        h = (h * 16777619) & MASK
    return h if text else 0


def start_slot(key):
    mixed = (key * 0x85EBCA77) & MASK
    rotated = ((mixed << 13) | (mixed >> 19)) & MASK
    return ((rotated * 0x9E3779B1) & MASK) % SLOTS


def main():
    table = [None] * SLOTS
    registered = ["window.%d" % i for i in range(60)] + ["Inspector", "Log", "Ünïcode", "x"]
    lines = []
    for handle, text in enumerate(registered):
        key = fnv1a(text)
        slot = start_slot(key)
        while table[slot] is not None:
            slot = (slot + 1) % SLOTS
        table[slot] = (key, handle)
    for text in registered + ["absent.%d" % i for i in range(16)]:
        key = fnv1a(text)
        slot = start_slot(key)
        found = (-1, 65535)
        for _ in range(SLOTS):
            if table[slot] is None:
                break
            if table[slot][0] == key:
                found = (slot, table[slot][1])
                break
            slot = (slot + 1) % SLOTS
        lines.append("%s %d %d" % (text, found[0], found[1]))
    with open(sys.argv[1], "w", encoding="utf-8") as out:
        out.write("\n".join(lines) + "\n")


main()
