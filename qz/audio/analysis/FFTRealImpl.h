// qz::dsp::FFTRealImpl<n, isa>: the fixed-size engine behind qz::dsp::FFT for N = 2^n points, n = 2 ... 17.
// A decimation-in-time real transform: a radix-4 first pass with a bit-reversed gather, a pass of
// blocks of 8, then radix-2 passes on half-complex blocks whose twiddles come from a quarter-wave
// cosine table (blocks up to 4096 points) or from sine/cosine oscillators (longer blocks).
#pragma once

#include "qz/audio/analysis/FFT.h"

#include <cstdint>
#include <memory>

namespace qz::dsp {

// A rotating unit vector: each step multiplies (posCos, posSin) by (stepCos, stepSin). It is restarted
// at (1, 0) for every block, so its rounding error never carries from one block or call into the next.
// It turns in double precision, and each twiddle is rounded to float only when it is handed out: a
// single-precision recurrence drifts by up to a quarter of FLT_EPSILON per step, which over the
// thousands of steps of a long block shows as spurious bins about 100 dB below a pure tone.
struct SinCosOscillator {
    double posCos = 1.0;
    double posSin = 0.0;
    double stepCos = 1.0;
    double stepSin = 0.0;
};

// The twiddles of the oscillators of 8192 and 16384 points where an engine of 2^n points has them,
// entry j (1 <= j < L/4) as the oscillator hands it out before j; the other arrays hold one unused entry.
// A pass reads all four at the same j. Their lengths are multiples of 4 KiB, so each is followed by a
// cache line of padding that moves the next one to other sets of the data cache.
template <int n>
struct RunAheadTwiddles {
    static constexpr int kCount8192 = n >= 13 ? 2048 : 1;
    static constexpr int kCount16384 = n >= 14 ? 4096 : 1;
    static constexpr int kPadding = 16;
    alignas(16) float cos8192[kCount8192 + kPadding];
    alignas(16) float sin8192[kCount8192 + kPadding];
    alignas(16) float cos16384[kCount16384 + kPadding];
    alignas(16) float sin16384[kCount16384 + kPadding];
};

// The instruction set an engine's passes are compiled for: the x86-64 baseline, or AVX2 where the
// processor has it. Both run the same operations in the same order (AVX2 gives them three-operand forms
// and no fused multiply-add), so their results agree to the bit.
enum class FFTIsa { Baseline, Avx2 };

template <int n, FFTIsa isa>
class FFTRealImpl final : public FFT::FFTImpl {
    static_assert(n >= 2 && n <= 17, "engines exist for 4 ... 131072 points");

public:
    static constexpr int kSize = 1 << n;
    // Blocks up to this many points read their twiddles from cosTable.
    static constexpr int kTablePeriod = kSize < 4096 ? kSize : 4096;
    static constexpr int kCosTableCount = kSize >= 16 ? kTablePeriod / 4 : 1;
    // After the quarter wave, the table holds for each block length L = 32 ... kTablePeriod / 2 the
    // cosines and then the sines of its twiddles j = 0 ... L/4 - 1, starting L/2 - 16 entries in.
    static constexpr int kGatheredCount = kTablePeriod >= 64 ? kTablePeriod / 2 - 16 : 0;
    static constexpr int kBitReverseCount = kSize / 4;
    // Room for the scratch array to start at any of eight places 256 bytes apart after the first cache
    // line boundary.
    static constexpr int kScratchSlack = kSize >= 4096 ? 16 + 448 : 0;
    // One oscillator for each block length above 4096 points.
    static constexpr int kOscillatorCount = n > 13 ? n - 12 : 1;

    // Allocates and fills the tables; std::bad_alloc propagates after the partial arrays are freed.
    FFTRealImpl();
    ~FFTRealImpl() override;

    void forward(float* spectrum, const float* signal) override;
    void inverse(const float* spectrum, float* signal) override;
    void rescale(float* data) const override;

    // True when this engine's passes were compiled with AVX2 enabled. It lives in the file of the passes,
    // so it answers for the options the passes were really built with, not for the isa argument.
    bool compiledForAvx2() const;

private:
    // The N floats of workBuffer a transform between `in` and `out` works in.
    float* scratchFor(const float* in, const float* out) const;

    // Scratch for the passes; its contents mean nothing between calls. From 4096 points on it holds
    // kScratchSlack floats more than N, and each call places its N floats where they do not share
    // cache sets with the caller's arrays at the same positions (scratchFor).
    std::unique_ptr<float[]> workBuffer;
    // Entry g is the (n - 2)-bit reversal of g.
    std::unique_ptr<int32_t[]> bitReverse;
    // cosTable[i] = cos(2 pi i / kTablePeriod) for i < kTablePeriod / 4, then the gathered twiddles
    // (kGatheredCount).
    std::unique_ptr<float[]> cosTable;
    // oscillators[k] serves blocks of 2^(13 + k) points.
    SinCosOscillator oscillators[kOscillatorCount];
    // Every block and every call runs the same recurrence, so the sequences of the two shortest
    // oscillators are run once, when the engine is built, and read in the order the passes take them
    // (the longer ones, whose arrays would grow with N, run during their passes).
    RunAheadTwiddles<n> runAhead;
};

// The engine FFT builds for 2^n points, n = 2 ... 17: the AVX2 build where the processor has AVX2,
// the baseline build otherwise. Lets std::bad_alloc through.
std::unique_ptr<FFT::FFTImpl> makeFFTEngine(int n);

// Each engine is instantiated only in the file of its own build: an instantiation anywhere else would be
// compiled with that file's options, and the linker might keep it in place of the real one.
extern template class FFTRealImpl<2, FFTIsa::Baseline>;
extern template class FFTRealImpl<3, FFTIsa::Baseline>;
extern template class FFTRealImpl<4, FFTIsa::Baseline>;
extern template class FFTRealImpl<5, FFTIsa::Baseline>;
extern template class FFTRealImpl<6, FFTIsa::Baseline>;
extern template class FFTRealImpl<7, FFTIsa::Baseline>;
extern template class FFTRealImpl<8, FFTIsa::Baseline>;
extern template class FFTRealImpl<9, FFTIsa::Baseline>;
extern template class FFTRealImpl<10, FFTIsa::Baseline>;
extern template class FFTRealImpl<11, FFTIsa::Baseline>;
extern template class FFTRealImpl<12, FFTIsa::Baseline>;
extern template class FFTRealImpl<13, FFTIsa::Baseline>;
extern template class FFTRealImpl<14, FFTIsa::Baseline>;
extern template class FFTRealImpl<15, FFTIsa::Baseline>;
extern template class FFTRealImpl<16, FFTIsa::Baseline>;
extern template class FFTRealImpl<17, FFTIsa::Baseline>;
extern template class FFTRealImpl<2, FFTIsa::Avx2>;
extern template class FFTRealImpl<3, FFTIsa::Avx2>;
extern template class FFTRealImpl<4, FFTIsa::Avx2>;
extern template class FFTRealImpl<5, FFTIsa::Avx2>;
extern template class FFTRealImpl<6, FFTIsa::Avx2>;
extern template class FFTRealImpl<7, FFTIsa::Avx2>;
extern template class FFTRealImpl<8, FFTIsa::Avx2>;
extern template class FFTRealImpl<9, FFTIsa::Avx2>;
extern template class FFTRealImpl<10, FFTIsa::Avx2>;
extern template class FFTRealImpl<11, FFTIsa::Avx2>;
extern template class FFTRealImpl<12, FFTIsa::Avx2>;
extern template class FFTRealImpl<13, FFTIsa::Avx2>;
extern template class FFTRealImpl<14, FFTIsa::Avx2>;
extern template class FFTRealImpl<15, FFTIsa::Avx2>;
extern template class FFTRealImpl<16, FFTIsa::Avx2>;
extern template class FFTRealImpl<17, FFTIsa::Avx2>;

} // namespace qz::dsp
