// The two builds of the FFT engines, the x86-64 baseline and the AVX2 one, give the same bits for every
// size and both directions, so a transform's result never depends on the processor it runs on; each
// build really carries its own compile options, and FFT picks the AVX2 one where the processor has it.
#include "qz/audio/analysis/FFTRealImpl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace {

using qz::dsp::FFT;
using qz::dsp::FFTIsa;
using qz::dsp::FFTRealImpl;

// Both builds of one size, held through the common base class so a plain loop can run them
// although every size is a different type.
struct EnginePair {
    int size;
    std::unique_ptr<FFT::FFTImpl> baseline;
    std::unique_ptr<FFT::FFTImpl> avx2;
};

template <int... bits>
std::vector<EnginePair> allSizes(std::integer_sequence<int, bits...>) {
    // The size is a template argument, so the pack expansion instantiates each engine: bits 0 to
    // 15 give 4 to 131072 points. Elements are pushed one by one because a braced vector
    // initialiser would copy them, and unique_ptr can't be copied.
    std::vector<EnginePair> pairs;
    (pairs.push_back({1 << (bits + 2), std::make_unique<FFTRealImpl<bits + 2, FFTIsa::Baseline>>(),
                      std::make_unique<FFTRealImpl<bits + 2, FFTIsa::Avx2>>()}),
     ...);
    return pairs;
}

std::vector<float> randomValues(int count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> values(static_cast<size_t>(count));
    for (float& v : values)
        v = dist(rng);
    return values;
}

// Compares bytes, so +0 and -0 count as different and NaNs with the same bits as equal.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(FFTEngineBuilds, BaselineAndAvx2GiveTheSameBitsForEverySize) {
    // Has to come before any AVX2 engine runs, since its instructions would fault on a processor
    // without them.
    if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has no AVX2";
    for (EnginePair& engines : allSizes(std::make_integer_sequence<int, 16>())) {
        const int n = engines.size;
        const std::vector<float> input = randomValues(n, uint32_t(n));
        std::vector<float> baseline(static_cast<size_t>(n));
        std::vector<float> avx2(static_cast<size_t>(n));

        engines.baseline->forward(baseline.data(), input.data());
        engines.avx2->forward(avx2.data(), input.data());
        EXPECT_TRUE(sameBits(baseline, avx2)) << "forward, " << n << " points";

        engines.baseline->inverse(input.data(), baseline.data());
        engines.avx2->inverse(input.data(), avx2.data());
        EXPECT_TRUE(sameBits(baseline, avx2)) << "inverse, " << n << " points";

        // Rescales the inverse results in place. The two arrays match at this point if the inverse
        // check passed, so a difference appearing only here comes from rescale.
        engines.baseline->rescale(baseline.data());
        engines.avx2->rescale(avx2.data());
        EXPECT_TRUE(sameBits(baseline, avx2)) << "rescale, " << n << " points";
    }
}

// What each size's engine reports, both as built directly and as FFT's factory chooses it.
struct EngineBuildReport {
    int size;
    bool baselineCompiledForAvx2;
    bool avx2CompiledForAvx2;
    bool pickedIsAvx2Type;
    bool pickedCompiledForAvx2;
};

// n is the exponent, not the size: n = 9 reports on the engine of 512 points.
template <int n>
EngineBuildReport reportFor() {
    const std::unique_ptr<FFT::FFTImpl> picked = qz::dsp::makeFFTEngine(n);
    // The two builds are distinct types, so at most one of these casts gives a non-null pointer,
    // and that shows which build the factory chose. If neither matches, both picked fields end up
    // false.
    const auto* pickedAvx2 = dynamic_cast<const FFTRealImpl<n, FFTIsa::Avx2>*>(picked.get());
    const auto* pickedBaseline = dynamic_cast<const FFTRealImpl<n, FFTIsa::Baseline>*>(picked.get());
    return {1 << n, FFTRealImpl<n, FFTIsa::Baseline>().compiledForAvx2(),
            FFTRealImpl<n, FFTIsa::Avx2>().compiledForAvx2(), pickedAvx2 != nullptr,
            pickedAvx2 ? pickedAvx2->compiledForAvx2() : pickedBaseline && pickedBaseline->compiledForAvx2()};
}

template <int... bits>
std::vector<EngineBuildReport> reportsForAllSizes(std::integer_sequence<int, bits...>) {
    // The reports are plain values that can be copied, so a braced list works here, and it
    // evaluates them in order of size.
    return {reportFor<bits + 2>()...};
}

TEST(FFTEngineBuilds, EachBuildKeepsItsOptionsAndFFTPicksAvx2WhereThereIsAvx2) {
    // There is no skip here: without AVX2 the test still checks that the factory falls back to an
    // engine that is neither of the AVX2 type nor compiled for it.
    const bool processorHasAvx2 = __builtin_cpu_supports("avx2");
    for (const EngineBuildReport& r : reportsForAllSizes(std::make_integer_sequence<int, 16>())) {
        EXPECT_FALSE(r.baselineCompiledForAvx2) << r.size << " points";
        EXPECT_TRUE(r.avx2CompiledForAvx2) << r.size << " points";
        EXPECT_EQ(r.pickedIsAvx2Type, processorHasAvx2) << r.size << " points";
        EXPECT_EQ(r.pickedCompiledForAvx2, processorHasAvx2) << r.size << " points";
    }
}

} // namespace
