// The piano keyboard layer: when the strip shows, its place and depth, the 88 keys and their extents,
// skipped sub-pixel keys, and the fixed logarithmic axis of the spectrogram's edge.
#include "qz/audio/widgets/PianoKeyboardLayer.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"

#include "qz/core/tests/StyleTestSupport.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

size_t pianoCount(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class PianoKeys : public PaintedTreeFixture {
protected:
    void SetUp() override {
        PaintedTreeFixture::SetUp();
        makeRoot({0, 0, 2000, 400});
        plot = new QZWaveformPlotRoot;
        root->insertChildRelative(plot, ChildRelation::Before, nullptr, 0);
        plot->rect = {0, 0, 2000, 100};
        bins.assign(32, 0.0f);
    }
    void spectrum(bool log, double lowHz, double highHz) {
        plot->setLogFrequency(log);
        plot->setSpectrumData({bins.data(), nullptr, 1, 32}, true, {0, 22050}, {lowHz, highHz});
    }
    QZWaveformPlotRoot* plot = nullptr;
    std::vector<float> bins;
};

TEST_F(PianoKeys, KeysOnALinearHertzMapping) {
    // A linear 0 … 2000 Hz view over 2000 px puts every hertz on its own pixel.
    spectrum(false, 0, 2000);
    drawPianoKeys(list, {0, 50, 2000, 34}, false, *plot, {0, 0, 2000, 100}, 20, 20000, 0xFF112233, 1.0f,
                  1.0f);
    const std::string text = printed();
    // A0 reaches from G#0 (25.96 Hz) to A#0 (29.14 Hz): pixels 26 … 29, bottom corners rounded.
    EXPECT_EQ(
        text.rfind("BeginPath\nRoundedRectVarying 26 50 3 34 0 0 1 1\nStroke 1 0x00000010 0xFF112233\n", 0),
        0u)
        << text.substr(0, 200);
    // Keys up to C8 whose range reaches past 2000 Hz still draw (clipped by the caller); none below A0.
    EXPECT_EQ(pianoCount(text, "Stroke"), 52u) << "white keys A0 … C8";
    // Black keys 21 px deep from the strip's top; those narrower than a pixel are skipped (A#0 spans
    // 28.3 … 30.0 Hz: pixels 28 … 30).
    EXPECT_NE(text.find("FillRect 28 50 2 21 0xFF112233"), std::string::npos);
    EXPECT_EQ(pianoCount(text, "FillRect"), 36u) << "at 1 px per hertz every black key is wider than a pixel";
}

TEST_F(PianoKeys, EightyEightKeysAndSkippedNarrowOnes) {
    spectrum(true, 20, 20000);
    drawPianoKeys(list, {0, 50, 2000, 34}, false, *plot, {0, 0, 2000, 100}, 20, 20000, 0xFF112233, 1.0f,
                  1.0f);
    std::string text = printed();
    EXPECT_EQ(pianoCount(text, "Stroke"), 52u);
    EXPECT_EQ(pianoCount(text, "FillRect"), 36u);
    // 10 octaves over 50 px: most keys are under a pixel and skipped.
    drawPianoKeys(list, {0, 50, 50, 34}, false, *plot, {0, 0, 50, 100}, 20, 20000, 0xFF112233, 1.0f, 1.0f);
    text = printed();
    EXPECT_LT(pianoCount(text, "Stroke") + pianoCount(text, "FillRect"), 88u);
    // A range above C8 or an empty one draws nothing.
    drawPianoKeys(list, {0, 50, 2000, 34}, false, *plot, {0, 0, 2000, 100}, 1e5, 2e5, 0xFF112233, 1.0f, 1.0f);
    drawPianoKeys(list, {0, 50, 2000, 34}, false, *plot, {0, 0, 2000, 100}, std::nan(""), -1, 0xFF112233, 1,
                  1);
    EXPECT_EQ(pianoCount(printed(), "Stroke"), 0u);
}

TEST_F(PianoKeys, TheLayersStrip) {
    auto* keys = new PianoKeyboardLayer;
    plot->addLayer(keys);
    spectrum(false, 20, 20000);
    EXPECT_EQ(painted(plot).find("RoundedRectVarying"), std::string::npos) << "linear axis: no strip";
    spectrum(true, 20, 20000);
    const std::string text = painted(plot);
    // 100 px high at 96 dpi: the strip is 34 px deep, 4 px above the bottom (y 62); black keys 21 px.
    EXPECT_NE(text.find("Save\nIntersectScissor 0 0 2000 100\nBeginPath\nRoundedRectVarying "),
              std::string::npos);
    EXPECT_NE(text.find(" 62 "), std::string::npos);
    std::istringstream lines(text);
    size_t black = 0;
    for (std::string line; std::getline(lines, line);) {
        float x, y, w, h;
        if (std::sscanf(line.c_str(), "FillRect %f %f %f %f", &x, &y, &w, &h) == 4) {
            EXPECT_EQ(y, 62.0f);
            EXPECT_EQ(h, 21.0f);
            ++black;
        }
    }
    EXPECT_EQ(black, 36u);
    keys->setEnabled(false);
    EXPECT_EQ(painted(plot).find("RoundedRectVarying"), std::string::npos) << "disabled";
    keys->setEnabled(true);
    plot->rect = {0, 0, 2000, 37};
    EXPECT_EQ(painted(plot).find("RoundedRectVarying"), std::string::npos) << "lower than 38 px";
    plot->rect = {0, 0, 2000, 38};
    EXPECT_NE(painted(plot).find("RoundedRectVarying"), std::string::npos);
}

TEST_F(PianoKeys, FixedLogarithmicAxis) {
    // 100 Hz at the bottom (y 480), 7 octaves up to 12.8 kHz at the top (y 60): 60 px per octave.
    const PianoLogAxis axis{100.0, 7.0, {0, 60, 30, 420}};
    drawPianoKeysLog(list, {0, 60, 34, 420}, true, axis, 100, 12800, 0xFF445566, 1.0f, 1.0f);
    const std::string text = printed();
    EXPECT_EQ(pianoCount(text, "Stroke") + pianoCount(text, "FillRect"), 67u)
        << "from one below 100 Hz's pitch (43.35: F#2) to C8";
    // A vertical strip rounds its left corners; black keys sit at its right edge, 21 px wide.
    EXPECT_NE(text.find("RoundedRectVarying 0 "), std::string::npos);
    EXPECT_NE(text.find(" 34 "), std::string::npos);
    EXPECT_NE(text.find("FillRect 13 "), std::string::npos);
}

} // namespace
} // namespace qz::testing
