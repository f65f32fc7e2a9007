// The audio path's use of the heap: the tap's writes, a feed pull of 8192 frames, a processor block, and the
// steady analysis and line steps allocate nothing.
#include "plugin/AudioTap.h"
#include "qz/audio/analysis/AudioFeed.h"
#include "qz/audio/analysis/OscilloscopeProcessor.h"
#include "qz/audio/analysis/SpectrogramProcessor.h"
#include "qz/audio/analysis/SpectrumAnalyzerProcessor.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using qz::test::allocationsDuring;

// Returns a new vector, so the tests build their signals before the counted lambdas, never inside
// them.
std::vector<float> allocationTestTone(uint32_t n, double step) {
    std::vector<float> v(n);
    for (uint32_t i = 0; i < n; ++i)
        v[i] = float(std::sin(double(i) * step));
    return v;
}

// Everything the lambdas touch is built beforehand, so the counts cover the write and pull calls
// alone.
TEST(AudioAnalysisAllocation, TapWritesAndFeedPullsAllocateNothing) {
    auto tap = std::make_unique<qz::AudioTap>();
    const std::vector<float> left = allocationTestTone(512, 0.1), right = allocationTestTone(512, 0.2);
    const float* channels[2] = {left.data(), right.data()};
    EXPECT_EQ(allocationsDuring([&] {
                  // 100 writes of 512 frames are 51200 frames, more than the 32768 the ring holds,
                  // so the count includes writes that wrap.
                  for (int i = 0; i < 100; ++i)
                      tap->write(channels, 2, 512);
              }),
              0u);

    qz::AudioFeed feed;
    auto processor = std::make_unique<qz::OscilloscopeProcessor>();
    feed.setSource(tap.get());
    feed.pull(*processor); // primes
    // 16 * 512 = 8192 frames, exactly the most one pull delivers, so the single counted pull does
    // its largest amount of work.
    for (int i = 0; i < 16; ++i)
        tap->write(channels, 2, 512);
    EXPECT_EQ(allocationsDuring([&] { feed.pull(*processor); }), 0u);
    // Shows that the counted pull really delivered; the priming pull adds nothing to this number.
    EXPECT_EQ(processor->ring0.written.load(), 8192u);
}

TEST(AudioAnalysisAllocation, ProcessorBlocksAllocateNothing) {
    const std::vector<float> samples = allocationTestTone(1024, 0.05);
    qz::AudioBlock block;
    block.channel0 = samples.data();
    block.channel1 = samples.data();
    block.channelCount = 2;
    block.frameCount = 1024;
    auto scope = std::make_unique<qz::OscilloscopeProcessor>();
    auto analyzer = std::make_unique<qz::SpectrumAnalyzerProcessor>();
    auto spectrogram = std::make_unique<qz::SpectrogramProcessor>();
    std::vector<uint8_t> pixels(64 * 4 * 4);
    spectrogram->attachImage(pixels.data(), 64, 4);
    // Nothing uploads lines in this test, so the largest count stands for every line being
    // uploaded already.
    spectrogram->image.linesUploaded.store(std::numeric_limits<int64_t>::max());
    spectrogram->acquireWorker();
    EXPECT_EQ(allocationsDuring([&] {
                  // 300 blocks are 307200 frames, and the loop itself runs no analysis or line
                  // step between them.
                  for (int i = 0; i < 300; ++i) {
                      scope->process(block);
                      analyzer->process(block);
                      spectrogram->process(block);
                  }
              }),
              0u);
    spectrogram->releaseWorker();
    // The pixels are declared after the spectrogram and so are destroyed first; detaching keeps it
    // from holding a dead pointer.
    spectrogram->attachImage(nullptr, 0, 0);
}

TEST(AudioAnalysisAllocation, SteadyAnalysisAndLineStepsAllocateNothing) {
    const std::vector<float> samples = allocationTestTone(1024, 0.05);
    qz::AudioBlock block;
    block.channel0 = samples.data();
    block.channel1 = samples.data();
    block.channelCount = 2;
    block.frameCount = 1024;

    auto analyzer = std::make_unique<qz::SpectrumAnalyzerProcessor>();
    // One state serves the warm-up and the counted loop, because the buffers it gained in the
    // first are what the second reuses.
    qz::SpectrumAnalysisState analysis;
    // Warm up: the state's buffers and all three result slots get their sizes.
    for (int i = 0; i < 16; ++i) {
        analyzer->process(block);
        analyzer->process(block);
        analyzer->analysisStep(analysis);
        // Results are taken during the warm-up too, so that the slots change hands just as they do
        // in the counted loop.
        analyzer->takeResult();
    }
    uint64_t published = 0;
    EXPECT_EQ(allocationsDuring([&] {
                  for (int i = 0; i < 8; ++i) {
                      analyzer->process(block);
                      analyzer->process(block);
                      published += analyzer->analysisStep(analysis) ? 1 : 0;
                      analyzer->takeResult();
                  }
              }),
              0u);
    // Without this check the zero count would also pass if the steps had found nothing to do.
    EXPECT_EQ(published, 8u);

    for (bool reassigned : {false, true}) {
        SCOPED_TRACE(reassigned);
        auto spectrogram = std::make_unique<qz::SpectrogramProcessor>();
        std::vector<uint8_t> pixels(2000 * 8 * 4);
        spectrogram->attachImage(pixels.data(), 2000, 8);
        spectrogram->image.linesUploaded.store(std::numeric_limits<int64_t>::max());
        spectrogram->setFFTSize(1024);
        // One line per 1024 frames at 44100 Hz, which is one line for each block fed below.
        spectrogram->interval = 1024.0 / 44100.0;
        spectrogram->reassign = reassigned;
        spectrogram->acquireWorker();
        qz::SpectrogramLineState lines;
        for (int i = 0; i < 4; ++i) {
            spectrogram->process(block);
            spectrogram->lineStep(lines);
        }
        // The warm-up has already written lines, so only the difference from here counts.
        const int64_t before = spectrogram->image.linesWritten.load();
        EXPECT_EQ(allocationsDuring([&] {
                      for (int i = 0; i < 8; ++i) {
                          spectrogram->process(block);
                          spectrogram->lineStep(lines);
                      }
                  }),
                  0u);
        // Eight blocks must give eight lines; otherwise the zero count could come from steps that
        // wrote nothing.
        EXPECT_EQ(spectrogram->image.linesWritten.load() - before, 8);
        spectrogram->releaseWorker();
        spectrogram->attachImage(nullptr, 0, 0);
    }
}

} // namespace
