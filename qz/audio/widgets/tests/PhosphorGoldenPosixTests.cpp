// The oscilloscope's phosphor trace rendered through the reference renderer's CPU twins of its programs:
// two overlaid YT channels and an XY figure against golden images, the CPU waveform switched off while the
// layer has its image, the second intensity staying black for one channel, and a trace without afterglow
// showing only the frame's beam (native toolchain only: the twins go through the C library's exp and pow).
#include "qz/audio/widgets/QZOscilloscope.h"

#include "qz/audio/analysis/VisualizerAudioSource.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/graphics/render/reference/tests/GoldenCheck.h"
#include "qz/platform/testing/ReferenceViewports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qz::testing {
namespace {

class PhosphorSource : public VisualizerAudioSource {
public:
    double sampleRate() const override { return 44100.0; }
    int32_t channelCount() const override { return 2; }
    uint64_t writePosition() const override { return written; }
    void read(int32_t channel, float* destination, uint64_t position, uint32_t count) const override {
        for (uint32_t j = 0; j < count; ++j)
            destination[j] = wave(position + j, channel);
    }
    uint64_t written = 0;
    std::function<float(uint64_t, int32_t)> wave = [](uint64_t p, int32_t c) {
        return float((c ? 0.4 : 0.7) * std::sin(double(p) * (c ? 0.013 : 0.005)));
    };
};

class PhosphorGolden : public PaintedTreeFixture {
protected:
    void SetUp() override {
        startRenderer = &reference;
        PaintedTreeFixture::SetUp();
        attachToToolkit(reference);
        makeRoot({0, 0, 400, 300});
        ui->frameDelta = 1.0 / 60.0;
        scope = new QZOscilloscope;
        root->insertChildRelative(scope, ChildRelation::Before, nullptr, 0);
        scope->setRect({0, 0, 240, 120});
        settleTree();
    }
    // Frames of 735 samples (1/60 s); each paints, so the root's columns follow the view.
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            source.written += 735;
            root->layoutNow();
            painted(&scope->root);
        }
    }
    std::vector<uint8_t> screen() const {
        const reference::FloatImage* image = reference.targetImage(scope->phosphor.screenTarget);
        return image ? image->toBytes() : std::vector<uint8_t>{};
    }
    // Pixels of the target with any channel at or above `level` (0 … 1).
    size_t litPixels(uint16_t target, float level) const {
        const reference::FloatImage* image = reference.targetImage(target);
        size_t lit = 0;
        if (image)
            for (size_t i = 0; i < image->rgba.size(); i += 4)
                lit += std::max({image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]}) >= level;
        return lit;
    }

    reference::ReferenceRenderer reference;
    PhosphorSource source;
    QZOscilloscope* scope = nullptr;
};

TEST_F(PhosphorGolden, TwoOverlaidChannels) {
    scope->phosphor.channelMode = PlotLayerPhosphor::kOverlaid;
    scope->setAudioSource(&source);
    frames(6);
    ASSERT_NE(scope->phosphor.screenTarget, PlotLayerPhosphor::kNoHandle);
    EXPECT_FALSE(scope->root.drawWaveform) << "the phosphor image stands in for the CPU waveform";
    EXPECT_GT(litPixels(scope->phosphor.primaryTarget, 0.05f), 200u);
    EXPECT_GT(litPixels(scope->phosphor.secondaryTarget, 0.05f), 200u);
    EXPECT_TRUE(matchesGolden(screen(), 240, 120, QZ_AUDIO_GOLDENS, "phosphor-yt-two-channels.png"));
}

TEST_F(PhosphorGolden, AnXYFigure) {
    scope->phosphor.xyMode = true;
    scope->setAudioSource(&source);
    frames(6);
    ASSERT_NE(scope->phosphor.screenTarget, PlotLayerPhosphor::kNoHandle);
    EXPECT_GT(litPixels(scope->phosphor.primaryTarget, 0.05f), 200u);
    EXPECT_EQ(litPixels(scope->phosphor.secondaryTarget, 0.0001f), 0u) << "XY draws one trace";
    EXPECT_TRUE(matchesGolden(screen(), 240, 120, QZ_AUDIO_GOLDENS, "phosphor-xy.png"));
}

TEST_F(PhosphorGolden, OneChannelLeavesTheSecondIntensityBlack) {
    scope->setAudioSource(&source);
    frames(3);
    EXPECT_GT(litPixels(scope->phosphor.primaryTarget, 0.05f), 100u);
    EXPECT_EQ(litPixels(scope->phosphor.secondaryTarget, 0.0001f), 0u);
}

// Without afterglow each frame's target holds that frame's beam alone: a silent frame after a loud one is
// black.
TEST_F(PhosphorGolden, NoAfterglowShowsTheFrameAlone) {
    scope->phosphor.persistence = 0.0f;
    scope->phosphor.bloomEnabled = false;
    scope->setAudioSource(&source);
    frames(3);
    ASSERT_GT(litPixels(scope->phosphor.primaryTarget, 0.05f), 100u);
    source.wave = [](uint64_t, int32_t) { return 0.0f; };
    scope->phosphor.persistence = 0.01f;
    frames(1);
    EXPECT_GT(litPixels(scope->phosphor.primaryTarget, 0.05f), 0u) << "with afterglow the old trace remains";
    scope->phosphor.persistence = 0.0f;
    frames(40); // the scope's window (2048 samples) has turned silent
    // Only the flat line of the silent frame: lit rows within a beam width of the middle.
    const reference::FloatImage* image = reference.targetImage(scope->phosphor.primaryTarget);
    ASSERT_NE(image, nullptr);
    uint32_t lit = 0, farRows = 0;
    for (uint32_t y = 0; y < image->height; ++y)
        for (uint32_t x = 0; x < image->width; ++x)
            if (image->at(x, y).r >= 0.05f) ++lit, farRows += std::abs(int(y) - int(image->height / 2)) > 8;
    EXPECT_GE(lit, image->width) << "the line crosses the plot";
    EXPECT_EQ(farRows, 0u) << "no afterglow of the loud frames";
}

// The colour table's rows end in the trace colours, which the style's "--phosphor-primary" and
// "--phosphor-secondary" give, else the layer's own fields.
TEST_F(PhosphorGolden, TraceColoursComeFromTheStyle) {
    struct Rgb {
        float r, g, b;
    };
    struct Case {
        const char* sheet;
        Rgb primary, secondary;
    };
    const Case cases[] = {
        {":root{--phosphor-primary:#ff0000;--phosphor-secondary:#0000ff}", {1, 0, 0}, {0, 0, 1}},
        {":root{--phosphor-secondary:#ffffff}", {0, 1, 1}, {1, 1, 1}}, // primary: the field's #00ffff
        {"", {0, 1, 1}, {0.2f, 1, 0}},                                 // both fields: #00ffff, #33ff00
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        replaceSheets(c.sheet);
        makeRoot({0, 0, 400, 300});
        scope = new QZOscilloscope;
        root->insertChildRelative(scope, ChildRelation::Before, nullptr, 0);
        scope->setRect({0, 0, 240, 120});
        settleTree();
        scope->setAudioSource(&source);
        frames(2);
        const reference::FloatImage* table = reference.textureImage(scope->phosphor.colorTable);
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(table->width, 256u);
        const std::pair<uint32_t, Rgb> rows[] = {{0, c.primary}, {1, c.secondary}};
        for (const auto& [row, want] : rows) {
            const auto end = table->at(255, row);
            EXPECT_NEAR(end.r, want.r, 0.01f) << "row " << row;
            EXPECT_NEAR(end.g, want.g, 0.01f) << "row " << row;
            EXPECT_NEAR(end.b, want.b, 0.01f) << "row " << row;
            const auto start = table->at(0, row);
            EXPECT_EQ(start.r + start.g + start.b, 0.0f) << "the ramp starts black";
        }
        scope->setAudioSource(nullptr);
    }
}

} // namespace
} // namespace qz::testing
