"""Reads a DROPFILES block with struct and prints its fields and names, one per line (names as hex UTF-8)."""
import struct
import sys

data = open(sys.argv[1], "rb").read()
offset, x, y, non_client, wide = struct.unpack_from("<IiiII", data, 0)
print(f"header {offset} {x} {y} {non_client} {wide}")
assert wide == 1
names = []
at = offset
while True:
    end = at
    while struct.unpack_from("<H", data, end)[0] != 0:
        end += 2
    if end == at:
        at += 2
        break
    names.append(data[at:end].decode("utf-16-le"))
    at = end + 2
print(f"end {at} of {len(data)}")
for name in names:
    print("name " + name.encode("utf-8").hex())
