#!/usr/bin/python3
# Per-pixel blending against cairo's blend operators: an opaque backdrop and a random source of any alpha,
# composited by cairo on 1 x 1 ARGB32 surfaces, compared with cssdump's blend mode within 2 per channel.
# Sources are drawn from the colours cairo's premultiplied storage can hold, so both sides blend the same
# source.
# Usage: blend_cairo.py <path to cssdump>
import random
import subprocess
import sys

import cairo

OPERATORS = [
    cairo.OPERATOR_OVER, cairo.OPERATOR_MULTIPLY, cairo.OPERATOR_SCREEN, cairo.OPERATOR_OVERLAY,
    cairo.OPERATOR_DARKEN, cairo.OPERATOR_LIGHTEN, cairo.OPERATOR_COLOR_DODGE, cairo.OPERATOR_COLOR_BURN,
    cairo.OPERATOR_HARD_LIGHT, cairo.OPERATOR_SOFT_LIGHT, cairo.OPERATOR_DIFFERENCE, cairo.OPERATOR_EXCLUSION,
    cairo.OPERATOR_HSL_HUE, cairo.OPERATOR_HSL_SATURATION, cairo.OPERATOR_HSL_COLOR, cairo.OPERATOR_HSL_LUMINOSITY,
]


def channels(word):
    return [word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF, word >> 24]


def premultiplied(source):
    r, g, b, a = channels(source)
    return [(c * a + 127) // 255 for c in (r, g, b)] + [a]


def as_stored(source):
    """The straight colour that cairo's 8-bit premultiplied copy of the source stands for."""
    r, g, b, a = premultiplied(source)
    straight = [min(255, round(c * 255 / a)) if a else 0 for c in (r, g, b)]
    return straight[0] | straight[1] << 8 | straight[2] << 16 | a << 24


def separable(mode, cb, cs):
    if mode == 6:
        return 0.0 if cb == 0 else 1.0 if cs >= 1 else min(1.0, cb / (1 - cs))
    if mode == 7:
        return 1.0 if cb >= 1 else 0.0 if cs <= 0 else 1 - min(1.0, (1 - cb) / cs)
    return None


def storage_slack(mode, backdrop, source):
    """How far color-dodge and color-burn move between the exact premultiplied source cairo holds and the
    rounded straight source we are given: their division magnifies a half-step of rounding."""
    if mode not in (6, 7):
        return [0, 0, 0, 0]
    pr, pg, pb, pa = premultiplied(source)
    if pa == 0:
        return [0, 0, 0, 0]
    a = pa / 255
    slack = []
    for exact, rounded, cb in zip((pr, pg, pb), channels(source)[:3], channels(backdrop)[:3]):
        e = separable(mode, cb / 255, exact / pa)
        r = separable(mode, cb / 255, rounded / 255)
        slack.append(abs(e - r) * a * 255)
    return slack + [0]


def cairo_blend(mode, backdrop, source):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1, 1)
    context = cairo.Context(surface)
    r, g, b, _ = channels(backdrop)
    context.set_source_rgba(r / 255, g / 255, b / 255, 1)
    context.paint()
    # Through an 8-bit premultiplied source surface, so cairo sees exactly the source bytes.
    pr, pg, pb, pa = premultiplied(source)
    pattern = cairo.ImageSurface(cairo.FORMAT_ARGB32, 1, 1)
    data = pattern.get_data()
    data[0:4] = bytes([pb, pg, pr, pa])
    pattern.mark_dirty()
    context.set_operator(OPERATORS[mode])
    context.set_source_surface(pattern, 0, 0)
    context.paint()
    surface.flush()
    pb, pg, pr, pa = surface.get_data()[0:4]
    unpremultiply = lambda c: round(c * 255 / pa) if pa else 0
    return [unpremultiply(pr), unpremultiply(pg), unpremultiply(pb), pa]


def main():
    if len(sys.argv) < 2:
        print('usage: blend_cairo.py <path to cssdump>')
        return 2
    rng = random.Random(16)
    cases = []
    for i in range(4000):
        mode = i % 16
        backdrop = 0xFF000000 | rng.randrange(0x1000000)
        source = as_stored((rng.randrange(256) << 24) | rng.randrange(0x1000000))
        cases.append((mode, backdrop, source))
    text = ''.join(f'{m} {b} {s}\n' for m, b, s in cases)
    out = subprocess.run([sys.argv[1], 'blend'], input=text, capture_output=True, text=True, check=True).stdout
    answers = [int(line.split(':')[1].rstrip('}')) for line in out.splitlines() if line]
    if len(answers) != len(cases):
        print(f'{len(answers)} answers for {len(cases)} cases')
        return 1
    failed = [0] * 16
    passed = [0] * 16
    shown = 0
    for (mode, backdrop, source), ours in zip(cases, answers):
        expected = cairo_blend(mode, backdrop, source)
        got = channels(ours)
        slack = storage_slack(mode, backdrop, source)
        if all(abs(a - b) <= 2 + extra for a, b, extra in zip(got, expected, slack)):
            passed[mode] += 1
            continue
        failed[mode] += 1
        if shown < 20:
            shown += 1
            print(f'MISMATCH mode {mode}: backdrop {backdrop:08x} source {source:08x}: ours {got} cairo {expected}')
    for mode in range(16):
        print(f'blend mode {mode}: {passed[mode]} passed, {failed[mode]} failed')
    return 0 if sum(failed) == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
