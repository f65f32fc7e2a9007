#!/usr/bin/env python3
"""Writes a deflated zip archive of files, each stored under its path relative to a root folder.
Folders inside the root get their own entries. Entries carry a fixed date so the archive depends only
on the files. Usage:
    zip_files.py OUTPUT ROOT FILE...
"""
import sys
import zipfile
from pathlib import Path

FIXED_DATE = (2024, 1, 1, 0, 0, 0)


def add(archive, name, data):
    info = zipfile.ZipInfo(name, FIXED_DATE)
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = (0o40755 << 16) | 0x10 if name.endswith("/") else 0o100644 << 16
    archive.writestr(info, data)


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    output, root = Path(argv[1]), Path(argv[2])
    names = sorted(Path(f).relative_to(root).as_posix() for f in argv[3:])
    folders = sorted({"/".join(n.split("/")[:i]) + "/" for n in names for i in range(1, n.count("/") + 1)})
    output.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(output, "w") as archive:
        for folder in folders:
            add(archive, folder, b"")
        for name in names:
            add(archive, name, (root / name).read_bytes())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
