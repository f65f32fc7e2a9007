#!/usr/bin/python3
"""Writes kinetic-scrolling cases: seeded scripts run through a transcription of the kinetic-scroll rules
(drag with rubber band, release speed, fling curve, spring back, smoothed animated scrolling, wheel zoom,
touch-pad gestures, tracking a widget into view)
written here apart from the C++ code, and reference physics from scipy: the spring's differential
equation, the fling's speed integral and the smoothing filter's bilinear transform.

Floats are written as hexadecimal. Lines:
  script <minX> <maxX> <minY> <maxY> <width> <height> <dpi> <lock> <noOverscroll>
  <op> <args> = <posX> <posY> <mode> <zoomX>        ops: drag dx dy, release, settle, frame dt,
                                                    by dx dy accumulate, to x y, outside x y, zoom dy,
                                                    gesture-begin x y, gesture sx sy x y, gesture-end,
                                                    track x y w h modeX modeY duration, move-tracked x y
  end
  spring <x0> <v> <dt> <n> <x_1> ... <x_n>         displacement after each of n steps of dt
  fling <v> <dpiRatio> <fps> <distance>             the fling's whole travel
  filter <dt> <n> <y_1> ... <y_n>                   the unit step response after each frame
"""
import math
import random
import sys

import numpy as np
from scipy import integrate, signal

IDLE, DRAGGING, FLINGING, ANIMATED, GESTURE, ZOOMING = range(6)
INT64_MAX = 2 ** 63 - 1


def rnd(v):
    """Half away from zero."""
    a = abs(v)
    f = math.floor(a)
    r = f + 1 if a - f >= 0.5 else f
    return int(-r if v < 0 else r)


def sign(v):
    return -1.0 if v < 0 else (1.0 if v > 0 else 0.0)


def clamp(v, lo, hi):
    return max(lo, min(v, hi))


def band(r, e):
    e = max(e, 1.0)
    c = clamp(abs(r) / e, 0.0, 3.0)
    return sign(r) * 0.17333333333333334 * e * (1.0 - (1.0 - c) ** 3)


def band_inverse(d, e):
    e = max(e, 1.0)
    k = max(1.0 - abs(d) * 5.769230769230768 / e, -8.0)
    return sign(d) * e * (1.0 - math.cbrt(k))


def log_map(lo, hi, t):
    if not 0.0 < lo < hi:
        return lo
    return lo * 2.0 ** (math.log2(hi / lo) * t)


def log_unmap(lo, hi, x):
    if not 0.0 < lo < hi:
        return 0.0
    return math.log2(min(max(x, lo), hi) / lo) / math.log2(hi / lo)


def log_slope(lo, hi):
    return 1.0 / math.log2(hi / lo) if 0.0 < lo < hi else 1.0


TABLE = [(6.15, 7.073, 1.788, 0.949), (8.15, 5.339, 1.194, 1.048), (8.96, 4.822, 1.335, 0.798),
         (9.23, 4.248, 1.47, 0.765), (9.47, 3.85, 1.499, 0.691)]


def into_view(s, w, vs, vw, margin, mode):
    """The scroll change along one axis that shows [s, s + w) in the view [vs, vs + vw) by a mode."""
    grow = min(margin, max(vw - w, 0))
    s -= grow
    w += 2 * grow
    te, ve = s + w, vs + vw

    def start():
        d = max(te - ve, 0)
        return s - vs if s < vs + d else d

    def end():
        d = s - vs if s < vs else 0
        return te - ve if te > ve else d

    if mode == 1:
        return start()
    if mode == 2:
        return end()
    if mode == 3:
        if s <= vs and te >= ve:
            return 0
        a, b = start(), end()
        return a if abs(a) < abs(b) else b
    if mode == 4:
        half = (w - vw) // 2 if w >= vw else -((vw - w) // 2)
        return s + half - vs
    return 0


def fling_parameters(s):
    L = math.log(s)
    if L <= TABLE[0][0]:
        return TABLE[0][1:]
    if L >= TABLE[-1][0]:
        return TABLE[-1][1:]
    for lo, hi in zip(TABLE, TABLE[1:]):
        if L <= hi[0]:
            f = (L - lo[0]) / (hi[0] - lo[0])
            return tuple(a + (b - a) * f for a, b in zip(lo[1:], hi[1:]))
    raise AssertionError


class Fling:
    def __init__(self):
        self.finished = True
        self.A, self.B, self.u0, self.T, self.t, self.dir, self.dpi = 4.0, 1.4, 0.0, 0.0, 0.0, 1.0, 1.0

    def start(self, v, dpi):
        self.dir = 1.0 if v >= 0 else -1.0
        self.dpi = max(dpi, 1.0)
        self.t = 0.0
        self.finished = False
        s = abs(v) / self.dpi
        if s < 1:
            self.finished, self.T = True, 0.0
            return
        self.A, self.B, C = fling_parameters(s)
        self.u0 = C * s
        self.T = (math.log(max(self.u0, 1.0)) / self.A) ** (1.0 / self.B)

    def step(self, dt):
        if self.finished:
            return 0.0
        t0 = self.t
        self.t = self.t + dt
        if self.t >= self.T:
            self.t, self.finished = self.T, True
        m, h = (t0 + self.t) / 2, (self.t - t0) * 0.2886751346
        return (math.exp(-self.A * (m - h) ** self.B) + math.exp(-self.A * (m + h) ** self.B)) * self.u0 * \
            ((self.t - t0) * 0.5 * self.dir) * self.dpi

    def speed(self):
        return math.exp(-self.A * self.t ** self.B) * self.dir * self.u0 * self.dpi


R1, R2 = -33.68873032765816, -7.420879254530768


class Spring:
    def __init__(self, x, v, threshold, below, time_scale):
        self.threshold = max(threshold, 0.5)
        self.t, self.done, self.below, self.scale = 0.0, False, below, time_scale
        self.c1 = (clamp(v, -5000.0, 5000.0) - x * R2) * -0.03806934938134405
        self.c2 = x - self.c1

    def step(self, dt):
        if self.done:
            return 0.0
        self.t += dt * self.scale
        x = self.c2 * math.exp(R2 * self.t) + self.c1 * math.exp(R1 * self.t)
        if abs(x) < self.threshold:
            self.done = True
            return 0.0
        return x


class Filter:
    def __init__(self, v=0.0):
        self.reset(v)

    def reset(self, v):
        self.base, self.s1, self.s2, self.first = v, 0.0, 0.0, True

    def step(self, x, dt):
        if self.first:
            self.first, dt = False, 0.004166666666666667
        g = math.tan(math.pi * min(dt * 20 * 0.125, 0.47))
        for _ in range(8):
            e = x - self.base
            hp = (e - (1 + g) * self.s1 - self.s2) / (1 + g * (1 + g))
            bp = g * hp + self.s1
            lp = g * bp + self.s2
            self.s1 = 2 * g * hp + self.s1
            self.s2 = 2 * g * bp + self.s2
        return lp + self.base


class Axis:
    def __init__(self):
        self.samples = []  # (dt, delta), newest last; only the newest 128 count
        self.fling = Fling()
        self.spring = None
        self.filter = Filter()
        self.target = 0.0
        self.position = 0
        self.raw = 0
        self.fraction = 0.0
        self.over = False
        self.relative = True


class Widget:
    """One scrollable widget in a root that cannot scroll; zoomable over 0.05..20 on x."""

    def __init__(self, lo, hi, w, h, dpi, lock, no_over):
        self.lo, self.hi = lo, hi  # [minX, minY], [maxX, maxY]
        self.pos = [0, 0]
        self.size = (w, h)
        self.ratio = dpi / 96.0
        self.lock, self.no_over = lock, no_over
        self.zoom = [1.0, 1.0]

    def set(self, x, y, clamped):
        p = [x, y]
        if clamped:
            p = [clamp(p[i], self.lo[i], max(self.lo[i], self.hi[i])) for i in range(2)]
        self.pos = p

    def overscroll(self, i):
        p = self.pos[i]
        return p - self.lo[i] if p < self.lo[i] else (p - self.hi[i] if p > self.hi[i] else 0)

    def chain(self, d):
        """Scrolls by d, clamped to the range; the part handed on (the root above absorbs nothing)."""
        if d == [0, 0]:
            return [0, 0]
        before = list(self.pos)
        target = [clamp(before[i] + d[i], self.lo[i], max(self.lo[i], self.hi[i])) if d[i] else before[i]
                  for i in range(2)]
        self.set(target[0], target[1], False)
        left = list(d)
        for i in range(2):
            if (d[i] < 0 and self.pos[i] > self.lo[i]) or (d[i] > 0 and self.pos[i] < self.hi[i]):
                left[i] = d[i] + before[i] - target[i]
        return left

    def set_zoom(self, zx, zy):
        self.zoom = [clamp(zx, 0.05, 20.0), clamp(zy, 1.0, 1.0)]


class State:
    def __init__(self, widget):
        self.w = widget
        self.now = 0.0
        self.clear()

    def clear(self):
        self.axes = [Axis(), Axis()]
        self.mode = IDLE
        self.lock = 0
        self.last = 0.0
        self.ztarget = [1.0, 1.0]
        self.tracked = None  # the tracked widget's rect in content coordinates
        self.last_rect = (9999, 9999, 9999, 9999)

    def stop(self):
        if self.mode != IDLE:
            self.clear()

    # Drag.
    def drag(self, d):
        w = self.w
        if self.mode != DRAGGING:
            self.stop()
            self.last = self.now - 0.016
            self.mode = DRAGGING
            self.lock = 0
            for i, a in enumerate(self.axes):
                o = w.overscroll(i)
                a.position = w.pos[i]
                a.raw = rnd(band_inverse(o, w.size[i]))
                a.over = o != 0
        if w.lock and self.lock == 0 and d != [0, 0]:
            self.lock = 1 if abs(d[0]) > abs(d[1]) else 2
        if self.lock == 1:
            d = [d[0], 0]
        elif self.lock == 2:
            d = [0, d[1]]
        dt = max(self.now - self.last, 0.0)
        self.last = self.now
        for i, a in enumerate(self.axes):
            o = w.overscroll(i)
            a.over = o != 0
            if a.over and abs(d[i]) > 0 and abs(o) <= abs(d[i]) and d[i] * sign(o) < 1:
                a.position = clamp(a.position, w.lo[i], max(w.lo[i], w.hi[i]))
                a.over, a.raw = False, 0
        left = w.chain([0 if a.over else d[i] for i, a in enumerate(self.axes)])
        left = [d[i] if a.over else left[i] for i, a in enumerate(self.axes)]
        for i, a in enumerate(self.axes):
            a.samples.append((dt, float(d[i])))
        for i, a in enumerate(self.axes):
            lo, hi, e, l = w.lo[i], w.hi[i], float(w.size[i]), left[i]
            a.position = w.pos[i]
            if w.no_over or l == 0:
                continue
            if not a.over:
                if lo >= hi:
                    continue
                a.over, a.raw = True, l
                a.position = (lo if l < 0 else hi) + rnd(band(l, e))
            elif l * a.raw < 0:
                edge = lo if a.raw < 1 else hi
                shown = rnd(band(a.raw, e))
                if abs(l) < abs(shown):
                    g = l + shown
                    a.raw = rnd(band_inverse(g, e))
                else:
                    a.over, a.raw, g = False, 0, 0
                a.position = edge + rnd(g)
            else:
                a.raw += l
                a.position = (lo if a.raw < 1 else hi) + rnd(band(a.raw, e))
        if [a.position for a in self.axes] != w.pos:
            w.set(self.axes[0].position, self.axes[1].position, False)

    def velocity(self, i, time_scale):
        a, w = self.axes[i], self.w
        o = w.overscroll(i)
        a.raw, a.over = o, o != 0
        if a.over:
            a.spring = Spring(float(o), 0.0, w.ratio, o < 0, time_scale)
            return 0.0
        T = D = peak = 0.0
        newest = a.samples[::-1][:128]
        for k, (dt, delta) in enumerate(newest):
            if k >= 3 and delta * newest[k - 1][1] < 0:
                break
            T += dt
            D += delta
            if k >= 1 and dt + newest[k - 1][0] > 1e-4:
                v = (delta + newest[k - 1][1]) / (dt + newest[k - 1][0])
                if abs(v) > abs(peak):
                    peak = v
            if T > 0.05:
                break
        if abs(D) < 5:
            return 0.0
        v = D / (T + 0.00001)
        if peak != 0:
            v = 0.3 * v + 0.7 * peak
        return clamp(v, -64000.0, 64000.0)

    def release(self, time_scale):
        dt = self.now - self.last
        for a in self.axes:
            if dt > 0.05:
                a.samples = []
            elif dt > 0:
                a.samples.append((dt, 0.0))
        v = [self.velocity(0, time_scale), self.velocity(1, time_scale)]
        if not any(a.over for a in self.axes) and abs(v[0]) < 0.01 and abs(v[1]) < 0.01:
            self.fling(0.0, 0.0)
            return
        self.fling(v[0], v[1])
        for a in self.axes:
            a.samples = []

    def fling(self, vx, vy):
        for i, a in enumerate(self.axes):
            a.position = self.w.pos[i]
            a.fraction = 0.0
            if a.over:
                a.fling.finished = True
            else:
                a.fling.start((vx, vy)[i], self.w.ratio)
        self.mode = FLINGING

    def settle(self):
        if self.mode in (DRAGGING, FLINGING) and any(a.over for a in self.axes):
            if self.mode == DRAGGING:
                self.release(0.8)
            for a in self.axes:
                a.fling.finished = True
            return
        self.stop()

    def step_fling(self, frame_dt):
        w = self.w
        dt = min(self.now - self.last, frame_dt)
        if dt <= 0:
            return
        n = [0, 0]
        for i, a in enumerate(self.axes):
            s = 0.0 if a.over else a.fling.step(dt)
            total = s + a.fraction
            n[i] = rnd(total)
            a.fraction = total - n[i]
        left = w.chain(n) if n != [0, 0] else n
        if not w.no_over:
            for i, a in enumerate(self.axes):
                lo, hi, p = w.lo[i], w.hi[i], w.pos[i]
                if not a.over and not a.fling.finished and left[i] != 0 and lo < hi and (p <= lo or p >= hi):
                    a.spring = Spring(0.0, a.fling.speed(), w.ratio, p <= lo, 1.0)
                    a.over, a.fraction = True, 0.0
        if any(a.over for a in self.axes):
            p = list(w.pos)
            for i, a in enumerate(self.axes):
                if a.over:
                    p[i] = (w.lo[i] if a.spring.below else w.hi[i]) + rnd(a.spring.step(dt))
            w.set(p[0], p[1], False)
        if all(a.spring.done if a.over else a.fling.finished for a in self.axes):
            self.stop()
            return
        if not (n == [0, 0] and not any(a.over for a in self.axes)):
            for i, a in enumerate(self.axes):
                a.position = w.pos[i]

    # Animated scrolling.
    def begin_animated(self):
        if self.mode == ANIMATED:
            return
        self.stop()
        self.mode = ANIMATED
        for i, a in enumerate(self.axes):
            a.position = self.w.pos[i]
            a.target = float(self.w.pos[i])
            a.filter.reset(float(self.w.pos[i]))

    def scroll_by(self, d, accumulate):
        if self.tracked is not None:
            self.stop()
        self.begin_animated()
        for i, a in enumerate(self.axes):
            a.relative = True
            a.target = a.target + d[i] * 1.0 if accumulate else a.position + d[i] * 1.0

    def scroll_to(self, p):
        if self.tracked is not None:
            self.stop()
        self.begin_animated()
        for i, a in enumerate(self.axes):
            a.target, a.relative = float(p[i]), False

    def track(self, rect, modes, duration):
        self.begin_animated()
        self.tracked = tuple(rect)
        self.track_duration = duration
        self.track_start = self.now
        self.modes = list(modes)
        self.last_rect = (9999, 9999, 9999, 9999)

    def step_animated(self, frame_dt):
        w = self.w
        for i, a in enumerate(self.axes):
            if w.pos[i] != a.position:
                if a.relative:
                    a.target += w.pos[i] - a.position
                a.filter.base += w.pos[i] - a.position
                a.position = w.pos[i]
        settled = True
        if self.tracked is not None:
            elapsed = self.now - self.track_start
            if elapsed >= self.track_duration + 2.0:
                self.stop()
                return
            margin = rnd(15 * w.ratio)
            tx, ty, tw, th = self.tracked
            rx, ry = tx - w.pos[0], ty - w.pos[1]  # in the view, which sits at the root's origin
            self.axes[0].target = float(w.pos[0] + into_view(rx, tw, 0, w.size[0], margin, self.modes[0]))
            self.axes[1].target = float(w.pos[1] + into_view(ry, th, 0, w.size[1], margin, self.modes[1]))
            visible = rx < w.size[0] and rx + tw > 0 and ry < w.size[1] and ry + th > 0
            settled = elapsed >= 1.0 and self.tracked == self.last_rect and visible
            self.last_rect = self.tracked
        step = [0, 0]
        for i, a in enumerate(self.axes):
            nxt = rnd(a.filter.step(a.target, frame_dt))
            step[i] = clamp(nxt - a.position, -2 ** 31, 2 ** 31 - 1)
            a.position += step[i]
        left = w.chain(step)
        blocked = [left[0] != 0, left[1] != 0]
        if settled and all(a.position == rnd(a.target) or blocked[i] for i, a in enumerate(self.axes)):
            self.stop()
            return
        for i, a in enumerate(self.axes):
            if blocked[i]:
                a.position = w.pos[i]
                a.target = float(w.pos[i])
                a.filter.reset(float(w.pos[i]))
            elif w.pos[i] != a.position:
                a.target += w.pos[i] - a.position
                a.filter.base += w.pos[i] - a.position
                a.position = w.pos[i]

    # Touch-pad gestures: the zoom follows the scale pair (the widget's axes are not linked) and the
    # content follows the point, unclamped; the end hands over as a release does.
    def gesture_begin(self, point):
        if self.mode == GESTURE:
            return
        self.stop()
        self.mode = GESTURE
        self.anchor = list(point)

    def gesture_update(self, scales, point):
        self.gesture_begin(point)
        w = self.w
        w.set_zoom(clamp(scales[0] * w.zoom[0], 0.05, 20.0), clamp(scales[1] * w.zoom[1], 1.0, 1.0))
        w.set(w.pos[0] + self.anchor[0] - point[0], w.pos[1] + self.anchor[1] - point[1], False)
        self.anchor = list(point)

    # Wheel zoom (x only: the widget's y range is closed).
    def zoom(self, dy):
        w = self.w
        if self.mode != ZOOMING:
            self.stop()
            self.mode = ZOOMING
            self.ztarget = list(w.zoom)
            self.axes[0].filter.reset(log_unmap(0.05, 20.0, w.zoom[0]))
            self.axes[1].filter.reset(log_unmap(1.0, 1.0, w.zoom[1]))
        k = log_slope(0.05, 20.0)
        self.ztarget = [clamp(log_map(0.05, 20.0, log_unmap(0.05, 20.0, w.zoom[0]) - k * dy), 0.05, 20.0),
                        clamp(w.zoom[1], 1.0, 1.0)]

    def step_zoom(self, frame_dt):
        ux, uy = log_unmap(0.05, 20.0, self.ztarget[0]), log_unmap(1.0, 1.0, self.ztarget[1])
        fx = self.axes[0].filter.step(ux, frame_dt)
        fy = self.axes[1].filter.step(uy, frame_dt)
        if abs(ux - fx) >= 0.00001 or abs(uy - fy) >= 0.00001:
            self.w.set_zoom(log_map(0.05, 20.0, clamp(fx, 0, 1)), log_map(1.0, 1.0, clamp(fy, 0, 1)))
        else:
            self.w.set_zoom(*self.ztarget)
            self.stop()

    def frame(self, dt):
        self.now += dt
        if self.mode == FLINGING:
            self.step_fling(dt)
        elif self.mode == ANIMATED:
            self.step_animated(dt)
        elif self.mode == ZOOMING:
            self.step_zoom(dt)


def script(rng, out):
    hi = [rng.choice([0, 300, 5000]), rng.choice([400, 2000, 100000])]
    size = (rng.randint(80, 600), rng.randint(80, 600))
    dpi = rng.choice([96, 120, 144, 192])
    w = Widget([0, 0], hi, size[0], size[1], dpi, rng.random() < 0.3, rng.random() < 0.2)
    w.pos = [rng.randint(0, hi[0]), rng.randint(0, hi[1])]
    s = State(w)
    s.now = 1.0
    fps = rng.choice([60.0, 144.0])
    out.write(f"script 0 {hi[0]} 0 {hi[1]} {size[0]} {size[1]} {dpi} {int(w.lock)} {int(w.no_over)} "
              f"{w.pos[0]} {w.pos[1]}\n")

    def emit(op):
        out.write(f"{op} = {w.pos[0]} {w.pos[1]} {s.mode} {w.zoom[0].hex()}\n")

    def frames(n):
        for _ in range(n):
            dt = 1.0 / fps * rng.uniform(0.7, 1.4)
            s.frame(dt)
            emit(f"frame {dt.hex()}")
            if s.mode == IDLE:
                break

    for _ in range(rng.randint(2, 5)):
        kind = rng.choice(["drag", "drag", "fling-out", "by", "to", "zoom", "gesture", "track"])
        if kind in ("drag", "fling-out"):
            big = kind == "fling-out"
            for _ in range(rng.randint(1, 12)):
                d = [rng.randint(-60, 60) * (4 if big else 1), rng.randint(-80, 80) * (4 if big else 1)]
                s.drag(d)
                emit(f"drag {d[0]} {d[1]}")
                dt = 1.0 / fps * rng.uniform(0.5, 1.5)
                s.now += dt
                emit(f"time {dt.hex()}")
            if rng.random() < 0.8:
                s.release(0.8)
                emit("release")
            else:
                s.settle()
                emit("settle")
            frames(rng.randint(20, 400))
        elif kind == "by":
            for _ in range(rng.randint(1, 3)):
                d = [rng.randint(-400, 400), rng.randint(-2000, 2000)]
                acc = rng.random() < 0.6
                s.scroll_by(d, acc)
                emit(f"by {d[0]} {d[1]} {int(acc)}")
                frames(rng.randint(1, 6))
                if rng.random() < 0.4:
                    p = [rng.randint(0, hi[0]), rng.randint(0, hi[1])]
                    w.set(p[0], p[1], True)
                    emit(f"outside {p[0]} {p[1]}")
            frames(300)
        elif kind == "to":
            p = [rng.randint(-100, hi[0] + 100), rng.randint(-100, hi[1] + 100)]
            s.scroll_to(p)
            emit(f"to {p[0]} {p[1]}")
            frames(3)
            if rng.random() < 0.5:
                q = [rng.randint(0, hi[0]), rng.randint(0, hi[1])]
                w.set(q[0], q[1], True)
                emit(f"outside {q[0]} {q[1]}")
            frames(300)
        elif kind == "track":
            rect = [rng.randint(-50, hi[0] + size[0]), rng.randint(-50, hi[1] + size[1]), rng.randint(10, 300),
                    rng.randint(10, 200)]
            modes = [rng.randint(0, 4), rng.randint(0, 4)]
            duration = rng.choice([0.0, 0.3, 1.0])
            s.track(rect, modes, duration)
            emit(f"track {rect[0]} {rect[1]} {rect[2]} {rect[3]} {modes[0]} {modes[1]} {duration.hex()}")
            frames(rng.randint(2, 30))
            if s.tracked is not None and rng.random() < 0.5:
                rect = [rect[0] + rng.randint(-200, 200), rect[1] + rng.randint(-300, 300), rect[2], rect[3]]
                s.tracked = tuple(rect)
                emit(f"move-tracked {rect[0]} {rect[1]}")
            if rng.random() < 0.3:
                p = [rng.randint(0, hi[0]), rng.randint(0, hi[1])]
                w.set(p[0], p[1], True)
                emit(f"outside {p[0]} {p[1]}")
            frames(400)
        elif kind == "gesture":
            p = [rng.randint(0, size[0]), rng.randint(0, size[1])]
            s.gesture_begin(p)
            emit(f"gesture-begin {p[0]} {p[1]}")
            for _ in range(rng.randint(1, 10)):
                p = [p[0] + rng.randint(-40, 40), p[1] + rng.randint(-60, 60)]
                scales = [rng.choice([1.0, rng.uniform(0.8, 1.25)]), rng.uniform(0.9, 1.1)]
                s.gesture_update(scales, p)
                emit(f"gesture {scales[0].hex()} {scales[1].hex()} {p[0]} {p[1]}")
                dt = 1.0 / fps * rng.uniform(0.5, 1.5)
                s.now += dt
                emit(f"time {dt.hex()}")
            s.release(1.4)
            emit("gesture-end")
            frames(rng.randint(20, 400))
        else:
            for _ in range(rng.randint(1, 3)):
                dy = rng.choice([-1.0, 1.0, 0.5, -2.5, rng.uniform(-3, 3)])
                s.zoom(dy)
                emit(f"zoom {dy.hex()}")
                frames(rng.randint(1, 8))
            frames(300)
    out.write("end\n")


def physics(out):
    # The spring against the integrated equation x'' + 2 zeta omega x' + omega^2 x = 0.
    omega = math.sqrt(250.0)
    damping = 2 * 1.3 * omega
    for x0, v, dt in [(100.0, 0.0, 1 / 60), (-40.0, 3000.0, 1 / 144), (250.0, -5000.0, 1 / 60)]:
        n = 60
        times = [dt * (k + 1) for k in range(n)]
        sol = integrate.solve_ivp(lambda t, y: [y[1], -damping * y[1] - omega * omega * y[0]], (0.0, times[-1]),
                                  [x0, v], method="DOP853", t_eval=times, rtol=1e-13, atol=1e-12)
        out.write(f"spring {x0.hex()} {v.hex()} {dt.hex()} {n} " + " ".join(float(x).hex() for x in sol.y[0]) + "\n")
    # The fling's travel: the integral of its speed curve over its duration.
    for v, ratio, fps in [(300.0, 1.0, 60), (2500.0, 1.0, 60), (9000.0, 1.5, 144), (40000.0, 2.0, 60),
                          (-15000.0, 1.0, 144), (64000.0, 1.0, 60)]:
        s = abs(v) / ratio
        A, B, C = fling_parameters(s)
        u0 = C * s
        T = (math.log(max(u0, 1.0)) / A) ** (1.0 / B)
        distance, _ = integrate.quad(lambda t: u0 * ratio * math.exp(-A * t ** B), 0.0, T, epsabs=1e-12,
                                     epsrel=1e-13, limit=200)
        out.write(f"fling {v.hex()} {ratio.hex()} {fps} {math.copysign(distance, v).hex()}\n")
    # The smoothing filter: the bilinear transform of w^2 / (s^2 + w s + w^2), prewarped at 20 Hz, run at
    # eight sub-steps a frame.
    for dt in [1 / 60, 1 / 144, 0.05]:
        fs = 8.0 / dt
        sub = min(dt * 20.0 * 0.125, 0.47)
        wa = 2.0 * fs * math.tan(math.pi * sub)
        b, a = signal.bilinear([wa * wa], [1.0, wa, wa * wa], fs=fs)
        n = 40
        y = signal.lfilter(b, a, np.ones(8 * n))
        out.write(f"filter {dt.hex()} {n} " + " ".join(float(y[8 * k + 7]).hex() for k in range(n)) + "\n")


def main(path):
    rng = random.Random(48136)
    with open(path, "w") as out:
        for _ in range(120):
            script(rng, out)
        physics(out)


if __name__ == "__main__":
    main(sys.argv[1])
