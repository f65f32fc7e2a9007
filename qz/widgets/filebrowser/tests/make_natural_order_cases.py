#!/usr/bin/env python3
# Writes pairs of generated file names with their order under a transcription of the natural name order
# (digit runs by value, fewer leading zeros first, A-Z folded, other bytes unsigned) and under that order
# with ties broken by the bytes. One line per pair: hex(a) hex(b) natural tie-broken.
import random
import sys


def is_digit(c):
    return 0x30 <= c <= 0x39


def fold(c):
    return c + 32 if 0x41 <= c <= 0x5A else c


def natural(a, b):
    i = j = 0
    while i < len(a):
        if j == len(b):
            return 1
        ca, cb = a[i], b[j]
        if is_digit(ca) and is_digit(cb):
            ka, kb = i, j
            while ka < len(a) and a[ka] == 0x30:
                ka += 1
            while kb < len(b) and b[kb] == 0x30:
                kb += 1
            ea, eb = ka, kb
            while ea < len(a) and is_digit(a[ea]):
                ea += 1
            while eb < len(b) and is_digit(b[eb]):
                eb += 1
            if ea - ka != eb - kb:
                return -1 if ea - ka < eb - kb else 1
            if a[ka:ea] != b[kb:eb]:
                return -1 if a[ka:ea] < b[kb:eb] else 1
            if ka - i != kb - j:
                return -1 if ka - i < kb - j else 1
            i, j = ea, eb
            continue
        fa, fb = fold(ca), fold(cb)
        if fa != fb:
            return -1 if fa < fb else 1
        i += 1
        j += 1
    return -1 if j < len(b) else 0


def tie_broken(a, b):
    n = natural(a, b)
    if n:
        return n
    return (a > b) - (a < b)


def fragment(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return b"0" * rng.randrange(4) + str(rng.randrange(10 ** rng.randrange(1, 25))).encode()
    if kind == 1:
        return bytes(rng.choice(b"aAbBzZ") for _ in range(rng.randrange(1, 4)))
    if kind == 2:
        return bytes(rng.randrange(128, 256) for _ in range(rng.randrange(1, 3)))
    if kind == 3:
        return bytes([rng.choice(b" ._-~[]")])
    if kind == 4:
        return b"0" * rng.randrange(1, 3)
    return bytes(rng.randrange(32, 127) for _ in range(rng.randrange(1, 3)))


def name(rng):
    return b"".join(fragment(rng) for _ in range(rng.randrange(0, 5)))


def variant(rng, base):
    # Case flips and zero padding make the ties and near ties that matter.
    out = bytearray(base)
    for k in range(len(out)):
        if rng.random() < 0.3 and (0x41 <= out[k] <= 0x5A or 0x61 <= out[k] <= 0x7A):
            out[k] ^= 0x20
    if rng.random() < 0.2:
        out = b"0" + bytes(out)
    return bytes(out)


def main():
    rng = random.Random(76)
    names = [name(rng) for _ in range(10000)]
    names += [variant(rng, rng.choice(names)) for _ in range(10000)]
    with open(sys.argv[1], "w") as out:
        for k in range(len(names)):
            a = names[k]
            b = names[rng.randrange(len(names))] if k % 2 else variant(rng, a)
            out.write("%s %s %d %d\n" % (a.hex() or "-", b.hex() or "-", natural(a, b), tie_broken(a, b)))


if __name__ == "__main__":
    main()
