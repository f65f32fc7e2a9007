#!/usr/bin/python3
"""Twin trees with links for the recursive delete.

make DIR SEED: builds DIR/ours and DIR/theirs, each a random tree "tree" holding files, folders and
links (to a folder and a file outside the tree, to an ancestor, to nowhere), beside an "outside"
folder; then removes DIR/theirs/tree with shutil.rmtree, which deletes links without following them.
list DIR: prints every entry below DIR, sorted, as "<kind> <relative path>" without following links
(l link, d folder, f file).
"""
import os
import random
import shutil
import sys


def build(root, rng):
    outside = os.path.join(root, "outside")
    os.makedirs(os.path.join(outside, "inner"))
    for name in ("keep.txt", "inner/deep.txt"):
        with open(os.path.join(outside, name), "w") as f:
            f.write(name)
    tree = os.path.join(root, "tree")
    os.makedirs(tree)
    folders = [tree]
    for i in range(rng.randint(5, 40)):
        parent = rng.choice(folders)
        kind = rng.choice(["file", "file", "folder", "link_folder", "link_file", "link_up", "link_none"])
        path = os.path.join(parent, "e%d%s" % (i, rng.choice(["", ".txt", " x"])))
        if kind == "file":
            with open(path, "w") as f:
                f.write("x" * rng.randint(0, 100))
        elif kind == "folder":
            os.mkdir(path)
            folders.append(path)
        elif kind == "link_folder":
            os.symlink(outside, path)
        elif kind == "link_file":
            os.symlink(os.path.join(outside, "keep.txt"), path)
        elif kind == "link_up":
            os.symlink(rng.choice([p for p in folders if path.startswith(p + "/")]), path)
        else:
            os.symlink(os.path.join(root, "nowhere"), path)


def listing(root):
    lines = []
    for top, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(top, name)
            kind = "l" if os.path.islink(path) else ("d" if os.path.isdir(path) else "f")
            lines.append("%s %s" % (kind, os.path.relpath(path, root)))
    return sorted(lines)


def main():
    if sys.argv[1] == "make":
        for twin in ("ours", "theirs"):
            build(os.path.join(sys.argv[2], twin), random.Random(int(sys.argv[3])))
        shutil.rmtree(os.path.join(sys.argv[2], "theirs", "tree"))
    else:
        print("\n".join(listing(sys.argv[2])))


main()
