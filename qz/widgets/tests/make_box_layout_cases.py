#!/usr/bin/python3
"""Random box layouts and where their children go, computed independently of the C++ code.

Writes one block per layout:
  layout axis crossSize crossAlign distribution mainAlign dragResize reverse overflow spacing
         x y w h padL padT padR padB parentLength askW askH count
  child visibility gravity minW prefW maxW minH prefH maxH dependency k weight     (count lines)
  pref minW prefW maxW minH prefH maxH flags
  range overflowRange
  rect x y w h                                                                     (one per child that is not gone)
"""
import math
import random
import sys

UNRESTRICTED = 30000
UNBOUNDED = 10000
SQUEEZE = 4


def rnd(v):
    """Half away from zero, exactly as the C library's round does on doubles."""
    a = abs(v)
    t = math.floor(a)
    if a - t >= 0.5:
        t += 1
    return int(math.copysign(t, v)) if t != 0 else 0


def tdiv2(v):
    """Integer halving toward zero."""
    return -((-v) // 2) if v < 0 else v // 2


def clamp(v, lo, hi):
    return max(lo, min(v, hi))


class Child:
    def __init__(self, r):
        self.visibility = r.choice([0, 0, 0, 0, 1, 2])
        self.gravity = r.randrange(16)
        self.minW = r.choice([0, r.randrange(0, 60)])
        self.prefW = self.minW + r.randrange(0, 120) - (r.randrange(0, 30) if r.random() < 0.1 else 0)
        self.maxW = r.choice([UNBOUNDED, self.prefW + r.randrange(0, 200), max(self.prefW - r.randrange(0, 20), 0)])
        self.minH = r.choice([0, r.randrange(0, 40)])
        self.prefH = self.minH + r.randrange(0, 80)
        self.maxH = r.choice([UNBOUNDED, self.prefH + r.randrange(0, 100), self.prefH])
        self.dependency = 0
        self.k = 0
        if r.random() < 0.2:
            self.dependency = r.choice([1, 2])
            self.k = r.randrange(100, 6000)
        self.weight = 0.0

    def constraints(self, aw, ah):
        """The child's answer for an available size: a dependent height is ceil(k / width), a dependent
        width ceil(k / height), the other side of the available size or the preferred size standing in when
        that side is unrestricted."""
        minW, prefW, maxW, minH, prefH, maxH = self.minW, self.prefW, self.maxW, self.minH, self.prefH, self.maxH
        flags = 0
        if self.dependency == 1:
            base = aw if aw < UNRESTRICTED else prefW
            prefH = -(-self.k // max(base, 1))
            flags = 2
        elif self.dependency == 2:
            base = ah if ah < UNRESTRICTED else prefH
            prefW = -(-self.k // max(base, 1))
            flags = 1
        return [minW, prefW, maxW, minH, prefH, maxH, flags]


class Box:
    def __init__(self, r):
        self.axis = r.randrange(2)
        self.crossSize = r.randrange(3)
        self.crossAlign = r.randrange(4)
        self.distribution = r.randrange(5)
        self.mainAlign = r.randrange(4)
        self.dragResize = r.randrange(3)
        self.reverse = r.randrange(2)
        self.overflow = r.choice([0, 1, 2, 3, 4, 4])
        self.spacing = r.choice([0, 1, 5, 10, r.randrange(0, 30)])
        self.w = r.randrange(0, 900)
        self.h = r.randrange(0, 500)
        self.x = r.randrange(0, 200)
        self.y = r.randrange(0, 200)
        self.pad = [r.choice([0, r.randrange(0, 12)]) for _ in range(4)]
        self.parentLength = 2000
        self.ask = [r.choice([UNRESTRICTED, r.randrange(0, 900)]), r.choice([UNRESTRICTED, r.randrange(0, 500)])]
        self.children = [Child(r) for _ in range(r.randrange(0, 41))]
        for c in self.children:
            if self.dragResize == 1:
                c.weight = r.choice([1.0, r.uniform(0.1, 4.0)])
            elif self.dragResize == 2:
                c.weight = r.choice([0.0, float(r.randrange(0, 200)), r.uniform(0, 150)])

    # --- Helpers in main/cross terms.
    def order(self):
        return list(reversed(self.children)) if self.reverse else list(self.children)

    def counted(self):
        return [c for c in self.order() if c.visibility != 2]

    def gravity_pairs(self, c):
        horizontal = c.gravity & 3
        vertical = (c.gravity >> 2) & 3
        return (horizontal, vertical) if self.axis == 0 else (vertical, horizontal)

    def main_cross(self, raw):
        minW, prefW, maxW, minH, prefH, maxH, flags = raw
        if self.axis == 0:
            return [minW, prefW, maxW], [minH, prefH, maxH], flags
        swapped = ((flags & 1) << 1) | ((flags >> 1) & 1)
        return [minH, prefH, maxH], [minW, prefW, maxW], swapped

    def ask_child(self, c, p):
        return self.main_cross(c.constraints(p['cw'], p['ch']))

    def flexible(self, c):
        d = self.distribution
        return d == 1 or d == 4 or (d == 2 and self.gravity_pairs(c)[0] == 3)

    def fills_cross(self, c):
        return self.crossSize == 2 or (self.crossSize == 0 and self.gravity_pairs(c)[1] == 3)

    def weight_of(self, c):
        w = c.weight
        if not math.isfinite(w):
            w = 1.0 if self.dragResize == 1 else 0.0
        return w

    def apply_weight(self, triple, c):
        mn, pf, mx = triple
        w = self.weight_of(c)
        if self.dragResize == 2:
            n = rnd(clamp(w, 0.0, 30000.0))
            if n > 0:
                s = max(n, mn) if mx >= n else mx
                return [s, s, s]
            return [mn, pf, mx]
        if self.dragResize == 1 and not self.flexible(c):
            v = rnd(clamp(pf * w, 0.0, 30000.0))
            v = max(min(v, mx), mn)
            pf = v
            if w != 1.0:
                mn = v
        return [mn, pf, mx]

    def params(self, width, height, main):
        return {'cw': clamp(width, 0, UNRESTRICTED), 'ch': clamp(height, 0, UNRESTRICTED), 'avail': main,
                'sp': self.spacing, 'squeeze': self.overflow == SQUEEZE}

    # --- Measure.
    def measure(self, p):
        m = dict(minSum=0, prefSum=0, maxSum=0, crossMin=0, crossPref=0, crossExtent=0, lMin=0, lPref=0, lMax=0,
                 flags=0, grow=0, shrink=0, over=0, spare=0, extent=0, squeeze=0, sqMin=0, count=0)
        sp, A = p['sp'], p['avail']
        equal = self.distribution in (3, 4)
        for c in self.counted():
            main, cross, flags = self.ask_child(c, p)
            mn, pf, mx = self.apply_weight(main, c)
            m['flags'] |= flags
            m['crossMin'] = max(m['crossMin'], cross[0])
            m['crossPref'] = max(m['crossPref'], cross[1])
            m['lMin'] = max(m['lMin'], mn)
            m['lPref'] = max(m['lPref'], pf)
            m['lMax'] = max(m['lMax'], mx)
            cand = cross[2] if self.fills_cross(c) else min(cross[1], cross[2])
            m['crossExtent'] = max(m['crossExtent'], cand)
            m['count'] += 1
            if equal:
                continue
            m['minSum'] += mn + sp
            m['prefSum'] += pf + sp
            m['maxSum'] += mx + sp
            m['shrink'] += max(pf - mn, 0)
            if self.flexible(c):
                m['grow'] += max(0, min(max(A, pf + 1), mx) - pf)
            if p['squeeze']:
                m['sqMin'] += max(mn, 0)
        n = m['count']
        if n == 0:
            return m
        if equal:
            m['minSum'] = n * (m['lMin'] + sp) - sp
            m['prefSum'] = n * (m['lPref'] + sp) - sp
            m['maxSum'] = n * (m['lMax'] + sp) - sp
            m['shrink'] = max(m['lPref'] - m['lMin'], 0) * n
            if self.distribution == 4:
                m['grow'] = n * max(0, min(max(A, m['lPref'] + 1), m['lMax']) - m['lPref'])
        else:
            m['minSum'] -= sp
            m['prefSum'] -= sp
            m['maxSum'] -= sp
        d = m['prefSum'] - A
        m['over'] = d if d >= 1 else 0
        d = A - m['prefSum']
        m['spare'] = d if d >= 1 else 0
        m['extent'] = m['prefSum']
        if self.distribution not in (0, 3):
            m['extent'] += min(m['spare'], m['grow'])
        if p['squeeze']:
            m['squeeze'] = clamp(m['over'] - m['shrink'], 0, m['sqMin'])
        return m

    # --- One child's main size in the pass (growth or shrink share, then squeeze share).
    def size_main(self, c, p, m, rem):
        main, cross, flags = self.ask_child(c, p)
        mn, pf, mx = self.apply_weight(main, c)
        if self.distribution in (3, 4):
            mn, pf, mx = m['lMin'], m['lPref'], m['lMax']
        s = pf
        if rem['over'] < 1 or rem['shrink'] < 1:
            if rem['spare'] > 0 and rem['grow'] > 0 and self.flexible(c):
                g = max(0, min(max(p['avail'], s + 1), mx) - s)
                e = min(g, rnd(g / rem['grow'] * rem['spare']))
                rem['grow'] -= g
                rem['spare'] -= e
                s += e
        else:
            h = max(s - mn, 0)
            k = min(h, rnd(h / rem['shrink'] * rem['over']))
            rem['shrink'] -= h
            rem['over'] -= k
            s -= k
        if rem['squeeze'] > 0 and rem['sqMin'] > 0 and mn > 0:
            k = min(mn, rnd(mn / rem['sqMin'] * rem['squeeze']))
            rem['sqMin'] -= mn
            rem['squeeze'] -= k
            s -= k
        return s, cross, flags

    def dependent_cross(self, p, m):
        if not (m['flags'] & 2) or p['avail'] >= UNRESTRICTED:
            return
        rem = {k: m[k] for k in ('grow', 'spare', 'shrink', 'over', 'squeeze', 'sqMin')}
        for c in self.counted():
            s, first, _ = self.size_main(c, p, m, rem)
            second = self.requery(c, p, s)
            pref = max(second[1], first[1])
            m['crossMin'] = max(m['crossMin'], max(second[0], first[0]))
            m['crossPref'] = max(m['crossPref'], pref)
            e = max(second[1], first[2])
            m['crossExtent'] = max(m['crossExtent'], e if self.fills_cross(c) else min(e, pref))

    def requery(self, c, p, s):
        main_avail = clamp(s, 0, UNRESTRICTED)
        if self.axis == 0:
            raw = c.constraints(main_avail, p['ch'])
        else:
            raw = c.constraints(p['cw'], main_avail)
        return self.main_cross(raw)[1]

    def preferred(self):
        aw, ah = self.ask
        w = UNRESTRICTED if aw >= UNRESTRICTED else clamp(aw - self.pad[0] - self.pad[2], 0, UNRESTRICTED)
        h = UNRESTRICTED if ah >= UNRESTRICTED else clamp(ah - self.pad[1] - self.pad[3], 0, UNRESTRICTED)
        p = self.params(w, h, h if self.axis == 1 else w)
        m = self.measure(p)
        if m['count'] == 0:
            return [0] * 7
        self.dependent_cross(p, m)
        mainMin = 0 if p['squeeze'] else m['minSum']
        mainPref = m['prefSum']
        mainMax = m['maxSum']
        crossMax = m['crossExtent']
        if self.axis == 0:
            return [mainMin, mainPref, mainMax, m['crossMin'], m['crossPref'], crossMax, m['flags']]
        f = ((m['flags'] & 1) << 1) | ((m['flags'] >> 1) & 1)
        return [m['crossMin'], m['crossPref'], crossMax, mainMin, mainPref, mainMax, f]

    # --- The pass.
    def main_offset(self, extent, p):
        A = p['avail']
        if extent >= A:
            return 0
        if self.mainAlign == 1:
            return tdiv2(A - extent)
        if self.mainAlign == 3:
            return A - extent
        if self.mainAlign == 2:
            position = self.y if self.axis == 1 else self.x
            o = 0 + tdiv2(self.parentLength - extent) - position
            return clamp(o, 0, max(extent, A))
        return 0

    def layout(self):
        pw = self.w - self.pad[0] - self.pad[2]
        ph = self.h - self.pad[1] - self.pad[3]
        if self.axis == 0:
            mo, co, ml, cl = self.pad[0], self.pad[1], pw, ph
        else:
            mo, co, ml, cl = self.pad[1], self.pad[0], ph, pw
        p = self.params(pw, ph, ml)
        m = self.measure(p)
        sp = p['sp']
        start = mo + self.main_offset(m['extent'], p)
        rem = {k: m[k] for k in ('grow', 'spare', 'shrink', 'over', 'squeeze', 'sqMin')}
        rects = {}

        def place(c, pos, size, cross, flags):
            if flags & 2:
                second = self.requery(c, p, size)
                cross = [max(cross[0], second[0]), max(cross[1], second[1]), max(cross[2], second[1])]
            cs = min(cl, cross[2] if self.fills_cross(c) else cross[1])
            end = co + cl - cs
            cp = co
            if self.crossAlign == 0:
                cp = co + tdiv2(cl - cs)
            elif self.crossAlign == 2:
                cp = end
            elif self.crossAlign == 3:
                gc = self.gravity_pairs(c)[1]
                if gc == 2:
                    cp = end
                elif gc == 3:
                    cp = co + tdiv2(cl - cs)
            size = max(size, 0)
            cs = max(cs, 0)
            rects[id(c)] = (pos, cp, size, cs) if self.axis == 0 else (cp, pos, cs, size)

        p_pos = start
        if self.dragResize != 1:
            for c in self.counted():
                s, cross, flags = self.size_main(c, p, m, rem)
                place(c, p_pos, s, cross, flags)
                p_pos += s + sp
        else:
            saved = dict(rem)
            T = 0.0
            W = 0.0
            for c in self.counted():
                s, _, _ = self.size_main(c, p, m, rem)
                if self.flexible(c):
                    T += s + sp
                    W += (s + sp) * self.weight_of(c)
                p_pos += s + sp
            k = T / W if W >= 0.001 and T > 0 else 1.0
            rem = saved
            q = float(start)
            for c in self.counted():
                s, cross, flags = self.size_main(c, p, m, rem)
                share = float(s + sp)
                if self.flexible(c):
                    share *= self.weight_of(c) * k
                pos = rnd(q)
                size = rnd(q + share) - pos - sp
                place(c, pos, size, cross, flags)
                q += share
        a = p_pos - sp - start
        b = ml
        overflow_range = max(a - b, 0)
        ordered = [rects[id(c)] for c in self.children if c.visibility != 2]
        return overflow_range, ordered


def main():
    out = sys.argv[1]
    r = random.Random(4101)
    lines = []
    for _ in range(1500):
        box = Box(r)
        pref = box.preferred()
        overflow_range, rects = box.layout()
        lines.append('layout %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d' % (
            box.axis, box.crossSize, box.crossAlign, box.distribution, box.mainAlign, box.dragResize, box.reverse,
            box.overflow, box.spacing, box.x, box.y, box.w, box.h, box.pad[0], box.pad[1], box.pad[2], box.pad[3],
            box.parentLength, box.ask[0], box.ask[1], len(box.children)))
        for c in box.children:
            lines.append('child %d %d %d %d %d %d %d %d %d %d %r' % (
                c.visibility, c.gravity, c.minW, c.prefW, c.maxW, c.minH, c.prefH, c.maxH, c.dependency, c.k,
                c.weight))
        lines.append('pref %d %d %d %d %d %d %d' % tuple(pref))
        lines.append('range %d' % overflow_range)
        for rc in rects:
            lines.append('rect %d %d %d %d' % rc)
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
