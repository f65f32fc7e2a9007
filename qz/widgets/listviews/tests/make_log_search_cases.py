#!/usr/bin/python3
"""Seeded scripts over random logs run through an independent model of the log search (standard library
only): matches by non-overlapping bytes.find, case folding by bytes.lower() (ASCII letters only), the scan
budget per step, the current match after next/previous with and without wrap, and following a selection.
Script lines (one operation each, followed by the expected state):
    rec <text hex> <repeat>      a record of the text repeated, appended and drained
    clear                        the log cleared
    query <text hex or -> <cs>   setQuery (- for the empty text)
    qclear                       clear()
    scan                         continueScan()
    next <wrap> / prev <wrap>    next / previous
    follow <record> <offset>     followSelection
    state <result> <current> <count> <nextRecord> <generation> <navigated> <jumpPending> <scroll record>
          <scroll offset> <scrolls> <matches hash>
<result> is continueScan's answer (0 for the other operations); the scroll target is the last one asked
of the owner and <scrolls> counts the requests; the hash is FNV-1a 64 over every match's record and
offset as little-endian 32-bit integers. The owner has no rows on screen (last row -1).
Usage: make_log_search_cases.py OUT"""

import random
import sys

BUDGET = 0x200000


def fnv(matches):
    h = 0xcbf29ce484222325
    for r, o in matches:
        for b in r.to_bytes(4, "little", signed=True) + o.to_bytes(4, "little", signed=True):
            h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


class Model:
    def __init__(self):
        self.records = []
        self.query = b""
        self.matches = []
        self.position = (0, 0)
        self.current = -1
        self.next_record = 0
        self.generation = 0
        self.cs = True
        self.navigated = True
        self.jump = False
        self.scroll = (0, 0)
        self.scrolls = 0

    def scroll_to(self, m):
        self.scroll = m
        self.scrolls += 1

    def scan(self, a, end):
        if not self.query:
            return max(a, end)
        q = self.query if self.cs else self.query.lower()
        budget = BUDGET
        while a < end:
            text = self.records[a] if self.cs else self.records[a].lower()
            at = text.find(q)
            while at >= 0:
                self.matches.append((a, at))
                at = text.find(q, at + len(q))
            budget -= len(self.records[a])
            a += 1
            if budget <= 0:
                break
        return a

    def lower_bound(self, p, wrap):
        if not self.matches:
            return -1
        lo, hi = 0, len(self.matches)
        while lo < hi:
            mid = (lo + hi) // 2
            if self.matches[mid] < p:
                lo = mid + 1
            else:
                hi = mid
        return 0 if wrap and lo == len(self.matches) else lo

    def set_query(self, text, cs):
        if text == self.query and cs == self.cs:
            if not self.navigated:
                self.navigated = True
                self.generation += 1
            return
        if not text:
            self.cs = cs
            if self.query:
                self.generation += 1
                self.matches = []
                self.next_record = 0
                self.current = -1
                self.jump = False
                self.query = b""
            self.scroll_to(self.matches[self.current] if self.current >= 0 else self.position)
            return
        self.generation += 1
        self.query, self.cs = text, cs
        self.matches, self.current, self.next_record = [], -1, 0
        self.navigated, self.jump = True, True
        n = len(self.records)
        if n == 0:
            return
        self.next_record = self.scan(0, n)
        i = self.lower_bound(self.position, False)
        if 0 <= i < len(self.matches):
            self.current, self.jump = i, False
            self.scroll_to(self.matches[i])
        elif self.next_record == n:
            self.jump = False
            self.current = 0 if self.matches else -1
            self.scroll_to(self.matches[0] if self.matches else self.position)
        elif not self.matches:
            return
        self.generation += 1

    def clear(self):
        if not self.query:
            return
        self.generation += 1
        self.matches, self.current, self.next_record, self.jump, self.query = [], -1, 0, False, b""

    def continue_scan(self):
        if not self.query:
            return False
        n = len(self.records)
        if n < self.next_record:
            self.matches, self.next_record, self.current = [], 0, -1
            self.generation += 1
            if n == 0:
                return True
        if self.next_record == n:
            return False
        before = len(self.matches)
        self.next_record = self.scan(self.next_record, n)
        finished = self.next_record == n
        fresh = len(self.matches) > before
        if not self.jump:
            if not fresh:
                return False
            i = self.lower_bound(self.position, True)
            if i != self.current:
                self.current = i
                self.generation += 1
            elif before == 0 or self.matches[before - 1][0] < -1:
                self.generation += 1
            return True
        target = self.position
        i = self.lower_bound(self.position, False)
        if 0 <= i < len(self.matches):
            self.current, self.jump, target = i, False, self.matches[i]
        elif not finished:
            if not fresh:
                return False
            self.generation += 1
            return True
        else:
            self.jump = False
            self.current = 0 if self.matches else -1
            if self.matches:
                target = self.matches[0]
        self.scroll_to(target)
        self.generation += 1
        return fresh or finished

    def step(self, forward, wrap):
        if not self.matches:
            self.current = -1
            return
        self.navigated = True
        last = len(self.matches) - 1
        if self.current >= 0:
            i = self.current + 1 if forward else self.current - 1
            if i > last:
                i = 0 if wrap else last
            if i < 0:
                i = last if wrap else 0
            self.position = self.matches[i]
            if i == self.current:
                return
            self.current = i
        elif forward:
            self.current = self.lower_bound(self.position, True)
            self.position = self.matches[self.current]
        else:
            i = min(self.lower_bound(self.position, False), last)
            if self.matches[i] > self.position:
                i = last if i == 0 else i - 1
            self.current = i
            self.position = self.matches[i]
        self.scroll_to(self.matches[self.current])
        self.generation += 1

    def follow(self, p):
        self.position = p
        if not self.matches:
            return
        i = min(self.lower_bound(p, False), len(self.matches) - 1)
        if i == self.current and not self.navigated:
            return
        self.generation += 1
        self.current = i
        self.navigated = False

    def state(self, result):
        return "state %d %d %d %d %d %d %d %d %d %d %d" % (
            int(result), self.current, len(self.matches), self.next_record, self.generation, int(self.navigated),
            int(self.jump), self.scroll[0], self.scroll[1], self.scrolls, fnv(self.matches))


ALPHABET = b"abAB eErRoO\xc4\xe4\x80:"
QUERIES = (b"ab", b"aa", b"AB", b"e", b"Error", b"\xc4", b"\xe4a", b"ro", b"b a", b"zz", b"abab")


def random_text(rng, n):
    return bytes(rng.choice(ALPHABET) for _ in range(n))


def script(rng, out):
    m = Model()
    out.append("script")
    for _ in range(rng.randint(20, 60)):
        kind = rng.random()
        result = 0
        if kind < 0.35:
            if rng.random() < 0.08:
                text, repeat = rng.choice((b"ab", b"aAb ", b"error: ")), rng.randint(20000, 160000)
            else:
                text, repeat = random_text(rng, rng.randint(0, 40)), rng.choice((1, 1, 1, 3))
            m.records.append(text * repeat)
            out.append("rec %s %d" % (text.hex() or "-", repeat))
        elif kind < 0.38:
            m.records = []
            out.append("clear")
        elif kind < 0.50:
            if rng.random() < 0.1:
                text = b""
            elif rng.random() < 0.5 and m.records and m.records[-1]:
                r = rng.choice(m.records)
                a = rng.randrange(len(r)) if r else 0
                text = bytes(c ^ 32 if rng.random() < 0.3 and chr(c).isalpha() else c for c in r[a:a + rng.randint(1, 4)])
            else:
                text = rng.choice(QUERIES)
            cs = rng.random() < 0.5
            m.set_query(text, cs)
            out.append("query %s %d" % (text.hex() or "-", int(cs)))
        elif kind < 0.53:
            m.clear()
            out.append("qclear")
        elif kind < 0.75:
            result = m.continue_scan()
            out.append("scan")
        elif kind < 0.92:
            forward, wrap = rng.random() < 0.5, rng.random() < 0.6
            m.step(forward, wrap)
            out.append("%s %d" % ("next" if forward else "prev", int(wrap)))
        else:
            rec = rng.randrange(len(m.records) + 1)
            off = rng.randint(0, 30)
            m.follow((rec, off))
            out.append("follow %d %d" % (rec, off))
        out.append(m.state(result))
    out.append("end")


def main():
    rng = random.Random(13211)
    out = []
    for _ in range(120):
        script(rng, out)
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


main()
