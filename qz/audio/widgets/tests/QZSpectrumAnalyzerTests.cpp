// The spectrum analyzer widget: its plot set-up, spectra from a real worker reaching the plot (view resets on
// the first spectrum and on a rate change, the level of a full-scale sine), the source rule, the tilt and the
// keyboard strip that stays hidden until enabled.
#include "qz/audio/widgets/QZSpectrumAnalyzer.h"

#include "qz/audio/analysis/VisualizerAudioSource.h"
#include "qz/audio/analysis/tests/AnalyzerWorkerWait.h"
#include "qz/core/tests/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qz::testing {
namespace {

// A sine of `hz` at full scale in both channels, its frames counted from 0.
class AnalyzerSineSource : public VisualizerAudioSource {
public:
    double sampleRate() const override { return rate; }
    int32_t channelCount() const override { return 2; }
    uint64_t writePosition() const override { return written; }
    void read(int32_t, float* destination, uint64_t position, uint32_t count) const override {
        for (uint32_t j = 0; j < count; ++j)
            destination[j] = float(std::sin(2.0 * std::numbers::pi * hz * double(position + j) / rate));
    }
    void addReader() override { ++readers; }
    void removeReader() override { --readers; }

    double rate = 44100.0;
    double hz = 1000.0;
    uint64_t written = 0;
    int readers = 0;
};

class SpectrumAnalyzerWidget : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        makeRoot({0, 0, 800, 600});
        analyzer = new QZSpectrumAnalyzer;
        root->insertChildRelative(analyzer, ChildRelation::Before, nullptr, 0);
        analyzer->setRect({0, 0, 600, 300});
        settleTree();
    }
    // One frame: the source writes a frame's worth of audio, the tree lays out (feeding the analyzer and
    // taking its newest spectrum), and the worker catches up with what it was fed, so that the next frame
    // shows it whatever the machine's speed.
    // False (and a failure) when the worker stalls.
    bool frame(AnalyzerSineSource& source) {
        source.written += uint64_t(source.rate / 60.0);
        root->layoutNow();
        if (qz::testing::awaitWorkerCaughtUp(analyzer->processor)) return true;
        ADD_FAILURE() << "the analyzer's worker stalled";
        return false;
    }
    // Frames until the plot shows a spectrum of the source's rate; false after 600 frames (ten seconds of
    // audio).
    bool runUntilSpectrumAt(AnalyzerSineSource& source) {
        for (int frames = 0; frames < 600; ++frames) {
            if (!frame(source)) return false;
            if (analyzer->root.data.frameCount > 0 && analyzer->grid.sampleRate == source.rate &&
                analyzer->root.binRange.max == source.rate / 2)
                return true;
        }
        return false;
    }
    jx::RangeD viewHz() const { return analyzer->root.toDisplayRange(analyzer->root.view); }
    jx::RangeD extentHz() const { return analyzer->root.toDisplayRange(analyzer->root.extent); }

    QZSpectrumAnalyzer* analyzer = nullptr;
    // Outlive the tree, which is dropped in TearDown.
    AnalyzerSineSource source, other;
};

TEST_F(SpectrumAnalyzerWidget, ALogarithmicLevelPlotBeforeAnyAudio) {
    const QZWaveformPlotRoot& r = analyzer->root;
    EXPECT_TRUE(r.logFrequency);
    EXPECT_NEAR(viewHz().min, 20.0, 1e-9);
    EXPECT_NEAR(viewHz().max, 22050.0, 1e-6);
    EXPECT_NEAR(extentHz().min, 20.0, 1e-9);
    EXPECT_NEAR(extentHz().max, 24000.0, 1e-6);
    EXPECT_EQ(r.yRange.min, -120.0f);
    EXPECT_EQ(r.yRange.max, 6.0f);
    EXPECT_EQ(r.interpolation, 2);
    EXPECT_EQ(r.scanLimit, 5);
    EXPECT_EQ(r.drawMode, QZWaveformPlotRoot::kBand);
    EXPECT_EQ(analyzer->ruler.getType(), RulerType::Frequency);
    EXPECT_TRUE(analyzer->ruler.isLogScale());
    EXPECT_EQ(analyzer->rulerPlacement, QZWaveformPlot::kRulerOverPlot);
    EXPECT_EQ(analyzer->ruler.getRect().y, r.getRect().y) << "the ruler overlays the plot's top strip";
    EXPECT_FALSE(analyzer->getOverflowFadeout());
    EXPECT_TRUE(analyzer->grid.enabled);
    EXPECT_FALSE(analyzer->keyboard.enabled);
    EXPECT_EQ(analyzer->grid.owner, &analyzer->root);
    EXPECT_EQ(analyzer->keyboard.owner, &analyzer->root);
    EXPECT_TRUE(analyzer->barLayoutX.getFlags2() & WidgetFlags2::ParentBackground);
    EXPECT_TRUE(analyzer->scrollBarX.getFlags() & WidgetFlags::NoBackground);
    EXPECT_EQ(queryInterfaceAs<IAudioVisualizer>(analyzer), static_cast<IAudioVisualizer*>(analyzer));
    EXPECT_TRUE(analyzer->isOfTypeIDVirtual(IAudioVisualizer::staticTypeID()));
    EXPECT_TRUE(analyzer->isOfTypeIDVirtual(QZWaveformPlot::staticTypeID()));
    EXPECT_EQ(analyzer->getClassNameString().view(), "QZSpectrumAnalyzer");
    // No source: nothing asks for another frame.
    analyzer->invalidate(1, false);
    root->layoutNow();
    EXPECT_EQ(analyzer->getLayoutLevel(), 0);
}

TEST_F(SpectrumAnalyzerWidget, AFullScaleSineAtOneKilohertzPeaksJustBelowZeroDecibels) {
    analyzer->setAudioSource(&source);
    EXPECT_EQ(source.readers, 1);
    ASSERT_TRUE(runUntilSpectrumAt(source));
    EXPECT_EQ(analyzer->getLayoutLevel(), 1) << "with a source the analyzer asks for the next frame";

    // The first spectrum resets the view to the whole extent.
    EXPECT_NEAR(viewHz().min, 20.0, 1e-9);
    EXPECT_NEAR(viewHz().max, 24000.0, 1e-6);
    const QZWaveformPlotRoot& r = analyzer->root;
    ASSERT_EQ(r.data.frameCount, uint32_t(QZSpectrumAnalyzer::kFFTSize / 2 + 1));
    EXPECT_EQ(r.data.channelCount, 1u);
    uint32_t peak = 0;
    for (uint32_t k = 1; k < r.data.frameCount; ++k)
        if (r.data.channel0[k] > r.data.channel0[peak]) peak = k;
    const double binHz = source.rate / QZSpectrumAnalyzer::kFFTSize;
    EXPECT_NEAR(peak * binHz, 1000.0, binHz);
    EXPECT_GE(r.data.channel0[peak], -1.1f);
    EXPECT_LE(r.data.channel0[peak], 0.0f);

    // The curve is painted between the grid and the keyboard: a band of fills the empty plot lacks.
    analyzer->root.leftStyle.topFillColor = analyzer->root.leftStyle.bottomFillColor = 0xFF00C0FF;
    const std::string curve = painted(&analyzer->root);
    analyzer->root.drawWaveform = false;
    const std::string gridOnly = painted(&analyzer->root);
    EXPECT_NE(curve, gridOnly);
    EXPECT_NE(curve.find("0xFF00C0FF"), std::string::npos) << "the band's colour";
}

TEST_F(SpectrumAnalyzerWidget, ARateChangeResetsTheViewWithItsFirstSpectrum) {
    analyzer->setAudioSource(&source);
    ASSERT_TRUE(runUntilSpectrumAt(source));
    // Zoomed in, later spectra at the same rate keep the view.
    const jx::RangeD zoomed{analyzer->root.fromDisplay(200.0), analyzer->root.fromDisplay(2000.0)};
    analyzer->root.setViewRange(zoomed);
    const uint64_t before = analyzer->processor.writtenCount();
    const float* shown = analyzer->root.data.channel0;
    for (int frames = 0; frames < 600 && analyzer->root.data.channel0 == shown; ++frames)
        if (!frame(source)) break;
    ASSERT_NE(analyzer->root.data.channel0, shown) << "a second spectrum arrived";
    EXPECT_GT(analyzer->processor.writtenCount(), before);
    EXPECT_NEAR(viewHz().min, 200.0, 1e-6);
    EXPECT_NEAR(viewHz().max, 2000.0, 1e-6);

    source.rate = 48000.0;
    ASSERT_TRUE(runUntilSpectrumAt(source));
    EXPECT_EQ(analyzer->grid.sampleRate, 48000.0);
    EXPECT_EQ(analyzer->root.binRange.max, 24000.0);
    EXPECT_NEAR(viewHz().min, 20.0, 1e-9);
    EXPECT_NEAR(viewHz().max, 24000.0, 1e-6);
}

TEST_F(SpectrumAnalyzerWidget, TheSameSourceTwiceChangesNothingAnotherReprimes) {
    AnalyzerSineSource& first = source;
    AnalyzerSineSource& second = other;
    analyzer->setAudioSource(&first);
    frame(first);
    frame(first);
    const int64_t written = analyzer->processor.writtenCount();
    EXPECT_GT(written, 0) << "the second frame delivers";
    analyzer->setAudioSource(&first);
    EXPECT_EQ(first.readers, 1);
    frame(first);
    EXPECT_GT(analyzer->processor.writtenCount(), written) << "still primed: the frame delivers";

    const int64_t beforeSwitch = analyzer->processor.writtenCount();
    second.written = 50000;
    analyzer->setAudioSource(&second);
    EXPECT_EQ(first.readers, 0);
    EXPECT_EQ(second.readers, 1);
    frame(second);
    EXPECT_EQ(analyzer->processor.writtenCount(), beforeSwitch)
        << "the first frame of a new source only primes";
    frame(second);
    EXPECT_GT(analyzer->processor.writtenCount(), beforeSwitch);

    analyzer->setAudioSource(nullptr);
    EXPECT_EQ(second.readers, 0);
}

TEST_F(SpectrumAnalyzerWidget, TiltTurnsLevelsAroundMiddleC) {
    struct TiltCase {
        double tilt;
        double hz;
        float level;
        float drawn;
    };
    const TiltCase cases[] = {
        {0.0, 523.25, -30.0f, -30.0f}, {3.0, 523.25, -30.0f, -27.0f},  {3.0, 130.81, -30.0f, -33.0f},
        {3.0, 261.63, -30.0f, -30.0f}, {-2.0, 2093.0, -10.0f, -16.0f},
    };
    ASSERT_TRUE(analyzer->root.valueMapper);
    for (const TiltCase& c : cases) {
        analyzer->tilt = c.tilt; // read at every call
        EXPECT_NEAR(analyzer->root.valueMapper(octaveOfFrequency(c.hz), c.level), c.drawn, 1e-3)
            << c.tilt << " dB/oct at " << c.hz << " Hz";
    }
}

TEST_F(SpectrumAnalyzerWidget, TheKeyboardStripIsDrawnOnlyOnceEnabled) {
    const std::string hidden = painted(&analyzer->root);
    analyzer->keyboard.setEnabled(true);
    const std::string shown = painted(&analyzer->root);
    EXPECT_NE(shown, hidden);
    EXPECT_GT(shown.size(), hidden.size());
    analyzer->keyboard.setEnabled(false);
    EXPECT_EQ(painted(&analyzer->root), hidden);
}

} // namespace
} // namespace qz::testing
