#!/usr/bin/python3
# The step grid's clipboard text reader written in Python, run on 100 000 inputs: random mutations of valid
# texts and random bytes. One line per input: "<text as hex> -" when rejected, or
# "<text as hex> originStep originRow N" followed by six integers per cell when accepted.
import random
import sys

MAGIC = b"QZSTEPCELLS"
SPACE = b" \t\n\r"
LIMIT = 1000000
RANGES = [(0, 255), (0, 127), (1, 127), (0, 255), (0, 8), (-8, 8)]


class Reader:
    def __init__(self, text):
        self.t, self.i = text, 0

    def skip(self):
        while self.i < len(self.t) and self.t[self.i] in SPACE:
            self.i += 1

    def integer(self):
        self.skip()
        t = self.t
        if self.i >= len(t):
            return None
        neg = t[self.i] == ord("-")
        if neg:
            self.i += 1
            if self.i >= len(t):
                return None
        if not (48 <= t[self.i] <= 57):
            return None
        v = 0
        while self.i < len(t) and 48 <= t[self.i] <= 57:
            v = v * 10 + t[self.i] - 48
            if v > LIMIT:
                return None
            self.i += 1
        if self.i < len(t) and t[self.i] not in SPACE:
            return None
        return -v if neg else v


def parse(text):
    if not text:
        return None
    r = Reader(text)
    r.skip()
    if text[r.i:r.i + len(MAGIC)] != MAGIC:
        return None
    r.i += len(MAGIC)
    if r.i < len(text) and text[r.i] not in SPACE:
        return None
    head = [r.integer() for _ in range(4)]
    if None in head:
        return None
    version, n, ostep, orow = head
    if version != 1 or not 1 <= n <= 1024 or ostep < 0 or orow < 0:
        return None
    cells = []
    for _ in range(n):
        cell = []
        for lo, hi in RANGES:
            v = r.integer()
            if v is None or not lo <= v <= hi:
                return None
            cell.append(v)
        cells.append(cell)
    if r.integer() is not None:
        return None
    return ostep, orow, cells


def valid_text(rng):
    n = rng.choice([1, 1, 2, 3, 4, 6, rng.randrange(1, 40)] + ([1024] if rng.random() < 0.002 else []))
    nums = [1, n, rng.randrange(0, 300), rng.randrange(0, 130)]
    for _ in range(n):
        nums += [rng.randrange(lo, hi + 1) for lo, hi in RANGES]
    return MAGIC + b"".join(b" " + str(v).encode() for v in nums)


TOKENS = [b"-", b"0", b"00", b"-0", b"1000000", b"1000001", b"-1000000", b"-1000001", b"256", b"128", b"9",
          b"-9", b"1025", b"2", b"x", b"qzstepcells", b"QZSTEPCELLS", b"\t", b"\n", b"\r", b"  ", b"\x0b",
          b"\x00", b"+1", b"1a", b"12345678901"]


def mutate(rng, text):
    t = bytearray(text)
    for _ in range(rng.choice([1, 1, 1, 2, 3])):
        k = rng.randrange(8)
        pos = rng.randrange(len(t) + 1)
        if k == 0 and t:
            del t[min(pos, len(t) - 1)]
        elif k == 1:
            t[pos:pos] = bytes([rng.randrange(256)])
        elif k == 2 and t:
            t[min(pos, len(t) - 1)] = rng.choice(b"0123456789- \t\nQZ")
        elif k == 3:
            t[pos:pos] = rng.choice(TOKENS)
        elif k == 4:
            # Replace one whole token.
            words = bytes(t).split(b" ")
            words[rng.randrange(len(words))] = rng.choice(TOKENS)
            t = bytearray(b" ".join(words))
        elif k == 5:
            t = t[:pos]
        elif k == 6:
            t += rng.choice([b" 5", b" x", b" \n", b"\t-", b" 1 2 3 4 5 6", b"7"])
        else:
            t = bytearray(rng.choice([b"", b" ", b"\n\t\r "])) + t
    return bytes(t)


def main():
    rng = random.Random(151)
    with open(sys.argv[1], "w") as out:
        for i in range(100000):
            r = rng.random()
            if r < 0.15:
                text = valid_text(rng)
            elif r < 0.9:
                text = mutate(rng, valid_text(rng))
            else:
                alphabet = rng.choice([bytes(range(256)), b"0123456789 -\t\n", b"QZSTEPCELLS 0123456789"])
                text = bytes(rng.choice(alphabet) for _ in range(rng.randrange(0, 60)))
            result = parse(text)
            line = text.hex() or "."
            if result is None:
                out.write(line + " -\n")
                continue
            ostep, orow, cells = result
            out.write("%s %d %d %d %s\n" % (line, ostep, orow, len(cells),
                                            " ".join(str(v) for c in cells for v in c)))


main()
