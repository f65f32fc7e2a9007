"""Device-independent bitmaps as the clipboard holds them, built with struct, and the check that the BMP
files made of them decode (with PIL) to the pixels they were made from.

  dib_round_trip.py make DIR    writes NAME.dib and NAME.expect (the RGB pixels, or "invalid")
  dib_round_trip.py check DIR   compares each NAME.bmp (empty: refused) with NAME.expect
"""
import os
import struct
import sys

WIDTH, HEIGHT = 5, 3


def palette_of(count):
    return [((i * 53) % 256, (i * 97) % 256, (i * 29 + 40) % 256) for i in range(count)]


def index_at(x, y, colours):
    return (x * 3 + y * 7) % colours


def rows(bits, pixel):
    """Bottom-up rows, each padded to 4 bytes; pixel(x, y) gives the stored value of the top-down pixel."""
    out = b""
    for y in reversed(range(HEIGHT)):
        if bits <= 8:
            per = 8 // bits
            row = bytearray((WIDTH * bits + 7) // 8)
            for x in range(WIDTH):
                row[x // per] |= pixel(x, y) << (8 - bits * (x % per + 1))
        else:
            row = bytearray()
            for x in range(WIDTH):
                row += pixel(x, y)
        row += b"\0" * ((-len(row)) % 4)
        out += bytes(row)
    return out


def info_header(bits, compression, used, size=40, image_size=0):
    return struct.pack("<IiiHHIIiiII", size, WIDTH, HEIGHT, 1, bits, compression, image_size, 2835, 2835, used, 0)


def palettised(bits, used):
    colours = used or (1 << bits)
    palette = palette_of(colours)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    pixels = rows(bits, lambda x, y: index_at(x, y, colours))
    expect = [palette[index_at(x, y, colours)] for y in range(HEIGHT) for x in range(WIDTH)]
    return info_header(bits, 0, used) + table + pixels, expect


def colour(x, y):
    return (x * 50 % 256, y * 80 % 256, (x + y) * 30 % 256)


def true_colour_24():
    pixels = rows(24, lambda x, y: bytes(reversed(colour(x, y))))
    return info_header(24, 0, 0) + pixels, [colour(x, y) for y in range(HEIGHT) for x in range(WIDTH)]


MASKS = (0x00FF0000, 0x0000FF00, 0x000000FF)


def bitfields_32():
    pixels = rows(32, lambda x, y: bytes(reversed(colour(x, y))) + b"\0")
    masks = struct.pack("<III", *MASKS)
    return info_header(32, 3, 0) + masks + pixels, [colour(x, y) for y in range(HEIGHT) for x in range(WIDTH)]


def v5_bitfields_32():
    pixels = rows(32, lambda x, y: bytes(reversed(colour(x, y))) + b"\xff")
    header = info_header(32, 3, 0, size=124, image_size=len(pixels))
    header += struct.pack("<IIII", *MASKS, 0xFF000000) + b"BGRs" + b"\0" * 48 + struct.pack("<IIII", 4, 0, 0, 0)
    assert len(header) == 124
    return header + pixels, [colour(x, y) for y in range(HEIGHT) for x in range(WIDTH)]


def cases():
    made = {
        "bits1": palettised(1, 0),
        "bits1_used2": palettised(1, 2),
        "bits4": palettised(4, 0),
        "bits4_used5": palettised(4, 5),
        "bits8": palettised(8, 0),
        "bits8_used7": palettised(8, 7),
        "rgb24": true_colour_24(),
        "bitfields32": bitfields_32(),
        "v5_bitfields32": v5_bitfields_32(),
    }
    out = dict(made)
    # Cut short: the last pixel row, or the colour table a header promises (as a CF_DIBV5 made from an
    # 8-bit CF_DIB without its palette does).
    out["bits8_rows_cut"] = (made["bits8"][0][:-3], None)
    out["bits8_table_missing"] = (made["bits8"][0][:40] + made["bits8"][0][40 + 1024:], None)
    out["rgb24_header_only"] = (made["rgb24"][0][:40], None)
    return out


def make(folder):
    for name, (dib, expect) in cases().items():
        with open(os.path.join(folder, name + ".dib"), "wb") as f:
            f.write(dib)
        with open(os.path.join(folder, name + ".expect"), "w") as f:
            f.write("invalid" if expect is None else " ".join("%d,%d,%d" % p for p in expect))


def check(folder):
    from PIL import Image

    failures = []
    for name in sorted(cases()):
        expect = open(os.path.join(folder, name + ".expect")).read()
        bmp = os.path.join(folder, name + ".bmp")
        empty = os.path.getsize(bmp) == 0
        if expect == "invalid":
            if not empty:
                failures.append(name + ": a bitmap that does not fit was turned into a file")
            continue
        if empty:
            failures.append(name + ": refused")
            continue
        with Image.open(bmp) as image:
            got = " ".join("%d,%d,%d" % p for p in image.convert("RGB").getdata())
            if image.size != (WIDTH, HEIGHT) or got != expect:
                failures.append("%s: %s %s != %s" % (name, image.size, got, expect))
    print("\n".join(failures) if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    else:
        sys.exit(check(sys.argv[2]))
