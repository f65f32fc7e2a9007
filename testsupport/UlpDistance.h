// Test support: how many doubles lie between two values, for comparing results of C library maths that
// is not correctly rounded (pow, log, sin, ...) and so differs in the last bits between C libraries.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace qz::test {

// 0 for equal values (+0 and -0 too), the largest value when either is NaN; values of opposite signs
// count the doubles on both sides of zero.
inline uint64_t ulpDistance(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<uint64_t>::max();
    // Map the doubles onto integers in their numeric order: negatives below zero, each step one double.
    auto ordered = [](double v) {
        int64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return bits < 0 ? std::numeric_limits<int64_t>::min() - bits : bits;
    };
    const int64_t x = ordered(a), y = ordered(b);
    return x > y ? uint64_t(x) - uint64_t(y) : uint64_t(y) - uint64_t(x);
}

} // namespace qz::test
