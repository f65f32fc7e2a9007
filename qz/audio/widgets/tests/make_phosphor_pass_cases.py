#!/usr/bin/python3
# The phosphor trace's passes transcribed with numpy in float64 from their descriptions: afterglow decay,
# beam segments (YT and XY, a round spot for a zero-length segment, decay along the trace; the alpha the
# segments add is 0, so a target keeps its own; the samples as 16-bit codes over their range, two to an
# RGBA8 texel, high byte first), the 5 x 5
# afterglow blur, the 49-tap bloom both ways, the 4 x 4 maximum and the composite through the two colour
# ramps. Each case: "pass <program> <blend> <kind> <width> <height> <vertices> <textures>", then a line of
# the uniform words as float32 hex, one "tex <w> <h> <channels...>" line per texture (a 0 x 0 texture is
# unbound), a "target <channels...>" line with the target before the pass and an "expect <channels...>"
# line after it. Channels are float.hex of float32 values, rows top to bottom, r g b a per pixel.
import struct
import sys

import numpy as np

DECAY, TRACE_YT, TRACE_XY, BLUR, BLOOM_H, BLOOM_V, MAX, COMPOSITE = 2, 3, 4, 5, 6, 7, 8, 9
REPLACE, ADD, MULTIPLY = 0, 2, 3


def f32(a):
    return np.asarray(a, dtype=np.float32).astype(np.float64)


def uniform_words(w, h, sx=0.0, sy=0.0, ox=0.0, oy=0.0, beam=0.5, intensity=1.0, gamma=0.5, dps=0.0, n=0,
                  decay=0.0, bloom=0.0, bloom_size=1.0, blur=0.0, extra=0.0, low=0.0, span=0.0):
    return struct.pack("<12f2I4fI5f4f", sx, 0, 0, 0, 0, sy, 0, 0, ox, oy, 1, 0, w, h, beam, intensity, gamma, dps, n,
                       decay, bloom, bloom_size, blur, extra, low, span, 0, 0)


def unpack(b):
    words = struct.unpack("<12f2I4fI5f4f", b)
    keys = ["sx", "_", "_", "_", "_", "sy", "_", "_", "ox", "oy", "_", "_", "w", "h", "beam", "intensity", "gamma",
            "dps", "n", "decay", "bloom", "bloom_size", "blur", "extra", "low", "span", "_", "_"]
    return {k: float(v) for k, v in zip(keys, words) if k != "_"}


def encode(values):
    # 16-bit codes over the values' own range, two to a texel (r g, b a), high byte first; one row.
    values = f32(values)
    low = float(np.float32(values.min()))
    span = float(np.float32(float(np.float32(values.max())) - low))
    scale = float(np.float32(65535.0 / span)) if span > 0 else 0.0
    codes = [int(np.floor(min(max(float(np.float32((np.float32(v) - np.float32(low)) * np.float32(scale))), 0.0), 65535.0) + 0.5))
             for v in values]
    if len(codes) % 2:
        codes.append(0)
    tex = np.zeros((1, len(codes) // 2, 4))
    for i, c in enumerate(codes):
        tex[0, i // 2, (i % 2) * 2] = (c >> 8) / 255.0
        tex[0, i // 2, (i % 2) * 2 + 1] = (c & 0xFF) / 255.0
    return f32(tex), low, span


def decoded(u, tex, i):
    e = tex[0, i // 2]
    code = e[2] * 65280.0 + e[3] * 255.0 if i % 2 else e[0] * 65280.0 + e[1] * 255.0
    return u["low"] + code / 65535.0 * u["span"]


def sample(img, u, v):
    # Bilinear at (u, v), edges clamped; img is h x w x 4.
    h, w = img.shape[:2]
    x = u * w - 0.5
    y = v * h - 0.5
    x0 = np.floor(x)
    y0 = np.floor(y)
    fx = (x - x0)[..., None]
    fy = (y - y0)[..., None]
    ix0 = np.clip(x0, 0, w - 1).astype(int)
    ix1 = np.clip(x0 + 1, 0, w - 1).astype(int)
    iy0 = np.clip(y0, 0, h - 1).astype(int)
    iy1 = np.clip(y0 + 1, 0, h - 1).astype(int)
    top = img[iy0, ix0] * (1 - fx) + img[iy0, ix1] * fx
    bottom = img[iy1, ix0] * (1 - fx) + img[iy1, ix1] * fx
    return top * (1 - fy) + bottom * fy


def centres(w, h):
    ys, xs = np.mgrid[0:h, 0:w]
    return (xs + 0.5) / w, (ys + 0.5) / h


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3 - 2 * t)


def run_decay(u, tex, target):
    out = target.copy()
    out *= np.exp(-u["decay"])
    return out


def run_blur(u, tex, target):
    cu, cv = centres(target.shape[1], target.shape[0])
    r = max(u["blur"], 0.0)
    total = np.zeros(cu.shape)
    weights = 0.0
    for i in range(5):
        for j in range(5):
            wgt = np.exp(-0.5 * ((i - 2) ** 2 + (j - 2) ** 2))
            total += wgt * sample(tex[0], cu + (i - 2) * r / u["w"], cv + (j - 2) * r / u["h"])[..., 0]
            weights += wgt
    out = np.zeros(target.shape)
    out[..., 0] = total / weights
    out[..., 3] = 1.0
    return out


def bloom_pass(u, tex, target, vertical):
    cu, cv = centres(target.shape[1], target.shape[0])
    radius = u["bloom_size"]
    sigma = max(radius * 0.3333, 0.5)
    spacing = max(radius / 24.0, 0.5)
    acc = sample(tex[0], cu, cv)
    norm = 1.0
    for i in range(1, 25):
        wgt = np.exp(-((i * spacing) ** 2) / (2 * sigma * sigma))
        du = 0.0 if vertical else i * spacing / u["w"]
        dv = i * spacing / u["h"] if vertical else 0.0
        acc = acc + wgt * (sample(tex[0], cu + du, cv + dv) + sample(tex[0], cu - du, cv - dv))
        norm += 2 * wgt
    return acc / norm


def run_bloom_h(u, tex, target):
    return np.clip(bloom_pass(u, tex, target, False), 0, 1)


def run_bloom_v(u, tex, target):
    b = bloom_pass(u, tex, target, True)
    out = target.copy()
    out[..., :3] += b[..., :3] * u["bloom"]
    return np.clip(out, 0, 1)


def run_max(u, tex, target):
    out = np.zeros(target.shape)
    sw, sh = int(u["w"]), int(u["h"])
    for y in range(target.shape[0]):
        for x in range(target.shape[1]):
            block = np.concatenate([t[min(4 * y, sh - 1):min(4 * y + 4, sh), min(4 * x, sw - 1):min(4 * x + 4, sw), 0].ravel()
                                    for t in tex[:2]])
            out[y, x] = (block.max(), 0, 0, 1)
    return out


def run_composite(u, tex, target):
    top = tex[3][0, 0, 0] if tex[3] is not None else 0.0
    maxv = max(top, u["extra"], 0.000001)
    i0 = (tex[0][..., 0] * u["intensity"] / maxv) ** u["gamma"]
    i1 = (tex[1][..., 0] * u["intensity"] / maxv) ** u["gamma"]
    c = sample(tex[2], i0, np.full(i0.shape, 0.25)) + sample(tex[2], i1, np.full(i1.shape, 0.75))
    out = np.ones(target.shape)
    out[..., :3] = np.clip(c[..., :3], 0, 1)
    return out


def run_trace(u, tex, target, vertices, xy):
    out = target.copy()
    h, w = target.shape[:2]
    ys, xs = np.mgrid[0:h, 0:w]
    px = xs + 0.5
    py = h - (ys + 0.5)  # pixel y grows upward from the bottom edge
    r = u["beam"]
    sigma = 0.25
    for s in range(vertices // 6):
        value_at = lambda i: decoded(u, tex[0], i)
        if xy:
            a = (value_at(2 * s), value_at(2 * s + 1))
            b = (value_at(2 * s + 2), value_at(2 * s + 3))
        else:
            a = (s, value_at(s))
            b = (s + 1, value_at(s + 1))
        start = np.array([u["sx"] * a[0] + u["ox"], u["sy"] * a[1] + u["oy"]])
        end = np.array([u["sx"] * b[0] + u["ox"], u["sy"] * b[1] + u["oy"]])
        d = (end - start) / r
        length = np.hypot(*d)
        direction = d / length if length > 0.01 else np.array([1.0, 0.0])
        if length <= 0.01:
            length = 0.0
        normal = np.array([-direction[1], direction[0]])
        along = ((px - start[0]) * direction[0] + (py - start[1]) * direction[1]) / r
        lateral = ((px - start[0]) * normal[0] + (py - start[1]) * normal[1]) / r
        inside = (along >= -1) & (along <= length + 1) & (np.abs(lateral) <= 1)
        g = lambda x: 1 - smoothstep(0.0, 1.6, np.abs(x))
        e = lambda x: 2 * smoothstep(-2.0, 2.0, x) - 1
        if length / sigma < 0.01:
            value = g(np.hypot(along, lateral) / sigma)
            position = s
        else:
            value = 0.88622692545275801365 * sigma / length * (e(along / sigma) - e((along - length) / sigma)) * g(lateral / sigma)
            position = s + along / length
        value = value * np.exp(-u["dps"] * (u["n"] - 1 - position))
        out[..., 0] += np.where(inside, value, 0.0)
    return out


def hexes(a):
    return " ".join(float(v).hex() for v in np.asarray(a, dtype=np.float32).ravel())


def emit(out, program, blend, kind, target, vertices, textures, ub, expected):
    h, w = target.shape[:2]
    out.write("pass %d %d %d %d %d %d %d\n" % (program, blend, kind, w, h, vertices, len(textures)))
    out.write(hexes(np.frombuffer(ub, dtype="<f4")) + "\n")  # the uint words go through float32 bits
    for t in textures:
        if t is None:
            out.write("tex 0 0\n")
        else:
            out.write("tex %d %d %s\n" % (t.shape[1], t.shape[0], hexes(t)))
    out.write("target " + hexes(target) + "\n")
    out.write("expect " + hexes(expected) + "\n")


def main():
    out = open(sys.argv[1], "w")
    rng = np.random.default_rng(3301)

    def image(w, h, lo=0.0, hi=1.0):
        return f32(rng.uniform(lo, hi, size=(h, w, 4)))

    # Decay multiplies a float target by exp(-screen_decay).
    for decay in (0.37, 1.6667, 0.0):
        target = image(13, 9, 0, 3)
        ub = uniform_words(13, 9, decay=decay)
        emit(out, DECAY, MULTIPLY, 5, target, 3, [], ub, run_decay(unpack(ub), [], target))
    # Afterglow blur at the default radius, a wide one, and off.
    for blur in (0.8, 2.3, 0.0):
        src = image(17, 11, 0, 4)
        target = image(17, 11)
        ub = uniform_words(17, 11, blur=blur)
        emit(out, BLUR, REPLACE, 5, target, 3, [src], ub, run_blur(unpack(ub), [src], target))
    # Bloom: the default radius, a small one and the clamped one-pixel radius.
    for size, strength in ((24.0, 0.6), (5.0, 1.0), (1.0, 0.3)):
        src = image(31, 21)
        src[..., 3] = 1.0
        target = image(31, 21)
        ub = uniform_words(31, 21, bloom=strength, bloom_size=size)
        u = unpack(ub)
        emit(out, BLOOM_H, REPLACE, 1, target, 3, [src], ub, run_bloom_h(u, [src], target))
        screen = image(31, 21)
        emit(out, BLOOM_V, ADD, 1, screen, 3, [src], ub, run_bloom_v(u, [src], screen))
    # Maximum: 19 x 13 sources into 5 x 4, then 5 x 4 into 2 x 1 with the same source twice.
    a, b = image(19, 13, 0, 5), image(19, 13, 0, 5)
    b[7, 18, 0] = 9.5
    ub = uniform_words(19, 13)
    target = np.zeros((4, 5, 4))
    first = run_max(unpack(ub), [a, b], target)
    emit(out, MAX, REPLACE, 5, target, 3, [a, b], ub, first)
    ub = uniform_words(5, 4)
    target = np.zeros((1, 2, 4))
    emit(out, MAX, REPLACE, 5, target, 3, [first, first], ub, run_max(unpack(ub), [first, first], target))
    # Composite: normalised by the maximum texel, by the floor alone (no maximum bound), with gamma 0.01.
    table = f32(np.round(rng.uniform(0, 255, size=(2, 256, 4))) / 255.0)
    table[..., 3] = 1.0
    for top, floor, intensity, gamma in ((3.5, 1 / 65536, 1.0, 0.5), (None, 1.0, 1.3, 0.5), (2.0, 1 / 65536, 0.7, 0.01)):
        p, s = image(23, 15, 0, 4), image(23, 15, 0, 2)
        s[:5] = 0.0
        m = None if top is None else f32(np.full((1, 1, 4), top))
        target = image(23, 15)
        ub = uniform_words(23, 15, intensity=intensity, gamma=gamma, extra=floor)
        emit(out, COMPOSITE, REPLACE, 1, target, 3, [p, s, table, m], ub,
             run_composite(unpack(ub), [p, s, table, m], target))
    # YT: twelve samples across 48 x 30 in y -1 … 1; twenty samples with one far off the others.
    w, h = 48, 30
    for n in (12, 20):
        vals = rng.uniform(-0.9, 0.9, size=n)
        if n == 20:
            vals[13] = 1.7
        tex, low, span = encode(vals)
        ub = uniform_words(w, h, sx=w / (n - 1), sy=h / 2.0, ox=0.0, oy=h / 2.0, beam=3.5, dps=0.07, n=n, low=low, span=span)
        target = image(w, h, 0, 0.5)
        emit(out, TRACE_YT, ADD, 5, target, 6 * (n - 1), [tex], ub, run_trace(unpack(ub), [tex], target, 6 * (n - 1), False))
    # XY: a loop with a repeated point (a round spot), a wide and a narrow beam, 40 x 40, ±1.
    pts = [0.1, 0.2, 0.1, 0.2, -0.5, 0.6, 0.7, -0.3, 0.7, -0.29, -0.8, -0.8]
    tex, low, span = encode(pts)
    for beam in (4.0, 0.5):
        ub = uniform_words(40, 40, sx=20.0, sy=20.0, ox=20.0, oy=20.0, beam=beam, dps=0.1, n=6, low=low, span=span)
        target = np.zeros((40, 40, 4))
        emit(out, TRACE_XY, ADD, 5, target, 30, [tex], ub, run_trace(unpack(ub), [tex], target, 30, True))


main()
