// Exact reduction: x = m * 2^e with an integer m of 53 bits, and x * 2/pi mod 4 needs only the digits of
// 2/pi from about the e-th on (earlier ones multiply m into multiples of 4). A 192-bit window of them
// times m leaves 128 bits of fraction below the quadrant, far more than the closest a double comes to a
// multiple of pi/2 (about 2^-61) can use up. The remainder times pi/2 is kept as two doubles and the
// C library's routines only ever see |angle| <= pi/4, where every library is accurate.
#include "qz/core/Trig.h"

#include "qz/core/TwoOverPiBits.h"

#include <cmath>
#include <cstdint>

namespace qz {
namespace trig_detail {
namespace {

using u128 = unsigned __int128;

constexpr double kQuarterPi = 0.78539816339744830962;
// pi/2 as a sum of two doubles.
constexpr double kHalfPiHi = 0x1.921fb54442d18p0;
constexpr double kHalfPiLo = 0x1.1a62633145c07p-54;
constexpr int kWindowWords = 3;

// 64 digits of 2/pi starting at digit `first` (0-based after the point).
uint64_t twoOverPiDigits(int first) {
    const int word = first / 64, shift = first % 64;
    const uint64_t high = kTwoOverPi[word] << shift;
    return shift == 0 ? high : high | kTwoOverPi[word + 1] >> (64 - shift);
}

// a * b exactly as hi + lo (Dekker), without relying on a fused multiply-add.
void twoProduct(double a, double b, double& hi, double& lo) {
    constexpr double kSplit = 134217729.0; // 2^27 + 1
    const double ta = kSplit * a, tb = kSplit * b;
    const double aHi = ta - (ta - a), aLo = a - aHi;
    const double bHi = tb - (tb - b), bLo = b - bHi;
    hi = a * b;
    lo = ((aHi * bHi - hi) + aHi * bLo + aLo * bHi) + aLo * bLo;
}

} // namespace

ReducedAngle reduceByHalfPi(double x) {
    const bool negative = std::signbit(x);
    int exponent = 0;
    const double mantissa = std::frexp(std::fabs(x), &exponent);
    const uint64_t m = uint64_t(std::ldexp(mantissa, 53));
    const int e = exponent - 53; // |x| = m * 2^e

    // Digit i (1-based) of 2/pi weighs m * 2^(e-i), a multiple of 4 for i <= e-2: start at e-1.
    const int first = (e - 1 > 1 ? e - 1 : 1) - 1;
    uint64_t window[kWindowWords]; // most significant first
    for (int k = 0; k < kWindowWords; ++k)
        window[k] = twoOverPiDigits(first + 64 * k);

    // product = m * window, four 64-bit limbs, least significant first.
    uint64_t product[4];
    uint64_t carry = 0;
    for (int k = 0; k < kWindowWords; ++k) {
        const u128 step = u128(m) * window[kWindowWords - 1 - k] + carry;
        product[k] = uint64_t(step);
        carry = uint64_t(step >> 64);
    }
    product[3] = carry;

    // The binary point of x * 2/pi sits `point` bits up from the product's bottom (190..245).
    const int point = (first + 1) + 64 * kWindowWords - 1 - e;
    // The 2 quadrant bits and the 128 fraction bits below them: product >> (point - 128).
    const int drop = point - 128;
    auto limbAt = [&](int bit) -> uint64_t { // 64 bits of the product from bit `bit` up
        const int limb = bit / 64, shift = bit % 64;
        if (limb > 3) return 0;
        const uint64_t low = product[limb] >> shift;
        if (shift == 0 || limb + 1 > 3) return low;
        return low | product[limb + 1] << (64 - shift);
    };
    u128 fraction = u128(limbAt(drop + 64)) << 64 | limbAt(drop);
    int quadrant = int(limbAt(drop + 128) & 3);

    // Round to the nearest quadrant: a fraction of one half or more belongs to the next one.
    bool fractionNegative = false;
    if (fraction >> 127) {
        quadrant = (quadrant + 1) & 3;
        fraction = ~fraction + 1;
        fractionNegative = true;
    }

    double fHi = 0, fLo = 0;
    if (fraction != 0) {
        const uint64_t top = uint64_t(fraction >> 64);
        const int zeros = top ? __builtin_clzll(top) : 64 + __builtin_clzll(uint64_t(fraction));
        const u128 normal = fraction << zeros;
        fHi = std::ldexp(double(uint64_t(normal >> 75)), -53 - zeros);
        fLo = std::ldexp(double(uint64_t(normal >> 11)), -117 - zeros);
    }

    // angle = (fHi + fLo) * pi/2, renormalised into hi + lo.
    double hi = 0, lo = 0;
    twoProduct(fHi, kHalfPiHi, hi, lo);
    lo += fHi * kHalfPiLo + fLo * kHalfPiHi;
    const double sum = hi + lo;
    lo -= sum - hi;
    hi = sum;

    if (fractionNegative) hi = -hi, lo = -lo;
    if (negative) {
        hi = -hi, lo = -lo;
        quadrant = (4 - quadrant) & 3;
    }
    return {quadrant, hi, lo};
}

} // namespace trig_detail

using namespace trig_detail;

namespace {

// sin and cos of hi + lo for |hi + lo| <= pi/4: one term of the Taylor series carries lo.
double sinOfReduced(const ReducedAngle& a) {
    return std::sin(a.hi) + a.lo * std::cos(a.hi);
}
double cosOfReduced(const ReducedAngle& a) {
    return std::cos(a.hi) - a.lo * std::sin(a.hi);
}

} // namespace

double trigSin(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) <= kQuarterPi) return std::sin(x);
    const ReducedAngle a = reduceByHalfPi(x);
    switch (a.quadrant) {
    case 0:
        return sinOfReduced(a);
    case 1:
        return cosOfReduced(a);
    case 2:
        return -sinOfReduced(a);
    default:
        return -cosOfReduced(a);
    }
}

double trigCos(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) <= kQuarterPi) return std::cos(x);
    const ReducedAngle a = reduceByHalfPi(x);
    switch (a.quadrant) {
    case 0:
        return cosOfReduced(a);
    case 1:
        return -sinOfReduced(a);
    case 2:
        return -cosOfReduced(a);
    default:
        return sinOfReduced(a);
    }
}

double trigTan(double x) {
    if (!std::isfinite(x)) return x - x;
    if (std::fabs(x) <= kQuarterPi) return std::tan(x);
    const ReducedAngle a = reduceByHalfPi(x);
    const double t = std::tan(a.hi);
    const double reduced = t + a.lo * (1 + t * t); // tan' = 1 + tan^2
    return a.quadrant & 1 ? -1 / reduced : reduced;
}

} // namespace qz
