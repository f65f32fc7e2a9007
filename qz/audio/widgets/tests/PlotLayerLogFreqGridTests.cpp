// The frequency grid layer: the tick rules on the analyzer's views, the level rule, views whose linear
// rule once never ended, the readout texts, and the grid's paint through the plot root.
#include "qz/audio/widgets/PlotLayerLogFreqGrid.h"
#include "qz/audio/widgets/QZWaveformPlotRoot.h"

#include "qz/core/tests/StyleTestSupport.h"
#include "qz/text/Font.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"
#include "testsupport/UlpDistance.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qz::testing {
namespace {

struct GridTickValues {
    std::vector<long> labelled, unlabelled;
};

GridTickValues gridTickValues(const std::vector<GridTick>& ticks) {
    GridTickValues v;
    for (const GridTick& t : ticks)
        (t.labelled ? v.labelled : v.unlabelled).push_back(std::lround(t.value));
    return v;
}

std::vector<long> gridRange(long from, long to, long step) {
    std::vector<long> v;
    for (long x = from; x <= to; x += step)
        v.push_back(x);
    return v;
}

std::vector<long> gridJoin(std::initializer_list<std::vector<long>> parts) {
    std::vector<long> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

TEST(FrequencyGridTicks, LogarithmicViews) {
    struct Case {
        const char* name;
        double low, high;
        std::vector<long> labelled, unlabelled;
    };
    const Case cases[] = {
        {"20 Hz to 22.05 kHz",
         20,
         22050,
         {100, 1000, 10000},
         gridJoin({gridRange(20, 90, 10), gridRange(200, 900, 100), gridRange(2000, 9000, 1000), {20000}})},
        {"20 Hz to 20 kHz: the first digit of each decade is split",
         20,
         20000,
         {20, 100, 200, 1000, 2000, 10000, 20000},
         gridJoin({gridRange(30, 90, 10), gridRange(110, 190, 10), gridRange(300, 900, 100),
                   gridRange(1100, 1900, 100), gridRange(3000, 9000, 1000), gridRange(11000, 19000, 1000)})},
        {"900 Hz to 1.2 kHz",
         900,
         1200,
         {900, 1000, 1000, 1100, 1200},
         gridJoin({gridRange(910, 990, 10), gridRange(1010, 1090, 10), gridRange(1110, 1190, 10)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrequencyTickState s;
        s.refresh(c.low, c.high, 100, 1000, true);
        GridTickValues v = gridTickValues(s.ticks);
        std::sort(v.unlabelled.begin(), v.unlabelled.end());
        EXPECT_EQ(v.labelled, c.labelled);
        EXPECT_EQ(v.unlabelled, c.unlabelled);
        for (size_t i = 1; i < s.ticks.size(); ++i)
            EXPECT_LE(s.ticks[i - 1].pixel, s.ticks[i].pixel);
    }
}

TEST(FrequencyGridTicks, RebuiltOnlyWhenAnInputChanges) {
    FrequencyTickState s;
    s.refresh(20, 22050, 100, 1000, true);
    s.ticks.push_back({-1, -1, false}); // a marker that a rebuild would drop
    s.refresh(20, 22050, 100, 1000, true);
    EXPECT_EQ(s.ticks.back().value, -1);
    struct Change {
        double low, high, spacing, width;
        bool log;
    };
    for (const Change& c : {Change{20, 20000, 100, 1000, true}, Change{20, 20000, 50, 1000, true},
                            Change{20, 20000, 50, 900, true}, Change{20, 20000, 50, 900, false}}) {
        s.ticks.push_back({-1, -1, false});
        s.refresh(c.low, c.high, c.spacing, c.width, c.log);
        EXPECT_TRUE(s.ticks.empty() || s.ticks.back().value != -1);
    }
}

TEST(FrequencyGridTicks, LinearViewsEnd) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double low, high;
        size_t most; // width / spacing + 2, twice for the half steps
    };
    const Case cases[] = {
        {"empty", 500, 500, 0},
        {"inverted", 900, 100, 0},
        {"1e17 + 100", 1e17, 1e17 + 100, 2 * 52 + 2},
        {"1e300 wide", 0, 1e300, 2 * 52},
        {"infinite", 0, inf, 0},
        {"NaN", std::nan(""), 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrequencyTickState s;
        s.refresh(c.low, c.high, 100, 1000, false);
        EXPECT_LE(s.ticks.size(), c.most);
    }
    // 0 … 1000 Hz on 1000 px: spacing 20 px, raw 20 Hz → step 50 Hz, labels every 500 Hz; a step of 50 px
    // is under 3 spacings, so no half steps.
    FrequencyTickState s;
    s.refresh(0, 1000, 100, 1000, false);
    GridTickValues v = gridTickValues(s.ticks);
    EXPECT_EQ(v.labelled, (std::vector<long>{0, 500, 1000}));
    std::sort(v.unlabelled.begin(), v.unlabelled.end());
    std::vector<long> expected = gridRange(50, 950, 50);
    expected.erase(std::remove_if(expected.begin(), expected.end(), [](long x) { return x % 500 == 0; }),
                   expected.end());
    EXPECT_EQ(v.unlabelled, expected);
    EXPECT_DOUBLE_EQ(s.ticks[1].pixel, 50.0);
    // 0 … 70 Hz: raw 1.4 → step 5 Hz, 71 px wide: half steps between.
    FrequencyTickState halves;
    halves.refresh(0, 70, 100, 1000, false);
    v = gridTickValues(halves.ticks);
    EXPECT_EQ(v.labelled, (std::vector<long>{0, 50}));
    EXPECT_EQ(v.unlabelled.size(), 13u + 14u) << "13 unlabelled whole steps and 14 halves (2.5 … 67.5 Hz)";
}

TEST(FrequencyGridTicks, LevelRule) {
    struct Case {
        double low, high, height;
        std::vector<long> labelled, unlabelled;
    };
    const Case cases[] = {
        {-120, 6, 600, {0, -24, -48, -72, -96, -120}, {-12, -36, -60, -84, -108}},
        // count 5: step 12 dB as well, labels every 24 dB.
        {-60, 6, 300, {0, -24, -48}, {-12, -36, -60}},
        {0, 0, 300, {}, {}},
        {-60, 6, 0, {}, {}},
        {6, -60, 300, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.low);
        LevelTickState s;
        s.refresh(c.low, c.high, 60, c.height);
        const GridTickValues v = gridTickValues(s.ticks);
        EXPECT_EQ(v.labelled, c.labelled);
        EXPECT_EQ(v.unlabelled, c.unlabelled);
    }
    LevelTickState huge;
    huge.refresh(-1e300, 1e300, 60, 600);
    EXPECT_LE(huge.ticks.size(), 12u);
    LevelTickState level;
    level.refresh(-120, 6, 60, 600);
    EXPECT_NEAR(level.ticks.front().pixel, 6.0 / 126.0 * 600.0, 1e-9) << "0 dB, 6 dB below the top";
}

TEST(FrequencyGridTicks, ReadoutTexts) {
    struct Case {
        double hz;
        const char* text;
    };
    const Case cases[] = {{440.0, "440.0 Hz / A4"}, {1000.0, "1000.0 Hz / B5 +21"}, {0.0, "0.0 Hz"},
                          {-5.0, "-5.0 Hz"},        {261.6256, "261.6 Hz / C4"},    {8.1758, "8.2 Hz / C-1"},
                          {7.0, "7.0 Hz / A-2 +31"}};
    for (const Case& c : cases)
        EXPECT_EQ(readoutFrequencyText(c.hz), c.text);
    EXPECT_EQ(readoutNoteName(60.0), "C4") << "the readout's octaves: MIDI 60 is C4";
    EXPECT_EQ(readoutNoteName(-1.0), "B-2");
    EXPECT_EQ(readoutNoteName(std::nan("")), "");
}

std::vector<GridTick> gridCaseTicks(const std::string& line) {
    std::istringstream in(line);
    std::string word, pixel, value;
    int labelled = 0;
    in >> word;
    std::vector<GridTick> ticks;
    while (in >> pixel >> value >> labelled)
        ticks.push_back(
            {std::strtod(pixel.c_str(), nullptr), std::strtod(value.c_str(), nullptr), labelled != 0});
    return ticks;
}

// log10 and pow differ in their last bits between C libraries, which moves a logarithmic tick by a tiny
// fraction of a pixel (2e-11 px at most here between glibc and the Windows C library) and an unlabelled
// tick's frequency, which goes back through pow, by a few dozen ulps (32 at most); the count, the labels
// and the places must hold.
constexpr double kGridPixelTolerance = 1e-9;
constexpr uint64_t kGridValueUlps = 128;

// By label, then frequency: ticks a hair apart may trade places between C libraries.
std::vector<GridTick> gridTicksByLabelAndValue(std::vector<GridTick> ticks) {
    std::sort(ticks.begin(), ticks.end(), [](const GridTick& a, const GridTick& b) {
        return std::tie(a.labelled, a.value, a.pixel) < std::tie(b.labelled, b.value, b.pixel);
    });
    return ticks;
}

void expectSameLogTicks(const std::vector<GridTick>& got, const std::vector<GridTick>& expected) {
    for (size_t i = 1; i < got.size(); ++i)
        EXPECT_LE(got[i - 1].pixel, got[i].pixel) << "left to right";
    ASSERT_EQ(got.size(), expected.size());
    const std::vector<GridTick> a = gridTicksByLabelAndValue(got), b = gridTicksByLabelAndValue(expected);
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].labelled, b[i].labelled) << i;
        EXPECT_NEAR(a[i].pixel, b[i].pixel, kGridPixelTolerance) << i;
        EXPECT_LE(test::ulpDistance(a[i].value, b[i].value), kGridValueUlps)
            << i << ": " << std::hexfloat << a[i].value << ", Python " << b[i].value;
    }
}

TEST(FrequencyGridTicks, AgainstPythonTranscription) {
    std::ifstream file(QZ_PLOT_GRID_CASES);
    ASSERT_TRUE(file) << "the case table was not generated";
    int checked = 0;
    for (std::string head; std::getline(file, head);) {
        SCOPED_TRACE(head);
        std::istringstream in(head);
        std::string kind, a, b, c, d;
        in >> kind >> a >> b;
        if (kind == "note") {
            std::string name;
            std::getline(in, name);
            EXPECT_EQ(readoutNoteName(std::strtod(a.c_str(), nullptr)), b + name);
            ++checked;
            continue;
        }
        in >> c >> d;
        const double v[4] = {std::strtod(a.c_str(), nullptr), std::strtod(b.c_str(), nullptr),
                             std::strtod(c.c_str(), nullptr), std::strtod(d.c_str(), nullptr)};
        std::string ticksLine;
        ASSERT_TRUE(std::getline(file, ticksLine));
        if (kind == "log") {
            FrequencyTickState s;
            s.refresh(v[0], v[1], v[2], v[3], true);
            expectSameLogTicks(s.ticks, gridCaseTicks(ticksLine));
        } else {
            // The level rule is sums, products, ceil and fmod: exact on every C library.
            LevelTickState s;
            s.refresh(v[0], v[1], v[2], v[3]);
            EXPECT_EQ(s.ticks, gridCaseTicks(ticksLine));
        }
        ++checked;
    }
    EXPECT_EQ(checked, 700);
}

class FrequencyGridPaint : public PaintedTreeFixture {};

TEST_F(FrequencyGridPaint, LinesBehindTheData) {
    makeRoot({0, 0, 1000, 600});
    auto* plot = new QZWaveformPlotRoot;
    root->insertChildRelative(plot, ChildRelation::Before, nullptr, 0);
    plot->rect = {0, 0, 1000, 600};
    std::vector<float> bins(64, -200.0f);
    plot->setLogFrequency(true);
    plot->setSpectrumData({bins.data(), nullptr, 1, 64}, true, {0, 22050}, {20, 22050});
    plot->setYRange({-120, 6});
    auto* grid = new PlotLayerLogFreqGrid;
    plot->addLayer(grid);
    const std::string text = painted(plot);
    // Every frequency line and the 0 dB line, 1 px at 96 dpi in their default colours.
    EXPECT_NE(text.find("FillRect 0 28.5714 1000 1 0x14FFFFFF"), std::string::npos)
        << "0 dB, 6 dB below the top";
    char line[96];
    for (const GridTick& t : grid->frequencyTicks.ticks) {
        std::snprintf(line, sizeof(line), "FillRect %g 0 1 600 0x%s", float(t.pixel),
                      t.labelled ? "28FFFFFF" : "0AFFFFFF");
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(gridTickValues(grid->frequencyTicks.ticks).labelled, (std::vector<long>{100, 1000, 10000}));
    EXPECT_EQ(grid->levelTicks.ticks.size(), 11u);
    // Nothing for the readout while the pointer is elsewhere; a linear axis keeps a decimal grid.
    EXPECT_EQ(text.find("RoundedRect"), std::string::npos);
    plot->setLogFrequency(false);
    painted(plot);
    EXPECT_FALSE(grid->frequencyTicks.logarithmic);
    EXPECT_FALSE(grid->frequencyTicks.ticks.empty());
}

// The readout while the pointer rests in the plot: a box of frequency and note at the top beside the
// pointer, one of the level at the left beside it, each a rounded box with its text 7 and 3 px in, and the
// two cursor lines; nothing once the pointer left. Behind the data, one label per labelled frequency tick
// and per labelled level tick that clears the top labels' row.
TEST_F(FrequencyGridPaint, LabelsAndTheReadout) {
    toolkit->fonts.registerFontFile("Roboto", std::string(QZ_AUDIO_FONTS) + "/Roboto-Regular.ttf", 0);
    FontDescription roboto;
    roboto.family = toolkit->fonts.findFamily("Roboto");
    ASSERT_LT(roboto.family, 0xFFFE) << "Roboto is missing from " << QZ_AUDIO_FONTS;
    roboto.setSizePx(11.0f);
    makeRoot({0, 0, 1000, 600});
    auto* plot = new QZWaveformPlotRoot;
    root->insertChildRelative(plot, ChildRelation::Before, nullptr, 0);
    plot->rect = {0, 0, 1000, 600};
    plot->resolvedFont = roboto;
    std::vector<float> bins(64, -200.0f);
    plot->setLogFrequency(true);
    plot->setSpectrumData({bins.data(), nullptr, 1, 64}, true, {0, 22050}, {20, 22050});
    plot->setYRange({-120, 6});
    auto* grid = new PlotLayerLogFreqGrid;
    plot->addLayer(grid);
    const jx::RectT<int> r{0, 0, 1000, 600};

    UIContext* previous = currentUIContext();
    makeUIContextCurrent(ui);
    ui->hovered = plot;
    ui->pointerRootPosition = {300, 200};
    grid->paintOverlay(list, r);
    const std::string overlay = printed();
    // Fetched after the paint: the layer creates its font itself.
    Font* font = toolkit->fonts.getFont(roboto, FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    ASSERT_NE(font, nullptr);
    const uint32_t line = 0x28FFFFFF, ink = 0x96FFFFFF, boxColor = 0xFF000000; // without CSS overrides
    TextDrawParams text(font, ink, 0x11);
    const auto box = [&](const std::string& s, int32_t x, int32_t y) {
        const jx::RectT<int> b{x, y, int32_t(std::lround(measureText(text, s))) + 14,
                               int32_t(std::lround(font->glyphSizePixels())) + 6};
        list.beginPath();
        list.roundedRectI(b, 3.0f);
        list.fill(boxColor, 1);
        list.stroke(line, 1.0f, 1);
        qz::drawText(list, text, float(b.x + 7), float(b.y + 3), s);
    };
    const double hz = plot->pixelToValueX(300), level = plot->pixelToValueY(200);
    ASSERT_NEAR(level, 6.0 - 126.0 / 3.0, 1e-9);
    char levelText[32];
    std::snprintf(levelText, sizeof levelText, "%.1f dB", level);
    box(readoutFrequencyText(hz), 309, 5);
    box(levelText, 9, 205);
    list.fillRect(0, 200, 1000, 1, line);
    list.fillRect(300, 0, 1, 600, line);
    EXPECT_EQ(overlay, printed());
    ui->hovered = nullptr;
    grid->paintOverlay(list, r);
    EXPECT_EQ(printed(), "") << "the pointer left the plot";
    makeUIContextCurrent(previous);

    grid->paintBackground(list, r);
    const std::string background = printed();
    size_t labels = 0;
    for (const GridTick& t : grid->frequencyTicks.ticks)
        labels += t.labelled;
    const double fontSize = std::lround(font->glyphSizePixels());
    for (const GridTick& t : grid->levelTicks.ticks)
        labels += t.labelled && t.pixel + 5 >= 10 + fontSize;
    size_t runs = 0;
    for (size_t at = background.find("GlyphRun"); at != std::string::npos;
         at = background.find("GlyphRun", at + 1))
        ++runs;
    EXPECT_GT(labels, 5u);
    EXPECT_EQ(runs, labels);
}

} // namespace
} // namespace qz::testing
