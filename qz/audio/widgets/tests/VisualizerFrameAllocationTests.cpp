// Steady frames of the spectrum analyzer and the spectrogram (feed, spectrum hand-over, line upload and the
// post program's run on the reference renderer) allocate nothing on the application thread.
#include "qz/audio/analysis/VisualizerAudioSource.h"
#include "qz/audio/analysis/tests/AnalyzerWorkerWait.h"
#include "qz/audio/widgets/QZSpectrogram.h"
#include "qz/audio/widgets/QZSpectrumAnalyzer.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/platform/testing/ReferenceViewports.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace qz::testing {
namespace {

// Drives a visualizer widget with a synthetic two-channel tone, one layout per frame, and counts
// the allocations made while a frame runs. The source works out its samples from the absolute
// position and has no state but the write position, so a frame is just a step of that position
// followed by a layout. Both tests first run uncounted frames to get the set-up over, give the
// worker its time outside the counted part, and then ask for zero allocations together with proof
// that data kept flowing.
class ToneForAllocationChecks : public VisualizerAudioSource {
public:
    double sampleRate() const override { return 44100.0; }
    int32_t channelCount() const override { return 2; }
    uint64_t writePosition() const override { return written; }
    void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const override {
        // The phase comes from the absolute position, so overlapping or repeated reads of a range
        // give the same samples.
        for (uint32_t j = 0; j < count; ++j)
            destination[j] = 0.5f * float(std::sin(double(position + j) * (channel ? 0.03 : 0.07)));
    }
    uint64_t written = 0;
};

class VisualizerFrameAllocation : public PaintedTreeFixture {
protected:
    void SetUp() override {
        startRenderer = &reference;
        PaintedTreeFixture::SetUp();
        attachToToolkit(reference);
        makeRoot({0, 0, 800, 600});
    }
    template <typename W>
    W* add() {
        auto* w = new W;
        root->insertChildRelative(w, ChildRelation::Before, nullptr, 0);
        w->setRect({0, 0, 200, 120});
        settleTree();
        w->setAudioSource(&source);
        return w;
    }
    void frame() {
        // 735 samples are 1/60 s at 44100 Hz, one frame's worth of audio.
        source.written += 735;
        root->layoutNow();
    }

    reference::ReferenceRenderer reference;
    ToneForAllocationChecks source;
};

TEST_F(VisualizerFrameAllocation, SteadyAnalyzerFramesAllocateNothing) {
    auto* analyzer = add<QZSpectrumAnalyzer>();
    // After each frame the worker catches up with the audio it was fed, so the next frame has its spectrum
    // to take whatever the machine's speed.
    int spectra = 0;
    const float* shown = nullptr;
    // A new spectrum shows as a change of the channel0 pointer, starting from null. The limit of
    // 600 frames is 10 s of audio, so a worker that publishes nothing fails the test instead of
    // hanging it.
    for (int frames = 0; frames < 600 && spectra < 3; ++frames) {
        frame();
        if (analyzer->root.data.channel0 != shown) ++spectra, shown = analyzer->root.data.channel0;
        ASSERT_TRUE(awaitWorkerCaughtUp(analyzer->processor)) << "the analyzer's worker stalled";
    }
    ASSERT_EQ(spectra, 3) << "the worker publishes";
    uint64_t allocations = 0;
    int handedOver = 0; // spectra that reached the plot in counted frames
    for (int i = 0; i < 40; ++i) {
        // Comparing the pointer across the frame tells whether it took a new spectrum; without
        // that, a plot that had stopped updating would pass with zero allocations too.
        const float* before = analyzer->root.data.channel0;
        allocations += qz::test::allocationsDuring([&] { frame(); });
        handedOver += analyzer->root.data.channel0 != before;
        ASSERT_TRUE(awaitWorkerCaughtUp(analyzer->processor)) << "the analyzer's worker stalled";
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(handedOver, 0) << "spectra kept arriving while counted";
}

TEST_F(VisualizerFrameAllocation, SteadySpectrogramFramesAllocateNothing) {
    auto* spectrogram = add<QZSpectrogram>();
    for (int i = 0; i < 10; ++i) {
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The post target has to exist before counting starts, or its creation could fall into a
    // counted frame.
    ASSERT_NE(spectrogram->postTarget, QZSpectrogram::kNoHandle);
    // linesUploaded is a running total, so the baseline is read after the warm-up frames.
    const int64_t before = spectrogram->processor.image.linesUploaded.load();
    uint64_t allocations = 0;
    for (int i = 0; i < 20; ++i) {
        allocations += qz::test::allocationsDuring([&] { frame(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(spectrogram->processor.image.linesUploaded.load(), before) << "lines went up while counted";
}

} // namespace
} // namespace qz::testing
