#!/usr/bin/python3
# The playable keyboard's key under a point, transcribed from its layout rules, over every pixel of a few
# keyboards and two pixels beyond each side. Lines: "keyboard <P.x> <P.y> <P.w> <P.h> <whiteKeyCount>
# <lowestNote>", then "row <y> <x0> <note at x0> <note at x0 + 1> ..." for every row.
import math
import sys

WHITE = [0, 2, 4, 5, 7, 9, 11]
BLACK_AFTER = [0, 1, 3, 4, 5]
BLACK = [1, 3, 6, 8, 10]


def key_note_at(p, count, lowest, x, y):
    px, py, pw, ph = p
    if pw <= 1 or ph <= 1 or count <= 0:
        return -1
    dx = float(x) - px
    if dx < 0 or dx >= pw:
        return -1
    kw = pw / count
    dy = float(y) - py
    if 0 <= dy <= 0.62 * ph:
        octave = 0
        while 7 * octave < count:
            for k in range(5):
                j = 7 * octave + BLACK_AFTER[k]
                if j >= count:
                    break
                left = (j + 0.72) * kw
                if left <= dx < left + 0.56 * kw:
                    return lowest + 12 * octave + BLACK[k]
            octave += 1
    w = math.trunc(dx / kw)
    if w < 0 or w >= count:
        return -1
    return lowest + 12 * (w // 7) + WHITE[w % 7]


def main():
    keyboards = [
        ((0, 0, 420, 60), 21, 48),   # the default three octaves
        ((6, 4, 301, 49), 10, 60),   # padded; one octave and three keys, uneven key width
        ((0, 0, 97, 30), 7, -12),    # below note 0
        ((0, 0, 250, 40), 21, 120),  # above note 127
        ((0, 0, 1, 30), 7, 48),      # too narrow
        ((0, 0, 100, 30), 0, 48),    # no keys
    ]
    with open(sys.argv[1], "w") as out:
        for p, count, lowest in keyboards:
            px, py, pw, ph = p
            out.write("keyboard %d %d %d %d %d %d\n" % (px, py, pw, ph, count, lowest))
            x0 = px - 2
            for y in range(py - 2, py + ph + 2):
                notes = [key_note_at(p, count, lowest, x, y) for x in range(x0, px + pw + 2)]
                out.write("row %d %d %s\n" % (y, x0, " ".join(str(n) for n in notes)))


main()
