#!/usr/bin/python3
"""Writes arguments over the whole double range and their sine, cosine and tangent, correctly rounded.

The values are computed here rather than taken from a C library: the argument is reduced by pi/2 in exact
rational arithmetic with a 1400-bit pi, and the series of the remainder summed in integers with 300 bits
below its leading one. (glibc itself is 8 ulps off on the hardest argument below.)
Besides random exponents and mantissas there are the doubles nearest to k*pi/2 for small and huge k, where
a reduction with a short pi loses every digit, and the double that comes closest of all to a multiple of
pi/2 (6381956970095103 * 2^797, about 2^-61 away).
Output lines: <x> <sin x> <cos x> <tan x>, each as float.hex, 'inf', '-inf' or 'nan'.
"""
import math
import random
import sys
from fractions import Fraction

PI_BITS = 1400
SERIES_BITS = 300


def pi_fraction():
    one = 1 << PI_BITS

    def arctan_inverse(n):
        total, power, k = 0, one // n, 0
        while power:
            term = power // (2 * k + 1)
            total += -term if k % 2 else term
            power //= n * n
            k += 1
        return total

    return Fraction(4 * (4 * arctan_inverse(5) - arctan_inverse(239)), one)


HALF_PI = pi_fraction() / 2


def sin_cos_series(r):
    """sin r and cos r for |r| <= pi/4 as Fractions, to SERIES_BITS bits below r's leading one."""
    # |r| <= pi/4, so the scale is at least SERIES_BITS.
    unit = 1 << (SERIES_BITS - abs(r.numerator).bit_length() + r.denominator.bit_length())
    fixed = round(r * unit)
    sine = term = fixed
    n = 1
    while term:
        term = -term * fixed * fixed // (unit * unit * (2 * n) * (2 * n + 1))
        sine += term
        n += 1
    cosine = term = unit
    n = 1
    while term:
        term = -term * fixed * fixed // (unit * unit * (2 * n - 1) * (2 * n))
        cosine += term
        n += 1
    return Fraction(sine, unit), Fraction(cosine, unit)


def exact_trig(x):
    if not math.isfinite(x):
        return math.nan, math.nan, math.nan
    if x == 0:
        return x, 1.0, x
    quotient = Fraction(x) / HALF_PI
    k = math.floor(quotient + Fraction(1, 2))
    s, c = sin_cos_series(Fraction(x) - k * HALF_PI)
    sine = [s, c, -s, -c][k % 4]
    cosine = [c, -s, -c, s][k % 4]
    return float(sine), float(cosine), float(sine / cosine)


def shown(v):
    if math.isnan(v):
        return "nan"
    if math.isinf(v):
        return "inf" if v > 0 else "-inf"
    return v.hex()


def arguments():
    rng = random.Random(8186)
    xs = [0.0, -0.0, 5e-324, 1e-300, 0.5, 1.0, 2.0, math.pi, -math.pi, 2 * math.pi, math.pi / 2, math.pi / 4,
          math.nextafter(math.pi / 4, 1.0), 1e22, 1e300, -1e300, 2.0**63, 2.0**64, 9.3e18,
          math.ldexp(6381956970095103, 797), -math.ldexp(6381956970095103, 797), sys.float_info.max,
          -sys.float_info.max, math.inf, -math.inf, math.nan]
    for k in list(range(1, 200)) + [rng.randrange(1, 2**k) for k in range(10, 1000, 7)]:
        x = float(k * HALF_PI)
        if math.isfinite(x):
            xs += [x, math.nextafter(x, 0.0), -x]
    for _ in range(3000):
        mantissa = rng.uniform(0.5, 1.0)
        xs.append(math.copysign(math.ldexp(mantissa, rng.randrange(-30, 1025)), rng.choice([1, -1])))
    for _ in range(1000):
        xs.append(rng.uniform(-100.0, 100.0))
    return xs


def main(path):
    with open(path, "w") as out:
        for x in arguments():
            out.write(" ".join(shown(v) for v in (x,) + exact_trig(x)) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
