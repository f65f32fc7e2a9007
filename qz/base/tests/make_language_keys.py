#!/usr/bin/python3
"""Writes the keys of the language-file fixtures with the hashes the language table must use.

Usage: make_language_keys.py OUTPUT LANGUAGE_FILE...
Each top-level line "key text" becomes "file<TAB>hash<TAB>text" (hash in decimal).
"""
import os
import sys


def fnv1a_signed(text):
    # 32-bit FNV-1a over the UTF-8 bytes, each taken as a signed char and sign-extended.
    h = 0x811C9DC5
    for b in text.encode("utf-8"):
        h = ((h ^ ((b - 256 if b > 127 else b) & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
    return h


def main():
    output, sources = sys.argv[1], sys.argv[2:]
    lines = []
    for source in sources:
        with open(source, encoding="utf-8") as f:
            for line in f.read().split("\n"):
                if not line or line[0] in "\t #":
                    continue
                key, _, text = line.partition(" ")
                lines.append(f"{os.path.basename(source)}\t{fnv1a_signed(key)}\t{text}\n")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.writelines(lines)


if __name__ == "__main__":
    main()
