#!/usr/bin/env python3
# Writes generated file names with a set of taken names in their folder and the name a copy gets, by a
# transcription of the copy naming: the name itself when free, else "stem copy.ext", then
# "stem copy N.ext" from 2 on, each formatted into a 400-byte buffer (so cut at 399 bytes), the extension
# running from the last '.' unless that is the first character. One line per case:
# hex(name) hex(taken),hex(taken),... hex(expected)
import random
import sys

ALPHABET = b"abcXYZ019 ._-"


def split(name):
    dot = name.rfind(b".")
    if dot <= 0:
        return name, b""
    return name[:dot], name[dot:]


def variant(name, n):
    stem, ext = split(name)
    text = stem + b" copy" + ext if n == 1 else stem + b" copy " + str(n).encode() + ext
    return text[:399]


def copy_name(name, taken):
    if name not in taken:
        return name
    for n in range(1, 100000):
        candidate = variant(name, n)
        if candidate not in taken:
            return candidate
    return b""


def random_name(rng):
    # A few names so long that every variant is cut to the same text: those run out of names.
    length = 396 if rng.random() < 0.001 else rng.choice([1, 2, 5, 12, 40, 390])
    while True:
        name = bytes(rng.choice(ALPHABET) for _ in range(length))
        # Names the folder path would fold or that end in a blank are not generated.
        if name not in (b".", b"..") and not name.endswith(b" ") and not name.startswith(b" "):
            return name


def main():
    rng = random.Random(78)
    lines = []
    for _ in range(3000):
        name = random_name(rng)
        taken = set()
        if rng.random() < 0.8:
            taken.add(name)
            for n in range(1, rng.randint(1, 12)):
                if rng.random() < 0.85:
                    taken.add(variant(name, n))
        expected = copy_name(name, taken)
        lines.append("%s %s %s" % (name.hex(), ",".join(sorted(t.hex() for t in taken)) or "-", expected.hex()))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


main()
