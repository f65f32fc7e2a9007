#!/usr/bin/python3
"""Writes number-field cases: the drag maths and step keys through a transcription of their rules, and
display texts through Python's % operator.

Output lines (doubles as float.hex):
  drag <int 0|1> <clampMin|-> <clampMax|-> <rangeMin|-> <rangeMax|-> <value> <power> <speed> <dpi> \
       <modifiers> <pixels> <lo> <hi> <step> <delta>
  text <int 0|1> <digits> <value> <format as hex bytes or -> <expected text as hex bytes or ->
"""
import math
import random
import struct
import sys

INT_MIN, INT_MAX = -2147483648, 2147483647
SHIFT, ALT, CTRL = 2, 4, 1


def to_float32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def round_half_away(x):
    t = float(math.trunc(x))
    if abs(x - t) >= 0.5:
        t += math.copysign(1.0, x)
    return t


def as_field(x, is_int):
    """A double as the field's type: the int field truncates toward zero and saturates."""
    if not is_int:
        return x
    if x >= INT_MAX:
        return float(INT_MAX)
    if x <= INT_MIN:
        return float(INT_MIN)
    return float(math.trunc(x))


def effective_range(is_int, cmin, cmax, rng):
    if rng is not None:
        lo, hi = min(rng), max(rng)
        if cmin is not None and cmax is not None:
            if cmin >= cmax:
                lo = hi = cmin
            else:
                lo = cmax if lo > cmax else max(lo, cmin)
                hi = cmax if hi > cmax else max(hi, cmin)
                hi = max(hi, lo)
        elif cmin is not None:
            lo = max(lo, cmin)
            hi = max(hi, lo)
        elif cmax is not None:
            hi = min(hi, cmax)
            lo = min(lo, hi)
    elif cmin is not None and cmax is not None:
        lo, hi = cmin, (cmax if cmin < cmax else cmin)
    elif cmin is not None:
        lo, hi = cmin, cmin + 100.0
    elif cmax is not None:
        lo, hi = (0.0, min(cmax, 100.0)) if cmax > 0 else (cmax - 100.0, cmax)
    else:
        lo, hi = 0.0, 100.0
    return as_field(lo, is_int), as_field(hi, is_int)


def power_of_ten(n):
    """10^n correctly rounded (Python's pow is, for these)."""
    return math.pow(10.0, n)


def decade_at_or_below(s):
    """The largest power of ten not above s, exactly: log10's floor is checked against its neighbours."""
    if not (s > 0) or math.isinf(s):
        return 0.0 if s == 0 else s
    e = math.floor(math.log10(s))
    if power_of_ten(e) > s:
        e -= 1
    elif power_of_ten(e + 1) <= s:
        e += 1
    return power_of_ten(e)


def drag_delta(is_int, lo, hi, value, power, speed, dpi, modifiers, pixels):
    r = dpi / 96.0
    f = 300.0 * r
    if modifiers == SHIFT:
        f *= 0.1
    elif modifiers == ALT:
        f *= 20.0
    s_factor = max(speed, 0.0001)
    bent = power != 1.0 and power > 0.0
    target = lo
    if lo < hi:
        t = min(max((value - lo) / (hi - lo), 0.0), 1.0)
        if bent:
            t = math.pow(t, 1.0 / power)
        u = min(max(float(pixels) * s_factor / f + t, 0.0), 1.0)
        if bent:
            u = math.pow(u, power)
        target = lo + (hi - lo) * u
    if is_int:
        target = round_half_away(target)
    if power == 1.0:
        s = (hi - lo) * s_factor / f
        b = decade_at_or_below(s)
        if is_int:
            c = max(1.0, float(math.trunc(b)))
            target = float(math.trunc(round_half_away(target / c) * c))
        else:
            c = b * 0.1
            for candidate in (b, b * 0.5, b * 0.2):
                if candidate <= 2.0 * r * s:
                    c = candidate
                    break
            if c > 0:
                target = round_half_away(target / c) * c
    return target - value


def step(is_int, lo, hi):
    if is_int:
        return min(round_half_away(0.01 * (hi - lo)), 1.0)
    return min(0.01 * (hi - lo), 1.0)


def opt(x):
    return "-" if x is None else float(x).hex()


def drag_cases(rng):
    for _ in range(1500):
        is_int = rng.random() < 0.5
        pick = (lambda a, b: float(rng.randint(a, b))) if is_int else (lambda a, b: rng.uniform(a, b))
        cmin = pick(-1000, 1000) if rng.random() < 0.4 else None
        cmax = pick(-1000, 1000) if rng.random() < 0.4 else None
        rngv = (pick(-500, 500), pick(-500, 500)) if rng.random() < 0.5 else None
        if is_int and rng.random() < 0.1:
            cmin = float(rng.choice([INT_MIN, INT_MAX - 5, INT_MIN + 3]))
            cmax = rng.choice([None, float(INT_MAX)])
        value = pick(-600, 600)
        if cmax is not None:
            value = min(value, cmax)
        if cmin is not None:
            value = max(value, cmin)
        power = rng.choice([1.0, 1.0, 1.0, 2.0, 0.5, 3.0, -1.0])
        speed = to_float32(rng.choice([1.0, 0.5, 2.0, 0.00001, 10.0, 0.3]))
        dpi = rng.choice([96, 120, 144, 168, 192, 240, 288])
        modifiers = rng.choice([0, SHIFT, ALT, CTRL, SHIFT | ALT])
        pixels = rng.choice([1, -1, 3, -7, 25, -40, 300, 1000, 2])
        lo, hi = effective_range(is_int, cmin, cmax, rngv)
        delta = drag_delta(is_int, lo, hi, value, power, speed, dpi, modifiers, pixels)
        rmin, rmax = (rngv if rngv else (None, None))
        yield (f"drag {int(is_int)} {opt(cmin)} {opt(cmax)} {opt(rmin)} {opt(rmax)} {value.hex()} {power.hex()} "
               f"{speed.hex()} {dpi} {modifiers} {pixels} {lo.hex()} {hi.hex()} {step(is_int, lo, hi).hex()} "
               f"{delta.hex()}")


def decade_edge_cases(rng):
    """Float fields whose snap step s lies on, or one double either side of, a power of ten: log10 rounds
    the one below up to the power's exponent."""
    for exponent in (-2, 0, 3, 5):
        for dpi in (96, 144):
            f = 300.0 * dpi / 96.0
            width = 10.0**exponent * f
            for hi in (math.nextafter(width, 0.0), width, math.nextafter(width, math.inf)):
                value = rng.uniform(0.0, hi)
                pixels = rng.choice([1, -1, 3, -7, 25])
                delta = drag_delta(False, 0.0, hi, value, 1.0, 1.0, dpi, 0, pixels)
                yield (f"drag 0 - - {opt(0.0)} {opt(hi)} {value.hex()} {(1.0).hex()} {(1.0).hex()} {dpi} 0 {pixels} "
                       f"{(0.0).hex()} {hi.hex()} {step(False, 0.0, hi).hex()} {delta.hex()}")


INT_FORMATS = ["%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%i items", "%x", "%X", "%#x", "%o", "%u", "%%%d%%",
               "value: %d units and then some more text"]
DOUBLE_FORMATS = ["%.1f dB", "%f", "%e", "%E", "%g", "%G", "%.3g", "%+.2f", "%08.3f", "%-10.2f|", "%#g", "%F",
                  "%.30f", "%%%.0f%%", "%10.4e", "long prefix text %.2f"]


def hexed(text):
    return text.encode().hex() if text else "-"


def text_cases(rng):
    for _ in range(400):
        is_int = rng.random() < 0.4
        if is_int:
            value = rng.choice([0, 1, -1, 42, 255, INT_MAX, INT_MIN, rng.randint(-100000, 100000)])
            fmt = rng.choice(INT_FORMATS + [""])
            if any(c in fmt for c in "xXou"):
                value = abs(value) if value != INT_MIN else 7
            if "#" in fmt and value == 0:
                value = 1  # C prints no 0x prefix for zero, Python does
            shown = (fmt or "%d") % value
            digits = -1
        else:
            value = rng.choice([0.0, 1.0, -1.5, 1.0 / 3.0, 1e20, -2.5e-7, 123456.789, rng.uniform(-1e4, 1e4)])
            fmt = rng.choice(DOUBLE_FORMATS + ["", "", ""])
            digits = rng.choice([-1, 0, 1, 2, 6, 17, 40, 100])
            if fmt:
                shown = fmt % value
            elif digits < 0:
                shown = "%g" % value
            else:
                shown = "%.*f" % (digits, value)
        shown = shown[:31]
        value_text = float(value).hex()
        yield f"text {int(is_int)} {digits} {value_text} {hexed(fmt)} {hexed(shown)}"


def main(path):
    rng = random.Random(8101)
    with open(path, "w") as out:
        for line in drag_cases(rng):
            out.write(line + "\n")
        for line in decade_edge_cases(random.Random(8102)):
            out.write(line + "\n")
        for line in text_cases(rng):
            out.write(line + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
