// Two-lane exp and junction power for the circuit solver's diodes: every evaluation of the devices needs an
// exponential and a junction-capacitance power per diode, computed two at a time. Accurate to a few units
// in the last place over the ranges the solver uses.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>
#include <cstring>

namespace valdora::circuit_math {

// Two doubles handled as one value (GCC's vector extension: one SSE2 register on x86-64, two scalars
// elsewhere), for the generated code's pairs of independent operations. Lane by lane the results equal
// the scalar operations'.
using Lanes = double __attribute__((vector_size(16)));

inline Lanes loadLanes(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void storeLanes(double* p, Lanes v) {
    std::memcpy(p, &v, sizeof(v));
}

#if defined(__SSE2__)

// 2^(j/32) for j = 0..31, each correctly rounded.
inline constexpr double kExpFractions[32] = {
    1.0, 1.0218971486541166, 1.0442737824274138, 1.0671404006768237,
    1.0905077326652577, 1.1143867425958924, 1.1387886347566916, 1.1637248587775775,
    1.189207115002721, 1.215247359980469, 1.241857812073484, 1.2690509571917332,
    1.2968395546510096, 1.3252366431597413, 1.3542555469368927, 1.383909881963832,
    1.4142135623730951, 1.4451808069770467, 1.4768261459394993, 1.5091644275934228,
    1.5422108254079407, 1.5759808451078865, 1.6104903319492543, 1.645755478153965,
    1.681792830507429, 1.718619298122478, 1.7562521603732995, 1.7947090750031072,
    1.8340080864093424, 1.8741676341103, 1.9152065613971474, 1.9571441241754002
};

// exp for each lane, for -708 < x < 709: x = (32 k + j) ln2/32 + r with |r| <= ln2/64, so exp(x) is 2^k
// times the table's 2^(j/32) times exp(r), the last by its Taylor polynomial to r^6 (good to 4e-18). No
// division, and the polynomial in Estrin's form, so that its chain stays short.
inline __m128d exp2Lanes(__m128d x) {
    const __m128d shifter = _mm_set1_pd(6755399441055744.0); // 1.5 * 2^52: rounds to an integer in place
    const __m128d shifted = _mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(46.16624130844683)), shifter);
    const __m128d nd = _mm_sub_pd(shifted, shifter);
    // ln2/32 in two parts (the first exact for every n in range), as Cody and Waite reduce.
    __m128d r = _mm_sub_pd(x, _mm_mul_pd(nd, _mm_set1_pd(0.021660804748535156)));
    r = _mm_sub_pd(r, _mm_mul_pd(nd, _mm_set1_pd(4.464396313466929e-08)));
    const __m128i n = _mm_sub_epi64(_mm_castpd_si128(shifted), _mm_castpd_si128(shifter));
    const __m128i j = _mm_and_si128(n, _mm_set1_epi64x(31));
    const __m128d fraction = _mm_setr_pd(kExpFractions[_mm_cvtsi128_si64(j)],
                                         kExpFractions[_mm_cvtsi128_si64(_mm_unpackhi_epi64(j, j))]);
    const __m128d r2 = _mm_mul_pd(r, r);
    const __m128d r4 = _mm_mul_pd(r2, r2);
    const __m128d low =
        _mm_add_pd(_mm_add_pd(_mm_set1_pd(1.0), r),
                   _mm_mul_pd(r2, _mm_add_pd(_mm_set1_pd(0.5), _mm_mul_pd(r, _mm_set1_pd(1.0 / 6.0)))));
    const __m128d high =
        _mm_add_pd(_mm_add_pd(_mm_set1_pd(1.0 / 24.0), _mm_mul_pd(r, _mm_set1_pd(1.0 / 120.0))),
                   _mm_mul_pd(r2, _mm_set1_pd(1.0 / 720.0)));
    const __m128d e = _mm_mul_pd(_mm_add_pd(low, _mm_mul_pd(r4, high)), fraction);
    // 2^k into the exponent field: (n - j) << 47 is k << 52.
    return _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(e), _mm_slli_epi64(_mm_sub_epi64(n, j), 47)));
}

// 2^(-n/5) for every biased exponent E = n + 1023 of a double: for x = 2^n m, x^-0.2 = 2^(-n/5) m^-0.2.
// Each entry is one of the five values 2^(-r/5) times a power of two: it carries only their rounding.
struct RootScale {
    double v[2048];
};

constexpr RootScale makeRootScale() {
    constexpr double kFifths[5] = {1.0, 0.87055056329612412, 0.75785828325519899, 0.6597539553864471,
                                   0.57434917749851744}; // 2^(-r/5)
    RootScale t{};
    for (int e = 0; e < 2048; ++e) {
        const int n = e - 1023;
        const int q = n >= 0 ? n / 5 : -((-n + 4) / 5); // floor(n / 5)
        double scale = 1.0;
        for (int i = 0; i < q; ++i)
            scale *= 0.5;
        for (int i = 0; i < -q; ++i)
            scale *= 2.0;
        t.v[e] = kFifths[n - 5 * q] * scale;
    }
    return t;
}

inline constexpr RootScale kRootScale = makeRootScale();

// x^-0.2 for each lane, for x >= 0.5 (the junction capacitance's 1 - v): a rough value from the exponent
// (a table) and the mantissa (a polynomial good to 4e-5), then two Newton steps for y^-5 = x,
// y <- y (6 - x y^5) / 5, which square the error twice. No division or exponential on the way.
inline __m128d junctionRootLanes(__m128d x) {
    const __m128i bits = _mm_castpd_si128(x);
    const __m128d m = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(0x000fffffffffffffLL)),
                                                    _mm_set1_epi64x(0x3ff0000000000000LL)));
    const __m128i e = _mm_and_si128(_mm_srli_epi64(bits, 52), _mm_set1_epi64x(0x7ff));
    const __m128d scale = _mm_setr_pd(kRootScale.v[_mm_cvtsi128_si64(e)],
                                      kRootScale.v[_mm_cvtsi128_si64(_mm_unpackhi_epi64(e, e))]);
    // m^-0.2 on [1, 2), in s = m - 1, with the value 1 at s = 0 exact, so that x = 1 gives exactly 1.
    const __m128d s = _mm_sub_pd(m, _mm_set1_pd(1.0));
    __m128d p = _mm_set1_pd(0.015235074157253828);
    p = _mm_add_pd(_mm_mul_pd(p, s), _mm_set1_pd(-0.056919721937236156));
    p = _mm_add_pd(_mm_mul_pd(p, s), _mm_set1_pd(0.11144081389115526));
    p = _mm_add_pd(_mm_mul_pd(p, s), _mm_set1_pd(-0.19917179467702872));
    p = _mm_add_pd(_mm_mul_pd(p, s), _mm_set1_pd(1.0));
    __m128d y = _mm_mul_pd(p, scale);
    for (int step = 0; step < 2; ++step) {
        const __m128d y2 = _mm_mul_pd(y, y);
        const __m128d y5 = _mm_mul_pd(_mm_mul_pd(y2, y2), y);
        y = _mm_mul_pd(_mm_mul_pd(y, _mm_set1_pd(0.2)), _mm_sub_pd(_mm_set1_pd(6.0), _mm_mul_pd(x, y5)));
    }
    return y;
}

// The junction-capacitance power for each lane: c = x^-0.4 and its derivative's size dc = 0.4 x^-1.4, for
// x >= 0.5. Both are products of y = x^-0.2: c = y^2 and dc = 0.4 y^7.
// The last step on its own, from y.
inline void junctionPowerFromRoot(__m128d y, __m128d& c, __m128d& dc) {
    const __m128d y2 = _mm_mul_pd(y, y);
    c = y2;
    dc = _mm_mul_pd(_mm_set1_pd(0.4), _mm_mul_pd(_mm_mul_pd(y2, y2), _mm_mul_pd(y2, y)));
}

inline void junctionPower2Lanes(__m128d x, __m128d& c, __m128d& dc) {
    junctionPowerFromRoot(junctionRootLanes(x), c, dc);
}

#endif

// Both lanes at once where SSE2 is there; element by element otherwise.
inline void exp2(const double* x, double* out) {
#if defined(__SSE2__)
    _mm_storeu_pd(out, exp2Lanes(_mm_loadu_pd(x)));
#else
    out[0] = std::exp(x[0]);
    out[1] = std::exp(x[1]);
#endif
}

inline void junctionPower2(const double* x, double* c, double* dc) {
#if defined(__SSE2__)
    __m128d cc;
    __m128d dd;
    junctionPower2Lanes(_mm_loadu_pd(x), cc, dd);
    _mm_storeu_pd(c, cc);
    _mm_storeu_pd(dc, dd);
#else
    for (int lane = 0; lane < 2; ++lane) {
        const double y = std::exp(-0.2 * std::log(x[lane]));
        c[lane] = y * y;
        dc[lane] = 0.4 * (c[lane] * c[lane]) * (c[lane] * y);
    }
#endif
}

} // namespace valdora::circuit_math
