#!/usr/bin/python3
"""Writes logarithmic range cases and what Python's math computes for them.

Output lines (floats as hexadecimal):
  map <min> <max> <t> <expected>       min * 2 ** (log2(max / min) * t), or min unless 0 < min < max
  unmap <min> <max> <x> <expected>     log2(clamp(x) / min) / log2(max / min), or 0 unless 0 < min < max
  slope <min> <max> <expected>         1 / log2(max / min), or 1 unless 0 < min < max
"""
import math
import sys

RANGES = [(20.0, 20000.0), (0.001, 1.0), (1.0, 2.0), (50.0, 50.5), (1e-6, 1e6), (20.0, 20.0), (0.0, 10.0),
          (-1.0, 10.0), (100.0, 10.0)]
TS = [0.0, 0.25, 0.5, 0.75, 1.0, -0.5, 1.5]
XS = [10.0, 20.0, 632.4555320336759, 1000.0, 19999.0, 20000.0, 40000.0, 0.5, 1.0, 1.5, 2.0]


def valid(lo, hi):
    return 0.0 < lo < hi


def main(path):
    with open(path, "w") as out:
        for lo, hi in RANGES:
            for t in TS:
                expected = lo * 2.0 ** (math.log2(hi / lo) * t) if valid(lo, hi) else lo
                out.write(f"map {lo.hex()} {hi.hex()} {t.hex()} {expected.hex()}\n")
            for x in XS:
                if valid(lo, hi):
                    expected = math.log2(min(max(x, lo), hi) / lo) / math.log2(hi / lo)
                else:
                    expected = 0.0
                out.write(f"unmap {lo.hex()} {hi.hex()} {x.hex()} {expected.hex()}\n")
            slope = 1.0 / math.log2(hi / lo) if valid(lo, hi) else 1.0
            out.write(f"slope {lo.hex()} {hi.hex()} {slope.hex()}\n")


if __name__ == "__main__":
    main(sys.argv[1])
