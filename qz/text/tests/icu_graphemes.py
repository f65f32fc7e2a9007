#!/usr/bin/python3
"""Random strings of letters, combining marks, joiners, emoji, modifiers and regional indicators, with
their grapheme-cluster boundaries from ICU (python3-icu). One line per string: the UTF-8 bytes in
hexadecimal, then the byte offsets of every boundary."""
import random
import sys

import icu

POOL = (
    [ord(c) for c in "aeoxZ09 "]
    + [0x0301, 0x0308, 0x0327, 0x0483, 0x05B0, 0x0610, 0x064B, 0x0670, 0x06D6, 0x0E31, 0x0E32, 0x0E34,
       0x1AB0, 0x1ABE, 0x1DC0, 0x20D0, 0x20E3, 0xFE0E, 0xFE0F, 0xFE20]
    + [0x200D, 0x200D]
    + [0x1F600, 0x1F468, 0x1F469, 0x1F467, 0x1F4BB, 0x2764, 0x2600, 0x2B50, 0x231A, 0x2194, 0x2139, 0x24C2]
    + [0x1F3FB, 0x1F3FD, 0x1F3FF]
    + [0x1F1E9, 0x1F1EA, 0x1F1EB, 0x1F1F7, 0x1F1FA, 0x1F1F8]
    + [0x0E01, 0x05D0, 0x0628, 0x0410]
)


def main():
    rng = random.Random(20261213)
    breaker = icu.BreakIterator.createCharacterInstance(icu.Locale("en_US"))
    with open(sys.argv[1], "w") as out:
        for _ in range(3000):
            text = "".join(chr(rng.choice(POOL)) for _ in range(rng.randint(1, 12)))
            encoded = text.encode("utf-8")
            # ICU reports UTF-16 offsets; turn them into UTF-8 byte offsets.
            utf16_to_byte = {}
            u16 = 0
            b = 0
            for ch in text:
                utf16_to_byte[u16] = b
                u16 += 2 if ord(ch) > 0xFFFF else 1
                b += len(ch.encode("utf-8"))
            utf16_to_byte[u16] = b
            breaker.setText(icu.UnicodeString(text))
            bounds = [utf16_to_byte[p] for p in breaker]
            out.write(encoded.hex() + " " + ",".join(str(p) for p in bounds) + "\n")


if __name__ == "__main__":
    main()
