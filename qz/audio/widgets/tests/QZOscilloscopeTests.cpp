// The oscilloscope widget: trigger alignment in the four modes, the automatic gain against its closed form,
// the manual gain left alone, XY pairs, the re-primed read position, the frame wait and the CPU waveform
// drawn while the phosphor layer has no image.
#include "qz/audio/widgets/QZOscilloscope.h"

#include "qz/audio/analysis/VisualizerAudioSource.h"
#include "qz/core/tests/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace qz::testing {
namespace {

// Frames from a function of (position, channel).
class ScopeSource : public VisualizerAudioSource {
public:
    double sampleRate() const override { return rate; }
    int32_t channelCount() const override { return 2; }
    uint64_t writePosition() const override { return written; }
    void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const override {
        for (uint32_t j = 0; j < count; ++j)
            destination[j] = wave(position + j, channel);
    }
    void addReader() override { ++readers; }
    void removeReader() override { --readers; }

    double rate = 44100.0;
    uint64_t written = 0;
    int readers = 0;
    std::function<float(uint64_t, int32_t)> wave = [](uint64_t, int32_t) { return 0.0f; };
};

class OscilloscopeWidget : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        makeRoot({0, 0, 800, 600});
        recreate();
        ui->frameDelta = 1.0 / 60.0;
    }
    // A fresh oscilloscope in place of the last one, and a source starting at 0.
    void recreate() {
        delete scope;
        scope = new QZOscilloscope;
        root->insertChildRelative(scope, ChildRelation::Before, nullptr, 0);
        scope->setRect({0, 0, 600, 300});
        settleTree();
        source.written = 0;
        source.rate = 44100.0;
    }
    // One frame in which the source wrote `frames` more.
    void frame(uint64_t frames) {
        source.written += frames;
        root->layoutNow();
    }
    // Attaches the source and runs the priming frame.
    void attach() {
        scope->setAudioSource(&source);
        frame(0);
    }
    // The position shown at the view's centre and at its right edge.
    double centre() const {
        return scope->root.xOffset + (scope->root.view.min + scope->root.view.max) * 0.5;
    }
    double rightEdge() const { return scope->root.xOffset + scope->root.view.max; }

    QZOscilloscope* scope = nullptr;
    ScopeSource source; // outlives the tree
};

TEST_F(OscilloscopeWidget, AWindowOfFiftyMillisecondsOnACircularPlot) {
    EXPECT_TRUE(scope->root.circular);
    EXPECT_EQ(scope->zoomSlider.getVisibility(), 2u);
    EXPECT_FALSE(scope->scrollable);
    EXPECT_EQ(scope->rulerPlacement, QZWaveformPlot::kRulerOverPlot);
    EXPECT_EQ(scope->phosphor.owner, &scope->root);
    EXPECT_EQ(queryInterfaceAs<IAudioVisualizer>(scope), static_cast<IAudioVisualizer*>(scope));
    root->layoutNow();
    EXPECT_EQ(scope->root.extent.max, 65536.0);
    EXPECT_NEAR(scope->root.view.max - scope->root.view.min, 2205.0, 1e-6);
}

TEST_F(OscilloscopeWidget, TriggerModesPlaceTheView) {
    struct TriggerCase {
        const char* name;
        int32_t mode;
        std::function<float(uint64_t, int32_t)> wave;
        uint64_t triggerPosition;
        bool centredOnCrossing; // else the newest sample sits at the right edge
    };
    const auto sine = [](uint64_t p, int32_t) {
        return float(std::sin(2.0 * std::numbers::pi * double(p) / 441.3));
    };
    const auto positive = [](uint64_t p, int32_t) { return 0.2f + 0.1f * float(p % 7); };
    const TriggerCase cases[] = {
        {"free run", OscilloscopeProcessor::TriggerFreeRun, sine, 0, false},
        {"rising zero, sine", OscilloscopeProcessor::TriggerRisingZero, sine, 0, true},
        {"rising zero, never crossing", OscilloscopeProcessor::TriggerRisingZero, positive, 0, false},
        {"hold, newer trigger", OscilloscopeProcessor::TriggerHold, sine, 99990, false},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.name);
        recreate();
        source.wave = c.wave;
        scope->processor.triggerMode = c.mode;
        attach();
        for (int i = 0; i < 13; ++i)
            frame(100000 / 13);
        frame(100000 - source.written);
        ASSERT_EQ(scope->processor.ring0.written.load(), 100000u);
        scope->processor.triggerPosition = c.triggerPosition;
        frame(0);
        if (!c.centredOnCrossing) {
            EXPECT_NEAR(rightEdge(), 100000.0, 0.5) << "the newest sample at the right edge";
            continue;
        }
        // The latest rising crossing at or before the free-run centre, searched here sample by sample.
        const double half = (scope->root.view.max - scope->root.view.min) * 0.5;
        const float* ring = scope->processor.ring0.samples;
        uint64_t e = uint64_t(100000.0 - half);
        while (!(ring[(e - 1) & 0xFFFF] <= 0.0f && ring[e & 0xFFFF] >= 0.0f))
            --e;
        EXPECT_NEAR(centre(), double(e), 0.5);
        EXPECT_GT(double(e), 100000.0 - half - 442.0) << "within one period";
    }
}

TEST_F(OscilloscopeWidget, AnOlderHoldTriggerIsCentred) {
    source.wave = [](uint64_t, int32_t) { return 0.3f; };
    scope->processor.triggerMode = OscilloscopeProcessor::TriggerHold;
    attach();
    frame(8000);
    frame(8000);
    scope->processor.triggerPosition = 12000;
    frame(0);
    EXPECT_NEAR(centre(), 12000.0, 0.5);
}

TEST_F(OscilloscopeWidget, AutomaticGainFollowsItsTimeConstants) {
    scope->autoGain = true;
    float amplitude = 0.45f;
    source.wave = [&](uint64_t p, int32_t) { return (p / 50) % 2 ? amplitude : -amplitude; };
    attach();
    const double dt = 1.0 / 60.0;
    frame(735); // the first audio; the gain starts moving from 1
    const float start = scope->currentGain;
    int steps = 1;
    for (; steps < 60; ++steps)
        frame(735);
    // Rising towards 0.9 / 0.45 = 2 with 0.5 s: g = 2 - (2 - 1) exp(-t / 0.5).
    EXPECT_NEAR(start, 2.0 - std::exp(-dt / 0.5), 1e-5);
    EXPECT_NEAR(scope->currentGain, 2.0 - std::exp(-steps * dt / 0.5), 1e-4);
    EXPECT_FLOAT_EQ(scope->root.yRange.max, 1.0f / scope->currentGain);
    EXPECT_FLOAT_EQ(scope->root.yRange.min, -1.0f / scope->currentGain);
    EXPECT_FLOAT_EQ(scope->phosphor.xyRange, 1.0f / scope->currentGain);

    // Louder: down towards 1 with 0.05 s, once the window holds only the new level.
    amplitude = 0.9f;
    frame(2205);
    const float g0 = scope->currentGain;
    for (int i = 1; i <= 6; ++i)
        frame(735);
    EXPECT_NEAR(scope->currentGain, 1.0 + (g0 - 1.0) * std::exp(-6 * dt / 0.05), 1e-4);

    // Very quiet: 0.9 / 0.001 = 900, held at 64.
    amplitude = 0.001f;
    scope->gainRiseTime = 0.0f;
    frame(2205);
    EXPECT_FLOAT_EQ(scope->currentGain, 64.0f);
    EXPECT_FLOAT_EQ(scope->root.yRange.max, 0.015625f);

    // Silence keeps the gain.
    amplitude = 0.0f;
    frame(4410);
    EXPECT_FLOAT_EQ(scope->currentGain, 64.0f);
}

TEST_F(OscilloscopeWidget, ManualGainIsNotAppliedByTheFrameStep) {
    scope->manualGain = 4.0f;
    source.wave = [](uint64_t, int32_t) { return 0.5f; };
    attach();
    for (int i = 0; i < 5; ++i)
        frame(735);
    EXPECT_EQ(scope->root.yRange.min, -1.0f);
    EXPECT_EQ(scope->root.yRange.max, 1.0f);
    EXPECT_EQ(scope->phosphor.xyRange, 1.0f);
    scope->applyGain();
    EXPECT_EQ(scope->root.yRange.max, 0.25f) << "applied when asked";
}

TEST_F(OscilloscopeWidget, XYPairsOfTheFrameAndTheRePrimedPosition) {
    scope->phosphor.xyMode = true;
    source.wave = [](uint64_t p, int32_t channel) { return float(p % 1000) * (channel ? -0.001f : 0.001f); };
    attach();
    frame(100);
    frame(100);
    ASSERT_EQ(scope->phosphor.xyPoints.size(), 200u);
    for (size_t j = 0; j < 100; ++j) {
        EXPECT_FLOAT_EQ(scope->phosphor.xyPoints[j * 2], float((100 + j) % 1000) * 0.001f);
        EXPECT_FLOAT_EQ(scope->phosphor.xyPoints[j * 2 + 1], -float((100 + j) % 1000) * 0.001f);
    }
    const std::vector<float> kept = scope->phosphor.xyPoints;
    frame(0);
    EXPECT_EQ(scope->phosphor.xyPoints, kept) << "a silent frame keeps the last pairs";
    EXPECT_EQ(scope->xyReadPosition, 200u);

    // A rate change re-primes: the read position jumps to the written count, no stale pairs.
    source.rate = 48000.0;
    frame(500);
    EXPECT_EQ(scope->xyReadPosition, scope->processor.ring0.written.load());
    EXPECT_EQ(scope->phosphor.xyPoints, kept);
    // More than 32768 new pairs: the newest 32768 only.
    frame(8192);
    for (int i = 0; i < 5; ++i) {
        source.written += 8192;
        scope->feed.pull(scope->processor);
    }
    frame(0);
    EXPECT_EQ(scope->phosphor.xyPoints.size(), 2u * 32768u);
    EXPECT_EQ(scope->xyReadPosition, scope->processor.ring0.written.load());
}

TEST_F(OscilloscopeWidget, TheNextFrameComesWithin16MsOnlyWithASource) {
    toolkit->platform.nextWait = 1000;
    scope->invalidate(1, true);
    root->layoutNow();
    EXPECT_EQ(toolkit->platform.nextWait, 1000);
    attach();
    EXPECT_EQ(toolkit->platform.nextWait, 16);
    toolkit->platform.nextWait = 5;
    frame(100);
    EXPECT_EQ(toolkit->platform.nextWait, 5) << "only lowered";
}

TEST_F(OscilloscopeWidget, TheCpuWaveformStandsInForTheMissingPhosphorImage) {
    source.wave = [](uint64_t p, int32_t) { return float(std::sin(double(p) * 0.01)); };
    scope->root.leftStyle.topFillColor = scope->root.leftStyle.bottomFillColor = 0xFF00FF00;
    attach();
    frame(4410);
    EXPECT_TRUE(scope->root.drawWaveform) << "the layer has no image";
    scope->forceCpuTrace = true;
    frame(10);
    EXPECT_TRUE(scope->root.drawWaveform);
    const std::string cpu = painted(&scope->root);
    scope->root.drawWaveform = false;
    const std::string none = painted(&scope->root);
    EXPECT_NE(cpu, none);
    EXPECT_GT(cpu.size(), none.size()) << "the waveform's band";
}

} // namespace
} // namespace qz::testing
