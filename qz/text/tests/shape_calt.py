#!/usr/bin/python3
"""Glyph ids HarfBuzz gives a few lines of code in Fira Code with contextual alternates alone.

Writes one line per text: the text, a tab, and hb-shape's "[id=cluster|...]" output.
"""
import os
import subprocess
import sys

FONT = "/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf"
FEATURES = "-liga,-clig,-dlig,-kern,-ccmp,-locl,-rlig,-rclt,+calt"
TEXTS = ["a->b", "x == y", "a != b", "p <=> q", "a || b", "www", "i++ --j", "f(x) => 1", "plain"]


def main():
    os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
    with open(sys.argv[1], "w") as out:
        for text in TEXTS:
            shaped = subprocess.run(
                ["hb-shape", f"--features={FEATURES}", "--no-glyph-names", "--no-positions", f"--text={text}", FONT],
                check=True, capture_output=True, text=True).stdout.strip()
            out.write(f"{text}\t{shaped}\n")


if __name__ == "__main__":
    main()
