#!/usr/bin/python3
"""The window-set matching's edit scripts against a plain transcription of the algorithm: post-order
numbering, leftmost leaves, keyroots, forest distance with its backpointer tie rules, the per-cell
script store and reading it back. Usage: transcription.py <windowsetdump> [seed count]"""
import json
import subprocess
import sys

INF = 1e30
DELETE, INSERT, CHANGE, KEEP = 0, 1, 2, 3
NONE, S_DEL, S_INS, S_MATCH, S_SUB = 0, 1, 2, 3, 4


def post_order(root):
    nodes, leftmost, keyroots = [None], [0], []

    def walk(n, has_left):
        first = None
        for i, c in enumerate(n["children"]):
            k = walk(c, i > 0)
            if first is None:
                first = k
        nodes.append(n)
        k = len(nodes) - 1
        leftmost.append(leftmost[first] if first is not None else k)
        if has_left:
            keyroots.append(k)
        return k

    walk(root, False)
    # every node with a left sibling (in increasing order, as numbered), then the root
    keyroots.append(len(nodes) - 1)
    return nodes, leftmost, keyroots


def ins_del(n):
    return INF if n["kind"] <= 2 else n["cost"]


def rename(a, b):
    if a["kind"] != b["kind"]:
        return INF
    k = a["kind"]
    if k == 3:
        return abs(a["position"] - b["position"])
    if k == 5:
        if a["identity"] != b["identity"]:
            return INF
        if a["split"] and b["split"] and a["split"] != b["split"]:
            return max(a["weight"], b["weight"])
        return 0.0
    if k == 6:
        return 0.0 if a["identity"] == b["identity"] else INF
    return 0.0


def match(ta, tb):
    A, la, ka = post_order(ta)
    B, lb, kb = post_order(tb)
    n, m = len(A) - 1, len(B) - 1
    tree = [[0.0] * (m + 1) for _ in range(n + 1)]
    forest = [[0.0] * (m + 1) for _ in range(n + 1)]
    back = [[None] * (m + 1) for _ in range(n + 1)]
    index = {}
    store = []
    for i in ka:
        for j in kb:
            a, b = la[i], lb[j]
            forest[a - 1][b - 1] = 0.0
            for x in range(a - 1, i + 1):
                for y in range(b - 1, j + 1):
                    back[x][y] = None
            for x in range(a, i + 1):
                forest[x][b - 1] = forest[x - 1][b - 1] + ins_del(A[x])
                back[x][b - 1] = (S_DEL, DELETE, x - 1, b - 1, x, 0, 0, 0)
            for y in range(b, j + 1):
                forest[a - 1][y] = forest[a - 1][y - 1] + ins_del(B[y])
                back[a - 1][y] = (S_INS, INSERT, a - 1, y - 1, 0, y, 0, 0)
            for x in range(a, i + 1):
                for y in range(b, j + 1):
                    D = forest[x - 1][y] + ins_del(A[x])
                    I = forest[x][y - 1] + ins_del(B[y])
                    if la[x] == a and lb[y] == b:
                        R = forest[x - 1][y - 1] + rename(A[x], B[y])
                        M = min(D, I, R)
                        forest[x][y] = tree[x][y] = M
                        if D <= M:
                            back[x][y] = (S_DEL, DELETE, x - 1, y, x, 0, 0, 0)
                        elif I > M:
                            kind = KEEP if forest[x - 1][y - 1] == M else CHANGE
                            back[x][y] = (S_MATCH, kind, x - 1, y - 1, x, y, 0, 0)
                        else:
                            back[x][y] = (S_INS, INSERT, x, y - 1, 0, y, 0, 0)
                        first = len(store)
                        r, c = x, y
                        while back[r][c] is not None:
                            store.append(back[r][c])
                            r, c = back[r][c][2], back[r][c][3]
                        index[(x, y)] = (first, len(store) - first)
                    else:
                        S = forest[la[x] - 1][lb[y] - 1] + tree[x][y]
                        M = min(D, I, S)
                        forest[x][y] = M
                        if D <= M:
                            back[x][y] = (S_DEL, DELETE, x - 1, y, x, 0, 0, 0)
                        elif I <= M:
                            back[x][y] = (S_INS, INSERT, x, y - 1, 0, y, 0, 0)
                        else:
                            back[x][y] = (S_SUB, KEEP, la[x] - 1, lb[y] - 1, 0, 0, x, y)

    def read(cell):
        first, count = index.get(cell, (-1, 0))
        out = []
        for k in range(first + count - 1, first - 1, -1):
            e = store[k]
            if e[0] == S_SUB:
                out.extend(read((e[6], e[7])))
            else:
                out.append((e[1], e[4], e[5]))
        return out

    script = []
    for kind, x, y in read((n, m)):
        if kind == DELETE:
            cost = ins_del(A[x])
        elif kind == INSERT:
            cost = ins_del(B[y])
        else:
            cost = rename(A[x], B[y])
        script.append((kind, x, y, cost))
    return tree[n][m], script


def close(a, b):
    return abs(a - b) <= 1e-9 * max(1.0, abs(a))


def main():
    dump = sys.argv[1]
    seed = sys.argv[2] if len(sys.argv) > 2 else "20261215"
    count = sys.argv[3] if len(sys.argv) > 3 else "500"
    out = subprocess.run([dump, "pairs", seed, count, "59"], check=True, capture_output=True, text=True).stdout
    lines = [l for l in out.split("\n") if l]
    if len(lines) != int(count):
        print(f"expected {count} pairs, got {len(lines)}", file=sys.stderr)
        return 1
    failures = 0
    entries = 0
    for i, line in enumerate(lines):
        pair = json.loads(line)
        distance, script = match(pair["a"], pair["b"])
        ours = [tuple(e) for e in pair["script"]]
        entries += len(script)
        bad = not close(distance, pair["distance"]) or len(ours) != len(script)
        if not bad:
            for (k1, x1, y1, c1), (k2, x2, y2, c2) in zip(script, ours):
                if k1 != k2 or x1 != x2 or y1 != y2 or not close(c1, c2):
                    bad = True
                    break
        if bad:
            failures += 1
            if failures <= 3:
                print(f"pair {i}: distance {distance} vs {pair['distance']}\n  expected {script}\n  ours     {ours}",
                      file=sys.stderr)
    print(f"{len(lines)} pairs, {entries} script entries, {failures} pairs differ")
    return 0 if failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
