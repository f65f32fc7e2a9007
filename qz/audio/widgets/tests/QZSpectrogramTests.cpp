// The spectrogram widget on the CPU reference renderer, whose twin of the post program stands in for the
// GPU: hop and window set-up, the uniforms, the wrapped upload of pending lines, palette ends, tilt,
// stereo colouring, scroll directions, the colour map setter and the keyboard strip.
#include "qz/audio/widgets/AudioPrograms.h"
#include "qz/audio/widgets/QZSpectrogram.h"

#include "qz/audio/widgets/SpectrogramPalettes.h"
#include "qz/core/RendererPassThrough.h"
#include "qz/core/tests/StyleTestSupport.h"
#include "qz/platform/testing/ReferenceViewports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qz::testing {
namespace {

class SpectrogramWidget : public PaintedTreeFixture {
protected:
    void SetUp() override {
        startRenderer = &reference;
        PaintedTreeFixture::SetUp();
        attachToToolkit(reference);
        makeRoot({0, 0, 800, 600});
        spectrogram = new QZSpectrogram;
        root->insertChildRelative(spectrogram, ChildRelation::Before, nullptr, 0);
        spectrogram->setRect({0, 0, kSpectrogramWidth, kSpectrogramHeight});
        settleTree();
        // No worker: the tests write the lines themselves.
        spectrogram->processor.releaseWorker();
    }
    // Every point of every line at one level per channel.
    void fillHistory(float leftDb, float rightDb) {
        const uint16_t l = SpectrogramProcessor::encodeLevel(leftDb),
                       r = SpectrogramProcessor::encodeLevel(rightDb);
        uint8_t* p = spectrogram->historyImage.get();
        for (size_t i = 0; i < size_t(spectrogram->width) * spectrogram->height; ++i) {
            p[i * 4 + 0] = uint8_t(l >> 8), p[i * 4 + 1] = uint8_t(l & 0xFF);
            p[i * 4 + 2] = uint8_t(r >> 8), p[i * 4 + 3] = uint8_t(r & 0xFF);
        }
    }
    void setLine(int64_t line, float db) {
        const uint16_t n = SpectrogramProcessor::encodeLevel(db);
        uint8_t* row =
            spectrogram->historyImage.get() + (line % spectrogram->height) * spectrogram->width * 4;
        for (int32_t x = 0; x < spectrogram->width; ++x)
            row[x * 4] = row[x * 4 + 2] = uint8_t(n >> 8),
                    row[x * 4 + 1] = row[x * 4 + 3] = uint8_t(n & 0xFF);
    }
    // Marks lines as written and runs one frame's layout (0, 2000: the whole ring goes up).
    void frameWith(int64_t uploaded, int64_t written) {
        spectrogram->processor.image.linesUploaded.store(uploaded);
        spectrogram->processor.image.linesWritten.store(written);
        spectrogram->invalidate(1, true);
        root->layoutNow();
    }
    const reference::FloatImage* output() const { return reference.targetImage(spectrogram->postTarget); }
    reference::Rgba pixel(uint32_t x, uint32_t y) const { return output()->at(x, y); }
    static reference::Rgba texel(const uint32_t* palette, int j) {
        const uint32_t c = palette[j];
        return {float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f,
                1.0f};
    }
    static void expectColour(const reference::Rgba& got, const reference::Rgba& want, const char* what,
                             float tolerance = 1e-5f) {
        EXPECT_NEAR(got.r, want.r, tolerance) << what;
        EXPECT_NEAR(got.g, want.g, tolerance) << what;
        EXPECT_NEAR(got.b, want.b, tolerance) << what;
        EXPECT_EQ(got.a, 1.0f) << what;
    }

    static constexpr int32_t kSpectrogramWidth = 64, kSpectrogramHeight = 48;
    reference::ReferenceRenderer reference; // outlives the toolkit
    QZSpectrogram* spectrogram = nullptr;
};

// The post program the widget creates: one full-target triangle stage and the decoding stage, over the
// history and the palette, with the 48-byte uniform record, replacing what the target held.
TEST(SpectrogramPostProgram, DescriptionOfTheProgramTheWidgetCreates) {
    const CustomShaderDesc desc = QZSpectrogram::postProgramDesc();
    ASSERT_NE(desc.source, nullptr);
    EXPECT_GT(desc.sourceLength, 0u);
    EXPECT_EQ(std::strlen(desc.source), desc.sourceLength);
    EXPECT_STREQ(desc.vertexEntry, "vs_post");
    EXPECT_STREQ(desc.pixelEntry, "fs_post");
    EXPECT_EQ(desc.textureCount, 2);
    EXPECT_EQ(desc.constantBytes, 48);
    EXPECT_EQ(desc.targetKind, 1);
    EXPECT_EQ(desc.blendMode, 0) << "replace";
    EXPECT_EQ(desc.premultipliedBlend, 0);
    EXPECT_EQ(desc.bufferVertex, 0);
    EXPECT_EQ(desc.program, AudioProgram::SpectrogramPost);
}

TEST_F(SpectrogramWidget, HopAndWindowFollowTheRateAndTheWantedInterval) {
    struct HopCase {
        double rate;
        double columnInterval;
        double hop;
        double visibleFraction;
        double seconds; // the view's span
    };
    const HopCase cases[] = {
        {44100.0, 0.0, 256.0, (44100.0 / 1155.0) / 256.0, 2000.0 / 1155.0}, {48000.0, 0.01, 480.0, 1.0, 20.0},
        {0.0, 0.0, 256.0, (44100.0 / 1155.0) / 256.0, 2000.0 / 1155.0}, // taken as 44100
        {96000.0, 0.0, 256.0, (96000.0 / 1155.0) / 256.0, 2000.0 / 1155.0}, {8000.0, 0.1, 800.0, 1.0, 200.0},
    };
    for (const HopCase& c : cases) {
        SCOPED_TRACE(c.rate);
        spectrogram->columnInterval = c.columnInterval;
        spectrogram->reconfigure(c.rate);
        const double rate = c.rate > 0.0 ? c.rate : 44100.0;
        EXPECT_EQ(spectrogram->processor.sampleRate(), rate);
        EXPECT_NEAR(spectrogram->processor.interval.load(), c.hop / rate, 1e-15);
        EXPECT_NEAR(spectrogram->columnPeriod, c.hop / rate, 1e-15);
        EXPECT_NEAR(spectrogram->visibleFraction, c.visibleFraction, 1e-12);
        const double lines = spectrogram->height * spectrogram->visibleFraction;
        EXPECT_NEAR(lines * spectrogram->columnPeriod, c.seconds, 1e-9);
        EXPECT_EQ(spectrogram->resetFrames, 3);
    }
    spectrogram->columnInterval = 0.0;
    spectrogram->reconfigure(44100.0);
    EXPECT_NEAR(spectrogram->visibleFraction, 0.1491, 5e-5);
    EXPECT_NEAR(spectrogram->height * spectrogram->visibleFraction, 298.3, 0.05);
}

TEST_F(SpectrogramWidget, UniformsForContinuousAndPagedScrolling) {
    spectrogram->reconfigure(44100.0);
    spectrogram->octaveSpan = std::log2(22050.0 / 100.0);
    spectrogram->tiltDbPerOctave = 3.0;
    spectrogram->stereoDisplay = true;
    spectrogram->scrollDirection = 2;
    const double H = 2000.0, W = H * spectrogram->visibleFraction;
    struct WindowCase {
        bool continuous;
        double position;
        double v0;
    };
    const WindowCase cases[] = {
        {true, 1000.0, (1000.0 - W) / H},
        {true, 100.0, (100.0 - W) / H}, // before the ring's start: the program wraps
        {false, 1000.0, std::floor(1000.0 / W) * W / H},
        {false, W * 2.5, 2.0 * W / H},
        {false, W * 3.0 - 0.01, 2.0 * W / H},
    };
    for (const WindowCase& c : cases) {
        spectrogram->scrollContinuous = c.continuous;
        const SpectrogramUniforms u = spectrogram->uniformsAt(c.position);
        EXPECT_FLOAT_EQ(u.v0, float(c.v0)) << c.continuous << " at " << c.position;
        EXPECT_FLOAT_EQ(u.winFrac, float(W / H));
        EXPECT_EQ(u.vmin, -120.0f);
        EXPECT_EQ(u.vrange, 90.0f);
        EXPECT_NEAR(u.tilt, 23.35f, 0.005f);
        EXPECT_EQ(u.encFloor, -180.0f);
        EXPECT_EQ(u.encRange, 192.0f);
        EXPECT_EQ(u.stereo, 1.0f);
        EXPECT_EQ(u.direction, 2.0f);
        EXPECT_EQ(u.pad0 + u.pad1 + u.pad2, 0.0f);
    }
}

// The default scroll (smoothed, predicted from the frame time) driven at 60 frames a second with lines
// arriving at `linesPerSecond` in bursts every `burstFrames` frames, the column period promising 100 lines
// a second. `check` sees every frame after the first ten.
struct ScrollRun {
    double linesPerSecond;
    int burstFrames;
    int frames;
};

class SpectrogramScroll : public SpectrogramWidget {
protected:
    template <typename Check>
    void run(const ScrollRun& r, Check check) {
        ASSERT_TRUE(spectrogram->smoothScroll);
        ASSERT_FALSE(spectrogram->rawPosition);
        spectrogram->columnPeriod = 0.01;
        spectrogram->newestColumn = 0;
        spectrogram->columnBase = 0;
        spectrogram->resetFrames = 2;
        const double dt = 1.0 / 60.0;
        double t = ui->now;
        spectrogram->lastFrameTime = t;
        double previous = 0.0;
        int64_t previousBase = 0;
        for (int i = 1; i <= r.frames; ++i) {
            t += dt;
            ui->now = t;
            if (i % r.burstFrames == 0) spectrogram->newestColumn = int64_t(i * dt * r.linesPerSecond);
            const double position = spectrogram->scrollPosition(dt);
            if (i > 10)
                check(position + double(spectrogram->columnBase), previous + double(previousBase),
                      double(spectrogram->newestColumn));
            previous = position;
            previousBase = spectrogram->columnBase;
        }
    }
};

// Lines arriving ten at a time every tenth of a second still scroll the view every frame, by about the
// lines one frame's time brings.
TEST_F(SpectrogramScroll, ThePredictionMovesTheViewBetweenBursts) {
    run({100.0, 6, 180}, [](double now, double before, double lines) {
        EXPECT_GT(now - before, 1.0) << "a frame brings 1.67 lines of time";
        EXPECT_LT(now - before, 2.5);
        EXPECT_NEAR(now, lines, 12.0);
    });
}

// Lines arriving half again as fast as the column period promises: the error smoother pulls the view
// after them instead of letting it fall further behind every second.
TEST_F(SpectrogramScroll, TheErrorSmootherCatchesUpWithAFasterSource) {
    double last = 0.0, lines = 0.0;
    run({150.0, 1, 600}, [&](double now, double, double newest) { last = now, lines = newest; });
    EXPECT_GT(lines, 1400.0);
    EXPECT_NEAR(last, lines, 20.0) << "ten seconds behind a prediction of 100 lines a second would be 500";
}

// Past the image's height the origin moves on by whole images; the position it answers moves with it, so
// position plus origin runs on without a jump.
TEST_F(SpectrogramScroll, TheOriginMovesOnByWholeImagesWithoutAJump) {
    run({100.0, 1, 1500},
        [](double now, double before, double) { EXPECT_NEAR(now - before, 100.0 / 60.0, 0.5); });
    EXPECT_EQ(spectrogram->columnBase, spectrogram->height);
    EXPECT_LT(spectrogram->newestColumn - spectrogram->columnBase, spectrogram->height);
}

TEST_F(SpectrogramWidget, PendingLinesAcrossTheRingsEndGoUpInTwoRuns) {
    uint8_t* image = spectrogram->historyImage.get();
    const size_t rowBytes = size_t(spectrogram->width) * 4;
    // Lines 1990 … 2009: rows 1990 … 1999 and 0 … 9, each row its own bytes.
    for (int64_t line = 1990; line < 2010; ++line)
        std::memset(image + (line % 2000) * rowBytes, int(line % 251) + 1, rowBytes);
    std::memset(image + 10 * rowBytes, 200, rowBytes);   // not pending
    std::memset(image + 1989 * rowBytes, 201, rowBytes); // already uploaded
    frameWith(1990, 2010);
    const reference::FloatImage* texture = reference.textureImage(spectrogram->historyTexture);
    ASSERT_NE(texture, nullptr);
    for (int64_t line = 1990; line < 2010; ++line) {
        const uint32_t row = uint32_t(line % 2000);
        EXPECT_FLOAT_EQ(texture->at(7, row).g, float(line % 251 + 1) / 255.0f) << "row " << row;
    }
    EXPECT_EQ(texture->at(7, 10).g, 0.0f);
    EXPECT_EQ(texture->at(7, 1989).g, 0.0f);
    EXPECT_EQ(spectrogram->processor.image.linesUploaded.load(), 2010);
    EXPECT_EQ(spectrogram->newestColumn, 2009);

    // More than a ring pending: only the newest 2000 lines, and a frame without new lines uploads nothing.
    std::memset(image + 10 * rowBytes, 202, rowBytes);
    frameWith(0, 4010);
    EXPECT_FLOAT_EQ(reference.textureImage(spectrogram->historyTexture)->at(7, 10).g, 202.0f / 255.0f);
}

TEST_F(SpectrogramWidget, PaletteEndsTiltAndStereoThroughThePostProgram) {
    spectrogram->reconfigure(44100.0);
    const uint32_t* viridis = spectrogramPalette(0);
    struct LevelCase {
        float db;
        int texel;
    };
    const LevelCase cases[] = {{-120.0f, 0}, {-150.0f, 0}, {-30.0f, 255}, {0.0f, 255}};
    for (const LevelCase& c : cases) {
        fillHistory(c.db, c.db);
        frameWith(0, 2000);
        ASSERT_NE(output(), nullptr);
        expectColour(pixel(10, 10), texel(viridis, c.texel), "flat level");
    }
    // Tilt raises the top of the frequency axis (direction 0: low at the bottom) by up to 23.35 dB.
    fillHistory(-120.0f, -120.0f);
    spectrogram->tiltDbPerOctave = 3.0;
    frameWith(0, 2000);
    expectColour(pixel(10, kSpectrogramHeight - 1), texel(viridis, 0), "bottom row, almost no tilt", 0.002f);
    const float f = 1.0f - 0.5f / kSpectrogramHeight;
    const float shown = 23.35f * f / 90.0f; // fraction along the palette
    EXPECT_NEAR(pixel(10, 0).g, texel(viridis, int(std::lround(shown * 255.0f))).g, 0.01f) << "top row";
    spectrogram->tiltDbPerOctave = 0.0;

    // Stereo with equal levels: the colour plus itself with red and blue exchanged, capped at 1.
    fillHistory(-75.0f, -75.0f);
    spectrogram->stereoDisplay = true;
    frameWith(0, 2000);
    const reference::Rgba stereo = pixel(10, 10);
    spectrogram->stereoDisplay = false;
    frameWith(0, 2000);
    const reference::Rgba mono = pixel(10, 10);
    EXPECT_GT(mono.g, texel(spectrogramPalette(0), 0).g) << "-75 dB lies inside the palette";
    expectColour(
        stereo,
        {std::min(mono.r + mono.b, 1.0f), std::min(2.0f * mono.g, 1.0f), std::min(mono.b + mono.r, 1.0f), 1},
        "stereo");
}

TEST_F(SpectrogramWidget, ScrollDirectionsPlaceTimeAndFrequency) {
    spectrogram->reconfigure(44100.0);
    spectrogram->rawPosition = true;
    spectrogram->smoothScroll = false;
    // Time: every line dark but the newest ones, bright.
    fillHistory(-120.0f, -120.0f);
    for (int64_t line = 290; line < 300; ++line)
        setLine(line, 0.0f);
    struct DirectionCase {
        int32_t direction;
        uint32_t newestX, newestY, oldX, oldY;
    };
    const uint32_t w = kSpectrogramWidth, h = kSpectrogramHeight;
    const DirectionCase cases[] = {
        {0, w - 1, h / 2, 0, h / 2},
        {1, 0, h / 2, w - 1, h / 2},
        {2, w / 2, 0, w / 2, h - 1},
        {3, w / 2, h - 1, w / 2, 0},
    };
    const reference::Rgba bright = texel(spectrogramPalette(0), 255), dark = texel(spectrogramPalette(0), 0);
    for (const DirectionCase& c : cases) {
        spectrogram->scrollDirection = c.direction;
        frameWith(0, 300);
        frameWith(300, 301); // renders with the newest line 299 from the frame before
        SCOPED_TRACE(c.direction);
        expectColour(pixel(c.newestX, c.newestY), bright, "newest edge");
        expectColour(pixel(c.oldX, c.oldY), dark, "oldest edge");
    }
}

TEST_F(SpectrogramWidget, ColourMapsOutsideTheListGiveViridis) {
    spectrogram->setColorMap(30);
    const reference::FloatImage* palette = reference.textureImage(spectrogram->paletteTexture);
    ASSERT_NE(palette, nullptr);
    for (int j : {0, 100, 255})
        expectColour(palette->at(uint32_t(j), 0), texel(spectrogramPalette(0), j), "texel");
    spectrogram->setColorMap(19);
    EXPECT_EQ(reference.textureImage(spectrogram->paletteTexture)->at(0, 0).g, 0.0f)
        << "Grayscale starts black";
}

TEST_F(SpectrogramWidget, TheKeyboardStripNeedsALogarithmicAxis) {
    frameWith(0, 1);
    const std::string plain = painted(spectrogram);
    EXPECT_NE(plain, "") << "the rendered image";
    spectrogram->showKeyboard = true;
    const std::string keys = painted(spectrogram);
    EXPECT_GT(keys.size(), plain.size());
    spectrogram->processor.logFrequency = false;
    EXPECT_EQ(painted(spectrogram), plain);
}

} // namespace
} // namespace qz::testing
