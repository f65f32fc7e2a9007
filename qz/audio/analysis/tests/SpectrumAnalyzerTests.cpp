// The spectrum analyzer's processor: size rounding, when spectra are published, the triple buffer, levels of
// known signals, reset, worker restarts and a worker that cannot be started.
#include "qz/audio/analysis/SpectrumAnalyzerProcessor.h"
#include "qz/audio/analysis/tests/AnalyzerWorkerWait.h"
#include "qz/base/Logger.h"
#include "testsupport/AllocationHooks.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using qz::SpectrumAnalysisState;
using qz::SpectrumAnalyzerProcessor;
using qz::SpectrumResult;

// Appends `count` samples of f(sample number) in blocks of 1024.
void analyzerFeed(SpectrumAnalyzerProcessor& processor, int64_t count, const std::function<float(int64_t)>& f,
                  int64_t first = 0) {
    // first is the number given to the first sample: passing writtenCount() carries a wave on from
    // the last call, while the default starts it anew. Both channels share one buffer, which is
    // refilled for each block, so process must have taken the samples when it returns. A count of
    // 0 appends nothing.
    std::vector<float> block;
    for (int64_t done = 0; done < count;) {
        const uint32_t n = uint32_t(std::min<int64_t>(1024, count - done));
        block.resize(n);
        for (uint32_t i = 0; i < n; ++i)
            block[i] = f(first + done + i);
        qz::AudioBlock b;
        b.channel0 = block.data();
        b.channel1 = block.data();
        b.channelCount = 2;
        b.frameCount = n;
        processor.process(b);
        done += n;
    }
}

TEST(SpectrumAnalyzerProcessor, RoundsTheSizeDownToAPowerOfTwo) {
    struct SizeCase {
        int32_t requested;
        int32_t expected;
    };
    // Sizes are cut down, not rounded to the nearest: 8191 gives 4096 and 65535 gives 32768. The
    // result stays within 4 to 65536, so 3 gives 4, although the power of two below it is 2.
    const SizeCase cases[] = {{3, 4},          {5, 4},  {8191, 4096},  {8192, 8192},
                              {100000, 65536}, {-7, 4}, {65535, 32768}};
    for (const SizeCase& c : cases) {
        auto processor = std::make_unique<SpectrumAnalyzerProcessor>();
        processor->setFFTSize(c.requested);
        SpectrumAnalysisState state;
        // 65536 samples fill even the largest window, so one step is enough for every case. No
        // rate is set, so no worker runs and the test makes the step itself.
        analyzerFeed(*processor, 65536, [](int64_t) { return 0.5f; });
        ASSERT_TRUE(processor->analysisStep(state));
        const SpectrumResult* result = processor->takeResult();
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->fftSize, c.expected) << c.requested;
        // A real signal of N samples has bins from DC to Nyquist, both included: 4097 for 8192.
        EXPECT_EQ(result->levels.size(), size_t(c.expected / 2 + 1));
        EXPECT_EQ(result->sampleRate, 44100.0);
        EXPECT_NEAR(result->levels[0], 20.0f * std::log10(0.5f), 0.01f);
    }
}

TEST(SpectrumAnalyzerProcessor, PublishesTheNewestWindowOncePerHop) {
    auto processor = std::make_unique<SpectrumAnalyzerProcessor>();
    SpectrumAnalysisState state;
    const auto wave = [](int64_t s) { return float(std::sin(double(s) * 0.05)); };
    struct HopStep {
        int64_t append;
        bool published;
    };
    // N = 8192 at 44100 Hz: a hop of 1470 samples.
    const HopStep steps[] = {{8191, false}, {1, true},     {0, false}, {1470, false}, {1, true},
                             {100, false},  {1370, false}, {1, true},  {5000, true},  {0, false}};
    int published = 0;
    for (const HopStep& step : steps) {
        analyzerFeed(*processor, step.append, wave, processor->writtenCount());
        const bool did = processor->analysisStep(state);
        EXPECT_EQ(did, step.published) << "after " << processor->writtenCount();
        if (did) {
            ++published;
            // The window always ends at the newest sample, so late analysis skips audio and does
            // not fall behind.
            EXPECT_EQ(state.lastStart, processor->writtenCount() - 8192);
        }
        // Each spectrum is taken once; nothing new, nothing returned.
        const SpectrumResult* taken = processor->takeResult();
        // takeResult hands out a spectrum just when the step published one, and the second call
        // finds it already taken.
        EXPECT_EQ(taken != nullptr, did);
        EXPECT_EQ(processor->takeResult(), nullptr);
    }
    EXPECT_EQ(published, 4);
}

TEST(SpectrumAnalyzerProcessor, TripleBufferKeepsTheTakenSpectrumUntouched) {
    auto processor = std::make_unique<SpectrumAnalyzerProcessor>();
    processor->setFFTSize(64);
    SpectrumAnalysisState state;
    analyzerFeed(*processor, 64, [](int64_t) { return 1.0f; });
    ASSERT_TRUE(processor->analysisStep(state));
    const SpectrumResult* first = processor->takeResult();
    ASSERT_NE(first, nullptr);
    // A copy, because the test must notice if the buffer behind first is written to while it is
    // held.
    const std::vector<float> kept = first->levels;
    // Two more spectra of other audio, the second replacing the first in the ready slot.
    for (int i = 0; i < 2; ++i) {
        // 2000 samples are more than the hop of 1470, so each round is sure to publish.
        analyzerFeed(*processor, 2000, [i](int64_t s) { return float(std::sin(double(s) * (0.3 + i))); });
        ASSERT_TRUE(processor->analysisStep(state));
    }
    // One buffer is held by the reader, one is ready and one is being written. Two publications in
    // a row can thus trade the other two between them and leave the held one alone.
    EXPECT_EQ(first->levels, kept);
    const SpectrumResult* newest = processor->takeResult();
    ASSERT_NE(newest, nullptr);
    // Only the address of first is compared here. Taking the newest gave its buffer back, so its
    // contents may no longer be relied on.
    EXPECT_NE(newest, first);
    EXPECT_NE(newest->levels, kept);
}

// A signal and the level in decibels that one bin of its spectrum must show, within tolerance.
struct LevelCase {
    const char* name;
    std::function<float(int64_t)> signal;
    int32_t bin;
    float expected;
    float tolerance;
};

TEST(SpectrumAnalyzerProcessor, ReadsKnownSignalsInDecibels) {
    constexpr int32_t n = 8192;
    // cycles counts periods per window of 8192 samples. A whole number puts the sine on a bin;
    // 100.5 puts it midway, where both neighbours must read the same 1.1 dB loss.
    const auto sine = [](double cycles) {
        return
            [cycles](int64_t s) { return float(std::sin(2.0 * std::numbers::pi * cycles * double(s) / n)); };
    };
    // A sine's amplitude is shared between a positive and a negative frequency, while a constant
    // has all of it in bin 0. Both must still read 0 dB, so DC needs its own scaling. Silence has
    // a floor of -600 dB in place of the minus infinity a logarithm of zero gives, and zero
    // tolerance demands it exactly.
    const LevelCase cases[] = {
        {"a full-scale sine on bin 100", sine(100.0), 100, 0.0f, 0.01f},
        {"halfway between bins 100 and 101", sine(100.5), 100, -1.1f, 0.05f},
        {"halfway, the other neighbour", sine(100.5), 101, -1.1f, 0.05f},
        {"a constant 1 at DC", [](int64_t) { return 1.0f; }, 0, 0.0f, 0.01f},
        {"silence", [](int64_t) { return 0.0f; }, 100, -600.0f, 0.0f},
        {"silence at DC", [](int64_t) { return 0.0f; }, 0, -600.0f, 0.0f},
        {"silence at Nyquist", [](int64_t) { return 0.0f; }, n / 2, -600.0f, 0.0f},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto processor = std::make_unique<SpectrumAnalyzerProcessor>();
        SpectrumAnalysisState state;
        analyzerFeed(*processor, n, c.signal);
        ASSERT_TRUE(processor->analysisStep(state));
        const SpectrumResult* result = processor->takeResult();
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(result->levels[size_t(c.bin)], c.expected, c.tolerance);
    }
}

// Waits for a spectrum from the worker; null when none came within a minute (a worker that never publishes).
const SpectrumResult* awaitSpectrum(SpectrumAnalyzerProcessor& processor) {
    // Polling takes the spectrum as well, so a caller that wants another one has to wait for a new
    // publication.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (const SpectrumResult* result = processor.takeResult()) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return nullptr;
}

TEST(SpectrumAnalyzerProcessor, WorkerRestartsWithEveryRateAndStopsOnReset) {
    auto processor = std::make_unique<SpectrumAnalyzerProcessor>();
    processor->setFFTSize(1024);
    EXPECT_FALSE(processor->workerRunning());
    // Audio is stored before any worker exists, and this one full window is what the first worker
    // then analyses.
    analyzerFeed(*processor, 1024, [](int64_t s) { return float(s % 7) * 0.1f; });
    processor->setSampleRate(44100.0);
    ASSERT_TRUE(processor->workerRunning());
    ASSERT_NE(awaitSpectrum(*processor), nullptr);
    // Without this wait, the null below could just mean that the worker had not got round to its
    // next pass.
    ASSERT_TRUE(qz::testing::awaitWorkerCaughtUp(*processor));
    EXPECT_EQ(processor->takeResult(), nullptr); // no new audio, no new spectrum

    // The same rate still restarts the worker, whose fresh state analyses the same window again.
    processor->setSampleRate(44100.0);
    const SpectrumResult* again = awaitSpectrum(*processor);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->sampleRate, 44100.0);

    processor->reset();
    EXPECT_FALSE(processor->workerRunning());
    EXPECT_EQ(processor->writtenCount(), 0);
    // reset joined the worker, so nothing is left that could analyse the new audio: no wait proves more.
    const uint64_t passesWhenStopped = processor->workerPasses.load();
    analyzerFeed(*processor, 4096, [](int64_t) { return 0.25f; });
    EXPECT_EQ(processor->takeResult(), nullptr); // stopped until the next rate
    EXPECT_EQ(processor->workerPasses.load(), passesWhenStopped);

    // Set before the rate starts the worker; the other way round, a spectrum could be published
    // before the pause took hold.
    processor->paused = true;
    processor->setSampleRate(48000.0);
    // The new worker's first pass already finds it paused.
    ASSERT_TRUE(qz::testing::awaitWorkerPasses(*processor, passesWhenStopped, 1));
    EXPECT_EQ(processor->takeResult(), nullptr); // paused
    processor->paused = false;
    // Clearing paused is enough, with no new rate needed. The spectrum shows the 0.25 that was fed
    // while no worker ran, about -12.04 dB, so that audio was kept.
    const SpectrumResult* resumed = awaitSpectrum(*processor);
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(resumed->sampleRate, 48000.0);
    EXPECT_NEAR(resumed->levels[0], 20.0f * std::log10(0.25f), 0.01f);
}

TEST(SpectrumAnalyzerProcessor, AWorkerThatCannotStartLeavesTheAnalysisStopped) {
    auto processor = std::make_unique<SpectrumAnalyzerProcessor>();
    processor->setFFTSize(256);
    analyzerFeed(*processor, 256, [](int64_t) { return 0.5f; });
    // The warning goes to the logger of the thread that asked (a widget's UI context in the product).
    qz::Logger logger(jx::ImmutableString::fromLiteral("analyzer"), qz::LogLevel::Info);
    qz::setCurrentLogger(&logger);
    {
        // The failure is declared last, so that setting up the log check is not what fails, and it
        // is lifted before the check ends. setSampleRate is the only call made under it.
        qz::test::ExpectLogWarning warning("no worker thread");
        qz::test::ScopedAllocationFailure failure(0, qz::test::ScopedAllocationFailure::Then::FailOnce);
        processor->setSampleRate(44100.0);
    }
    // The logger is a local of this test, so the thread must let go of it before it is destroyed.
    qz::setCurrentLogger(nullptr);
    EXPECT_FALSE(processor->workerRunning());
    // Asking for the same rate again is enough to retry: the failed start leaves nothing behind
    // that blocks it, and the audio fed before it still yields a spectrum.
    processor->setSampleRate(44100.0);
    EXPECT_TRUE(processor->workerRunning());
    EXPECT_NE(awaitSpectrum(*processor), nullptr);
}

} // namespace
