#!/usr/bin/env python3
# Lists a folder with os.scandir the way the file browser shows it: "." and "..", and anything that is
# neither a regular file nor a folder (fifos, sockets, devices), never; dot files count as hidden. Prints
# "D name" for folders, then "F name" for files, each in natural order with byte ties.
# Usage: scandir_listing.py folder files folders hidden (the last three 0 or 1).
import os
import stat
import sys
from functools import cmp_to_key

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_natural_order_cases import tie_broken  # noqa: E402


def main():
    folder = sys.argv[1]
    want_files, want_folders, want_hidden = (sys.argv[k] == "1" for k in (2, 3, 4))
    folders, files = [], []
    with os.scandir(folder) as entries:
        for entry in entries:
            name = os.fsencode(entry.name)
            mode = os.stat(entry.path).st_mode  # links are followed, as the browser's stat does
            if name in (b".", b".."):
                continue
            if name.startswith(b".") and not want_hidden:
                continue
            if stat.S_ISDIR(mode) and want_folders:
                folders.append(name)
            elif stat.S_ISREG(mode) and want_files:
                files.append(name)
    key = cmp_to_key(tie_broken)
    out = sys.stdout.buffer
    for name in sorted(folders, key=key):
        out.write(b"D " + name.hex().encode() + b"\n")
    for name in sorted(files, key=key):
        out.write(b"F " + name.hex().encode() + b"\n")


main()
