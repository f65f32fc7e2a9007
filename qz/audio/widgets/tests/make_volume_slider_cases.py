#!/usr/bin/python3
# The volume slider's two-slope mapping between decibels and handle position, both ways, for random
# values and the ends and knees: one line per case, "db <dB as float.hex> <position as float.hex>" or
# "pos <position as float.hex> <dB as float.hex>".
import random
import sys


def position_from_db(db):
    e = 12 - (12 - db) * 1.5 if db > -12 else -24 - (-12 - db) * 0.75
    return (e + 60) / 72


def db_from_position(p):
    e = 72 * p - 60
    return 12 - (12 - e) / 1.5 if e > -24 else -12 - (-24 - e) / 0.75


def main():
    rng = random.Random(1160)
    dbs = [-60.0, -12.0, 0.0, 12.0, -11.999, -12.001] + [rng.uniform(-60.0, 12.0) for _ in range(300)]
    positions = [0.0, 0.5, 0.75, 1.0, 0.4999, 0.5001] + [rng.random() for _ in range(300)]
    with open(sys.argv[1], "w") as out:
        for db in dbs:
            out.write("db %s %s\n" % (float.hex(db), float.hex(position_from_db(db))))
        for p in positions:
            out.write("pos %s %s\n" % (float.hex(p), float.hex(db_from_position(p))))


main()
