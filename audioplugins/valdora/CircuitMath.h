// Two-lane exp and junction power for the circuit solver's diodes: every evaluation of the devices needs an
// exponential and a junction-capacitance power per diode, computed two at a time. Accurate to a few units
// in the last place over the ranges the solver uses. Four-lane twins for the solver's AVX2 build.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>

// The solver is compiled once per instruction set (see CircuitState.cpp). Each build keeps its inline
// functions in a namespace of its own, so that the linker never merges two builds' copies of one.
#ifndef VALDORA_SOLVER_BUILD
#define VALDORA_SOLVER_BUILD baseline
#endif

namespace valdora::circuit_math {
inline namespace VALDORA_SOLVER_BUILD {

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

// The constants both widths share.
// exp: x = n ln2 + r, with ln2 in two parts so that n times the first is exact; then
// exp(r) = (q + r p) / (q - r p), p and q polynomials in r^2 (highest power first).
inline constexpr double kRoundShifter =
    6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer in place
inline constexpr double kLog2E = 1.4426950408889634073599;
inline constexpr double kLn2High = 6.93145751953125e-1;
inline constexpr double kLn2Low = 1.42860682030941723212e-6;
inline constexpr double kExpP[] = {1.26177193074810590878e-4, 3.02994407707441961300e-2,
                                   9.99999999999999999910e-1};
inline constexpr double kExpQ[] = {3.00198505138664455042e-6, 2.52448340349684104192e-3,
                                   2.27265548208155028766e-1, 2.00000000000000000009e0};
// m^-0.2 on [1, 2) in s = m - 1, highest power first; the value 1 at s = 0 is exact.
inline constexpr double kRootPoly[] = {0.015235074157253828, -0.056919721937236156, 0.11144081389115526,
                                       -0.19917179467702872, 1.0};

#if defined(__SSE2__)

// exp for each lane, for -708 < x < 709 (Cody-Waite reduction, then a rational approximation).
inline __m128d exp2Lanes(__m128d x) {
    const __m128d shifter = _mm_set1_pd(kRoundShifter);
    const __m128d nd = _mm_sub_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(kLog2E)), shifter), shifter);
    __m128d r = _mm_sub_pd(x, _mm_mul_pd(nd, _mm_set1_pd(kLn2High)));
    r = _mm_sub_pd(r, _mm_mul_pd(nd, _mm_set1_pd(kLn2Low)));
    const __m128d rr = _mm_mul_pd(r, r);
    __m128d p = _mm_set1_pd(kExpP[0]);
    for (size_t i = 1; i < std::size(kExpP); ++i)
        p = _mm_add_pd(_mm_mul_pd(p, rr), _mm_set1_pd(kExpP[i]));
    p = _mm_mul_pd(p, r);
    __m128d q = _mm_set1_pd(kExpQ[0]);
    for (size_t i = 1; i < std::size(kExpQ); ++i)
        q = _mm_add_pd(_mm_mul_pd(q, rr), _mm_set1_pd(kExpQ[i]));
    // 2^n from the rounded exponent: n + 1023 into the exponent field.
    const __m128i n = _mm_sub_epi64(_mm_castpd_si128(_mm_add_pd(nd, shifter)), _mm_castpd_si128(shifter));
    const __m128d scale = _mm_castsi128_pd(_mm_slli_epi64(_mm_add_epi64(n, _mm_set1_epi64x(1023)), 52));
    // e^r = 1 + 2p / (q - p) = (q + p) / (q - p); scaling the numerator before the division leaves only the
    // division after the polynomials on the way to the result.
    return _mm_div_pd(_mm_mul_pd(_mm_add_pd(q, p), scale), _mm_sub_pd(q, p));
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
    const __m128d m = _mm_castsi128_pd(_mm_or_si128(
        _mm_and_si128(bits, _mm_set1_epi64x(0x000fffffffffffffLL)), _mm_set1_epi64x(0x3ff0000000000000LL)));
    const __m128i e = _mm_and_si128(_mm_srli_epi64(bits, 52), _mm_set1_epi64x(0x7ff));
    const __m128d scale = _mm_setr_pd(kRootScale.v[_mm_cvtsi128_si64(e)],
                                      kRootScale.v[_mm_cvtsi128_si64(_mm_unpackhi_epi64(e, e))]);
    // m^-0.2 on [1, 2), in s = m - 1, with the value 1 at s = 0 exact, so that x = 1 gives exactly 1.
    const __m128d s = _mm_sub_pd(m, _mm_set1_pd(1.0));
    __m128d p = _mm_set1_pd(kRootPoly[0]);
    for (size_t i = 1; i < std::size(kRootPoly); ++i)
        p = _mm_add_pd(_mm_mul_pd(p, s), _mm_set1_pd(kRootPoly[i]));
    __m128d y = _mm_mul_pd(p, scale);
    // x y^5 as (x y) (y^2)^2: three products deep instead of four.
    for (int step = 0; step < 2; ++step) {
        const __m128d y2 = _mm_mul_pd(y, y);
        const __m128d xy5 = _mm_mul_pd(_mm_mul_pd(x, y), _mm_mul_pd(y2, y2));
        y = _mm_mul_pd(_mm_mul_pd(y, _mm_set1_pd(0.2)), _mm_sub_pd(_mm_set1_pd(6.0), xy5));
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

#if defined(__x86_64__)

// The four-lane functions need AVX2 and fused multiply-add; callers check the processor first.
#define VALDORA_FOUR_LANES __attribute__((target("avx2,fma")))

// The four-lane functions reach the same values by shorter chains, which fused multiply-adds make accurate:
// a polynomial instead of a division, one Newton step instead of two. Their coefficients, lowest power first.
// exp(r) on |r| <= ln2/2: its Taylor series to r^13, whose remainder is below 1e-17.
inline constexpr double kExpSeries[] = {1.0,
                                        1.0,
                                        0.5,
                                        0.16666666666666666,
                                        0.041666666666666664,
                                        0.008333333333333333,
                                        0.001388888888888889,
                                        0.0001984126984126984,
                                        2.48015873015873e-05,
                                        2.7557319223985893e-06,
                                        2.755731922398589e-07,
                                        2.505210838544172e-08,
                                        2.08767569878681e-09,
                                        1.6059043836821613e-10};
// m^-0.2 on [1, 2) in s = m - 1, interpolated at Chebyshev points to 1.1e-9, so that one Newton step
// (which squares the error, times 3) lands below the rounding; the value 1 at s = 0 is exact.
inline constexpr double kFineRootPoly[] = {1.0,
                                           -0.19999999971671575,
                                           0.11999993118432627,
                                           -0.087997194431773784,
                                           0.070354637619078675,
                                           -0.058751980337983477,
                                           0.049300185853665593,
                                           -0.038948498808346568,
                                           0.026224846536991104,
                                           -0.013282218690212622,
                                           0.0043018411851320658,
                                           -0.00065098724578484214};

// The polynomial with coefficients c (lowest power first) at s, by Estrin's scheme: pairs, then pairs of
// pairs with s^2, s^4, s^8, four multiply-adds deep for up to 16 coefficients instead of one per coefficient.
template <size_t N>
VALDORA_FOUR_LANES inline __m256d estrin4Lanes(const double (&c)[N], __m256d s) {
    static_assert(N >= 9 && N <= 16, "four levels of pairs");
    const __m256d s2 = _mm256_mul_pd(s, s);
    const __m256d s4 = _mm256_mul_pd(s2, s2);
    const __m256d s8 = _mm256_mul_pd(s4, s4);
    __m256d level[8];
    size_t count = 0;
    for (size_t i = 0; i < N; i += 2, ++count)
        level[count] = i + 1 < N ? _mm256_fmadd_pd(_mm256_set1_pd(c[i + 1]), s, _mm256_set1_pd(c[i]))
                                 : _mm256_set1_pd(c[i]);
    for (const __m256d power : {s2, s4, s8}) {
        size_t next = 0;
        for (size_t i = 0; i < count; i += 2, ++next)
            level[next] = i + 1 < count ? _mm256_fmadd_pd(level[i + 1], power, level[i]) : level[i];
        count = next;
    }
    return level[0];
}

// exp for each lane, for -708 < x < 709: the same reduction as exp2Lanes, then the series.
VALDORA_FOUR_LANES inline __m256d exp4Lanes(__m256d x) {
    const __m256d shifter = _mm256_set1_pd(kRoundShifter);
    const __m256d shifted = _mm256_fmadd_pd(x, _mm256_set1_pd(kLog2E), shifter);
    const __m256d nd = _mm256_sub_pd(shifted, shifter);
    __m256d r = _mm256_fnmadd_pd(nd, _mm256_set1_pd(kLn2High), x);
    r = _mm256_fnmadd_pd(nd, _mm256_set1_pd(kLn2Low), r);
    const __m256i n = _mm256_sub_epi64(_mm256_castpd_si256(shifted), _mm256_castpd_si256(shifter));
    const __m256d scale =
        _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_add_epi64(n, _mm256_set1_epi64x(1023)), 52));
    return _mm256_mul_pd(estrin4Lanes(kExpSeries, r), scale);
}

// x^-0.2 for each lane, for x >= 0.5: the exponent's table as junctionRootLanes, the finer polynomial for
// the mantissa, then one Newton step y <- y (6 - x y^5) / 5.
VALDORA_FOUR_LANES inline __m256d junctionRoot4Lanes(__m256d x) {
    const __m256i bits = _mm256_castpd_si256(x);
    const __m256d m =
        _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x000fffffffffffffLL)),
                                            _mm256_set1_epi64x(0x3ff0000000000000LL)));
    const __m256i e = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7ff));
    // Four loads rather than a gather, which is slow on some processors.
    alignas(32) long long index[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), e);
    const __m256d scale = _mm256_setr_pd(kRootScale.v[index[0]], kRootScale.v[index[1]],
                                         kRootScale.v[index[2]], kRootScale.v[index[3]]);
    const __m256d y =
        _mm256_mul_pd(estrin4Lanes(kFineRootPoly, _mm256_sub_pd(m, _mm256_set1_pd(1.0))), scale);
    const __m256d y2 = _mm256_mul_pd(y, y);
    const __m256d rest = _mm256_fnmadd_pd(_mm256_mul_pd(x, y), _mm256_mul_pd(y2, y2), _mm256_set1_pd(6.0));
    return _mm256_mul_pd(_mm256_mul_pd(y, _mm256_set1_pd(0.2)), rest);
}

// junctionPowerFromRoot four lanes at a time.
VALDORA_FOUR_LANES inline void junctionPower4FromRoot(__m256d y, __m256d& c, __m256d& dc) {
    const __m256d y2 = _mm256_mul_pd(y, y);
    c = y2;
    dc = _mm256_mul_pd(_mm256_set1_pd(0.4), _mm256_mul_pd(_mm256_mul_pd(y2, y2), _mm256_mul_pd(y2, y)));
}

// The processor runs the four-lane functions.
inline bool hasFourLanes() {
    static const bool supported = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return supported;
}

// exp4 and junctionPower4 are exp2 and junctionPower2 for four values; only where hasFourLanes().
VALDORA_FOUR_LANES inline void exp4(const double* x, double* out) {
    _mm256_storeu_pd(out, exp4Lanes(_mm256_loadu_pd(x)));
}

VALDORA_FOUR_LANES inline void junctionPower4(const double* x, double* c, double* dc) {
    __m256d cc;
    __m256d dd;
    junctionPower4FromRoot(junctionRoot4Lanes(_mm256_loadu_pd(x)), cc, dd);
    _mm256_storeu_pd(c, cc);
    _mm256_storeu_pd(dc, dd);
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

} // namespace VALDORA_SOLVER_BUILD
} // namespace valdora::circuit_math
