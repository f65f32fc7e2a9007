#!/bin/sh
# Builds the link tree of the Windows link tests, which wine cannot make itself: a folder beside the tree
# and, inside the tree, files, a subfolder and a link to that outside folder.
set -e
root="$1"
rm -rf "$root"
mkdir -p "$root/outside" "$root/tree/sub"
echo keep > "$root/outside/keep.txt"
echo a > "$root/tree/a.txt"
echo b > "$root/tree/sub/b.txt"
ln -s "$root/outside" "$root/tree/toFolder"
