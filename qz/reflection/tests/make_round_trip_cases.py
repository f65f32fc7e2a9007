"""Random widget trees in resource text with random common keys, and what each key must read back
through QZWidget's property list at scale 1 and at scale 1.5, worked out here independently.

Each tree is written as "tree", its text lines each prefixed with "| ", one
"expect <widget index in pre-order> <key> <value at 1> <value at 1.5>" line per key, and "end".
"""
import random
import sys

GRAVITY = {"left": 1, "right": 2, "top": 4, "bottom": 8}
VISIBILITY = ["visible", "invisible", "gone"]
FLAGS = ["focusable", "key-click", "ignore-input", "no-background", "no-child-input", "inherit-mouse-cursor"]
WORDS = ["main", "ok", "cancel", "title", "volume", "meter", "knob", "x1"]


def fnv1a(text):
    h = 0x811C9DC5
    for b in text.encode():
        h ^= b
        h = (h * 0x01000193) & 0xFFFFFFFF
    return h


def scaled(v, scale):
    # The DPI ratio 96 : round(scale x 96), halves added before the integer division.
    to = int(scale * 96 + 0.5)
    return (v * to + 48) // 96


def widget(rng, lines, expects, depth, index):
    tabs = "\t" * depth
    is_int = rng.random() < 0.4
    lines.append(tabs + ("TestIntWidget" if is_int else "QZWidget"))
    keys = rng.sample(["id", "group-id", "flag", "opacity", "gravity", "visibility", "css-class", "tooltip",
                       "value", "padding", "lp", "inherit-font"], rng.randint(1, 8))
    inner = tabs + "\t"
    for key in keys:
        if key == "id":
            word = rng.choice(WORDS)
            lines.append(f"{inner}id {word}")
            expects.append((index, "id", fnv1a(word), fnv1a(word)))
        elif key == "group-id":
            n = rng.randint(1, 100000)
            lines.append(f"{inner}group-id {n}")
            expects.append((index, "group-id", n, n))
        elif key == "flag":
            flag = rng.choice(FLAGS)
            lines.append(f"{inner}{flag} true")
            expects.append((index, flag, 1, 1))
        elif key == "opacity":
            v = rng.randint(0, 8) / 8
            lines.append(f"{inner}opacity: {v}")
            expects.append((index, "opacity", v, v))
        elif key == "gravity":
            names = rng.sample(sorted(GRAVITY), rng.randint(1, 4))
            bits = 0
            for name in names:
                bits |= GRAVITY[name]
            lines.append(f"{inner}gravity {' '.join(names)}")
            expects.append((index, "gravity", bits, bits))
        elif key == "visibility":
            v = rng.randrange(3)
            lines.append(f"{inner}visibility {VISIBILITY[v]}")
            expects.append((index, "visibility", v, v))
        elif key == "css-class":
            word = rng.choice(WORDS)
            lines.append(f"{inner}css-class {word}")
            expects.append((index, "css-class", word, word))
        elif key == "tooltip":
            word = rng.choice(WORDS)
            lines.append(f"{inner}tooltip {word}")
            expects.append((index, "tooltip", word, word))
        elif key == "value" and is_int:
            n = rng.randint(-5000, 5000)
            lines.append(f"{inner}value {n}")
            expects.append((index, "value", n, n))
        elif key == "padding":
            sides = [rng.randint(0, 40) for _ in range(4)]
            lines.append(f"{inner}padding {' '.join(map(str, sides))}")
            for name, v in zip(["top", "right", "bottom", "left"], sides):
                expects.append((index, "padding." + name, scaled(v, 1.0), scaled(v, 1.5)))
        elif key == "lp":
            w = rng.randint(1, 500)
            h = rng.randint(1, 500)
            lines.append(f"{inner}lp")
            lines.append(f"{inner}\twidth {w}")
            lines.append(f"{inner}\tmax-height {h}")
            # Design units: not scaled.
            expects.append((index, "lp.min-width", w, w))
            expects.append((index, "lp.max-width", w, w))
            expects.append((index, "lp.max-height", h, h))
        elif key == "inherit-font":
            lines.append(f"{inner}inherit-font false")
            expects.append((index, "inherit-font", 0, 0))
    index += 1
    for _ in range(rng.randint(0, 2) if depth < 3 else 0):
        index = widget(rng, lines, expects, depth + 1, index)
    return index


def main():
    rng = random.Random(5013)
    out = []
    for _ in range(80):
        lines, expects = [], []
        index = 0
        for _ in range(rng.randint(1, 3)):
            index = widget(rng, lines, expects, 0, index)
        out.append("tree")
        out.extend("| " + line for line in lines)
        out.extend(f"expect {i} {key} {a} {b}" for i, key, a, b in expects)
        out.append("end")
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
