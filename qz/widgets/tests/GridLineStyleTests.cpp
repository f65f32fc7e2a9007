// The adaptive grid's lines read back from the recorded command stream: spacing against zoom, the level
// each position falls in, DPI scaling, bad views that must end quickly, and seeded random views placed
// by a Python transcription of the paint rules.
#include "qz/core/tests/StyleTestSupport.h"

#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/widgets/GridLineStyle.h"
#include "testsupport/AllocationHooks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Turns a painted grid back into plain rectangles, so that tests can compare positions, sizes and
// colours rather than pixels. The fixture paints into its list, prints the commands and parses the
// fill lines in recorded order. Vertical lines are then picked out by colour and full target
// height. Fixed views pin exact positions, random zooms check rules that hold at any scale, and a
// generated case file checks whole fill lists.
struct GridFill {
    int x, y, w, h;
    uint32_t color;
    friend bool operator==(const GridFill&, const GridFill&) = default;
};

// The style member keeps its default colours and thicknesses; a test that varies thickness makes a
// style of its own.
class GridLineStyleTest : public PaintedTreeFixture {
protected:
    // Clears the list first, so the result holds this paint alone. A fill line that does not parse
    // is still added, with colour 0, so it shows up as a wrong entry instead of vanishing from the
    // count.
    std::vector<GridFill> fills(const GridLineStyle& style, GridLineStyle::Bounds content,
                                jx::RectT<int32_t> target, DpiRatio ratio = {}) {
        list.clear();
        style.paint(&list, content, target, ratio);
        std::vector<GridFill> out;
        std::istringstream in(printed());
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("FillRect ", 0) != 0) continue;
            GridFill f{};
            // Sixteen bytes hold the 15 characters the scan may read and the terminator.
            char color[16] = {};
            if (std::sscanf(line.c_str(), "FillRect %d %d %d %d %15s", &f.x, &f.y, &f.w, &f.h, color) == 5)
                f.color = uint32_t(std::strtoul(color, nullptr, 16));
            out.push_back(f);
        }
        return out;
    }
    // The x positions of the vertical lines of one colour.
    static std::vector<int> columns(const std::vector<GridFill>& all, uint32_t color, int height) {
        std::vector<int> out;
        for (const GridFill& f : all)
            if (f.color == color && f.h == height) out.push_back(f.x);
        return out;
    }
    GridLineStyle style;
};

// Tests tell the levels apart by these colours alone, so they must equal the style's defaults.
constexpr uint32_t kFine = 0x40ff0000u, kMedium = 0xc0ff0000u, kCoarse = 0xffff00ffu;

TEST_F(GridLineStyleTest, StepsAndLevelsOfKnownViews) {
    struct Case {
        const char* name;
        GridLineStyle::Bounds content;
        jx::RectT<int32_t> target;
        std::vector<int> fine, medium, coarse; // vertical line positions in pixels
    };
    // The step is a power of two in content units. At 4 px per unit a spacing of 12 px is 3 units,
    // which goes up to 4. Every fourth line is at least medium and every sixteenth coarse, counted
    // from content 0 and not from the edge of the view.
    const Case cases[] = {
        // 100 units over 400 px at spacing 12: a step of 4 units (16 px); medium every 16 units, coarse
        // every 64.
        {"100 units over 400 px",
         {0, 0, 100, 1},
         {0, 0, 400, 4},
         {16, 32, 48, 80, 96, 112, 144, 160, 176, 208, 224, 240, 272, 288, 304, 336, 352, 368},
         {64, 128, 192, 320, 384},
         {0, 256}},
        // Content 10..110: line k at 4k units lands at 16k - 40 px; the one at 8 units (-8 px) is clipped
        // away.
        {"offset by 10 units",
         {10, 0, 110, 1},
         {0, 0, 400, 4},
         {8, 40, 56, 72, 104, 120, 136, 168, 184, 200, 232, 248, 264, 296, 312, 328, 360, 376, 392},
         {24, 88, 152, 280, 344},
         {216}},
        // Zoomed in: 50 units over 400 px gives a step of 2 units (16 px); line k lands at 16k + 200 px.
        {"zoom 8 around 0",
         {-25, 0, 25, 1},
         {0, 0, 400, 4},
         {24, 40, 56, 88, 104, 120, 152, 168, 184, 216, 232, 248, 280, 296, 312, 344, 360, 376},
         {8, 72, 136, 264, 328, 392},
         {200}},
    };
    for (const Case& c : cases) {
        const std::vector<GridFill> all = fills(style, c.content, c.target);
        // The three lists share no position: a line that belongs to several levels is drawn once,
        // in the coarsest.
        EXPECT_EQ(columns(all, kFine, 4), c.fine) << c.name;
        EXPECT_EQ(columns(all, kMedium, 4), c.medium) << c.name;
        EXPECT_EQ(columns(all, kCoarse, 4), c.coarse) << c.name;
    }
}

TEST_F(GridLineStyleTest, OnScreenSpacingStaysWithinOneOctaveAndZeroIsCoarse) {
    std::mt19937 rng(13212);
    // Zoom runs from 1/256 to 256. At 256 the view is still 300 / 256 = 1.17 units wide, above the
    // one unit below which nothing is drawn. Stopping at 0.9 keeps content 0 clear of the right
    // edge.
    std::uniform_real_distribution<double> zoom(-8.0, 8.0), place(0.0, 0.9);
    constexpr int kWidth = 300;
    for (int i = 0; i < 150; ++i) {
        const double z = std::exp2(zoom(rng));
        const double span = kWidth / z, left = -place(rng) * span; // 0 lies in view
        for (int spacing : {12, 7, 25}) {
            style.spacing = spacing;
            // Going up to the next power of two less than doubles the spacing: at zoom 1, 12 px
            // becomes 16, 7 becomes 8 and 25 becomes 32. The small tolerance absorbs rounding when
            // the step meets the spacing exactly.
            const double step = GridLineStyle::stepFor(span, kWidth, spacing);
            EXPECT_GE(step * z, spacing - 1e-9) << z;
            EXPECT_LT(step * z, 2.0 * spacing) << z;
            const GridLineStyle::Bounds view{left, 0, left + span, 1};
            // Uses the view's own width rather than span, as left + span may have been rounded. A
            // left edge at -75 with zoom 1 puts content 0 at pixel 75.
            const int zeroAt = int(std::lround(-left * kWidth / (view.x1 - view.x0)));
            const std::vector<GridFill> all = fills(style, view, {0, 0, kWidth, 3});
            int atZero = 0;
            for (const GridFill& f : all) {
                if (f.h != 3 || f.x != zeroAt) continue;
                EXPECT_EQ(f.color, kCoarse) << "z " << z;
                ++atZero;
            }
            // Exactly one fill: none would mean a lost line, two that a finer level was drawn
            // beneath the coarse one.
            EXPECT_EQ(atZero, 1) << "one line at content 0, z " << z;
        }
    }
}

TEST_F(GridLineStyleTest, ThicknessAndSpacingFollowTheDpiRatio) {
    struct Case {
        const char* name;
        float thickness;
        int32_t spacing;
        DpiRatio ratio;
        int width;     // every fill's width across the line
        int firstFine; // the first fine line's x
    };
    // Both spacing and thickness scale by the second number over the first. At 96 to 144, 12 px
    // becomes 18, or 4.5 units, so the step is 8 units or 32 px. A line starts half its width,
    // rounded down, left of its position: 3 px at 16 starts at 15.
    const Case cases[] = {
        {"1:1: a step of 4 units", 1.0f, 12, {96, 96}, 1, 16},
        // Spacing 18 px: a step of 8 units (32 px); 1.5 px rounds away to 2, centred one pixel left.
        {"150 %", 1.0f, 12, {96, 144}, 2, 32 - 1},
        {"200 %: spacing 24 px, step 8 units", 1.0f, 12, {96, 192}, 2, 32 - 1},
        {"3 px lines centre on the position", 3.0f, 12, {96, 96}, 3, 15},
        {"a 0.4 px line rounds to nothing", 0.4f, 12, {96, 96}, 0, 0},
    };
    for (const Case& c : cases) {
        GridLineStyle s;
        for (auto& level : s.levels)
            level.thickness = c.thickness;
        s.spacing = c.spacing;
        const std::vector<GridFill> all = fills(s, {0, 0, 100, 1}, {0, 0, 400, 4}, c.ratio);
        // A thickness that rounds to zero leaves no fills, so there is no first line to look up.
        if (c.width == 0) {
            EXPECT_TRUE(all.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(all.empty()) << c.name;
        for (const GridFill& f : all) {
            // Height 4 singles out vertical lines, as the thickest line here is 3 px. A 2 px line
            // centred on 0 would start at -1 and lose a pixel.
            if (f.h == 4 && f.x > 0) { // the line at 0 is clipped
                EXPECT_EQ(f.w, c.width) << c.name;
            }
        }
        EXPECT_EQ(columns(all, kFine, 4).front(), c.firstFine) << c.name;
    }
}

TEST_F(GridLineStyleTest, BadViewsDrawNothingOrABoundedGrid) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int32_t spacing;
        GridLineStyle::Bounds content;
        jx::RectT<int32_t> target;
        size_t most; // fills at most; 0: none at all
    };
    // The bounds are two axes times lines per axis times three levels, with two lines to spare: 2
    // * 402 * 3 = 2412 at one pixel, 2 * 35 * 3 = 210 at 12 px. Near 1e17 neighbouring doubles are
    // 16 apart, so adding a smaller step can give the same position again; a loop that waits for
    // the position to advance would never end.
    const Case cases[] = {
        {"thinner than a unit", 12, {0, 0, 0.5, 100}, {0, 0, 400, 400}, 0},
        {"flat", 12, {0, 0, 100, 0.99}, {0, 0, 400, 400}, 0},
        {"reversed", 12, {100, 0, 0, 100}, {0, 0, 400, 400}, 0},
        {"empty target", 12, {0, 0, 100, 100}, {0, 0, 0, 400}, 0},
        {"negative target", 12, {0, 0, 100, 100}, {0, 0, 400, -4}, 0},
        {"NaN corner", 12, {nan, 0, 100, 100}, {0, 0, 400, 400}, 0},
        {"NaN far corner", 12, {0, 0, 100, nan}, {0, 0, 400, 400}, 0},
        {"infinite", 12, {-inf, 0, inf, 100}, {0, 0, 400, 400}, 0},
        {"spacing 0: one pixel", 0, {0, 0, 100, 100}, {0, 0, 400, 400}, 2 * (400 + 2) * 3},
        {"spacing unset: one pixel", -5555, {0, 0, 100, 100}, {0, 0, 400, 400}, 2 * (400 + 2) * 3},
        {"negative spacing", -20, {0, 0, 100, 100}, {0, 0, 400, 400}, 2 * (400 + 2) * 3},
        {"far away: steps lost in rounding",
         0,
         {1e17, 1e17, 1e17 + 4096, 1e17 + 4096},
         {0, 0, 400, 400},
         2 * (400 + 2) * 3},
        {"deep zoom out", 12, {-1e300, -1e300, 1e300, 1e300}, {0, 0, 400, 400}, 2 * (400 / 12 + 2) * 3},
        {"huge spacing", 2147483647, {0, 0, 100, 100}, {0, 0, 400, 400}, 2 * 2 * 3},
    };
    for (const Case& c : cases) {
        GridLineStyle s;
        s.spacing = c.spacing;
        const std::vector<GridFill> all = fills(s, c.content, c.target);
        if (c.most == 0) {
            EXPECT_TRUE(all.empty()) << c.name;
        }
        EXPECT_LE(all.size(), c.most) << c.name;
        // A line clipped away entirely must be dropped, not recorded as an empty rect.
        for (const GridFill& f : all) {
            EXPECT_GT(f.w, 0) << c.name;
            EXPECT_GT(f.h, 0) << c.name;
        }
    }
    // The spacing floor draws one line per unit, each once: 100 + 100.
    GridLineStyle s;
    s.spacing = 0;
    // Lines stand at 0 to 99 on each axis; one at 100 would lie just outside the target.
    EXPECT_EQ(fills(s, {0, 0, 100, 100}, {0, 0, 100, 100}).size(), size_t(200));
}

TEST_F(GridLineStyleTest, AWarmPaintAllocatesNothing) {
    // The first paint lets the list grow to the size it needs. The second has the same arguments,
    // so it can reuse that storage.
    list.clear();
    style.paint(&list, {3.5, -7.25, 603.5, 392.75}, {0, 0, 600, 400}, {96, 144});
    list.clear();
    // Counting starts after the warm-up, and the count is read before printed(), which builds a
    // string.
    test::ScopedAllocationCounter counter;
    style.paint(&list, {3.5, -7.25, 603.5, 392.75}, {0, 0, 600, 400}, {96, 144});
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_NE(printed().find("FillRect"), std::string::npos) << "the paint drew lines";
}

// The file holds blocks of one case line, its fill lines and an end line, and the paint runs at
// the end line. Reading stops after five failures, which also makes the case count below fall
// short.
TEST_F(GridLineStyleTest, RandomViewsMatchThePythonTranscription) {
    std::ifstream in(QZ_GRID_LINE_CASES);
    ASSERT_TRUE(in) << "the grid cases were not generated";
    std::string line;
    int cases = 0, failures = 0;
    size_t lines = 0;
    // The style lives through all cases: spacing and thickness are overwritten by each case line,
    // while the colours stay at their defaults.
    GridLineStyle s;
    GridLineStyle::Bounds content{};
    jx::RectT<int32_t> target{};
    DpiRatio ratio;
    std::vector<GridFill> expected;
    while (std::getline(in, line) && failures < 5) {
        std::istringstream f(line);
        std::string tag;
        f >> tag;
        if (tag == "case") {
            // Read as words and converted by strtof and strtod, which also take hexadecimal
            // floats, infinities and NaN; extracting straight into a number need not.
            std::string t[3], c[4];
            int from = 0, to = 0;
            f >> s.spacing >> from >> to >> t[0] >> t[1] >> t[2] >> c[0] >> c[1] >> c[2] >> c[3] >>
                target.x >> target.y >> target.w >> target.h;
            ratio = {uint16_t(from), uint16_t(to)};
            for (int i = 0; i < 3; ++i)
                s.levels[i].thickness = std::strtof(t[i].c_str(), nullptr);
            content = {std::strtod(c[0].c_str(), nullptr), std::strtod(c[1].c_str(), nullptr),
                       std::strtod(c[2].c_str(), nullptr), std::strtod(c[3].c_str(), nullptr)};
            expected.clear();
        } else if (tag == "fill") {
            GridFill g{};
            std::string color;
            f >> g.x >> g.y >> g.w >> g.h >> color;
            g.color = uint32_t(std::strtoul(color.c_str(), nullptr, 16));
            expected.push_back(g);
        } else if (tag == "end") {
            ++cases;
            lines += expected.size();
            const std::vector<GridFill> got = fills(s, content, target, ratio);
            // Compares order as well as content, so the fills must be recorded in the order the
            // file lists them.
            if (got != expected) {
                ++failures;
                ADD_FAILURE() << "case " << cases << ": " << got.size() << " fills, expected "
                              << expected.size();
            }
        }
    }
    EXPECT_EQ(cases, 300);
    // Guards against cases that agree merely because both sides are empty; it asks for more than
    // 33 fills a case on average.
    EXPECT_GT(lines, size_t(10000)) << "the views drew grids";
}

} // namespace
} // namespace qz::testing
