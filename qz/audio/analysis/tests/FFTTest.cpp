// qz::dsp::FFT: size choice, the half-complex layout and its signs, the inverse and rescale, and
// accuracy against a direct double-precision DFT. These run on every platform; FFTFftwTest adds
// FFTW as a second yardstick where it exists.
#include "qz/audio/analysis/FFT.h"
#include "FFTTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::dsp::FFT;

// Largest deviation of `ours` from an exact expectation, relative to the expectation's largest
// magnitude, held to the transform's accuracy for the size.
void expectClose(const std::vector<float>& ours, const std::vector<double>& expected, int size,
                 const char* what) {
    EXPECT_LE(fft_test::relativeError(ours, expected), fft_test::forwardTolerance(size)) << what;
}

TEST(FFT, ChoosesTheLargestPowerOfTwoWithinFourTo131072) {
    struct Case {
        uint32_t request;
        int32_t size;
    };
    const Case cases[] = {
        {0, 4},
        {1, 4},
        {3, 4},
        {4, 4},
        {7, 4},
        {8, 8},
        {9, 8},
        {1000, 512},
        {1024, 1024},
        {131071, 65536},
        {131072, 131072},
        {131073, 131072},
        {1000000, 131072},
        {4294967295u, 131072},
    };
    for (const Case& c : cases) {
        FFT fft(c.request);
        EXPECT_EQ(fft.size(), c.size) << "request " << c.request;
        FFT resized(64);
        resized.setSize(c.request);
        EXPECT_EQ(resized.size(), c.size) << "setSize " << c.request;
    }
}

TEST(FFT, ResizingBuildsAnEngineOfTheNewSize) {
    FFT fft(64);
    fft.setSize(1000);
    ASSERT_EQ(fft.size(), 512);
    fft.setSize(1000); // repeating a request that is not a power of two stays at 512
    ASSERT_EQ(fft.size(), 512);

    FFT fresh(512);
    const std::vector<float> x = fft_test::randomSignal(512, 7);
    std::vector<float> resized(512);
    std::vector<float> expected(512);
    fft.forward(resized.data(), x.data());
    fresh.forward(expected.data(), x.data());
    EXPECT_EQ(0, std::memcmp(resized.data(), expected.data(), 512 * sizeof(float)));
}

TEST(FFT, FourPointsFollowTheStraightLineFormulas) {
    // Integer inputs keep every intermediate exact, so the results are exact too.
    struct Case {
        float input[4];
        float output[4];
        bool inverse;
    };
    const Case cases[] = {
        {{1, 2, 3, 4}, {10, -2, -2, -2}, false},  {{0, 1, 0, -1}, {0, 0, 0, 2}, false},
        {{5, 5, 5, 5}, {20, 0, 0, 0}, false},     {{1, -1, 1, -1}, {0, 0, 4, 0}, false},
        {{10, -2, -2, -2}, {4, 8, 12, 16}, true}, {{4, 0, 0, 0}, {4, 4, 4, 4}, true},
        {{0, 0, 0, 2}, {0, 4, 0, -4}, true},      {{0, 1, 0, 0}, {2, 0, -2, 0}, true},
    };
    FFT fft(4);
    for (const Case& c : cases) {
        float out[4] = {};
        if (c.inverse) {
            fft.inverse(c.input, out);
        } else {
            fft.forward(out, c.input);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(out[i], c.output[i]) << "case " << (&c - cases) << " index " << i;
    }

    float x[4] = {10, -2, -2, -2};
    float y[4];
    fft.inverse(x, y);
    fft.rescale(y);
    EXPECT_EQ(y[0], 1.0f);
    EXPECT_EQ(y[1], 2.0f);
    EXPECT_EQ(y[2], 3.0f);
    EXPECT_EQ(y[3], 4.0f);
}

// Signals whose spectra are known in closed form, with the layout's sign: f[k] = Re X_k and
// f[N/2 + k] = -Im X_k, so a sine gives +N/2 in the imaginary half.
TEST(FFT, ForwardOfKnownSignalsForEverySize) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        const int half = size / 2;
        const int k = size / 8 + 1; // 0 < k < N/2
        FFT fft{uint32_t(size)};
        std::vector<float> x(static_cast<size_t>(size));
        std::vector<float> f(static_cast<size_t>(size));
        std::vector<double> expected(static_cast<size_t>(size));
        const auto angle = [&](int j, int bin) { return 2.0 * std::numbers::pi * double(j) * bin / size; };

        std::fill(x.begin(), x.end(), 0.0f);
        x[0] = 1.0f;
        std::fill(expected.begin(), expected.end(), 0.0);
        std::fill(expected.begin(), expected.begin() + half + 1, 1.0);
        fft.forward(f.data(), x.data());
        expectClose(f, expected, size, "impulse at 0");

        std::fill(x.begin(), x.end(), 0.0f);
        x[1] = 1.0f;
        for (int b = 0; b <= half; ++b)
            expected[size_t(b)] = std::cos(angle(1, b));
        for (int b = 1; b < half; ++b)
            expected[size_t(half + b)] = std::sin(angle(1, b));
        fft.forward(f.data(), x.data());
        expectClose(f, expected, size, "impulse at 1");

        for (int j = 0; j < size; ++j)
            x[size_t(j)] = float(std::sin(angle(j, k)));
        std::fill(expected.begin(), expected.end(), 0.0);
        expected[size_t(half + k)] = half;
        fft.forward(f.data(), x.data());
        expectClose(f, expected, size, "sine");

        for (int j = 0; j < size; ++j)
            x[size_t(j)] = float(std::cos(angle(j, k)));
        std::fill(expected.begin(), expected.end(), 0.0);
        expected[size_t(k)] = half;
        fft.forward(f.data(), x.data());
        expectClose(f, expected, size, "cosine");

        std::fill(x.begin(), x.end(), 0.75f);
        std::fill(expected.begin(), expected.end(), 0.0);
        expected[0] = 0.75 * size;
        fft.forward(f.data(), x.data());
        expectClose(f, expected, size, "constant");
        fft.rescale(f.data());
        EXPECT_EQ(f[0], 0.75f) << "constant after rescale";

        for (int j = 0; j < size; ++j)
            x[size_t(j)] = (j & 1) ? -1.0f : 1.0f;
        std::fill(expected.begin(), expected.end(), 0.0);
        expected[size_t(half)] = size;
        fft.forward(f.data(), x.data());
        expectClose(f, expected, size, "alternating");
    }
}

TEST(FFT, InverseOfSingleBinsForEverySize) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        const int half = size / 2;
        const int k = size / 8 + 1;
        FFT fft{uint32_t(size)};
        std::vector<float> f(static_cast<size_t>(size));
        std::vector<float> x(static_cast<size_t>(size));
        std::vector<double> expected(static_cast<size_t>(size));
        const auto angle = [&](int j) { return 2.0 * std::numbers::pi * double(j) * k / size; };
        const auto inverseOfBin = [&](int place) {
            std::fill(f.begin(), f.end(), 0.0f);
            f[size_t(place)] = 1.0f;
            fft.inverse(f.data(), x.data());
        };

        inverseOfBin(0);
        std::fill(expected.begin(), expected.end(), 1.0);
        expectClose(x, expected, size, "bin 0");

        inverseOfBin(half);
        for (int j = 0; j < size; ++j)
            expected[size_t(j)] = (j & 1) ? -1.0 : 1.0;
        expectClose(x, expected, size, "bin N/2");

        inverseOfBin(k);
        for (int j = 0; j < size; ++j)
            expected[size_t(j)] = 2.0 * std::cos(angle(j));
        expectClose(x, expected, size, "real part of bin k");

        inverseOfBin(half + k);
        for (int j = 0; j < size; ++j)
            expected[size_t(j)] = 2.0 * std::sin(angle(j));
        expectClose(x, expected, size, "imaginary place of bin k");
    }
}

// The direct DFT is O(N^2), so it checks the sizes up to 4096; FFTW covers all sizes natively.
TEST(FFT, MatchesADirectDftUpTo4096Points) {
    for (int size = 4; size <= 4096; size *= 2) {
        SCOPED_TRACE(size);
        FFT fft{uint32_t(size)};
        const std::vector<float> x = fft_test::randomSignal(size, 100u + uint32_t(size));
        std::vector<float> f(static_cast<size_t>(size));
        fft.forward(f.data(), x.data());
        EXPECT_LE(fft_test::relativeError(f, fft_test::referenceForward(x)),
                  fft_test::forwardTolerance(size));

        const std::vector<float> spectrum = fft_test::randomSignal(size, 200u + uint32_t(size));
        std::vector<float> y(static_cast<size_t>(size));
        fft.inverse(spectrum.data(), y.data());
        EXPECT_LE(fft_test::relativeError(y, fft_test::referenceInverse(spectrum)),
                  fft_test::inverseTolerance(size));
    }
}

TEST(FFT, InverseOfForwardGivesNTimesTheSignal) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        FFT fft{uint32_t(size)};
        const std::vector<float> x = fft_test::randomSignal(size, 300u + uint32_t(size));
        std::vector<float> f(static_cast<size_t>(size));
        std::vector<float> y(static_cast<size_t>(size));
        fft.forward(f.data(), x.data());
        fft.inverse(f.data(), y.data());
        std::vector<double> scaled(x.begin(), x.end());
        for (double& v : scaled)
            v *= size;
        EXPECT_LE(fft_test::relativeError(y, scaled), fft_test::roundTripTolerance(size));

        fft.rescale(y.data());
        EXPECT_LE(fft_test::relativeError(y, x), fft_test::roundTripTolerance(size));
    }
}

TEST(FFT, RescaleMultipliesByExactlyOneOverN) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        FFT fft{uint32_t(size)};
        std::vector<float> values = fft_test::randomSignal(size, 400u + uint32_t(size));
        values[0] = 1.0f;
        const std::vector<float> before = values;
        fft.rescale(values.data());
        const int bits = std::countr_zero(unsigned(size));
        EXPECT_EQ(values[0], std::ldexp(1.0f, -bits));
        if (size == 131072) {
            EXPECT_EQ(values[0], 0.00000762939453125f);
        }
        for (int i = 0; i < size; ++i) {
            ASSERT_EQ(values[size_t(i)], std::ldexp(before[size_t(i)], -bits)) << "index " << i;
        }
    }
}

// Arrays one float off any vector alignment, with guard values past N: a transform reads and
// writes exactly N floats, keeps its input bit for bit, and gives the same bits as from aligned
// arrays.
TEST(FFT, TouchesExactlyNFloatsAtAnyAlignment) {
    constexpr int kGuard = 8;
    constexpr float kGuardValue = 12345.0f;
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        FFT fft{uint32_t(size)};
        const std::vector<float> x = fft_test::randomSignal(size, 500u + uint32_t(size));
        std::vector<float> alignedSpectrum(static_cast<size_t>(size));
        std::vector<float> alignedSignal(static_cast<size_t>(size));
        fft.forward(alignedSpectrum.data(), x.data());
        fft.inverse(alignedSpectrum.data(), alignedSignal.data());

        for (int offset = 1; offset < 4; ++offset) {
            std::vector<float> in(size_t(size + offset + kGuard), kGuardValue);
            std::vector<float> out(size_t(size + offset + kGuard), kGuardValue);
            std::copy(x.begin(), x.end(), in.begin() + offset);
            const std::vector<float> inBefore = in;

            fft.forward(out.data() + offset, in.data() + offset);
            EXPECT_EQ(0, std::memcmp(in.data(), inBefore.data(), in.size() * sizeof(float)))
                << "forward input";
            EXPECT_EQ(0,
                      std::memcmp(out.data() + offset, alignedSpectrum.data(), size_t(size) * sizeof(float)))
                << "forward at offset " << offset;

            const std::vector<float> spectrumBefore = out;
            fft.inverse(out.data() + offset, in.data() + offset);
            EXPECT_EQ(0, std::memcmp(out.data(), spectrumBefore.data(), out.size() * sizeof(float)))
                << "inverse input";
            EXPECT_EQ(0, std::memcmp(in.data() + offset, alignedSignal.data(), size_t(size) * sizeof(float)))
                << "inverse at offset " << offset;

            fft.rescale(in.data() + offset);
            for (int i = 0; i < offset; ++i)
                EXPECT_EQ(in[size_t(i)], kGuardValue);
            for (int i = 0; i < kGuard; ++i) {
                EXPECT_EQ(in[size_t(offset + size + i)], kGuardValue);
                EXPECT_EQ(out[size_t(offset + size + i)], kGuardValue);
            }
        }
    }
}

// From 4096 points on, the engine moves its scratch array within its allocation, away from the caller's
// arrays, so where it works depends on where those lie. Every placement of the signal and the spectrum
// relative to each other over 2 KiB, in 64-byte steps, gives the same bits (the sanitizer build also
// catches scratch placed past the end of its allocation).
TEST(FFT, GivesTheSameBitsWhereverTheCallersArraysLie) {
    for (int size : {4096, 8192, 16384}) {
        SCOPED_TRACE(size);
        FFT fft{uint32_t(size)};
        const std::vector<float> x = fft_test::randomSignal(size, 800u + uint32_t(size));
        std::vector<float> expectedSpectrum(static_cast<size_t>(size));
        std::vector<float> expectedSignal(static_cast<size_t>(size));
        fft.forward(expectedSpectrum.data(), x.data());
        fft.inverse(expectedSpectrum.data(), expectedSignal.data());

        constexpr int kStepFloats = 16;
        constexpr int kSpanFloats = 512;
        std::vector<float> arena(size_t(2 * size + 2 * kSpanFloats));
        for (int inOffset : {0, 1, 200}) {
            float* in = arena.data() + inOffset;
            for (int step = 0; step < kSpanFloats; step += kStepFloats) {
                SCOPED_TRACE(testing::Message()
                             << "signal at " << inOffset << ", spectrum " << step << " after it");
                float* out = in + size + step;
                std::copy(x.begin(), x.end(), in);
                fft.forward(out, in);
                EXPECT_EQ(0, std::memcmp(out, expectedSpectrum.data(), size_t(size) * sizeof(float)));
                fft.inverse(out, in);
                EXPECT_EQ(0, std::memcmp(in, expectedSignal.data(), size_t(size) * sizeof(float)));
            }
        }
    }
}

// A spectrum display shows every bin down to its floor: a pure tone that falls on a bin must leave all
// other bins at least 120 dB below its peak, for every size (the error of the twiddles adds spurs, the
// rounding of the tone's own samples a floor far below them). The worst level per size is recorded as
// the test property "spur_db_<size>".
TEST(FFT, PureTonesLeaveNoSpursAbove120DbBelowThePeak) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        FFT fft{uint32_t(size)};
        const int half = size / 2;
        std::vector<float> x(static_cast<size_t>(size));
        std::vector<float> f(static_cast<size_t>(size));
        double worst = -1000.0;
        for (int bin : {1, std::max(1, size / 8 + 1), std::max(1, size / 3 | 1), std::max(1, half - 1)}) {
            for (int j = 0; j < size; ++j) {
                const double turns = double((int64_t(j) * bin) % size) / size;
                x[size_t(j)] = float(std::cos(2.0 * std::numbers::pi * turns + 0.3));
            }
            fft.forward(f.data(), x.data());
            auto magnitude = [&](int k) {
                const double re = f[size_t(k)];
                const double im = k == 0 || k == half ? 0.0 : f[size_t(half + k)];
                return std::hypot(re, im);
            };
            const double peak = magnitude(bin);
            double spur = 0.0;
            for (int k = 0; k <= half; ++k) {
                if (k != bin) spur = std::max(spur, magnitude(k));
            }
            const double db = 20.0 * std::log10(std::max(spur, 1e-300) / peak);
            EXPECT_LT(db, -120.0) << "tone at bin " << bin;
            worst = std::max(worst, db);
        }
        ::testing::Test::RecordProperty("spur_db_" + std::to_string(size), std::to_string(worst));
    }
}

// The oscillators and scratch restart with every call, so a transform never depends on the one
// before it.
TEST(FFT, RepeatedTransformsGiveIdenticalBits) {
    for (int size : fft_test::allSizes()) {
        SCOPED_TRACE(size);
        FFT fft{uint32_t(size)};
        const std::vector<float> x = fft_test::randomSignal(size, 600u + uint32_t(size));
        const std::vector<float> other = fft_test::randomSignal(size, 700u + uint32_t(size));
        std::vector<float> first(static_cast<size_t>(size));
        std::vector<float> second(static_cast<size_t>(size));
        std::vector<float> scratch(static_cast<size_t>(size));
        fft.forward(first.data(), x.data());
        fft.forward(scratch.data(), other.data());
        fft.inverse(other.data(), scratch.data());
        fft.forward(second.data(), x.data());
        EXPECT_EQ(0, std::memcmp(first.data(), second.data(), size_t(size) * sizeof(float)));

        fft.inverse(x.data(), first.data());
        fft.forward(scratch.data(), other.data());
        fft.inverse(x.data(), second.data());
        EXPECT_EQ(0, std::memcmp(first.data(), second.data(), size_t(size) * sizeof(float)));
    }
}

// Separate FFT objects share nothing, so they may run on separate threads at once.
TEST(FFT, SeparateObjectsRunOnSeparateThreads) {
    constexpr int kSize = 16384;
    const std::vector<float> x = fft_test::randomSignal(kSize, 800);
    std::vector<float> expected(kSize);
    FFT(kSize).forward(expected.data(), x.data());

    constexpr int kThreads = 4;
    bool same[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            FFT fft(kSize);
            std::vector<float> f(kSize);
            bool allSame = true;
            for (int round = 0; round < 20; ++round) {
                fft.forward(f.data(), x.data());
                allSame = allSame && std::memcmp(f.data(), expected.data(), kSize * sizeof(float)) == 0;
            }
            same[t] = allSame;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(same[t]) << "thread " << t;
}

} // namespace
