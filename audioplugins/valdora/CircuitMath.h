// Two-lane exp, log and junction power for the circuit solver's diodes: every residual evaluation needs an exponential
// and a junction-capacitance power per diode, and computing them two at a time is the cheapest part of
// the solver to speed up. Accurate to a few units in the last place over the ranges the solver uses.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cmath>

namespace valdora::circuit_math {

#if defined(__SSE2__)

// exp for each lane, for -708 < x < 709 (Cody-Waite reduction, then a rational approximation).
inline __m128d exp2Lanes(__m128d x) {
    const __m128d shifter = _mm_set1_pd(6755399441055744.0); // 1.5 * 2^52: rounds to an integer in place
    const __m128d nd =
        _mm_sub_pd(_mm_add_pd(_mm_mul_pd(x, _mm_set1_pd(1.4426950408889634073599)), shifter), shifter);
    __m128d r = _mm_sub_pd(x, _mm_mul_pd(nd, _mm_set1_pd(6.93145751953125e-1)));
    r = _mm_sub_pd(r, _mm_mul_pd(nd, _mm_set1_pd(1.42860682030941723212e-6)));
    const __m128d rr = _mm_mul_pd(r, r);
    __m128d p = _mm_set1_pd(1.26177193074810590878e-4);
    p = _mm_add_pd(_mm_mul_pd(p, rr), _mm_set1_pd(3.02994407707441961300e-2));
    p = _mm_add_pd(_mm_mul_pd(p, rr), _mm_set1_pd(9.99999999999999999910e-1));
    p = _mm_mul_pd(p, r);
    __m128d q = _mm_set1_pd(3.00198505138664455042e-6);
    q = _mm_add_pd(_mm_mul_pd(q, rr), _mm_set1_pd(2.52448340349684104192e-3));
    q = _mm_add_pd(_mm_mul_pd(q, rr), _mm_set1_pd(2.27265548208155028766e-1));
    q = _mm_add_pd(_mm_mul_pd(q, rr), _mm_set1_pd(2.00000000000000000009e0));
    const __m128d e =
        _mm_add_pd(_mm_set1_pd(1.0), _mm_mul_pd(_mm_set1_pd(2.0), _mm_div_pd(p, _mm_sub_pd(q, p))));
    // 2^n from the rounded exponent: n + 1023 into the exponent field.
    const __m128i n = _mm_sub_epi64(_mm_castpd_si128(_mm_add_pd(nd, shifter)), _mm_castpd_si128(shifter));
    const __m128i scale = _mm_slli_epi64(_mm_add_epi64(n, _mm_set1_epi64x(1023)), 52);
    return _mm_mul_pd(e, _mm_castsi128_pd(scale));
}

// Natural log for each lane, for positive normal x (frexp by bit manipulation, then a rational
// approximation of log(1 + m) on [sqrt(1/2) - 1, sqrt(2) - 1]).
inline __m128d log2Lanes(__m128d x) {
    const __m128i bits = _mm_castpd_si128(x);
    // Exponent e and mantissa m in [1, 2).
    const __m128i exponentBits = _mm_srli_epi64(bits, 52);
    const __m128i mantissaBits = _mm_or_si128(_mm_and_si128(bits, _mm_set1_epi64x(0x000fffffffffffffLL)),
                                              _mm_set1_epi64x(0x3ff0000000000000LL));
    __m128d m = _mm_castsi128_pd(mantissaBits);
    // Exponent as double: the biased exponent (< 2048) sits in the low bits of each lane.
    const __m128d two52 = _mm_set1_pd(4503599627370496.0);
    __m128d e = _mm_sub_pd(_mm_castsi128_pd(_mm_or_si128(exponentBits, _mm_castpd_si128(two52))), two52);
    e = _mm_sub_pd(e, _mm_set1_pd(1023.0));
    // Keep m near 1: above sqrt(2) use m / 2 and e + 1.
    const __m128d big = _mm_cmpgt_pd(m, _mm_set1_pd(1.41421356237309504880));
    m = _mm_sub_pd(m, _mm_and_pd(big, _mm_mul_pd(m, _mm_set1_pd(0.5))));
    e = _mm_add_pd(e, _mm_and_pd(big, _mm_set1_pd(1.0)));
    const __m128d f = _mm_sub_pd(m, _mm_set1_pd(1.0));
    const __m128d z = _mm_mul_pd(f, f);
    __m128d p = _mm_set1_pd(1.01875663804580931796e-4);
    p = _mm_add_pd(_mm_mul_pd(p, f), _mm_set1_pd(4.97494994976747001425e-1));
    p = _mm_add_pd(_mm_mul_pd(p, f), _mm_set1_pd(4.70579119878881725854e0));
    p = _mm_add_pd(_mm_mul_pd(p, f), _mm_set1_pd(1.44989225341610930846e1));
    p = _mm_add_pd(_mm_mul_pd(p, f), _mm_set1_pd(1.79368678507819816313e1));
    p = _mm_add_pd(_mm_mul_pd(p, f), _mm_set1_pd(7.70838733755885391666e0));
    __m128d q = _mm_add_pd(f, _mm_set1_pd(1.12873587189167450590e1));
    q = _mm_add_pd(_mm_mul_pd(q, f), _mm_set1_pd(4.52279145837532221105e1));
    q = _mm_add_pd(_mm_mul_pd(q, f), _mm_set1_pd(8.29875266912776603211e1));
    q = _mm_add_pd(_mm_mul_pd(q, f), _mm_set1_pd(7.11544750618563894466e1));
    q = _mm_add_pd(_mm_mul_pd(q, f), _mm_set1_pd(2.31251620126765340583e1));
    __m128d y = _mm_mul_pd(_mm_mul_pd(f, z), _mm_div_pd(p, q));
    y = _mm_sub_pd(y, _mm_mul_pd(e, _mm_set1_pd(2.121944400546905827679e-4)));
    y = _mm_sub_pd(y, _mm_mul_pd(z, _mm_set1_pd(0.5)));
    return _mm_add_pd(_mm_add_pd(f, y), _mm_mul_pd(e, _mm_set1_pd(0.693359375)));
}

// The junction-capacitance power for each lane: c = x^-0.4 and its derivative's size dc = 0.4 x^-1.4, for
// positive normal x. One log and one exp give y = x^-0.2, and both results are products of it,
// c = y^2 and dc = 0.4 y^7, so there is no second exp and no division.
// The last step on its own, from y, for callers that interleave the log and exp of several pairs.
inline void junctionPowerFromRoot(__m128d y, __m128d& c, __m128d& dc) {
    const __m128d y2 = _mm_mul_pd(y, y);
    c = y2;
    dc = _mm_mul_pd(_mm_set1_pd(0.4), _mm_mul_pd(_mm_mul_pd(y2, y2), _mm_mul_pd(y2, y)));
}

inline void junctionPower2Lanes(__m128d x, __m128d& c, __m128d& dc) {
    junctionPowerFromRoot(exp2Lanes(_mm_mul_pd(_mm_set1_pd(-0.2), log2Lanes(x))), c, dc);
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

inline void log2(const double* x, double* out) {
#if defined(__SSE2__)
    _mm_storeu_pd(out, log2Lanes(_mm_loadu_pd(x)));
#else
    out[0] = std::log(x[0]);
    out[1] = std::log(x[1]);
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
