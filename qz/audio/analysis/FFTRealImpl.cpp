// The passes of the fixed-size real FFT engines and their explicit instantiations for 4 ... 131072
// points. Every loop bound, block length and table stride is a compile-time constant of the size.
//
// Speed comes from doing each pass's arithmetic four or eight values at a time and from keeping
// values in registers across passes instead of writing them out between passes: the first three
// passes run together on 16-point blocks (from 4096 points on, with the passes of 32 and 64 as
// well), and table passes run in pairs on blocks of 2L. Every value still goes through the same
// operations in the same order as in the pass-by-pass description, so the results are the same to
// the bit. The oscillators' recurrences are chains of dependent
// operations: those of 8192 and 16384 points run once, when the engine is built, and longer ones run
// interleaved with the butterflies of their own pass.
#include "qz/audio/analysis/FFTRealImpl.h"

// This file is compiled twice: on its own for the x86-64 baseline, and from FFTRealImplAvx2.cpp with
// AVX2 enabled. Each build keeps its passes in a namespace of its own, so that the linker never merges
// the two builds' copies of an inline pass.
#ifndef QZ_FFT_ISA
#define QZ_FFT_ISA Baseline
#define QZ_FFT_PASSES fft_real_impl
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

namespace qz::dsp {
namespace QZ_FFT_PASSES {

// sqrt(2)/2 rounded to single precision; the blocks of 8 use it instead of a table entry.
constexpr float kSqrtHalf = 0.70710677f;

// ---------------------------------------------------------------------------------------------
// Four floats processed together. Loads and stores are unaligned: callers' arrays need only float
// alignment.

using Vec4 = float __attribute__((vector_size(16)));

[[gnu::always_inline]] inline Vec4 load4(const float* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

[[gnu::always_inline]] inline void store4(float* p, Vec4 v) {
    std::memcpy(p, &v, sizeof v);
}

[[gnu::always_inline]] inline Vec4 reversed(Vec4 v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

template <class V>
constexpr int kWidth = int(sizeof(V) / sizeof(float));

// The offset of a vector's last lane: a mirrored run of lanes ending at i starts at i - kLast.
template <class V>
constexpr int kLast = kWidth<V> - 1;

template <class V>
[[gnu::always_inline]] inline V loadVec(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
[[gnu::always_inline]] inline void storeVec(float* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// The vector a block pass of L runs with. The AVX2 build takes eight floats wherever the Q - 1
// butterflies of a block fill at least one whole vector; each lane still runs the same operations
// in the same order, so the width changes nothing in the results.
#ifdef __AVX__
using Vec8 = float __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Vec8 reversed(Vec8 v) {
    return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}

template <int L>
using VecFor = std::conditional_t<L / 4 >= 16, Vec8, Vec4>;
// The first passes' lanes are blocks: eight of them wherever a run of signal lines holds eight.
template <int kLanes>
using FirstPassVec = std::conditional_t<kLanes >= 8, Vec8, Vec4>;
#else
template <int L>
using VecFor = Vec4;
template <int kLanes>
using FirstPassVec = Vec4;
#endif

// Written out element by element, so that the compiler sees one broadcast: filled in a loop, the
// vector was built lane by lane with inserts where the lanes' passes splat their twiddles.
template <class V>
[[gnu::always_inline]] inline V splatVec(float f) {
    if constexpr (kWidth<V> == 8) {
        return V{f, f, f, f, f, f, f, f};
    } else {
        return V{f, f, f, f};
    }
}

// Rows become columns: on return v[i][k] holds what v[k][i] held.
[[gnu::always_inline]] inline void transpose4(Vec4& v0, Vec4& v1, Vec4& v2, Vec4& v3) {
    const Vec4 t0 = __builtin_shufflevector(v0, v1, 0, 4, 1, 5);
    const Vec4 t1 = __builtin_shufflevector(v0, v1, 2, 6, 3, 7);
    const Vec4 t2 = __builtin_shufflevector(v2, v3, 0, 4, 1, 5);
    const Vec4 t3 = __builtin_shufflevector(v2, v3, 2, 6, 3, 7);
    v0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v1 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v2 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

#ifdef __AVX__
// The same for eight rows of eight.
[[gnu::always_inline]] inline void transpose8(Vec8* v) {
    Vec8 t[8];
    for (int i = 0; i < 8; i += 2) {
        t[i] = __builtin_shufflevector(v[i], v[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[i + 1] = __builtin_shufflevector(v[i], v[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    Vec8 u[8];
    for (int i = 0; i < 8; i += 4) {
        u[i] = __builtin_shufflevector(t[i], t[i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 1] = __builtin_shufflevector(t[i], t[i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        u[i + 2] = __builtin_shufflevector(t[i + 1], t[i + 3], 0, 1, 8, 9, 4, 5, 12, 13);
        u[i + 3] = __builtin_shufflevector(t[i + 1], t[i + 3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
    for (int i = 0; i < 4; ++i) {
        v[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        v[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}
#endif

// ---------------------------------------------------------------------------------------------
// Scalar passes of the 8-, 16- and 32-point engines, which are too short for four lanes.

// Pass 1 of the forward transform: 4-point transforms of the bit-reversed quarters of x.
template <int N>
void forwardGather(float* d, const float* x, const int32_t* bitReverse) {
    constexpr int Q = N / 4;
    for (int g = 0; g < Q; ++g) {
        const int p = bitReverse[g];
        const float u0 = x[p];
        const float u1 = x[p + Q];
        const float u2 = x[p + 2 * Q];
        const float u3 = x[p + 3 * Q];
        const float a = u0 + u2;
        const float c = u1 + u3;
        d[4 * g] = a + c;
        d[4 * g + 1] = u0 - u2;
        d[4 * g + 2] = a - c;
        d[4 * g + 3] = u1 - u3;
    }
}

// Pass 2 of the forward transform: blocks of 8, whose only twiddle is sqrt(2)/2.
template <int N>
void forwardBlocksOf8(float* d, const float* s) {
    for (int b = 0; b < N; b += 8) {
        const float v = (s[b + 5] - s[b + 7]) * kSqrtHalf;
        const float w = (s[b + 5] + s[b + 7]) * kSqrtHalf;
        d[b] = s[b] + s[b + 4];
        d[b + 4] = s[b] - s[b + 4];
        d[b + 2] = s[b + 2];
        d[b + 6] = s[b + 6];
        d[b + 1] = s[b + 1] + v;
        d[b + 3] = s[b + 1] - v;
        d[b + 5] = w + s[b + 3];
        d[b + 7] = w - s[b + 3];
    }
}

// The twiddles of blocks of 16: j = 1 ... 3 from the table of period T.
template <int T>
struct Twiddles16 {
    float c[4];
    float s[4];

    explicit Twiddles16(const float* cosTable) {
        c[0] = 1.0f;
        s[0] = 0.0f;
        for (int j = 1; j < 4; ++j) {
            c[j] = cosTable[j * (T / 16)];
            s[j] = cosTable[T / 4 - j * (T / 16)];
        }
    }
};

// Pass 3 over blocks of 16, forward or inverse, one value at a time.
template <int N, int T, bool inverse>
void blocksOf16(float* dst, const float* src, const float* cosTable) {
    const Twiddles16<T> tw(cosTable);
    for (int b = 0; b < N; b += 16) {
        float* d = dst + b;
        const float* s = src + b;
        d[0] = s[0] + s[8];
        d[8] = s[0] - s[8];
        if constexpr (inverse) {
            d[4] = 2.0f * s[4];
            d[12] = 2.0f * s[12];
            for (int j = 1; j < 4; ++j) {
                d[j] = s[j] + s[8 - j];
                d[4 + j] = s[8 + j] - s[16 - j];
                const float e = s[j] - s[8 - j];
                const float g = s[8 + j] + s[16 - j];
                d[8 + j] = e * tw.c[j] + g * tw.s[j];
                d[12 + j] = g * tw.c[j] - e * tw.s[j];
            }
        } else {
            d[4] = s[4];
            d[12] = s[12];
            for (int j = 1; j < 4; ++j) {
                const float v = tw.c[j] * s[8 + j] - tw.s[j] * s[12 + j];
                const float w = tw.c[j] * s[12 + j] + tw.s[j] * s[8 + j];
                d[j] = s[j] + v;
                d[8 - j] = s[j] - v;
                d[8 + j] = w + s[4 + j];
                d[16 - j] = w - s[4 + j];
            }
        }
    }
}

// The inverse of forwardBlocksOf8, doubling the values.
template <int N>
void inverseBlocksOf8(float* d, const float* s) {
    for (int b = 0; b < N; b += 8) {
        const float e = s[b + 1] - s[b + 3];
        const float g = s[b + 5] + s[b + 7];
        d[b] = s[b] + s[b + 4];
        d[b + 4] = s[b] - s[b + 4];
        d[b + 2] = 2.0f * s[b + 2];
        d[b + 6] = 2.0f * s[b + 6];
        d[b + 1] = s[b + 1] + s[b + 3];
        d[b + 3] = s[b + 5] - s[b + 7];
        d[b + 5] = (g + e) * kSqrtHalf;
        d[b + 7] = (g - e) * kSqrtHalf;
    }
}

// The inverse of forwardGather, multiplying by 4.
template <int N>
void inverseScatter(float* x, const float* s, const int32_t* bitReverse) {
    constexpr int Q = N / 4;
    for (int g = 0; g < Q; ++g) {
        const int p = bitReverse[g];
        const float s0 = s[4 * g];
        const float s1 = s[4 * g + 1];
        const float s2 = s[4 * g + 2];
        const float s3 = s[4 * g + 3];
        const float a = s0 + s2;
        const float e = s0 - s2;
        x[p] = a + 2.0f * s1;
        x[p + 2 * Q] = a - 2.0f * s1;
        x[p + Q] = e + 2.0f * s3;
        x[p + 3 * Q] = e - 2.0f * s3;
    }
}

// ---------------------------------------------------------------------------------------------
// Passes 1 to 3 together, for 64 points and more. After pass 3, the 16-point block B holds the
// spectrum of x[r + k N/16], k = 0 ... 15, where r is the bit reversal of B, and
// B = bitReverse[4r]. Pass 1's group i of that block reads x[r + (a_i + 4m) N/16] with
// a = 0, 2, 1, 3. So four consecutive r are four lanes whose inputs are contiguous: the three
// passes run down the lanes, and a transpose turns lanes back into blocks.

// The 16 values of four or eight blocks, one block per lane, between the passes.
template <class V>
struct Lanes16 {
    V v[16];
};

// Passes 1 and 2 on the lanes: u[k] = x[r + k N/16] in, blocks of 8 after pass 2 out.
template <class V>
[[gnu::always_inline]] inline void forwardPasses1And2(Lanes16<V>& p) {
    constexpr int a[4] = {0, 2, 1, 3};
    Lanes16<V> g;
    for (int i = 0; i < 4; ++i) {
        const V u0 = p.v[a[i]];
        const V u1 = p.v[a[i] + 4];
        const V u2 = p.v[a[i] + 8];
        const V u3 = p.v[a[i] + 12];
        const V sum02 = u0 + u2;
        const V sum13 = u1 + u3;
        g.v[4 * i] = sum02 + sum13;
        g.v[4 * i + 1] = u0 - u2;
        g.v[4 * i + 2] = sum02 - sum13;
        g.v[4 * i + 3] = u1 - u3;
    }
    const V r = splatVec<V>(kSqrtHalf);
    for (int b = 0; b < 16; b += 8) {
        const V* s = g.v + b;
        V* d = p.v + b;
        const V v = (s[5] - s[7]) * r;
        const V w = (s[5] + s[7]) * r;
        d[0] = s[0] + s[4];
        d[4] = s[0] - s[4];
        d[2] = s[2];
        d[6] = s[6];
        d[1] = s[1] + v;
        d[3] = s[1] - v;
        d[5] = w + s[3];
        d[7] = w - s[3];
    }
}

// Pass 3 on the lanes.
template <int T, class V>
[[gnu::always_inline]] inline void forwardPass3(Lanes16<V>& p, const Twiddles16<T>& tw) {
    const V* s = p.v;
    Lanes16<V> out;
    V* d = out.v;
    d[0] = s[0] + s[8];
    d[8] = s[0] - s[8];
    d[4] = s[4];
    d[12] = s[12];
    for (int j = 1; j < 4; ++j) {
        const V c = splatVec<V>(tw.c[j]);
        const V sn = splatVec<V>(tw.s[j]);
        const V v = c * s[8 + j] - sn * s[12 + j];
        const V w = c * s[12 + j] + sn * s[8 + j];
        d[j] = s[j] + v;
        d[8 - j] = s[j] - v;
        d[8 + j] = w + s[4 + j];
        d[16 - j] = w - s[4 + j];
    }
    p = out;
}

// Inverse pass 3, the inverse blocks of 8 and the inverse of pass 1 on the lanes: blocks in, the
// values of x[r + k N/16] multiplied by 16 out.
template <int T, class V>
[[gnu::always_inline]] inline void inversePasses3To1(Lanes16<V>& p, const Twiddles16<T>& tw) {
    const V two = splatVec<V>(2.0f);
    Lanes16<V> q;
    {
        const V* s = p.v;
        V* d = q.v;
        d[0] = s[0] + s[8];
        d[8] = s[0] - s[8];
        d[4] = two * s[4];
        d[12] = two * s[12];
        for (int j = 1; j < 4; ++j) {
            const V c = splatVec<V>(tw.c[j]);
            const V sn = splatVec<V>(tw.s[j]);
            d[j] = s[j] + s[8 - j];
            d[4 + j] = s[8 + j] - s[16 - j];
            const V e = s[j] - s[8 - j];
            const V g = s[8 + j] + s[16 - j];
            d[8 + j] = e * c + g * sn;
            d[12 + j] = g * c - e * sn;
        }
    }
    const V rt = splatVec<V>(kSqrtHalf);
    Lanes16<V> g8;
    for (int b = 0; b < 16; b += 8) {
        const V* s = q.v + b;
        V* d = g8.v + b;
        const V e = s[1] - s[3];
        const V g = s[5] + s[7];
        d[0] = s[0] + s[4];
        d[4] = s[0] - s[4];
        d[2] = two * s[2];
        d[6] = two * s[6];
        d[1] = s[1] + s[3];
        d[3] = s[5] - s[7];
        d[5] = (g + e) * rt;
        d[7] = (g - e) * rt;
    }
    // Group i of the block goes to x[r + (a_i + 4m) N/16].
    constexpr int a[4] = {0, 2, 1, 3};
    for (int i = 0; i < 4; ++i) {
        const V s0 = g8.v[4 * i];
        const V s1 = g8.v[4 * i + 1];
        const V s2 = g8.v[4 * i + 2];
        const V s3 = g8.v[4 * i + 3];
        const V sum = s0 + s2;
        const V e = s0 - s2;
        p.v[a[i]] = sum + two * s1;
        p.v[a[i] + 8] = sum - two * s1;
        p.v[a[i] + 4] = e + two * s3;
        p.v[a[i] + 12] = e - two * s3;
    }
}

// The signal side of the first passes reads or writes sixteen places N/16 apart. For 4096 points
// and more those are a multiple of 1 KiB apart and compete for the same few cache sets, so they go
// through a small local copy, whole cache lines of each place at a time (four, 64 lanes, unless the
// caller asks for fewer): runs of consecutive lines are what the processor's prefetchers follow.
template <int N, int kMaxLanes = 64>
struct SignalLines {
    static constexpr int kStride = N / 16;
    static constexpr int kLanes = kStride < kMaxLanes ? kStride : kMaxLanes;
    alignas(64) float lines[16][kLanes];

    void gather(const float* x, int r) {
        for (int k = 0; k < 16; ++k) {
            for (int i = 0; i < kLanes; i += 4)
                store4(lines[k] + i, load4(x + r + k * kStride + i));
        }
    }
    void scatter(float* x, int r) const {
        for (int k = 0; k < 16; ++k) {
            for (int i = 0; i < kLanes; i += 4)
                store4(x + r + k * kStride + i, load4(lines[k] + i));
        }
    }
};

// The lanes of the 16-point blocks at blockAt(lane), one block per lane, through transposes: four
// vectors of four per block, or two of eight.
template <class V, class BlockAt>
[[gnu::always_inline]] inline Lanes16<V> loadLaneBlocks(const BlockAt& blockAt) {
    Lanes16<V> p;
#ifdef __AVX__
    if constexpr (kWidth<V> == 8) {
        for (int lane = 0; lane < 8; ++lane) {
            const float* block = blockAt(lane);
            p.v[lane] = loadVec<V>(block);
            p.v[8 + lane] = loadVec<V>(block + 8);
        }
        transpose8(p.v);
        transpose8(p.v + 8);
        return p;
    } else
#endif
    {
        for (int lane = 0; lane < 4; ++lane) {
            const float* block = blockAt(lane);
            for (int k = 0; k < 4; ++k)
                p.v[4 * k + lane] = load4(block + 4 * k);
        }
        for (int k = 0; k < 16; k += 4)
            transpose4(p.v[k], p.v[k + 1], p.v[k + 2], p.v[k + 3]);
        return p;
    }
}

// The inverse of loadLaneBlocks, lane `lane` going to the 16 floats at blockAt(lane).
template <class V, class BlockAt>
[[gnu::always_inline]] inline void storeLaneBlocks(const BlockAt& blockAt, Lanes16<V> p) {
#ifdef __AVX__
    if constexpr (kWidth<V> == 8) {
        transpose8(p.v);
        transpose8(p.v + 8);
        for (int lane = 0; lane < 8; ++lane) {
            float* block = blockAt(lane);
            storeVec(block, p.v[lane]);
            storeVec(block + 8, p.v[8 + lane]);
        }
    } else
#endif
    {
        for (int k = 0; k < 16; k += 4)
            transpose4(p.v[k], p.v[k + 1], p.v[k + 2], p.v[k + 3]);
        for (int lane = 0; lane < 4; ++lane) {
            float* block = blockAt(lane);
            for (int k = 0; k < 4; ++k)
                store4(block + 4 * k, p.v[4 * k + lane]);
        }
    }
}

// The blocks of r ... r + W - 1 (B = bitReverse[4r]) from their places in src.
template <class V>
[[gnu::always_inline]] inline Lanes16<V> loadBlocks(const float* src, const int32_t* bitReverse, int r) {
    return loadLaneBlocks<V>([&](int lane) { return src + 16 * bitReverse[4 * (r + lane)]; });
}

template <class V>
[[gnu::always_inline]] inline void storeBlocks(float* dst, const int32_t* bitReverse, int r, Lanes16<V> p) {
    storeLaneBlocks<V>([&](int lane) { return dst + 16 * bitReverse[4 * (r + lane)]; }, p);
}

template <int N, int T>
void forwardFirstPasses(float* dst, const float* x, const int32_t* bitReverse, const float* cosTable) {
    using Lines = SignalLines<N>;
    using V = FirstPassVec<Lines::kLanes>;
    const Twiddles16<T> tw(cosTable);
    Lines lines;
    for (int r0 = 0; r0 < Lines::kStride; r0 += Lines::kLanes) {
        lines.gather(x, r0);
        for (int i = 0; i < Lines::kLanes; i += kWidth<V>) {
            Lanes16<V> p;
            for (int k = 0; k < 16; ++k)
                p.v[k] = loadVec<V>(lines.lines[k] + i);
            forwardPasses1And2(p);
            forwardPass3(p, tw);
            storeBlocks(dst, bitReverse, r0 + i, p);
        }
    }
}

// The inverse of forwardFirstPasses.
template <int N, int T>
void inverseLastPasses(float* x, const float* src, const int32_t* bitReverse, const float* cosTable) {
    using Lines = SignalLines<N>;
    using V = FirstPassVec<Lines::kLanes>;
    const Twiddles16<T> tw(cosTable);
    Lines lines;
    for (int r0 = 0; r0 < Lines::kStride; r0 += Lines::kLanes) {
        for (int i = 0; i < Lines::kLanes; i += kWidth<V>) {
            Lanes16<V> p = loadBlocks<V>(src, bitReverse, r0 + i);
            inversePasses3To1(p, tw);
            for (int k = 0; k < 16; ++k)
                storeVec(lines.lines[k] + i, p.v[k]);
        }
        lines.scatter(x, r0);
    }
}

// ---------------------------------------------------------------------------------------------
// Twiddle sources. A pass reads (cos 2 pi j / L, sin 2 pi j / L) for a vector of consecutive j at once.

// Twiddles indexed by j from 0, in plain arrays: gathered from the table or run ahead by an
// oscillator.
struct TwiddleArrays {
    const float* cosines;
    const float* sines;

    template <class V>
    V cosAt(int j) const {
        return loadVec<V>(cosines + j);
    }
    template <class V>
    V sinAt(int j) const {
        return loadVec<V>(sines + j);
    }
};

// The twiddles of blocks of L < T, which the engine copies out of its quarter wave of period T when it is
// built (see kGatheredCount), so that passes with a table stride above 1 read them a vector at a time
// without gathering them on every call.
template <int L, int T>
TwiddleArrays gatheredTwiddles(const float* cosTable) {
    static_assert(32 <= L && L < T);
    const float* cosines = cosTable + T / 4 + (L / 2 - 16);
    return {cosines, cosines + L / 4};
}

// Read straight from the quarter-wave table when its period is the block length:
// cos 2 pi j / L = table[j] and sin 2 pi j / L = table[L/4 - j].
template <int L>
struct QuarterWave {
    const float* table;

    template <class V>
    V cosAt(int j) const {
        return loadVec<V>(table + j);
    }
    template <class V>
    V sinAt(int j) const {
        return reversed(loadVec<V>(table + (L / 4 - j - kLast<V>)));
    }
};

// The rotation recurrence of one oscillator, kept in registers while it runs; double precision, so
// that the twiddles rounded from it are as exact as the table's.
struct Rotation {
    double posCos;
    double posSin;
    double stepCos;
    double stepSin;

    [[gnu::always_inline]] void advance() {
        const double oldCos = posCos;
        const double oldSin = posSin;
        posSin = stepCos * oldSin + stepSin * oldCos;
        posCos = stepCos * oldCos - stepSin * oldSin;
    }
    float cosine() const { return float(posCos); }
    float sine() const { return float(posSin); }
};

// ---------------------------------------------------------------------------------------------
// Radix-2 block passes, L >= 32. Inside a block of L, with H = L/2 and Q = L/4, the butterfly of j
// (1 <= j < Q) reads s[j], s[Q + j], s[H + j], s[H + Q + j] and writes d[j], d[H - j], d[H + j],
// d[L - j]; the inverse reads and writes the same places the other way round. A vector of W
// consecutive j (VecFor) runs together; the mirrored places are read and written as reversed
// vectors. Since Q - 1 is W - 1 more than a multiple of W, each block ends with a group that repeats
// j = Q - W: it writes the same values again, as source and destination never overlap.

// Forward butterflies of j ... j + 3 in one block of L.
template <int L, class V>
[[gnu::always_inline]] inline void forwardButterflies(float* d, const float* s, int j, V c, V sn) {
    constexpr int H = L / 2;
    constexpr int Q = L / 4;
    const V odd = loadVec<V>(s + H + j);
    const V oddIm = loadVec<V>(s + H + Q + j);
    const V even = loadVec<V>(s + j);
    const V evenIm = loadVec<V>(s + Q + j);
    const V v = c * odd - sn * oddIm;
    const V w = c * oddIm + sn * odd;
    storeVec(d + j, even + v);
    storeVec(d + H - j - kLast<V>, reversed(even - v));
    storeVec(d + H + j, w + evenIm);
    storeVec(d + L - j - kLast<V>, reversed(w - evenIm));
}

// Inverse butterflies of j ... j + 3 in one block of L.
template <int L, class V>
[[gnu::always_inline]] inline void inverseButterflies(float* d, const float* s, int j, V c, V sn) {
    constexpr int H = L / 2;
    constexpr int Q = L / 4;
    const V re = loadVec<V>(s + j);
    const V reMirror = reversed(loadVec<V>(s + H - j - kLast<V>));
    const V im = loadVec<V>(s + H + j);
    const V imMirror = reversed(loadVec<V>(s + L - j - kLast<V>));
    storeVec(d + j, re + reMirror);
    storeVec(d + Q + j, im - imMirror);
    const V e = re - reMirror;
    const V g = im + imMirror;
    storeVec(d + H + j, e * c + g * sn);
    storeVec(d + H + Q + j, g * c - e * sn);
}

template <int L, bool inverse, class V, class Twiddles>
[[gnu::always_inline]] inline void butterflies(float* d, const float* s, int j, const Twiddles& twiddles) {
    const V c = twiddles.template cosAt<V>(j);
    const V sn = twiddles.template sinAt<V>(j);
    if constexpr (inverse) {
        inverseButterflies<L>(d, s, j, c, sn);
    } else {
        forwardButterflies<L>(d, s, j, c, sn);
    }
}

// Places 0, L/4, L/2 and 3L/4 of every block, which need no twiddle.
template <int N, int L, bool inverse>
void blockEdges(float* dst, const float* src) {
    constexpr int H = L / 2;
    constexpr int Q = L / 4;
    constexpr float scale = inverse ? 2.0f : 1.0f;
    for (int b = 0; b < N; b += L) {
        float* d = dst + b;
        const float* s = src + b;
        d[0] = s[0] + s[H];
        d[H] = s[0] - s[H];
        d[Q] = scale * s[Q];
        d[H + Q] = scale * s[H + Q];
    }
}

// One pass over blocks of L with all twiddles at hand.
template <int N, int L, bool inverse, class Twiddles>
void blockPass(float* dst, const float* src, const Twiddles& twiddles) {
    constexpr int Q = L / 4;
    using V = VecFor<L>;
    constexpr int W = kWidth<V>;
    blockEdges<N, L, inverse>(dst, src);
    for (int b = 0; b < N; b += L) {
        float* d = dst + b;
        const float* s = src + b;
        for (int j = 1; j + W <= Q; j += W)
            butterflies<L, inverse, V>(d, s, j, twiddles);
        butterflies<L, inverse, V>(d, s, Q - W, twiddles);
    }
}

// One pass over blocks of L, 32 <= L <= T, with twiddles from the table.
template <int N, int L, int T, bool inverse>
void tablePass(float* dst, const float* src, const float* cosTable) {
    if constexpr (L == T) {
        blockPass<N, L, inverse>(dst, src, QuarterWave<L>{cosTable});
    } else {
        blockPass<N, L, inverse>(dst, src, gatheredTwiddles<L, T>(cosTable));
    }
}

// ---------------------------------------------------------------------------------------------
// Two passes at once, blocks of L then 2L (forward) or 2L then L (inverse), 32 <= L. In a block of
// 2L the two halves A and B are blocks of L. The butterfly of j in A and B produces exactly the
// inputs of the 2L butterflies of j and of L/2 - j, so the group of j ... j + W - 1 runs all four and
// only reads and writes the 2L block once. From the table, the 2L twiddles of L/2 - j are those of
// j with cosine and sine swapped: both come from the same table entries. An oscillator's sequence
// is not symmetric to the bit, so from run-ahead arrays they are read at L/2 - j (MirroredArrays).

// The arithmetic of the forward paired butterflies of j. quarters[h][k] is quarter k of half h at j
// (place h L + k L/4 + j of the 2L block); mirrored receives places j, L - j, L + j, 2L - j, H - j,
// H + j, L + H - j and L + H + j, in this order (H = L/2). (cm, sm) is the 2L twiddle of H - j.
template <class V>
[[gnu::always_inline]] inline void forwardPairValues(const V (&quarters)[2][4], V (&mirrored)[8], V c1, V s1,
                                                     V c2, V s2, V cm, V sm) {
    V re[2];
    V reMirror[2];
    V im[2];
    V imMirror[2];
    for (int half = 0; half < 2; ++half) {
        const V even = quarters[half][0];
        const V evenIm = quarters[half][1];
        const V odd = quarters[half][2];
        const V oddIm = quarters[half][3];
        const V v = c1 * odd - s1 * oddIm;
        const V w = c1 * oddIm + s1 * odd;
        re[half] = even + v;
        reMirror[half] = even - v;
        im[half] = w + evenIm;
        imMirror[half] = w - evenIm;
    }
    // The 2L butterfly of j.
    {
        const V v = c2 * re[1] - s2 * im[1];
        const V w = c2 * im[1] + s2 * re[1];
        mirrored[0] = re[0] + v;
        mirrored[1] = re[0] - v;
        mirrored[2] = w + im[0];
        mirrored[3] = w - im[0];
    }
    // The 2L butterfly of H - j.
    {
        const V v = cm * reMirror[1] - sm * imMirror[1];
        const V w = cm * imMirror[1] + sm * reMirror[1];
        mirrored[4] = reMirror[0] + v;
        mirrored[5] = reMirror[0] - v;
        mirrored[6] = w + imMirror[0];
        mirrored[7] = w - imMirror[0];
    }
}

// The mirrored places of j in a 2L block, as place + sign * j.
template <int L>
constexpr int kPairMirroredPlaces[8] = {0, L, L, 2 * L, L / 2, L / 2, L + L / 2, L + L / 2};
constexpr int kPairMirroredSigns[8] = {1, -1, 1, -1, -1, 1, -1, 1};

// The butterflies of j ... j + W - 1 read their inputs from eight runs, s[k R + sj ...] for k = 0 ... 7:
// with the row spacing R = L/4 and sj = j these are the quarters of the two halves in place, with a
// smaller R the rows of a staging tile (see pairPass). Lane t of a mirrored place is j + t, so the
// places below L - j and the like are written as reversed vectors.
template <int L, class V, int R = L / 4>
[[gnu::always_inline]] inline void forwardPairButterflies(float* d, const float* s, int j, int sj, V c1, V s1,
                                                          V c2, V s2, V cm, V sm) {
    V quarters[2][4];
    for (int half = 0; half < 2; ++half) {
        for (int k = 0; k < 4; ++k)
            quarters[half][k] = loadVec<V>(s + half * 4 * R + k * R + sj);
    }
    V out[8];
    forwardPairValues(quarters, out, c1, s1, c2, s2, cm, sm);
    for (int k = 0; k < 8; ++k) {
        const int place = kPairMirroredPlaces<L>[k];
        if (kPairMirroredSigns[k] > 0) {
            storeVec(d + place + j, out[k]);
        } else {
            storeVec(d + place - j - kLast<V>, reversed(out[k]));
        }
    }
}

// The inverse writes its results to eight runs, d[k R + dj ...], as the forward reads them.
template <int L, class V, int R = L / 4>
[[gnu::always_inline]] inline void inversePairButterflies(float* d, const float* s, int j, int dj, V c1, V s1,
                                                          V c2, V s2, V cm, V sm) {
    constexpr int H = L / 2;
    // The inverse 2L butterflies of j (lane t is j + t) give A[j], A[H + j], B[j], B[H + j]; those
    // of H - j (lane t is H - j - t) give A[H - j], A[L - j], B[H - j], B[L - j].
    V re[2];
    V im[2];
    V reMirror[2];
    V imMirror[2];
    {
        const V x0 = loadVec<V>(s + j);
        const V x1 = reversed(loadVec<V>(s + L - j - kLast<V>));
        const V x2 = loadVec<V>(s + L + j);
        const V x3 = reversed(loadVec<V>(s + 2 * L - j - kLast<V>));
        re[0] = x0 + x1;
        im[0] = x2 - x3;
        const V e = x0 - x1;
        const V g = x2 + x3;
        re[1] = e * c2 + g * s2;
        im[1] = g * c2 - e * s2;
    }
    {
        const V x0 = reversed(loadVec<V>(s + H - j - kLast<V>));
        const V x1 = loadVec<V>(s + H + j);
        const V x2 = reversed(loadVec<V>(s + L + H - j - kLast<V>));
        const V x3 = loadVec<V>(s + L + H + j);
        reMirror[0] = x0 + x1;
        imMirror[0] = x2 - x3;
        const V e = x0 - x1;
        const V g = x2 + x3;
        reMirror[1] = e * cm + g * sm;
        imMirror[1] = g * cm - e * sm;
    }
    // The inverse L butterflies of j in A and B.
    for (int half = 0; half < 2; ++half) {
        float* a = d + half * 4 * R + dj;
        storeVec(a, re[half] + reMirror[half]);
        storeVec(a + R, im[half] - imMirror[half]);
        const V e = re[half] - reMirror[half];
        const V g = im[half] + imMirror[half];
        storeVec(a + 2 * R, e * c1 + g * s1);
        storeVec(a + 3 * R, g * c1 - e * s1);
    }
}

// The places of a 2L block that the paired butterflies leave out: 0, L/4, L/2 and 3L/4 of each
// half for the L pass; 0, L/4, L/2, L and their partners for the 2L pass. (cq, sq) is the 2L twiddle
// of j = L/4, (cos pi/4, sin pi/4): from the table both are its entry of pi/4.
// E is float, or a vector whose lanes are separate 2L blocks (lanePassPair).
template <int L, bool inverse, class E>
[[gnu::always_inline]] inline void pairEdges(E* d, const E* s, E cq, E sq) {
    constexpr int H = L / 2;
    constexpr int Q = L / 4;
    if constexpr (inverse) {
        // Inverse 2L pass: places 0, L, L/2, 3L/2 and the butterfly of L/4.
        const E a0 = s[0] + s[L];
        const E b0 = s[0] - s[L];
        const E aH = 2.0f * s[H];
        const E bH = 2.0f * s[L + H];
        const E aQ = s[Q] + s[L - Q];
        const E aHQ = s[L + Q] - s[2 * L - Q];
        const E e = s[Q] - s[L - Q];
        const E g = s[L + Q] + s[2 * L - Q];
        const E bQ = e * cq + g * sq;
        const E bHQ = g * cq - e * sq;
        // Inverse L pass: places 0, H, Q, H + Q of both halves.
        d[0] = a0 + aH;
        d[H] = a0 - aH;
        d[Q] = 2.0f * aQ;
        d[H + Q] = 2.0f * aHQ;
        d[L] = b0 + bH;
        d[L + H] = b0 - bH;
        d[L + Q] = 2.0f * bQ;
        d[L + H + Q] = 2.0f * bHQ;
    } else {
        // Forward L pass on both halves.
        const E a0 = s[0] + s[H];
        const E aH = s[0] - s[H];
        const E aQ = s[Q];
        const E aHQ = s[H + Q];
        const E b0 = s[L] + s[L + H];
        const E bH = s[L] - s[L + H];
        const E bQ = s[L + Q];
        const E bHQ = s[L + H + Q];
        // Forward 2L pass: places 0, L, H, L + H and the butterfly of Q.
        d[0] = a0 + b0;
        d[L] = a0 - b0;
        d[H] = aH;
        d[L + H] = bH;
        const E v = cq * bQ - sq * bHQ;
        const E w = cq * bHQ + sq * bQ;
        d[Q] = aQ + v;
        d[L - Q] = aQ - v;
        d[L + Q] = w + aHQ;
        d[2 * L - Q] = w - aHQ;
    }
}

// The 2L twiddles of L/2 - j ... L/2 - j - kLast from an oscillator's run-ahead arrays of the 2L block.
template <int L>
struct MirroredArrays {
    const float* cosines;
    const float* sines;

    template <class V>
    V cosAt(int j) const {
        return loadVec<V>(cosines + j);
    }
    template <class V>
    V sinAt(int j) const {
        return loadVec<V>(sines + j);
    }
    template <class V>
    V mirrorCosAt(int j) const {
        return reversed(loadVec<V>(cosines + L / 2 - j - kLast<V>));
    }
    template <class V>
    V mirrorSinAt(int j) const {
        return reversed(loadVec<V>(sines + L / 2 - j - kLast<V>));
    }
};

template <class Second>
concept ReadsMirror = requires(const Second& second) {
    second.template mirrorCosAt<Vec4>(0);
};

// Columns of j in one staging tile of pairPass: eight rows of this many floats, 2 KiB in all.
constexpr int kTileColumns = 64;

// Copies count >= W floats a vector at a time, the last vector ending at count. Whole tile rows are
// copied by a loop of constant length, which the compiler unrolls into vector moves; a copy of
// variable length it would hand to a string instruction whose start-up costs more than the copy.
template <class V>
[[gnu::always_inline]] inline void copyRun(float* to, const float* from, int count) {
    constexpr int W = kWidth<V>;
    if (count == kTileColumns) {
#pragma GCC unroll 16
        for (int i = 0; i < kTileColumns; i += W)
            storeVec(to + i, loadVec<V>(from + i));
        return;
    }
    int i = 0;
    for (; i + W <= count; i += W)
        storeVec(to + i, loadVec<V>(from + i));
    if (i < count) storeVec(to + count - W, loadVec<V>(from + count - W));
}

template <int N, int L, bool inverse, class First, class Second>
void pairPass(float* dst, const float* src, const First& first, const Second& second, float cq, float sq) {
    constexpr int Q = L / 4;
    using V = VecFor<L>;
    constexpr int W = kWidth<V>;
    // The butterflies of j read (forward) or write (inverse) the eight quarters of a 2L block at j. Where a
    // quarter is a multiple of 4 KiB long, all eight places fall into one set of the data cache, more than
    // it has ways, together with the other side's: each line would leave the cache before the next group
    // of j used the rest of it. So those eight runs go through a small tile, a few lines of each quarter
    // at a time, which the cache holds whole.
    constexpr bool kStaged = Q * int(sizeof(float)) % 4096 == 0;
    constexpr int kRows = kStaged ? kTileColumns : Q;
    // Inlined at all calls: left out of line, as the compiler chose for the longer blocks, each group paid a
    // call and reloaded through the captured references what the loop keeps in registers. The staged
    // side (the source of the forward, the destination of the inverse) is at column `column` of rows
    // kRows apart.
    const auto group = [&](float* d, const float* s, int j, int column) __attribute__((always_inline)) {
        const V c1 = first.template cosAt<V>(j);
        const V s1 = first.template sinAt<V>(j);
        const V c2 = second.template cosAt<V>(j);
        const V s2 = second.template sinAt<V>(j);
        V cm = s2;
        V sm = c2;
        if constexpr (ReadsMirror<Second>) {
            cm = second.template mirrorCosAt<V>(j);
            sm = second.template mirrorSinAt<V>(j);
        }
        if constexpr (inverse) {
            inversePairButterflies<L, V, kRows>(d, s, j, column, c1, s1, c2, s2, cm, sm);
        } else {
            forwardPairButterflies<L, V, kRows>(d, s, j, column, c1, s1, c2, s2, cm, sm);
        }
    };
    for (int b = 0; b < N; b += 2 * L) {
        float* d = dst + b;
        const float* s = src + b;
        pairEdges<L, inverse>(d, s, cq, sq);
        if constexpr (kStaged) {
            alignas(64) float tile[8 * kTileColumns];
            for (int j0 = 1; j0 < Q; j0 += kTileColumns) {
                const int count = std::min(kTileColumns, Q - j0);
                if constexpr (!inverse) {
                    for (int k = 0; k < 8; ++k)
                        copyRun<V>(tile + k * kTileColumns, s + k * Q + j0, count);
                }
                float* groupDst = inverse ? tile : d;
                const float* groupSrc = inverse ? s : tile;
                int j = j0;
                for (; j + W <= j0 + count; j += W)
                    group(groupDst, groupSrc, j, j - j0);
                if (j < j0 + count) group(groupDst, groupSrc, Q - W, Q - W - j0);
                if constexpr (inverse) {
                    for (int k = 0; k < 8; ++k)
                        copyRun<V>(d + k * Q + j0, tile + k * kTileColumns, count);
                }
            }
        } else {
            for (int j = 1; j + W <= Q; j += W)
                group(d, s, j, j);
            group(d, s, Q - W, Q - W);
        }
    }
}

template <int N, int L, int T, bool inverse>
void tablePassPair(float* dst, const float* src, const float* cosTable) {
    const float c8 = cosTable[T / 8];
    const TwiddleArrays first = gatheredTwiddles<L, T>(cosTable);
    if constexpr (2 * L == T) {
        pairPass<N, L, inverse>(dst, src, first, QuarterWave<2 * L>{cosTable}, c8, c8);
    } else {
        // The pair reads the 2L twiddles of j < L/4 only: the start of the arrays of 2L.
        pairPass<N, L, inverse>(dst, src, first, gatheredTwiddles<2 * L, T>(cosTable), c8, c8);
    }
}

// The passes of 32 and 64 (forward) or of 64 and 32 (inverse) on 64 places, a lane per 64-point block:
// the operations of pairEdges and of the paired butterflies, with every twiddle the same for all lanes.
// The 32-point butterflies of j in both halves go with the 64-point ones of j and 16 - j, so each place
// is read and written once for the two passes.
template <int T, bool inverse, class V>
[[gnu::always_inline]] inline void lanePassPair(V* d, const V* s, const float* cosTable) {
    constexpr int L = 32;
    constexpr int H = L / 2;
    constexpr int Q = L / 4;
    const TwiddleArrays first = gatheredTwiddles<L, T>(cosTable);
    const TwiddleArrays second = gatheredTwiddles<2 * L, T>(cosTable);
    // The 64-point twiddle of 8, (cos pi/4, sin pi/4): both the table's entry of pi/4.
    const V c8 = splatVec<V>(cosTable[T / 8]);
    pairEdges<L, inverse>(d, s, c8, c8);
    for (int j = 1; j < Q; ++j) {
        const V c1 = splatVec<V>(first.cosines[j]);
        const V s1 = splatVec<V>(first.sines[j]);
        const V c2 = splatVec<V>(second.cosines[j]);
        const V s2 = splatVec<V>(second.sines[j]);
        // The 64-point twiddle of 16 - j is that of j with cosine and sine swapped.
        if constexpr (inverse) {
            // The inverse of the forward branch, as inversePairButterflies.
            V re[2];
            V im[2];
            V reMirror[2];
            V imMirror[2];
            {
                const V x0 = s[j];
                const V x1 = s[L - j];
                const V x2 = s[L + j];
                const V x3 = s[2 * L - j];
                re[0] = x0 + x1;
                im[0] = x2 - x3;
                const V e = x0 - x1;
                const V g = x2 + x3;
                re[1] = e * c2 + g * s2;
                im[1] = g * c2 - e * s2;
            }
            {
                const V x0 = s[H - j];
                const V x1 = s[H + j];
                const V x2 = s[L + H - j];
                const V x3 = s[L + H + j];
                reMirror[0] = x0 + x1;
                imMirror[0] = x2 - x3;
                const V e = x0 - x1;
                const V g = x2 + x3;
                reMirror[1] = e * s2 + g * c2;
                imMirror[1] = g * s2 - e * c2;
            }
            for (int half = 0; half < 2; ++half) {
                V* a = d + half * L + j;
                a[0] = re[half] + reMirror[half];
                a[Q] = im[half] - imMirror[half];
                const V e = re[half] - reMirror[half];
                const V g = im[half] + imMirror[half];
                a[2 * Q] = e * c1 + g * s1;
                a[3 * Q] = g * c1 - e * s1;
            }
        } else {
            V quarters[2][4];
            for (int half = 0; half < 2; ++half) {
                for (int k = 0; k < 4; ++k)
                    quarters[half][k] = s[half * L + k * Q + j];
            }
            V mirrored[8];
            forwardPairValues(quarters, mirrored, c1, s1, c2, s2, s2, c2);
            for (int k = 0; k < 8; ++k)
                d[kPairMirroredPlaces<L>[k] + kPairMirroredSigns[k] * j] = mirrored[k];
        }
    }
}

// In the folds of the passes of 32 and 64 below, the quarter r + q S/4 holds 16-point block B + kPlace[q]
// of the 64-point block of r.
constexpr int kPlace[4] = {0, 2, 1, 3};

// The first passes together with the passes of 32 and 64, for 4096 points and more. The 16-point
// blocks B ... B + 3 of one 64-point block (B a multiple of 4) are those of r, r + S/2, r + S/4 and
// r + 3S/4 (S = N/16, r < S/4): the bit reversal of r's two top bits is B's two lowest. So the lanes
// r run the first passes for all four quarters, and then the passes of 32 and 64 down the lanes
// before the transposes: the output of the first passes is never written out and read back, and
// the passes of 32 and 64 need no mirrored vectors.
template <int N, int T>
void forwardFirstPassesAnd32And64(float* dst, const float* x, const int32_t* bitReverse,
                                  const float* cosTable) {
    constexpr int kChunk = 32;
    using Lines = SignalLines<N, kChunk>;
    constexpr int S = Lines::kStride;
    static_assert(S / 4 % kChunk == 0);
    using V = FirstPassVec<kChunk>;
    const Twiddles16<T> tw(cosTable);
    Lines lines[4];
    for (int r0 = 0; r0 < S / 4; r0 += kChunk) {
        for (int q = 0; q < 4; ++q)
            lines[q].gather(x, r0 + q * (S / 4));
        for (int i = 0; i < kChunk; i += kWidth<V>) {
            V blocks[64];
            for (int q = 0; q < 4; ++q) {
                Lanes16<V> p;
                for (int k = 0; k < 16; ++k)
                    p.v[k] = loadVec<V>(lines[q].lines[k] + i);
                forwardPasses1And2(p);
                forwardPass3(p, tw);
                for (int k = 0; k < 16; ++k)
                    blocks[16 * kPlace[q] + k] = p.v[k];
            }
            V passed[64];
            lanePassPair<T, false>(passed, blocks, cosTable);
            for (int m = 0; m < 4; ++m) {
                Lanes16<V> p;
                for (int k = 0; k < 16; ++k)
                    p.v[k] = passed[16 * m + k];
                storeLaneBlocks<V>(
                    [&](int lane) { return dst + 16 * bitReverse[4 * (r0 + i + lane)] + 16 * m; }, p);
            }
        }
    }
}

// The inverse of forwardFirstPassesAnd32And64: the passes of 64 and 32 down the lanes of the four
// 16-point blocks of each 64-point block, then the inverse first passes on each quarter, without
// writing the blocks of 32 out and reading them back.
template <int N, int T>
void inverse32And64AndLastPasses(float* x, const float* src, const int32_t* bitReverse,
                                 const float* cosTable) {
    constexpr int kChunk = 32;
    using Lines = SignalLines<N, kChunk>;
    constexpr int S = Lines::kStride;
    static_assert(S / 4 % kChunk == 0);
    using V = FirstPassVec<kChunk>;
    const Twiddles16<T> tw(cosTable);
    Lines lines[4];
    for (int r0 = 0; r0 < S / 4; r0 += kChunk) {
        for (int i = 0; i < kChunk; i += kWidth<V>) {
            V blocks[64];
            for (int m = 0; m < 4; ++m) {
                const Lanes16<V> p = loadLaneBlocks<V>(
                    [&](int lane) { return src + 16 * bitReverse[4 * (r0 + i + lane)] + 16 * m; });
                for (int k = 0; k < 16; ++k)
                    blocks[16 * m + k] = p.v[k];
            }
            V passed[64];
            lanePassPair<T, true>(passed, blocks, cosTable);
            for (int q = 0; q < 4; ++q) {
                Lanes16<V> p;
                for (int k = 0; k < 16; ++k)
                    p.v[k] = passed[16 * kPlace[q] + k];
                inversePasses3To1(p, tw);
                for (int k = 0; k < 16; ++k)
                    storeVec(lines[q].lines[k] + i, p.v[k]);
            }
        }
        for (int q = 0; q < 4; ++q)
            lines[q].scatter(x, r0 + q * (S / 4));
    }
}

// ---------------------------------------------------------------------------------------------
// Passes over blocks of L > 4096 points, with twiddles from the oscillator of L. The oscillator
// restarts at (1, 0) for each block, so every block sees the same sequence: it runs once, and each
// twiddle serves all blocks.

// Twiddles of one chunk of j = first ... first + kOscillatorChunk - 1.
constexpr int kOscillatorChunk = 256;

struct OscillatorChunk {
    alignas(16) float cosines[kOscillatorChunk];
    alignas(16) float sines[kOscillatorChunk];
    int first = 0;

    template <class V>
    V cosAt(int j) const {
        return loadVec<V>(cosines + (j - first));
    }
    template <class V>
    V sinAt(int j) const {
        return loadVec<V>(sines + (j - first));
    }
};

// The oscillator runs during the pass: the next chunk of twiddles is computed a few steps at a
// time between the butterflies that use the current chunk.
template <int N, int L, bool inverse>
void oscillatorPass(float* dst, const float* src, SinCosOscillator& osc) {
    constexpr int Q = L / 4;
    constexpr int kBlocks = N / L;
    // Enough steps per group of butterflies that the next chunk is ready when this one ends.
    using V = VecFor<L>;
    constexpr int W = kWidth<V>;
    constexpr int kStepsPerGroup = kBlocks >= W ? 1 : W / kBlocks;
    static_assert(Q % kOscillatorChunk == 0);

    blockEdges<N, L, inverse>(dst, src);
    Rotation rotation{1.0, 0.0, osc.stepCos, osc.stepSin};
    OscillatorChunk chunks[2];
    int filled = 1;
    const auto fillOne = [&](OscillatorChunk& chunk) {
        rotation.advance();
        chunk.cosines[filled - chunk.first] = rotation.cosine();
        chunk.sines[filled - chunk.first] = rotation.sine();
        ++filled;
    };

    chunks[0].first = 1;
    while (filled < 1 + kOscillatorChunk)
        fillOne(chunks[0]);
    for (int j0 = 1, current = 0; j0 < Q; j0 += kOscillatorChunk, current ^= 1) {
        // Every chunk but the last holds kOscillatorChunk twiddles; the last one fewer, since j < Q.
        const int j1 = std::min(j0 + kOscillatorChunk, Q);
        const OscillatorChunk& twiddles = chunks[current];
        OscillatorChunk& next = chunks[current ^ 1];
        next.first = j1;
        const int nextEnd = std::min(j1 + kOscillatorChunk, Q);
        // Inlined at both calls, as in pairPass.
        const auto group = [&](float* d, const float* s, int j) __attribute__((always_inline)) {
            butterflies<L, inverse, V>(d, s, j, twiddles);
            for (int step = 0; step < kStepsPerGroup; ++step) {
                if (filled < nextEnd) fillOne(next);
            }
        };
        for (int b = 0; b < N; b += L) {
            float* d = dst + b;
            const float* s = src + b;
            int j = j0;
            for (; j + W <= j1; j += W)
                group(d, s, j);
            if (j < j1) group(d, s, j1 - W);
        }
        while (filled < nextEnd)
            fillOne(next);
    }
    osc.posCos = rotation.posCos;
    osc.posSin = rotation.posSin;
}

// ---------------------------------------------------------------------------------------------
// The schedule of an engine of 2^n points, n >= 6. The forward transform runs stages: the first
// three passes together, table passes from L = 32 to T (one alone first when their number is odd,
// then in pairs), then the oscillator passes up to L = N. The inverse runs the same stages
// backwards. Stage destinations alternate between the output and workBuffer so that the last
// stage writes the output.
//
// The passes of 8192 and 16384 points read their oscillators' sequences from the engine's
// run-ahead arrays, and run as one stage where the engine has both; longer oscillators run during
// their own pass.
template <int n>
struct Schedule {
    static constexpr int N = 1 << n;
    static constexpr int T = N < 4096 ? N : 4096;
    static constexpr int kLogT = n < 12 ? n : 12;
    static constexpr int kTablePasses = kLogT - 4; // L = 32 ... T
    static constexpr bool kSingleTablePass = kTablePasses % 2 == 1;
    static constexpr int kOscillatorPasses = n > 12 ? n - 12 : 0;
    static constexpr int kOscillatorStages = n >= 14 ? kOscillatorPasses - 1 : kOscillatorPasses;
    static constexpr int kStages = 1 + kTablePasses / 2 + (kSingleTablePass ? 1 : 0) + kOscillatorStages;

    // Stage i (0-based) writes the output when an even number of stages follow it.
    static float* target(int stage, float* out, float* work) {
        return (kStages - 1 - stage) % 2 == 0 ? out : work;
    }

    // The stage of blocks of L > T (in the inverse, the larger block of the stage): the passes of
    // 8192 and 16384 points together from the run-ahead arrays, or 8192 alone where it is the whole
    // transform, or a longer pass with its oscillator running alongside.
    template <int L, bool inverse>
    static void oscillatorStage(float* dst, const float* src, SinCosOscillator* oscillators,
                                const RunAheadTwiddles<n>& runAhead) {
        if constexpr (L == 8192 && N == 8192) {
            blockPass<N, L, inverse>(dst, src, TwiddleArrays{runAhead.cos8192, runAhead.sin8192});
        } else if constexpr (L <= 16384) {
            pairPass<N, 8192, inverse>(dst, src, TwiddleArrays{runAhead.cos8192, runAhead.sin8192},
                                       MirroredArrays<8192>{runAhead.cos16384, runAhead.sin16384},
                                       runAhead.cos16384[2048], runAhead.sin16384[2048]);
        } else {
            oscillatorPass<N, L, inverse>(dst, src, oscillators[std::countr_zero(unsigned(L)) - 13]);
        }
    }

    // The block length of the stage after the one of L > T: the forward pair of 8192 and 16384
    // ends at 16384, the inverse one at 8192.
    static constexpr int afterForward(int L) { return L == 8192 && N >= 16384 ? 4 * L : 2 * L; }
    static constexpr int afterInverse(int L) { return L == 16384 ? L / 4 : L / 2; }

    // The table stages run depth first, span by span of kSpan points: every stage whose blocks fit in a
    // span runs over one span before the next span starts, so that a span's values stay in the
    // first-level cache from one stage to the next instead of being written out and read back for
    // each stage over the whole array. The blocks of one span never read another span's values, so the
    // order changes nothing in the results.
    // 2048 points: the span's values in the output and in workBuffer take 16 KiB, half of the cache.
    static constexpr int kSpan = N < 2048 ? N : 2048;
    // The largest block of the table stage that starts with blocks of L (forward), and the block length
    // of the stage after it.
    static constexpr bool singleAt(int L) { return L == 32 && kSingleTablePass; }
    static constexpr int forwardStageEnd(int L) { return singleAt(L) ? L : 2 * L; }
    static constexpr int forwardNext(int L) { return singleAt(L) ? 2 * L : 4 * L; }
    static constexpr bool fitsSpan(int L) { return L <= T && forwardStageEnd(L) <= kSpan; }
    static constexpr int forwardAfterSpan(int L) {
        return fitsSpan(L) ? forwardAfterSpan(forwardNext(L)) : L;
    }
    static constexpr int forwardStagesInSpan(int L) {
        return fitsSpan(L) ? 1 + forwardStagesInSpan(forwardNext(L)) : 0;
    }

    // Forward stages from stage `stage` on, starting with blocks of L, over M points (N, or one span
    // at a time).
    template <int stage, int L, int M = N>
    static void forwardFrom(float* out, float* work, const float* cosTable, SinCosOscillator* oscillators,
                            const RunAheadTwiddles<n>& runAhead) {
        if constexpr (M < N && !fitsSpan(L)) {
            return;
        } else if constexpr (L <= N) {
            float* dst = target(stage, out, work);
            const float* src = target(stage - 1, out, work);
            if constexpr (L > T) {
                oscillatorStage<L, false>(dst, src, oscillators, runAhead);
                forwardFrom<stage + 1, afterForward(L)>(out, work, cosTable, oscillators, runAhead);
            } else if constexpr (M == N && kSpan < N && fitsSpan(L)) {
                for (int b = 0; b < N; b += kSpan)
                    forwardFrom<stage, L, kSpan>(out + b, work + b, cosTable, oscillators, runAhead);
                forwardFrom<stage + forwardStagesInSpan(L), forwardAfterSpan(L)>(out, work, cosTable,
                                                                                 oscillators, runAhead);
            } else if constexpr (singleAt(L)) {
                tablePass<M, L, T, false>(dst, src, cosTable);
                forwardFrom<stage + 1, 2 * L, M>(out, work, cosTable, oscillators, runAhead);
            } else {
                tablePassPair<M, L, T, false>(dst, src, cosTable);
                forwardFrom<stage + 1, 4 * L, M>(out, work, cosTable, oscillators, runAhead);
            }
        }
    }

    // From 4096 points on, the first stage of table passes is the pair of 32 and 64, and it runs with the
    // first passes (forwardFirstPassesAnd32And64).
    static constexpr bool kFoldFirstPair = N >= 4096 && !kSingleTablePass;

    static void forward(float* out, const float* x, float* work, const int32_t* bitReverse,
                        const float* cosTable, SinCosOscillator* oscillators,
                        const RunAheadTwiddles<n>& runAhead) {
        if constexpr (kFoldFirstPair) {
            forwardFirstPassesAnd32And64<N, T>(target(1, out, work), x, bitReverse, cosTable);
            forwardFrom<2, 128>(out, work, cosTable, oscillators, runAhead);
        } else {
            forwardFirstPasses<N, T>(target(0, out, work), x, bitReverse, cosTable);
            forwardFrom<1, 32>(out, work, cosTable, oscillators, runAhead);
        }
    }

    // Where the forward folds the pair of 32 and 64 into the first passes, the inverse runs the pair of 64
    // and 32 with its last passes (inverse32And64AndLastPasses). The stages keep their numbers, so that
    // the last one still writes the output: the inverse then starts at stage 1.
    static constexpr int kInverseFirstStage = kFoldFirstPair ? 1 : 0;
    // The smallest block length that starts an inverse table stage.
    static constexpr int kInverseSmallestBlock = kFoldFirstPair ? 256 : 32;

    // Inverse stages from stage `stage` on, starting with blocks of L (the larger of a pair), over M
    // points. Every inverse table stage from L down fits a span once L does.
    template <int stage, int L, int M = N>
    static void inverseFrom(const float* in, float* out, float* work, const float* cosTable,
                            SinCosOscillator* oscillators, const RunAheadTwiddles<n>& runAhead) {
        if constexpr (L >= kInverseSmallestBlock) {
            float* dst = target(stage, out, work);
            const float* src = stage == kInverseFirstStage ? in : target(stage - 1, out, work);
            if constexpr (L > T) {
                oscillatorStage<L, true>(dst, src, oscillators, runAhead);
                inverseFrom<stage + 1, afterInverse(L)>(in, out, work, cosTable, oscillators, runAhead);
            } else if constexpr (M == N && kSpan < N && L <= kSpan) {
                for (int b = 0; b < N; b += kSpan)
                    inverseFrom<stage, L, kSpan>(in + b, out + b, work + b, cosTable, oscillators, runAhead);
            } else if constexpr (L == 32 && kSingleTablePass) {
                tablePass<M, L, T, true>(dst, src, cosTable);
                inverseFrom<stage + 1, L / 2, M>(in, out, work, cosTable, oscillators, runAhead);
            } else {
                tablePassPair<M, L / 2, T, true>(dst, src, cosTable);
                inverseFrom<stage + 1, L / 4, M>(in, out, work, cosTable, oscillators, runAhead);
            }
        }
    }

    static void inverse(const float* in, float* x, float* work, const int32_t* bitReverse,
                        const float* cosTable, SinCosOscillator* oscillators,
                        const RunAheadTwiddles<n>& runAhead) {
        inverseFrom<kInverseFirstStage, N>(in, x, work, cosTable, oscillators, runAhead);
        if constexpr (kFoldFirstPair) {
            inverse32And64AndLastPasses<N, T>(x, target(kStages - 2, x, work), bitReverse, cosTable);
        } else {
            inverseLastPasses<N, T>(x, target(kStages - 2, x, work), bitReverse, cosTable);
        }
    }
};

} // namespace QZ_FFT_PASSES

namespace QZ_FFT_PASSES {

// The sequence of one block of the oscillator, from (1, 0): entry j is the twiddle of j.
void runOscillator(SinCosOscillator& osc, float* cosines, float* sines, int count) {
    Rotation rotation{1.0, 0.0, osc.stepCos, osc.stepSin};
    cosines[0] = 1.0f;
    sines[0] = 0.0f;
    for (int j = 1; j < count; ++j) {
        rotation.advance();
        cosines[j] = rotation.cosine();
        sines[j] = rotation.sine();
    }
    osc.posCos = rotation.posCos;
    osc.posSin = rotation.posSin;
}

} // namespace QZ_FFT_PASSES

template <int n, FFTIsa isa>
FFTRealImpl<n, isa>::FFTRealImpl()
    : workBuffer(new float[kSize + kScratchSlack]), bitReverse(new int32_t[kBitReverseCount]),
      cosTable(new float[kCosTableCount + kGatheredCount]) {
    for (int g = 0; g < kBitReverseCount; ++g) {
        int reversed = 0;
        for (int bit = 0; bit < n - 2; ++bit) {
            reversed |= ((g >> bit) & 1) << (n - 3 - bit);
        }
        bitReverse[g] = reversed;
    }

    cosTable[0] = 1.0f;
    if constexpr (kSize >= 16) {
        const double angleStep = 2.0 * std::numbers::pi / kTablePeriod;
        for (int i = 0; i < kCosTableCount; ++i) {
            cosTable[i] = float(std::cos(angleStep * i));
        }
    }
    // The twiddles of each block length L < kTablePeriod, read from the quarter wave with stride
    // kTablePeriod / L; j = 0 is never read, as its sine would lie one past the quarter wave.
    for (int L = 32; L < kTablePeriod; L *= 2) {
        float* cosines = cosTable.get() + kCosTableCount + (L / 2 - 16);
        float* sines = cosines + L / 4;
        const int stride = kTablePeriod / L;
        cosines[0] = 1.0f;
        sines[0] = 0.0f;
        for (int j = 1; j < L / 4; ++j) {
            cosines[j] = cosTable[j * stride];
            sines[j] = cosTable[kTablePeriod / 4 - j * stride];
        }
    }

    if constexpr (n >= 13) {
        for (int k = 0; k < kOscillatorCount; ++k) {
            const double angle = (std::numbers::pi / 2) / (1024.0 * double(2 << k));
            oscillators[k].stepCos = std::cos(angle);
            oscillators[k].stepSin = std::sin(angle);
        }
        QZ_FFT_PASSES::runOscillator(oscillators[0], runAhead.cos8192, runAhead.sin8192,
                                     RunAheadTwiddles<n>::kCount8192);
        if constexpr (n >= 14)
            QZ_FFT_PASSES::runOscillator(oscillators[1], runAhead.cos16384, runAhead.sin16384,
                                         RunAheadTwiddles<n>::kCount16384);
    }
}

template <int n, FFTIsa isa>
FFTRealImpl<n, isa>::~FFTRealImpl() = default;

// The first level data cache maps addresses 4 KiB apart to the same set. A pass that reads place i of
// one array and writes place i of another (and the block passes touch places 2 KiB apart) keeps many
// lines of a single set in use when the two arrays start the same distance or 2 KiB from a set
// boundary, and evicts them before it has used them all: up to an eighth more time per transform with
// the caller's arrays just where the allocator puts two arrays of N floats one after the other. The
// caller's arrays are where they are, but the scratch array can move: it starts on a cache line, at
// the one of eight starts 256 bytes apart that lies farthest from both arrays modulo 2 KiB (at least
// 384 bytes: each array rules out less than half of the starts' circle).
template <int n, FFTIsa isa>
float* FFTRealImpl<n, isa>::scratchFor(const float* in, const float* out) const {
    float* const buffer = workBuffer.get();
    if constexpr (kScratchSlack == 0) {
        (void)in;
        (void)out;
        return buffer;
    } else {
        constexpr uintptr_t kLine = 64;
        constexpr uintptr_t kPeriod = 2048;
        constexpr uintptr_t kStep = 256;
        const uintptr_t first = (reinterpret_cast<uintptr_t>(buffer) + kLine - 1) & ~(kLine - 1);
        // The distance of a byte offset from the nearest multiple of kPeriod.
        const auto clearance = [](uintptr_t offset) {
            const uintptr_t r = offset % kPeriod;
            return std::min(r, kPeriod - r);
        };
        uintptr_t best = first;
        uintptr_t bestClearance = 0;
        for (uintptr_t start = first; start < first + kPeriod; start += kStep) {
            const uintptr_t c = std::min(clearance(start - reinterpret_cast<uintptr_t>(in)),
                                         clearance(start - reinterpret_cast<uintptr_t>(out)));
            if (c > bestClearance) {
                bestClearance = c;
                best = start;
            }
        }
        return buffer + (best - reinterpret_cast<uintptr_t>(buffer)) / sizeof(float);
    }
}

template <int n, FFTIsa isa>
void FFTRealImpl<n, isa>::forward(float* spectrum, const float* signal) {
    using namespace QZ_FFT_PASSES;
    float* work = scratchFor(signal, spectrum);
    if constexpr (n == 2) {
        const float a = signal[0] + signal[2];
        const float c = signal[1] + signal[3];
        spectrum[1] = signal[0] - signal[2];
        spectrum[3] = signal[1] - signal[3];
        spectrum[0] = a + c;
        spectrum[2] = a - c;
    } else if constexpr (n == 3) {
        forwardGather<kSize>(work, signal, bitReverse.get());
        forwardBlocksOf8<kSize>(spectrum, work);
    } else if constexpr (n == 4) {
        forwardGather<kSize>(spectrum, signal, bitReverse.get());
        forwardBlocksOf8<kSize>(work, spectrum);
        blocksOf16<kSize, kTablePeriod, false>(spectrum, work, cosTable.get());
    } else if constexpr (n == 5) {
        forwardGather<kSize>(work, signal, bitReverse.get());
        forwardBlocksOf8<kSize>(spectrum, work);
        blocksOf16<kSize, kTablePeriod, false>(work, spectrum, cosTable.get());
        tablePass<kSize, 32, kTablePeriod, false>(spectrum, work, cosTable.get());
    } else {
        Schedule<n>::forward(spectrum, signal, work, bitReverse.get(), cosTable.get(), oscillators, runAhead);
    }
}

template <int n, FFTIsa isa>
void FFTRealImpl<n, isa>::inverse(const float* spectrum, float* signal) {
    using namespace QZ_FFT_PASSES;
    float* work = scratchFor(spectrum, signal);
    if constexpr (n == 2) {
        const float a = spectrum[0] + spectrum[2];
        const float e = spectrum[0] - spectrum[2];
        const float f1 = spectrum[1];
        const float f3 = spectrum[3];
        signal[0] = a + 2.0f * f1;
        signal[2] = a - 2.0f * f1;
        signal[1] = e + 2.0f * f3;
        signal[3] = e - 2.0f * f3;
    } else if constexpr (n == 3) {
        inverseBlocksOf8<kSize>(work, spectrum);
        inverseScatter<kSize>(signal, work, bitReverse.get());
    } else if constexpr (n == 4) {
        blocksOf16<kSize, kTablePeriod, true>(signal, spectrum, cosTable.get());
        inverseBlocksOf8<kSize>(work, signal);
        inverseScatter<kSize>(signal, work, bitReverse.get());
    } else if constexpr (n == 5) {
        tablePass<kSize, 32, kTablePeriod, true>(work, spectrum, cosTable.get());
        blocksOf16<kSize, kTablePeriod, true>(signal, work, cosTable.get());
        inverseBlocksOf8<kSize>(work, signal);
        inverseScatter<kSize>(signal, work, bitReverse.get());
    } else {
        Schedule<n>::inverse(spectrum, signal, work, bitReverse.get(), cosTable.get(), oscillators, runAhead);
    }
}

template <int n, FFTIsa isa>
void FFTRealImpl<n, isa>::rescale(float* data) const {
    using namespace QZ_FFT_PASSES;
    const Vec4 factor = splatVec<Vec4>(1.0f / float(kSize));
    for (int i = kSize - 4; i >= 0; i -= 4)
        store4(data + i, load4(data + i) * factor);
}

template <int n, FFTIsa isa>
bool FFTRealImpl<n, isa>::compiledForAvx2() const {
#ifdef __AVX2__
    return true;
#else
    return false;
#endif
}

template class FFTRealImpl<2, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<3, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<4, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<5, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<6, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<7, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<8, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<9, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<10, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<11, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<12, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<13, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<14, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<15, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<16, FFTIsa::QZ_FFT_ISA>;
template class FFTRealImpl<17, FFTIsa::QZ_FFT_ISA>;

} // namespace qz::dsp
