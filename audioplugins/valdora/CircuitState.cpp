// The circuit solver: per sample a damped Newton solve of the generated equations, retried with 2, 4,
// 8 and 16 sub-steps, then the linear output stage; histories advance only after a converged step.
//
// This file is compiled twice: on its own for the x86-64 baseline, and from CircuitStateAvx2.cpp with AVX2
// and fused multiply-add enabled, where it defines only that build's solveWith. Each build keeps its
// inline functions in a namespace of its own (VALDORA_SOLVER_BUILD), so the linker never merges them.
#ifndef VALDORA_SOLVER_BUILD
#define VALDORA_SOLVER_BUILD baseline
#define VALDORA_SOLVER_ISA Baseline
#define VALDORA_SOLVER_OWNS_STATE
#endif

#include "audioplugins/valdora/CircuitState.h"

#include "audioplugins/valdora/CircuitMath.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace valdora::circuit {
inline namespace VALDORA_SOLVER_BUILD {

using circuit_math::Lanes;
using circuit_math::loadLanes;
using circuit_math::storeLanes;

constexpr double kDiodeIs = 2.52e-9;           // amperes
constexpr double kDiodeK = 22.068208418443973; // 1 / (n Vt)
constexpr double kDiodeGmin = 1e-12;           // siemens in parallel
constexpr double kExpLimit = 16.358295305403587;
constexpr double kExpAtLimit = 12715029.862041963;
constexpr double kExpFloor = 7.124576406741286e-218; // exp(-500)
constexpr double kJunctionKnee = 2.6390158215457884; // 0.5^-1.4

// The diode exponential, continued linearly above x = 16.358 (so Newton cannot overflow) and held
// constant far below 0; `e` is the value, `de` its derivative.
inline void diodeExp(double x, double& e, double& de) {
    if (x >= kExpLimit) {
        e = kExpAtLimit * (x + 1.0 - kExpLimit);
        de = kExpAtLimit;
        return;
    }
    if (x < -500.0) {
        e = kExpFloor;
        de = 0.0;
        return;
    }
    e = std::exp(x);
    de = e;
}

// Junction capacitance over Cj0 and its derivative: (1 - v)^-0.4, continued linearly above 0.5.
inline void junctionCap(double v, double& c, double& dc) {
    if (v >= 0.5) {
        c = kJunctionKnee * (0.3 + 0.4 * v);
        dc = kJunctionKnee * 0.4;
        return;
    }
    // With y = (1 - v)^-0.2 both terms are products: c = y^2 and dc = 0.4 (1 - v)^-1.4 = 0.4 y^7.
    const double y = std::exp(-0.2 * std::log(1.0 - v));
    c = y * y;
    dc = 0.4 * (c * c) * (c * y);
}

#if defined(__AVX2__) && defined(__FMA__)

// The diodes' exponentials and capacitance powers as diodeValues below, four diodes at a time: the six
// diodes take two passes, the second with two lanes to spare, and their chains still overlap. The lanes
// of kOtherLanes (a blend mask) take their exponent from `other` as it is instead, for another
// exponential that goes along (in range for exp4Lanes); their voltage is 0, which leaves it in e.
template <int kOtherLanes = 0>
inline void diodeLanes(__m256d v, __m256d other, __m256d& e, __m256d& de, __m256d& c, __m256d& dc) {
    const __m256d a = _mm256_mul_pd(v, _mm256_set1_pd(kDiodeK));
    __m256d exponent = _mm256_min_pd(_mm256_max_pd(a, _mm256_set1_pd(-500.0)), _mm256_set1_pd(kExpLimit));
    if constexpr (kOtherLanes != 0) exponent = _mm256_blend_pd(exponent, other, kOtherLanes);
    const __m256d oneMinus = _mm256_sub_pd(_mm256_set1_pd(1.0), _mm256_min_pd(v, _mm256_set1_pd(0.5)));
    const __m256d exps = circuit_math::exp4Lanes(exponent);
    __m256d power;
    __m256d powerSlope;
    circuit_math::junctionPower4FromRoot(circuit_math::junctionRoot4Lanes(oneMinus), power, powerSlope);
    const __m256d high = _mm256_cmp_pd(a, _mm256_set1_pd(kExpLimit), _CMP_GE_OQ);
    const __m256d low = _mm256_cmp_pd(a, _mm256_set1_pd(-500.0), _CMP_LT_OQ);
    const __m256d linear =
        _mm256_mul_pd(_mm256_set1_pd(kExpAtLimit), _mm256_add_pd(a, _mm256_set1_pd(1.0 - kExpLimit)));
    e = _mm256_blendv_pd(_mm256_blendv_pd(exps, _mm256_set1_pd(kExpFloor), low), linear, high);
    de = _mm256_blendv_pd(_mm256_andnot_pd(low, exps), _mm256_set1_pd(kExpAtLimit), high);
    const __m256d knee = _mm256_cmp_pd(v, _mm256_set1_pd(0.5), _CMP_GE_OQ);
    const __m256d kneeLine =
        _mm256_mul_pd(_mm256_set1_pd(kJunctionKnee),
                      _mm256_add_pd(_mm256_set1_pd(0.3), _mm256_mul_pd(_mm256_set1_pd(0.4), v)));
    c = _mm256_blendv_pd(power, kneeLine, knee);
    dc = _mm256_blendv_pd(powerSlope, _mm256_set1_pd(kJunctionKnee * 0.4), knee);
}

// The six diodes' values in columns: e, e', c and c' of diodes 0-3 in the first of each pair of vectors,
// of diodes 4 and 5 (then two spare lanes) in the second.
struct DiodeColumns {
    __m256d e[2];
    __m256d de[2];
    __m256d c[2];
    __m256d dc[2];
};

// The first spare lane (lane 2 of the second vectors) carries the exponential of `spareExponent`, which must
// be in exp4Lanes' range: the gain cell's comes along for nothing.
constexpr int kSpareLane = 0x4;

inline DiodeColumns diodeColumns(const double* v, double spareExponent) {
    DiodeColumns d;
    // The spare lanes take 0 V, an ordinary point of both functions. The voltages are read one by one:
    // the solver has just stored them one by one, and a wider load would wait for the stores to retire.
    const __m256d second = _mm256_setr_pd(v[4], v[5], 0.0, 0.0);
    diodeLanes(_mm256_setr_pd(v[0], v[1], v[2], v[3]), _mm256_setzero_pd(), d.e[0], d.de[0], d.c[0], d.dc[0]);
    diodeLanes<kSpareLane>(second, _mm256_set1_pd(spareExponent), d.e[1], d.de[1], d.c[1], d.dc[1]);
    return d;
}

inline double spareExponential(const DiodeColumns& d) {
    return _mm_cvtsd_f64(_mm256_extractf128_pd(d.e[1], 1));
}

inline void storeDiodeValues(const DiodeColumns& d, double* nl) {
    // Each diode's (e, e', c, c') is one row of a 4x4 transpose.
    for (int half = 0; half < 2; ++half) {
        const __m256d evenE = _mm256_unpacklo_pd(d.e[half], d.de[half]); // diodes 0 and 2 of the half
        const __m256d oddE = _mm256_unpackhi_pd(d.e[half], d.de[half]);
        const __m256d evenC = _mm256_unpacklo_pd(d.c[half], d.dc[half]);
        const __m256d oddC = _mm256_unpackhi_pd(d.c[half], d.dc[half]);
        double* out = nl + 16 * half;
        _mm256_storeu_pd(out, _mm256_permute2f128_pd(evenE, evenC, 0x20));
        _mm256_storeu_pd(out + 4, _mm256_permute2f128_pd(oddE, oddC, 0x20));
        if (half == 1) break; // diodes 6 and 7 are the spare lanes
        _mm256_storeu_pd(out + 8, _mm256_permute2f128_pd(evenE, evenC, 0x31));
        _mm256_storeu_pd(out + 12, _mm256_permute2f128_pd(oddE, oddC, 0x31));
    }
}

inline void diodeValues(const double* v, double* nl) {
    storeDiodeValues(diodeColumns(v, 0.0), nl);
}

#endif

#if defined(__SSE2__)

inline __m128d select(__m128d mask, __m128d yes, __m128d no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}

#if !(defined(__AVX2__) && defined(__FMA__))

// The same values as diodeExp and junctionCap for the six diode voltages v, two diodes at a time, into
// nl as (exponential, derivative, capacitance, derivative) per diode. The three pairs go through each
// step together, so that their long dependency chains (a division in every exp and log) overlap.
inline void diodeValues(const double* v, double* nl) {
    __m128d vv[3];
    __m128d a[3];
    __m128d oneMinus[3];
    __m128d power[3];
    __m128d powerSlope[3];
    // The three pairs' exponentials and capacitance roots (1 - v)^-0.2 run side by side.
    __m128d exponent[3];
    for (int p = 0; p < 3; ++p) {
        vv[p] = _mm_setr_pd(v[2 * p], v[2 * p + 1]); // one by one, as stored: see the four-lane version
        a[p] = _mm_mul_pd(vv[p], _mm_set1_pd(kDiodeK));
        exponent[p] = _mm_min_pd(_mm_max_pd(a[p], _mm_set1_pd(-500.0)), _mm_set1_pd(kExpLimit));
        oneMinus[p] = _mm_sub_pd(_mm_set1_pd(1.0), _mm_min_pd(vv[p], _mm_set1_pd(0.5)));
    }
    __m128d exps[3];
    for (int p = 0; p < 3; ++p) {
        exps[p] = circuit_math::exp2Lanes(exponent[p]);
        circuit_math::junctionPowerFromRoot(circuit_math::junctionRootLanes(oneMinus[p]), power[p],
                                            powerSlope[p]);
    }
    for (int p = 0; p < 3; ++p) {
        const __m128d high = _mm_cmpge_pd(a[p], _mm_set1_pd(kExpLimit));
        const __m128d low = _mm_cmplt_pd(a[p], _mm_set1_pd(-500.0));
        const __m128d linear =
            _mm_mul_pd(_mm_set1_pd(kExpAtLimit), _mm_add_pd(a[p], _mm_set1_pd(1.0 - kExpLimit)));
        const __m128d e = select(high, linear, select(low, _mm_set1_pd(kExpFloor), exps[p]));
        const __m128d de = select(high, _mm_set1_pd(kExpAtLimit), _mm_andnot_pd(low, exps[p]));

        const __m128d knee = _mm_cmpge_pd(vv[p], _mm_set1_pd(0.5));
        const __m128d c =
            select(knee,
                   _mm_mul_pd(_mm_set1_pd(kJunctionKnee),
                              _mm_add_pd(_mm_set1_pd(0.3), _mm_mul_pd(_mm_set1_pd(0.4), vv[p]))),
                   power[p]);
        const __m128d dc = select(knee, _mm_set1_pd(kJunctionKnee * 0.4), powerSlope[p]);

        double* pair = nl + 8 * p;
        _mm_storeu_pd(pair, _mm_unpacklo_pd(e, de));
        _mm_storeu_pd(pair + 2, _mm_unpacklo_pd(c, dc));
        _mm_storeu_pd(pair + 4, _mm_unpackhi_pd(e, de));
        _mm_storeu_pd(pair + 6, _mm_unpackhi_pd(c, dc));
    }
}

#endif

#else

inline void diodeValues(const double* v, double* nl) {
    for (int i = 0; i < 6; ++i) {
        diodeExp(kDiodeK * v[i], nl[4 * i], nl[4 * i + 1]);
        junctionCap(v[i], nl[4 * i + 2], nl[4 * i + 3]);
    }
}

#endif

// A gain cell's exponential: the solver's own exp where it is in range, as the diodes use.
inline bool inGainCellExpRange(double x) {
    return std::fabs(x) < 700.0;
}

inline double gainCellExp(double x) {
#if defined(__AVX2__) && defined(__FMA__)
    if (inGainCellExpRange(x)) return _mm256_cvtsd_f64(circuit_math::exp4Lanes(_mm256_set1_pd(x)));
#elif defined(__SSE2__)
    if (inGainCellExpRange(x)) return _mm_cvtsd_f64(circuit_math::exp2Lanes(_mm_set_sd(x)));
#endif
    return std::exp(x);
}

#if defined(__AVX2__) && defined(__FMA__)
// diodeCurrents below for four diodes whose values are in columns.
inline void diodeCurrentLanes(__m256d v4, __m256d hj4, double kj, __m256d e4, __m256d de4, __m256d c4,
                              __m256d dc4, __m256d& current4, __m256d& slope4) {
    const __m256d dv4 = _mm256_sub_pd(v4, hj4);
    const __m256d k4 = _mm256_set1_pd(kj);
    current4 = _mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(k4, c4), dv4),
                      _mm256_mul_pd(_mm256_set1_pd(kDiodeIs), _mm256_sub_pd(e4, _mm256_set1_pd(1.0)))),
        _mm256_mul_pd(_mm256_set1_pd(kDiodeGmin), v4));
    slope4 = _mm256_add_pd(
        _mm256_mul_pd(k4, _mm256_add_pd(_mm256_mul_pd(dc4, dv4), c4)),
        _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(kDiodeIs * kDiodeK), de4), _mm256_set1_pd(kDiodeGmin)));
}
#endif

// The six diodes' currents and their slopes by their voltages v, from their values nl (as diodeValues lays
// them out), their junction histories hj and kj = Cj0 times 2/h:
// i = Is (e - 1) + gmin v + kj c (v - hj), di/dv = Is K e' + gmin + kj (c' (v - hj) + c).
inline void diodeCurrents(const double* v, const double* hj, double kj, const double* nl, double* i,
                          double* di) {
#if defined(__AVX2__) && defined(__FMA__)
    // Diodes 0-3 four lanes at a time: their rows of nl, as diodeValues stored them, back into columns.
    const __m256d row0 = _mm256_loadu_pd(nl);
    const __m256d row1 = _mm256_loadu_pd(nl + 4);
    const __m256d row2 = _mm256_loadu_pd(nl + 8);
    const __m256d row3 = _mm256_loadu_pd(nl + 12);
    const __m256d low01 = _mm256_unpacklo_pd(row0, row1);  // e0 e1 c0 c1
    const __m256d high01 = _mm256_unpackhi_pd(row0, row1); // e0' e1' c0' c1'
    const __m256d low23 = _mm256_unpacklo_pd(row2, row3);
    const __m256d high23 = _mm256_unpackhi_pd(row2, row3);
    const __m256d e4 = _mm256_permute2f128_pd(low01, low23, 0x20);
    const __m256d c4 = _mm256_permute2f128_pd(low01, low23, 0x31);
    const __m256d de4 = _mm256_permute2f128_pd(high01, high23, 0x20);
    const __m256d dc4 = _mm256_permute2f128_pd(high01, high23, 0x31);
    const __m256d v4 = _mm256_setr_pd(v[0], v[1], v[2], v[3]); // one by one, as diodeValues reads them
    __m256d current4;
    __m256d slope4;
    diodeCurrentLanes(v4, _mm256_loadu_pd(hj), kj, e4, de4, c4, dc4, current4, slope4);
    _mm256_storeu_pd(i, current4);
    _mm256_storeu_pd(di, slope4);
    constexpr int kFirstPair = 2; // diodes 4 and 5 below
#else
    constexpr int kFirstPair = 0;
#endif
#if defined(__SSE2__)
    const __m128d k = _mm_set1_pd(kj);
    for (int p = kFirstPair; p < 3; ++p) {
        const __m128d first = _mm_loadu_pd(nl + 8 * p);        // e, e' of the pair's first diode
        const __m128d second = _mm_loadu_pd(nl + 8 * p + 4);   // and of its second
        const __m128d firstCap = _mm_loadu_pd(nl + 8 * p + 2); // c, c'
        const __m128d secondCap = _mm_loadu_pd(nl + 8 * p + 6);
        const __m128d e = _mm_unpacklo_pd(first, second);
        const __m128d de = _mm_unpackhi_pd(first, second);
        const __m128d c = _mm_unpacklo_pd(firstCap, secondCap);
        const __m128d dc = _mm_unpackhi_pd(firstCap, secondCap);
        const __m128d vv = _mm_setr_pd(v[2 * p], v[2 * p + 1]); // one by one, as diodeValues reads them
        const __m128d dv = _mm_sub_pd(vv, _mm_loadu_pd(hj + 2 * p));
        const __m128d current =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_mul_pd(k, c), dv),
                                  _mm_mul_pd(_mm_set1_pd(kDiodeIs), _mm_sub_pd(e, _mm_set1_pd(1.0)))),
                       _mm_mul_pd(_mm_set1_pd(kDiodeGmin), vv));
        const __m128d slope =
            _mm_add_pd(_mm_mul_pd(k, _mm_add_pd(_mm_mul_pd(dc, dv), c)),
                       _mm_add_pd(_mm_mul_pd(_mm_set1_pd(kDiodeIs * kDiodeK), de), _mm_set1_pd(kDiodeGmin)));
        _mm_storeu_pd(i + 2 * p, current);
        _mm_storeu_pd(di + 2 * p, slope);
    }
#else
    for (int d = 2 * kFirstPair; d < 6; ++d) {
        const double* n = nl + 4 * d;
        const double dv = v[d] - hj[d];
        i[d] = kj * n[2] * dv + kDiodeIs * (n[0] - 1.0) + kDiodeGmin * v[d];
        di[d] = kj * (n[3] * dv + n[2]) + (kDiodeIs * kDiodeK * n[1] + kDiodeGmin);
    }
#endif
}

} // namespace VALDORA_SOLVER_BUILD
} // namespace valdora::circuit

#ifdef VALDORA_CIRCUIT_EQUATIONS
#include VALDORA_CIRCUIT_EQUATIONS
#else
#include "audioplugins/valdora/CircuitEquations.inc"
#endif

namespace valdora {

namespace circuit_state {
inline namespace VALDORA_SOLVER_BUILD {

constexpr int kMaxIterations = 100;
constexpr int kUndampedIterations = 8;
constexpr double kResidualTolerance = 1e-9;
constexpr double kRelativeTolerance = 1e-5;
constexpr double kAbsoluteTolerance = 1e-9;
constexpr double kSettleUpdate = 1e-12; // relative size of a Newton update that ends the settling
constexpr double kVcaPerVolt = 18.87;

const double kDefaultComponents[12] = {510000.0, 1800000.0, 27000.0,  270000.0, 49000.0, 0.0,
                                       1.0,      1e9,       127000.0, 47000.0,  1e12,    2.2e-05};

static_assert(circuit::kCoefficients <= CircuitState::kCoefficientDoubles &&
                  circuit::kUpstreamSlots <= CircuitState::kUpstreamDoubles &&
                  circuit::kLoopSlots <= CircuitState::kLoopDoubles,
              "the generated equations need a larger solver cache");
static_assert(circuit::kFactorSlots <= CircuitState::kWholeDoubles);
static_assert(circuit::kNonlinear == CircuitState::kNonlinearValues);
static_assert(circuit::kDevices == CircuitState::kDeviceCount);

constexpr int kLoopWordCount = static_cast<int>(std::size(circuit::kLoopWords));
static_assert(kLoopWordCount + 2 <= static_cast<int>(std::size(CircuitState::SolverCache{}.loopKey)));

// Copies and comparisons of the solver's few dozen words, inline and two words at a time: at these sizes the
// compiler's block copy is a string instruction that starts slowly on some processors, and a comparison is
// cheaper than a call to the library's. Both read and write every bit, as memcpy and memcmp do. The hundred
// words a replayed sample compares and copies stay with the library, which is quicker at that length.
// The copy is spelled out word pair by word pair: a loop would be recognised as a block copy again.
template <size_t N>
inline void copyWords(double* to, const double* from) {
    [&]<size_t... P>(std::index_sequence<P...>) {
        (circuit_math::storeLanes(to + 2 * P, circuit_math::loadLanes(from + 2 * P)), ...);
    }
    (std::make_index_sequence<N / 2>{});
    if constexpr (N % 2 != 0) to[N - 1] = from[N - 1];
}

inline bool sameWords(const double* a, const double* b, int n) {
    uint64_t differ = 0;
    for (int i = 0; i < n; ++i)
        differ |= std::bit_cast<uint64_t>(a[i]) ^ std::bit_cast<uint64_t>(b[i]);
    return differ == 0;
}

struct Workspace {
    double F[CircuitState::kVariableCount];
    double d[CircuitState::kVariableCount];
    // The variables as the sample found them, kept when a solve first changes them rather than when the
    // sample starts, right after the last one wrote them: only a sample that fails needs them back.
    double start[CircuitState::kVariableCount];
    bool startKept = false;
};

// The output stage's factors for the step factor tw: the capacitors' companion conductances and the
// reciprocals of each node's total conductance, so that a sample multiplies only.
void outputFactors(double tw, double* f) {
    const double kc1 = circuit::outCo1() * tw;
    const double kf1 = circuit::outCf1() * tw;
    const double kf2 = circuit::outCf2() * tw;
    const double kc2 = circuit::outCo2() * tw;
    const double rl = circuit::outRL();
    f[0] = kc1 / (1.0 + kc1 * circuit::outRg());
    f[1] = kf1;
    f[2] = 1.0 / (1.0 / circuit::outRf1() + kf1);
    f[3] = kf2;
    f[4] = 1.0 / (1.0 / circuit::outRf2() + kf2);
    f[5] = kc2 * rl / (1.0 + kc2 * rl);
    f[6] = 1.0 / circuit::outRg2();
}

constexpr int kBelowMakeup = CircuitState::kMakeup - CircuitState::kRateRatio;
constexpr int kAboveMakeup = CircuitState::kVariables - CircuitState::kMakeup - 1;

// The coefficients and the factors of the linear part for the current words at `substeps` sub-steps, made
// again: words 1-6 and 8-13 (all but the makeup word) or the sub-step count have changed since the cache's.
const double* refactor(CircuitState& c, int substeps) {
    CircuitState::SolverCache& cache = c.cache;
    double* key = cache.key;
    copyWords<kBelowMakeup>(key, &c.words[CircuitState::kRateRatio]);
    copyWords<kAboveMakeup>(key + 6, &c.words[CircuitState::kMakeup + 1]);
    key[12] = substeps;
    circuit::prepare(c.words, 88200.0 * c.words[CircuitState::kRateRatio] * substeps, cache.coefficients);
    circuit::factorUpstream(cache.coefficients, cache.upstream);
    outputFactors(88200.0 * c.words[CircuitState::kRateRatio] * substeps, cache.output);
    ++cache.factorVersion;
    double loopKey[kLoopWordCount + 2];
    loopKey[0] = c.words[CircuitState::kRateRatio];
    for (int i = 0; i < kLoopWordCount; ++i)
        loopKey[1 + i] = c.words[circuit::kLoopWords[i]];
    loopKey[kLoopWordCount + 1] = substeps;
    if (std::memcmp(loopKey, cache.loopKey, sizeof(loopKey)) != 0) {
        std::memcpy(cache.loopKey, loopKey, sizeof(loopKey));
        circuit::factorLoop(cache.coefficients, cache.loop);
        circuit::deviceResponses(cache.loop, &cache.response[0][0], &cache.coupling[0][0]);
    }
    return cache.coefficients;
}

// The coefficients and factors for the current words at `substeps` sub-steps. Inline, as every sample asks
// and nearly always finds them in the cache.
inline const double* stepFactors(CircuitState& c, int substeps) {
    const double* key = c.cache.key;
    const bool same = key[12] == substeps &&
                      sameWords(key, &c.words[CircuitState::kRateRatio], kBelowMakeup) &&
                      sameWords(key + 6, &c.words[CircuitState::kMakeup + 1], kAboveMakeup);
    return same ? c.cache.coefficients : refactor(c, substeps);
}

// The whole Jacobian's factors for the coefficients in the cache, made when first needed after they change.
const double* wholeFactors(CircuitState::SolverCache& cache) {
    if (cache.wholeVersion != cache.factorVersion) {
        circuit::factorStep(cache.coefficients, cache.whole);
        cache.wholeVersion = cache.factorVersion;
    }
    return cache.whole;
}

// The convergence tests run three times per Newton iteration over all 64 unknowns, so they are written
// two lanes at a time; a NaN fails every comparison.
// classifyUpdate reads an update, or with kFromNext the unknowns it leads to.
enum class Update { Negligible, Apply, NonFinite };

#if defined(__SSE2__)

inline __m128d absolute(__m128d v) {
    return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL)));
}

// Four independent accumulators (eight entries per round) keep the loops from waiting on each other.
static_assert(CircuitState::kVariableCount % 8 == 0, "the tests below take eight entries per round");

bool residualConverged(const double* F) {
    const __m128d tol = _mm_set1_pd(kResidualTolerance);
    __m128d ok[4];
    for (__m128d& o : ok)
        o = _mm_cmpeq_pd(tol, tol);
    for (int i = 0; i < CircuitState::kVariableCount; i += 8) {
        for (int j = 0; j < 4; ++j)
            ok[j] = _mm_and_pd(ok[j], _mm_cmplt_pd(absolute(_mm_loadu_pd(F + i + 2 * j)), tol));
    }
    return _mm_movemask_pd(_mm_and_pd(_mm_and_pd(ok[0], ok[1]), _mm_and_pd(ok[2], ok[3]))) == 3;
}

template <bool kFromNext>
Update classifyUpdate(const double* x, const double* v) {
    const __m128d rel = _mm_set1_pd(kRelativeTolerance);
    const __m128d abs = _mm_set1_pd(kAbsoluteTolerance);
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    __m128d small[4];
    __m128d finite[4];
    for (int j = 0; j < 4; ++j)
        small[j] = finite[j] = _mm_cmpeq_pd(rel, rel);
    for (int i = 0; i < CircuitState::kVariableCount; i += 8) {
        for (int j = 0; j < 4; ++j) {
            const __m128d xj = _mm_loadu_pd(x + i + 2 * j);
            const __m128d vj = _mm_loadu_pd(v + i + 2 * j);
            const __m128d a = absolute(kFromNext ? _mm_sub_pd(xj, vj) : vj);
            const __m128d tol = _mm_add_pd(_mm_mul_pd(rel, absolute(xj)), abs);
            small[j] = _mm_and_pd(small[j], _mm_cmplt_pd(a, tol));
            finite[j] = _mm_and_pd(finite[j], _mm_cmple_pd(a, largest));
        }
    }
    const __m128d allFinite = _mm_and_pd(_mm_and_pd(finite[0], finite[1]), _mm_and_pd(finite[2], finite[3]));
    if (_mm_movemask_pd(allFinite) != 3) return Update::NonFinite;
    const __m128d allSmall = _mm_and_pd(_mm_and_pd(small[0], small[1]), _mm_and_pd(small[2], small[3]));
    return _mm_movemask_pd(allSmall) == 3 ? Update::Negligible : Update::Apply;
}

bool allFinite(const double* v, int n) {
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    __m128d finite = _mm_cmpeq_pd(largest, largest);
    for (int i = 0; i < n; i += 2)
        finite = _mm_and_pd(finite, _mm_cmple_pd(absolute(_mm_loadu_pd(v + i)), largest));
    return _mm_movemask_pd(finite) == 3;
}

#else

bool residualConverged(const double* F) {
    for (int i = 0; i < CircuitState::kVariableCount; ++i) {
        if (!(std::fabs(F[i]) < kResidualTolerance)) return false;
    }
    return true;
}

template <bool kFromNext>
Update classifyUpdate(const double* x, const double* v) {
    bool small = true;
    for (int i = 0; i < CircuitState::kVariableCount; ++i) {
        const double a = std::fabs(kFromNext ? x[i] - v[i] : v[i]);
        if (!(a <= std::numeric_limits<double>::max())) return Update::NonFinite;
        small = small && a < kRelativeTolerance * std::fabs(x[i]) + kAbsoluteTolerance;
    }
    return small ? Update::Negligible : Update::Apply;
}

bool allFinite(const double* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (!(std::fabs(v[i]) <= std::numeric_limits<double>::max())) return false;
    }
    return true;
}

#endif

// A converged solve ends on the point its last nonlinear values belong to; the next solve starts there.
// They depend on the devices' controls only.
[[gnu::always_inline]] inline bool endOnNonlinearValues(CircuitState::SolverCache& cache, const double* x) {
    for (int a = 0; a < circuit::kDevices; ++a)
        cache.nonlinearAt[a] = x[circuit::kDeviceVariable[a]];
    cache.nonlinearValid = true;
    return true;
}

[[gnu::always_inline]] inline bool nonlinearValuesAt(const CircuitState::SolverCache& cache,
                                                     const double* x) {
    bool same = cache.nonlinearValid;
    for (int a = 0; a < circuit::kDevices; ++a)
        same = same && cache.nonlinearAt[a] == x[circuit::kDeviceVariable[a]];
    return same;
}

// The nonlinear values at x into nl, with the diodes' currents and slopes as diodeCurrents gives them. The
// AVX2 build forms the currents from the values while they are still in columns, instead of reading them
// back from nl and transposing them again, and the gain cell's exponential in a spare lane of the diodes'
// (the same operations lane by lane as gainCellExp's).
inline void nonlinearWithDiodeCurrents(const double* x, const double* hj, double kj, double* nl, double* i,
                                       double* di) {
#if defined(__AVX2__) && defined(__FMA__)
    const double* v = x + circuit::kFirstDiode;
    const double cellExponent = circuit::cellExponent(x);
    const bool cellAlong = circuit::inGainCellExpRange(cellExponent);
    const circuit::DiodeColumns d = circuit::diodeColumns(v, cellAlong ? cellExponent : 0.0);
    circuit::storeDiodeValues(d, nl);
    nl[circuit::kCellValue] = cellAlong ? circuit::spareExponential(d) : circuit::gainCellExp(cellExponent);
    const __m256d first = _mm256_setr_pd(v[0], v[1], v[2], v[3]);
    const __m256d second = _mm256_setr_pd(v[4], v[5], 0.0, 0.0);
    __m256d current[2];
    __m256d slope[2];
    circuit::diodeCurrentLanes(first, _mm256_loadu_pd(hj), kj, d.e[0], d.de[0], d.c[0], d.dc[0], current[0],
                               slope[0]);
    circuit::diodeCurrentLanes(second, _mm256_zextpd128_pd256(_mm_loadu_pd(hj + 4)), kj, d.e[1], d.de[1],
                               d.c[1], d.dc[1], current[1], slope[1]);
    _mm256_storeu_pd(i, current[0]);
    _mm256_storeu_pd(di, slope[0]);
    // Diodes 4 and 5 only: the slot past them is a spare that must stay 0.
    _mm_storeu_pd(i + 4, _mm256_castpd256_pd128(current[1]));
    _mm_storeu_pd(di + 4, _mm256_castpd256_pd128(slope[1]));
#else
    circuit::nonlinear(x, nl);
    circuit::diodeCurrents(x + circuit::kFirstDiode, hj, kj, nl, i, di);
#endif
}

constexpr int kDevices = circuit::kDevices;
constexpr int kVariables = CircuitState::kVariableCount;

// The iteration keeps its per-device values in pairs of lanes, with at least one spare slot past the
// devices that stays 0 (an ordinary point of every test below), so each test is a few vector operations
// instead of a comparison and a flag per device. Lane by lane the arithmetic is the scalar one.
constexpr int kDeviceSlots = (kDevices / 2 + 1) * 2;
constexpr int kDevicePairs = kDeviceSlots / 2;
using circuit_math::Lanes;
using circuit_math::loadLanes;
using circuit_math::storeLanes;
using LaneMask = long long __attribute__((vector_size(16)));

inline Lanes magnitude(Lanes v) {
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(v) & 0x7fffffffffffffffLL);
}

// Two neighbouring values that were stored one by one (the generated code's scalars, or across two of the
// diodes' pairs), read one by one: a wider load would wait for both stores to retire.
inline Lanes storedPair(const double* p) {
    return Lanes{p[0], p[1]};
}

inline bool allLanes(LaneMask m) {
#if defined(__SSE2__)
    return _mm_movemask_pd(reinterpret_cast<__m128d>(m)) == 3;
#else
    return m[0] && m[1];
#endif
}

// The unknowns for linearised device currents, as the iteration last formed them to test its update.
struct Proposal {
    double x[kVariables];
    double current[kDevices];
    bool valid = false;
};

// The unknowns for the linearised device currents `current`, except the devices' own controls, which keep
// the values the iteration carried. A solve that ends right after the update it tested (as while the
// circuit settles) finds them in the proposal.
void unknownsFrom(const CircuitState::SolverCache& cache, const double* base, const double* current,
                  const Proposal& proposal, double* x) {
    if (proposal.valid && sameWords(proposal.current, current, kDevices)) {
        double controls[kDevices];
        for (int a = 0; a < kDevices; ++a)
            controls[a] = x[circuit::kDeviceVariable[a]];
        copyWords<kVariables>(x, proposal.x);
        for (int a = 0; a < kDevices; ++a)
            x[circuit::kDeviceVariable[a]] = controls[a];
        return;
    }
    circuit::applyResponses(&cache.response[0][0], base, current, x);
}

// The rows the devices' currents enter, each with its incidences in their order, two rows at a time: rows
// pad to an even count and to the longest row's terms with +1 times a spare device slot, which adds 0.
constexpr int balanceRowCount() {
    int rows = 0;
    for (int t = 0; t < circuit::kIncidences; ++t)
        rows += t == 0 || circuit::kIncidenceRow[t] != circuit::kIncidenceRow[t - 1];
    return rows;
}

constexpr int longestBalanceRow() {
    int most = 0;
    int run = 0;
    for (int t = 0; t < circuit::kIncidences; ++t) {
        run = t > 0 && circuit::kIncidenceRow[t] == circuit::kIncidenceRow[t - 1] ? run + 1 : 1;
        most = std::max(most, run);
    }
    return most;
}

struct BalanceRows {
    static constexpr int kSlots = (balanceRowCount() + 1) / 2 * 2;
    static constexpr int kTerms = longestBalanceRow();
    int device[kTerms][kSlots] = {};
    double sign[kTerms][kSlots] = {};
};

constexpr BalanceRows makeBalanceRows() {
    BalanceRows b;
    for (int j = 0; j < BalanceRows::kTerms; ++j) {
        for (int r = 0; r < BalanceRows::kSlots; ++r) {
            b.device[j][r] = kDevices; // the first spare slot
            b.sign[j][r] = 1.0;
        }
    }
    int row = -1;
    int term = 0;
    for (int t = 0; t < circuit::kIncidences; ++t) {
        const bool first = t == 0 || circuit::kIncidenceRow[t] != circuit::kIncidenceRow[t - 1];
        row += first;
        term = first ? 0 : term + 1;
        b.device[term][row] = circuit::kIncidenceDevice[t];
        b.sign[term][row] = circuit::kIncidenceSign[t];
    }
    return b;
}

inline constexpr BalanceRows kBalanceRows = makeBalanceRows();

// With the linear unknowns expressed through the devices' currents, the residual of every equation is the
// sum of (actual - assumed current) of the devices that meet in it, added in incidence order. Both arrays
// have the spare slots, at 0. Every row is tested, without an early exit: which row fails first varies from
// update to update.
inline bool devicesBalanced(const double* actual, const double* assumed) {
    double gap[kDeviceSlots];
    for (int p = 0; p < kDevicePairs; ++p)
        storeLanes(gap + 2 * p, storedPair(actual + 2 * p) - loadLanes(assumed + 2 * p));
    LaneMask balanced = {-1, -1};
    for (int r = 0; r < BalanceRows::kSlots; r += 2) {
        Lanes sum = {0.0, 0.0};
        for (int j = 0; j < BalanceRows::kTerms; ++j) {
            const Lanes sign = {kBalanceRows.sign[j][r], kBalanceRows.sign[j][r + 1]};
            sum += sign * Lanes{gap[kBalanceRows.device[j][r]], gap[kBalanceRows.device[j][r + 1]]};
        }
        balanced &= magnitude(sum) < kResidualTolerance;
    }
    return allLanes(balanced);
}

// x = A⁻¹b - R c satisfies A x + N c = b. Remembering b with x gives the residual of a later step at an x
// that agrees on the unknowns a row reads, without evaluating it, on the rows without a device whose row of A
// is fixed: F(x) = b' - b, up to rounding, whatever the coefficients. The input rows are such rows; only they
// are read back, so only they are kept (`inputRows`, in the order of kInputRows), with the unknowns they
// read.
constexpr int kInputRowCount = static_cast<int>(std::size(circuit::kInputRows));

[[gnu::always_inline]] inline void rememberBalance(CircuitState::SolverCache& cache, const double* x,
                                                   const double* inputRows) {
    for (int c : circuit::kInputRowColumns)
        cache.balancedAt[c] = x[c];
    for (int r = 0; r < kInputRowCount; ++r)
        cache.balancedRhs[circuit::kInputRows[r]] = inputRows[r];
    cache.balanced = true;
}

// Whether the residual at x for the step's inputs and histories is certainly far above its tolerance, judged
// from the remembered balance on the rows an input enters without a device: there it is b' - b, up to
// rounding. False when x is not the remembered point. Only a residual that may pass needs evaluating: far
// from its tolerance, rounding cannot change the verdict.
[[gnu::always_inline]] inline bool clearlyUnbalanced(const CircuitState::SolverCache& cache, const double* x,
                                                     const double* h, const double* in, const double* k) {
    constexpr double kFar = 1e3 * kResidualTolerance;
    double rows[kInputRowCount];
    circuit::inputRhs(h, in, k, rows);
    bool far = false;
    for (int r = 0; r < kInputRowCount; ++r)
        far |= !(std::fabs(cache.balancedRhs[circuit::kInputRows[r]] - rows[r]) <= kFar);
    if (!far || !cache.balanced) return false;
    // The same bits, as the residual would see them (a NaN included).
    for (int c : circuit::kInputRowColumns) {
        if (std::bit_cast<uint64_t>(cache.balancedAt[c]) != std::bit_cast<uint64_t>(x[c])) return false;
    }
    return true;
}

// One Newton solve of the 64 unknowns in place. Answers whether it converged; a non-finite update can
// never recover, so it ends the solve at once.
//
// The equations are A x + N i(p) = b with A and N linear and i the devices' currents at their controls p.
// Every Newton iterate after the first satisfies the linear part exactly, x = A⁻¹b - R c, for the
// linearised currents c (R = A⁻¹N, the cached responses), so an update only needs the devices' system
// (I + K D) Δp = p - p_lin + K i(p), with K the rows of R at the controls and D the currents' slopes;
// the full update R Δc is formed only when the controls' own update is small enough to end the solve.
// These are the same iterates, residual and update tests as with the whole Jacobian.
bool solveStep(double* x, const double* h, const double* in, const double* k,
               CircuitState::SolverCache& cache, Workspace& w, uint64_t& updates) {
    double inputAt = x[circuit::kCellInput];
    double* nl = cache.nonlinear;
    // Spare slots included: the iteration reads them as 0.
    double current[kDeviceSlots] = {};
    double slope[kDeviceSlots] = {};
    if (!nonlinearValuesAt(cache, x)) {
        cache.nonlinearValid = false;
        circuit::nonlinear(x, nl);
    }
    // The residual at the starting point; at rest it often ends the solve before the linear part is needed.
    if (!clearlyUnbalanced(cache, x, h, in, k)) {
        circuit::residual(x, h, in, k, nl, w.F);
        if (residualConverged(w.F)) return endOnNonlinearValues(cache, x);
        if (cache.resting) {
            // At rest a residual just above its tolerance is mostly followed by a negligible update, which
            // the whole Jacobian shows from the residual at hand for less than the linear part and the
            // devices' system cost. Any other update is left to them.
            circuit::solveIteration(x, h, k, nl, wholeFactors(cache), w.F, w.d);
            if (classifyUpdate<false>(x, w.d) == Update::Negligible) return endOnNonlinearValues(cache, x);
        }
    }
    double inputRows[kInputRowCount];
    circuit::inputRhs(h, in, k, inputRows);
    double linear[kVariables];
    circuit::solveLinear(h, in, k, cache.upstream, cache.loop, linear);
    const double inputNow = linear[circuit::kCellInput];
    // The devices' controls and their values in the linear solution, in device order.
    double control[kDeviceSlots] = {};
    double linearAt[kDeviceSlots] = {};
    for (int a = 0; a < kDevices; ++a) {
        control[a] = x[circuit::kDeviceVariable[a]];
        linearAt[a] = linear[circuit::kDeviceVariable[a]];
    }
    double assumed[kDeviceSlots] = {};
    Proposal proposal;
    constexpr Lanes kLargest = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    for (int it = 0; it < kMaxIterations; ++it) {
        if (it > 0) {
            cache.nonlinearValid = false;
            nonlinearWithDiodeCurrents(x, h + circuit::kJunctionHistory, k[circuit::kJunctionStep], nl,
                                       current + circuit::kFirstDiodeDevice,
                                       slope + circuit::kFirstDiodeDevice);
        } else {
            circuit::diodeCurrents(x + circuit::kFirstDiode, h + circuit::kJunctionHistory,
                                   k[circuit::kJunctionStep], nl, current + circuit::kFirstDiodeDevice,
                                   slope + circuit::kFirstDiodeDevice);
        }
        circuit::cellCurrent(k, nl, inputNow, inputAt, current, slope);
        if (it > 0 && devicesBalanced(current, assumed)) {
            unknownsFrom(cache, linear, assumed, proposal, x);
            rememberBalance(cache, x, inputRows);
            return endOnNonlinearValues(cache, x);
        }
        double step[kDeviceSlots];
        for (int p = 0; p < kDevicePairs; ++p)
            storeLanes(step + 2 * p, storedPair(control + 2 * p) - storedPair(linearAt + 2 * p));
        circuit::deviceUpdate(&cache.coupling[0][0], current, slope, step);
        double target[kDeviceSlots];
        // All lanes set; masks are anded rather than branched on, as the outcomes vary from update to update.
        LaneMask finite = {-1, -1};
        LaneMask small = {-1, -1};
        for (int p = 0; p < kDevicePairs; ++p) {
            const Lanes stepP = storedPair(step + 2 * p);
            const Lanes targetP = storedPair(current + 2 * p) - storedPair(slope + 2 * p) * stepP;
            storeLanes(target + 2 * p, targetP);
            const Lanes size = magnitude(stepP);
            finite &= (size <= kLargest) & (magnitude(targetP) <= kLargest);
            small &= size < kRelativeTolerance * magnitude(storedPair(control + 2 * p)) + kAbsoluteTolerance;
        }
        if (!allLanes(finite)) {
            if (it > 0) unknownsFrom(cache, linear, assumed, proposal, x);
            return false;
        }
        if (allLanes(small)) {
            // The controls barely move: form the whole update and test it.
            if (it > 0) {
                unknownsFrom(cache, linear, assumed, proposal, x);
                rememberBalance(cache, x, inputRows);
            }
            circuit::applyResponses(&cache.response[0][0], linear, target, proposal.x);
            std::memcpy(proposal.current, target, sizeof(proposal.current));
            proposal.valid = true;
            // The controls' own update has passed; the proposal keeps them where they are for the test.
            for (int a = 0; a < kDevices; ++a)
                proposal.x[circuit::kDeviceVariable[a]] = control[a];
            const Update update = classifyUpdate<true>(x, proposal.x);
            if (update == Update::NonFinite) return false;
            if (update == Update::Negligible) return endOnNonlinearValues(cache, x);
        }
        const double lambda = it < kUndampedIterations ? 1.0 : 0.5;
        for (int p = 0; p < kDevicePairs; ++p) {
            const Lanes targetP = loadLanes(target + 2 * p);
            const Lanes assumedP = loadLanes(assumed + 2 * p);
            storeLanes(assumed + 2 * p, it == 0 ? targetP : assumedP + lambda * (targetP - assumedP));
            storeLanes(control + 2 * p, storedPair(control + 2 * p) - lambda * storedPair(step + 2 * p));
        }
        if (!w.startKept) {
            copyWords<kVariables>(w.start, x);
            w.startKept = true;
        }
        for (int a = 0; a < kDevices; ++a)
            x[circuit::kDeviceVariable[a]] = control[a];
        inputAt = inputNow;
        ++updates;
    }
    unknownsFrom(cache, linear, assumed, proposal, x);
    rememberBalance(cache, x, inputRows);
    return false;
}

// A Newton solve that also notes whether it needed an update: the next solve starts at rest if not.
[[gnu::always_inline]] inline bool newton(double* x, const double* h, const double* in, const double* k,
                                          CircuitState::SolverCache& cache, Workspace& w, uint64_t& updates) {
    const uint64_t before = updates;
    const bool converged = solveStep(x, h, in, k, cache, w, updates);
    cache.resting = converged && updates == before;
    return converged;
}

// One channel of the linear output stage for one step: coupling capacitor into the audio gain cell's
// converter, the makeup gain cell's converter, the output coupling capacitor into the load. `s` holds
// the four histories; their advanced values go to `next`.
[[gnu::always_inline]] inline double outputStage(double input, double cellGain, double makeupGain,
                                                 const double* f, const double* s, double* next) {
    const double i1 = f[0] * (input - s[0]);
    next[0] = 2.0 * (input - i1 * circuit::outRg()) - s[0];
    const double v2 = (-cellGain * i1 + f[1] * s[1]) * f[2];
    next[1] = 2.0 * v2 - s[1];
    const double v3 = (-makeupGain * f[6] * v2 + f[3] * s[2]) * f[4];
    next[2] = 2.0 * v3 - s[2];
    const double out = f[5] * (v3 - s[3]);
    next[3] = 2.0 * (v3 - out) - s[3];
    return out;
}

[[gnu::always_inline]] inline double finiteOrZero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

using Repeat = CircuitState::SolverCache::Repeat;
constexpr int kFirstKeyWord = CircuitState::kRateRatio;

// The remembered sample that starts from these words with these inputs, if any. The inputs are compared
// inline: while the signal moves they differ every sample, and a library call for three words would cost more
// than the comparison (under wine, a call into its C runtime). Near rest the histories are what differs, so
// they are compared first.
[[gnu::always_inline]] inline const Repeat* findRepeat(const CircuitState& c, const double* in) {
    constexpr int kHistoryAt = CircuitState::kHistory - kFirstKeyWord;
    for (const Repeat& r : c.cache.repeats) {
        if (r.valid && sameWords(r.in, in, static_cast<int>(std::size(r.in))) &&
            std::memcmp(r.start + kHistoryAt, &c.words[CircuitState::kHistory],
                        sizeof(r.start) - kHistoryAt * sizeof(double)) == 0 &&
            std::memcmp(r.start, &c.words[kFirstKeyWord], kHistoryAt * sizeof(double)) == 0)
            return &r;
    }
    return nullptr;
}

} // namespace VALDORA_SOLVER_BUILD
} // namespace circuit_state

#ifdef VALDORA_SOLVER_OWNS_STATE

void CircuitState::init() {
    using namespace circuit_state;
    words[kSampleRate] = 44100.0;
    words[kRateRatio] = 1.0;
    std::memcpy(&words[kRatioA], kDefaultComponents, sizeof(kDefaultComponents));
    restAtQuiescentPoint();
}

void CircuitState::restAtQuiescentPoint() {
    if constexpr (circuit::kFitBuild) {
        settleOperatingPoint();
    } else {
        std::memcpy(&words[kVariables], circuit::kQuiescentVariables, sizeof(circuit::kQuiescentVariables));
        std::memcpy(&words[kHistory], circuit::kQuiescentHistory, sizeof(circuit::kQuiescentHistory));
        std::memcpy(&words[kOutputHistory], circuit::kQuiescentOutputHistory,
                    sizeof(circuit::kQuiescentOutputHistory));
    }
}

bool CircuitState::settleOperatingPoint() {
    using namespace circuit_state;
    double* x = &words[kVariables];
    double* h = &words[kHistory];
    double k[circuit::kCoefficients];
    circuit::prepare(words, 0.0, k); // tw = 0: capacitors carry no current
    const double zero[3] = {0.0, 0.0, 0.0};
    Workspace w;
    double nl[circuit::kNonlinear];
    double factors[circuit::kFactorSlots];
    circuit::factorStep(k, factors);
    double trial[kVariableCount] = {};
    bool converged = false;
    for (int it = 0; it < 400 && !converged; ++it) {
        circuit::nonlinear(trial, nl);
        circuit::residual(trial, h, zero, k, nl, w.F);
        double worst = 0.0;
        for (double f : w.F)
            worst = std::fmax(worst, std::fabs(f));
        if (worst < 1e-13) {
            converged = true;
            break;
        }
        circuit::solveIteration(trial, h, k, nl, factors, w.F, w.d);
        if (!allFinite(w.d, kVariableCount)) return false;
        double step = 0.0;
        // An op-amp whose inputs rest away from 0 V leaves a rounding floor in its residual (its gain
        // times volts), so a vanishing update also counts as converged.
        bool vanishing = true;
        for (int i = 0; i < kVariableCount; ++i) {
            step = std::fmax(step, std::fabs(w.d[i]));
            vanishing = vanishing && std::fabs(w.d[i]) <= kSettleUpdate * (1.0 + std::fabs(trial[i]));
        }
        // Small steps keep the diodes' exponentials in range on the way from 0.
        double lambda = it < 20 ? 1.0 : 0.5;
        if (step > 0.5) lambda *= 0.5 / step;
        for (int i = 0; i < kVariableCount; ++i)
            trial[i] -= lambda * w.d[i];
        converged = vanishing;
    }
    if (!converged) return false;
    std::memcpy(x, trial, sizeof(trial));
    // At rest every capacitor's history equals its voltage.
    double rest[kVariableCount];
    std::memcpy(rest, x, sizeof(rest));
    for (int i = 0; i < kHistoryCount - 8; ++i)
        h[i] = 0.0;
    // advanceHistory computes 2v - h; from h = 0 that is 2v, so halve it.
    circuit::advanceHistory(rest, h);
    for (int i = 0; i < kHistoryCount - 8; ++i)
        h[i] *= 0.5;
    double* out = &words[kOutputHistory];
    const double outRest[8] = {x[circuit::kInputLeft], 0.0, 0.0, 0.0, x[circuit::kInputRight], 0.0, 0.0, 0.0};
    std::memcpy(out, outRest, sizeof(outRest));
    return true;
}

SolverIsa CircuitState::bestSolverIsa() {
#ifdef VALDORA_SOLVER_AVX2
    if (circuit_math::hasFourLanes()) return SolverIsa::Avx2;
#endif
    return SolverIsa::Baseline;
}

bool CircuitState::useSolverIsa(SolverIsa wanted) {
    if (wanted == SolverIsa::Avx2 && bestSolverIsa() != SolverIsa::Avx2) return false;
    isa = wanted;
    return true;
}

void CircuitState::solveSample(const double* left, const double* right, const double* key, double* outLeft,
                               double* outRight, int count) {
#ifdef VALDORA_SOLVER_AVX2
    if (isa == SolverIsa::Avx2) {
        solveWith<SolverIsa::Avx2>(left, right, key, outLeft, outRight, count);
        return;
    }
#endif
    solveWith<SolverIsa::Baseline>(left, right, key, outLeft, outRight, count);
}

#endif

template <>
void CircuitState::solveWith<SolverIsa::VALDORA_SOLVER_ISA>(const double* left, const double* right,
                                                            const double* key, double* outLeft,
                                                            double* outRight, int count) {
    using namespace circuit_state;
    double* x = &words[kVariables];
    double* h = &words[kHistory];
    double* oh = &words[kOutputHistory];
    Workspace w;
    for (int n = 0; n < count; ++n) {
        if (words[kMakeup] != cache.makeupWord) {
            cache.makeupWord = words[kMakeup];
            cache.makeupGain = std::exp(kVcaPerVolt * circuit::outKmk() * words[kMakeup]);
        }
        const double makeupGain = cache.makeupGain;
        const double in[3] = {finiteOrZero(left[n]), finiteOrZero(right[n]), finiteOrZero(key[n])};
        if (const Repeat* r = findRepeat(*this, in)) {
            std::memcpy(x, r->end, sizeof(r->end));
            cache.failedRun = 0;
            outLeft[n] = r->out[0];
            outRight[n] = r->out[1];
            continue;
        }
        // The histories as the sample found them, kept only where they are read back: for the attempts
        // with sub-steps (the first attempt leaves them as they were unless it succeeds) and for a sample
        // that may be replayed.
        double savedHistory[kHistoryCount];
        w.startKept = false;

        uint64_t updates = 0;
        double yL = 0.0;
        double yR = 0.0;
        bool done = false;
        bool substepped = false;
        for (int attempt = 0; attempt < 5 && !done; ++attempt) {
            const int substeps = 1 << attempt;
            if (attempt == 1) copyWords<kHistoryCount>(savedHistory, h);
            if (attempt > 1) copyWords<kHistoryCount>(h, savedHistory);
            const double* k = stepFactors(*this, substeps);
            bool ok = true;
            for (int s = 0; s < substeps; ++s) {
                const bool converged = newton(x, h, in, k, cache, w, updates);
                const double cellGain = circuit::gainCellExp(-kVcaPerVolt * x[kControlVariable]);
                double nextL[4];
                double nextR[4];
                yL = outputStage(x[circuit::kInputLeft], cellGain, makeupGain, cache.output, oh, nextL);
                yR = outputStage(x[circuit::kInputRight], cellGain, makeupGain, cache.output, oh + 4, nextR);
                if (!converged) {
                    ok = false;
                    break;
                }
                if (attempt == 0 && updates == 0) copyWords<kHistoryCount>(savedHistory, h);
                circuit::advanceHistory(x, h);
                std::memcpy(oh, nextL, sizeof(nextL));
                std::memcpy(oh + 4, nextR, sizeof(nextR));
            }
            if (!ok) continue;
            done = true;
            substepped = attempt > 0;
        }
        if (substepped) addToCounter(kSubstepCount, 1);
        addToCounter(kIterationCount, updates);
        outLeft[n] = finiteOrZero(yL);
        outRight[n] = finiteOrZero(yR);
        if (done && updates == 0 && !substepped) {
            // The variables did not move, so the sample started from them and the saved histories.
            Repeat& record = cache.repeats[cache.nextRepeat];
            double* start = record.start;
            std::memcpy(start, &words[kFirstKeyWord], (kVariables - kFirstKeyWord) * sizeof(double));
            std::memcpy(start + (kVariables - kFirstKeyWord), x, kVariableCount * sizeof(double));
            std::memcpy(start + (kHistory - kFirstKeyWord), savedHistory, sizeof(savedHistory));
            std::memcpy(record.in, in, sizeof(in));
            std::memcpy(record.end, x, sizeof(record.end));
            record.out[0] = outLeft[n];
            record.out[1] = outRight[n];
            record.valid = true;
            cache.nextRepeat = (cache.nextRepeat + 1) % SolverCache::kRepeats;
        }
        if (done) {
            cache.failedRun = 0;
        } else {
            // A sample that no attempt could solve leaves the circuit exactly as it was before it, so
            // the next sample starts from a good point instead of from the diverged one. When that
            // point itself keeps failing, the circuit starts again from rest.
            addToCounter(kFailureCount, 1);
            copyWords<kHistoryCount>(h, savedHistory);
            if (w.startKept) copyWords<kVariableCount>(x, w.start);
            if (++cache.failedRun >= kFailuresBeforeRest) {
                restAtQuiescentPoint();
                cache.failedRun = 0;
            }
        }
    }
}

} // namespace valdora
