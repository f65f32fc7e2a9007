#!/usr/bin/python3
"""Writes the file-system test fixtures into the directory given as the only argument.

- Zip archives made with Python's zipfile (stored and deflated entries, a stored directory, an entry
  named "../x.txt", a name that repeats in a second archive), a copy with one byte flipped inside an
  entry, a truncated copy and garbage, plus small archives for the listing rules.
- A host folder tree with fixed modification times.
- Resource packs ("QZVF") and packs.rc, which compiles them into the Windows test executable.
- expected.txt: what zipfile and os report about all of it, one tab-separated record per line:
    zip  <archive> <name> <file_size> <is_dir 0/1> <crc32 of the bytes zipfile reads> <hex of small bodies>
    host <relative path> <kind 3 file / 4 directory> <size> <mtime> <crc32 of a file's bytes>
    flip <archive> <name of the damaged entry>
"""

import os
import shutil
import struct
import sys
import zipfile
import zlib

FIXED_TIME = (2021, 6, 1, 12, 30, 0)
HOST_MTIME = 1600000000


def pseudo_random_bytes(n, seed):
    out = bytearray()
    x = seed
    while len(out) < n:
        x = (x * 6364136223846793005 + 1442695040888963407) & 0xFFFFFFFFFFFFFFFF
        out += (x >> 33).to_bytes(4, "little")
    return bytes(out[:n])


def compressible_bytes(n, seed):
    words = [b"alpha ", b"beta ", b"gamma ", b"delta ", b"epsilon\n", b"zeta ", b"eta ", b"theta\t"]
    noise = pseudo_random_bytes(n, seed)
    out = bytearray()
    i = 0
    while len(out) < n:
        out += words[noise[i % len(noise)] % len(words)]
        if noise[(i * 7) % len(noise)] < 16:
            out += noise[i % len(noise):i % len(noise) + 3]
        i += 1
    return bytes(out[:n])


def add(zf, name, data, method):
    info = zipfile.ZipInfo(name, FIXED_TIME)
    info.compress_type = method
    if name.endswith("/"):
        info.external_attr = (0o40755 << 16) | 0x10
    else:
        info.external_attr = 0o644 << 16
    zf.writestr(info, data)


def write_zip(path, entries):
    with zipfile.ZipFile(path, "w") as zf:
        for name, data, method in entries:
            add(zf, name, data, method)


def describe_zip(path, label, lines):
    with zipfile.ZipFile(path) as zf:
        for info in zf.infolist():
            data = b"" if info.is_dir() else zf.read(info)
            body = data.hex() if len(data) <= 64 else "-"
            lines.append("\t".join(["zip", label, info.filename, str(info.file_size),
                                    "1" if info.is_dir() else "0", str(zlib.crc32(data)), body]))


def make_zips(out, lines):
    stored, deflated = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    one = os.path.join(out, "one.zip")
    write_zip(one, [
        ("a.txt", b"alpha\n", stored),
        ("big.bin", compressible_bytes(300000, 7), deflated),
        ("sub/", b"", stored),
        ("sub/b.txt", b"bravo in a subdirectory\n", deflated),
        ("sub/deeper/c.txt", b"charlie, two levels down\n", deflated),
        ("../x.txt", b"must not escape the mount point\n", stored),
        ("dup.txt", b"from archive one\n", stored),
        ("empty.txt", b"", deflated),
        ("stored-empty.txt", b"", stored),
        ("caf\u00e9.txt", "utf-8 name \u00e9\n".encode(), deflated),
        ("raw.bin", pseudo_random_bytes(4099, 3), stored),
    ])
    two = os.path.join(out, "two.zip")
    write_zip(two, [
        ("dup.txt", b"from archive two\n", stored),
        ("only2.txt", b"only in the second archive\n", deflated),
    ])
    describe_zip(one, "one.zip", lines)
    describe_zip(two, "two.zip", lines)

    # One flipped byte in the middle of a stored and of a deflated entry's data.
    data = bytearray(open(one, "rb").read())
    with zipfile.ZipFile(one) as zf:
        for name in ("raw.bin", "sub/b.txt"):
            info = zf.getinfo(name)
            header = info.header_offset
            name_len, extra_len = struct.unpack("<HH", data[header + 26:header + 30])
            start = header + 30 + name_len + extra_len
            data[start + info.compress_size // 2] ^= 0x01
            lines.append("\t".join(["flip", "flipped.zip", name]))
    open(os.path.join(out, "flipped.zip"), "wb").write(bytes(data))

    whole = open(one, "rb").read()
    open(os.path.join(out, "truncated.zip"), "wb").write(whole[:len(whole) - 30])
    open(os.path.join(out, "garbage.zip"), "wb").write(pseudo_random_bytes(5000, 11))

    # The listing rules: a directory implied by deeper names only, and the same with it stored.
    write_zip(os.path.join(out, "implied.zip"), [("a.svg", b"<svg/>", stored), ("sub/b.svg", b"<svg>b</svg>", stored)])
    write_zip(os.path.join(out, "stored-dir.zip"),
              [("a.svg", b"<svg/>", stored), ("sub/", b"", stored), ("sub/b.svg", b"<svg>b</svg>", stored)])
    write_zip(os.path.join(out, "deep-first.zip"), [("sub/b.svg", b"<svg>b</svg>", stored)])

    # For the benchmark: one deflated entry of 1 MiB.
    write_zip(os.path.join(out, "bench.zip"), [("mib.bin", compressible_bytes(1 << 20, 5), deflated)])


def make_host_tree(out, lines):
    root = os.path.join(out, "host")
    if os.path.isdir(root):
        shutil.rmtree(root)
    files = {
        "alpha.txt": b"host file alpha\n",
        "empty.dat": b"",
        "nested/beta.bin": pseudo_random_bytes(100000, 13),
        "nested/deep/gamma.txt": b"gamma\n",
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for dirpath, dirnames, filenames in os.walk(root, topdown=False):
        for name in filenames + dirnames:
            os.utime(os.path.join(dirpath, name), (HOST_MTIME, HOST_MTIME))
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(filenames + dirnames):
            path = os.path.join(dirpath, name)
            st = os.stat(path)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            kind = "4" if os.path.isdir(path) else "3"
            crc = "0" if kind == "4" else str(zlib.crc32(open(path, "rb").read()))
            lines.append("\t".join(["host", rel, kind, str(st.st_size), str(int(st.st_mtime)), crc]))


def pack(entries, magic=b"QZVF", version=1, count=None, raw_entries=None):
    """A resource pack: header, entry table, then names and bodies."""
    n = len(entries) if raw_entries is None else len(raw_entries)
    header = magic + struct.pack("<III", version, n if count is None else count, 0)
    table_size = 16 * n
    blob = bytearray()
    table = bytearray()
    if raw_entries is not None:
        for record in raw_entries:
            table += struct.pack("<IIII", *record)
        return header + bytes(table)
    base = 16 + table_size
    for name, data in entries:
        name_bytes = name.encode()
        name_offset = base + len(blob)
        blob += name_bytes
        data_offset = base + len(blob)
        blob += data
        table += struct.pack("<IIII", name_offset, len(name_bytes), data_offset, len(data))
    return header + bytes(table) + bytes(blob)


def make_packs(out):
    packs = {}
    packs[1] = pack([("/res/hello.txt", b"hello from pack one\n"),
                     ("/res/sub/data.bin", bytes(range(256))),
                     ("/shadow.txt", b"served from the resource pack\n"),
                     ("relative/x.txt", b"registered under a relative path\n"),
                     ("/res/dup.txt", b"pack one\n"),
                     ("/res/./odd/../spelled.txt", b"normalised on registration\n")])
    packs[2] = pack([("/bad/magic.txt", b"x")], magic=b"QZVX")
    packs[3] = pack([("/bad/version.txt", b"x")], version=2)
    packs[4] = pack([("/bad/count.txt", b"x")], count=0)
    # The third entry's data runs past the end: the first two stay.
    good = pack([("/partial/one.txt", b"one"), ("/partial/two.txt", b"two"), ("/partial/three.txt", b"three")])
    size = len(good)
    records = []
    for i in range(3):
        records.append(struct.unpack("<IIII", good[16 + 16 * i:32 + 16 * i]))
    records[2] = (records[2][0], records[2][1], size - 2, 3)
    packs[5] = good[:16] + b"".join(struct.pack("<IIII", *r) for r in records) + good[16 + 48:]
    # A count whose table size wraps around in 32 bits (0x10000000 * 16 + 16 == 16).
    packs[6] = pack([("/bad/wrap-count.txt", b"x")], count=0x10000000)
    # The second entry's name offset plus length wraps around in 32 bits.
    first = pack([("/wrap/ok.txt", b"fine"), ("/wrap/bad.txt", b"bad")])
    records = [struct.unpack("<IIII", first[16 + 16 * i:32 + 16 * i]) for i in range(2)]
    records[1] = (0xFFFFFFF0, 0x20, records[1][2], records[1][3])
    packs[7] = first[:16] + b"".join(struct.pack("<IIII", *r) for r in records) + first[48:]
    packs[8] = pack([("/res/dup.txt", b"pack eight\n")])
    packs[9] = b"QZVF\x01\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00"  # 15 bytes: too short

    rc_lines = []
    for number, data in sorted(packs.items()):
        path = os.path.join(out, "pack%d.bin" % number)
        open(path, "wb").write(data)
        rc_lines.append('%d QZRVFS "%s"' % (number, path.replace("\\", "/")))
    open(os.path.join(out, "packs.rc"), "w").write("\n".join(rc_lines) + "\n")


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    lines = []
    make_zips(out, lines)
    make_host_tree(out, lines)
    make_packs(out)
    with open(os.path.join(out, "expected.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    open(os.path.join(out, "stamp"), "w").write("ok\n")


if __name__ == "__main__":
    main()
