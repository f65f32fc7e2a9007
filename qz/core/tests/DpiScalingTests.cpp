// DPI scaling of values, pairs and insets, CSS length and number texts, tagged values, size-constraint
// helpers, DPI-dependent distances, the paint-cache key and logarithmic ranges (checked against Python).
#include "ToolkitFixture.h"
#include "qz/base/Value.h"
#include "qz/core/DpiScaling.h"
#include "qz/core/PaintProps.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace qz::testing {
namespace {

// Runs the scaling helpers over small tables of inputs and expected results, with DpiRatio as the
// rule the rest builds on. The CSS parsers and the tagged-value readers take a ratio and a
// fallback, and pass a value through it unless its text ends in px. The number -5555 means unset,
// and it and anything below it pass through unscaled. Only the distance test needs the toolkit
// fixture, because its numbers come from the toolkit defaults. The paint-key test and the
// logarithmic ranges stand apart from the ratio, and the latter read a case file.
TEST(DpiRatio, ScalesByTheRoundingRule) {
    struct Case {
        uint16_t from, to;
        int32_t in, out;
    };
    const Case cases[] = {
        {96, 144, 10, 15},
        {96, 144, 1, 2},   // 1.5 rounds up
        {96, 144, -1, -1}, // (-144 + 48) / 96 truncates toward zero
        {96, 144, -10, -14},
        {96, 144, -5555, -5555},
        {96, 144, -6000, -6000},
        {96, 144, 0, 0},
        {96, 96, 2000000000, 2000000000},
        {96, 96, -2147483647, -2147483647},
        {96, 192, 1500000000, 2147483647},   // saturates
        {96, 192, -1500000000, -1500000000}, // at or below -5555: unset, never scaled
        {96, 72, 10, 8},
        {96, 0, 10, 10}, // a zero member scales nothing
        {0, 96, 10, 10},
    };
    for (const Case& c : cases) {
        const DpiRatio ratio{c.from, c.to};
        EXPECT_EQ(ratio.scale(c.in), c.out) << c.from << "->" << c.to << " of " << c.in;
        int32_t a = c.in, b = c.in;
        ratio.scalePair(a, b);
        EXPECT_EQ(a, c.out);
        EXPECT_EQ(b, c.out);
    }
}

TEST(DpiRatio, PacksFromLowAndToHigh) {
    const DpiRatio ratio{96, 144};
    EXPECT_EQ(ratio.packed(), 96u | (144u << 16));
    EXPECT_EQ(DpiRatio::unpack(ratio.packed()).to, 144);
    // The scale is applied to 96: 96 * 1.5 = 144, while 96 / 200 = 0.48 ends as 0.
    EXPECT_EQ(DpiRatio::fromScale(1.5f).to, 144);
    EXPECT_EQ(DpiRatio::fromScale(1.0f).packed(), (DpiRatio{96, 96}.packed())); // the unscaled shortcut
    EXPECT_EQ(DpiRatio::fromScale(1.0f / 200.0f).to, 0);                        // rounds to 0: scales nothing
    EXPECT_EQ(DpiRatio::fromScale(1.0f / 200.0f).scale(100), 100);
}

TEST(DpiRatio, InsetsScaleAndUnscaleOneByOne) {
    // Each of the six values follows the single-value rule: 100 gives (14400 + 48) / 96 = 150 and
    // -1 gives (-144 + 48) / 96 = -1, while -5555 stays unset.
    const EdgeInsets in{{10, -5555, 0, 1, -1, 100}};
    const EdgeInsets scaled = DpiRatio::scaleInsets(in, DpiRatio{96, 144}.packed());
    EXPECT_EQ(scaled, (EdgeInsets{{15, -5555, 0, 2, -1, 150}}));
    EdgeInsets back;
    DpiRatio::unscaleInsets(back, scaled, DpiRatio{96, 144}.packed());
    // The inverse rounds with half of `to`: 15 → 10, 2 → (192 + 72) / 144 = 1, -1 → (-96 + 72) / 144 = 0.
    EXPECT_EQ(back, (EdgeInsets{{10, -5555, 0, 1, 0, 100}}));
    // The sevens only make the write visible: with a zero member the input is copied over them
    // unscaled.
    EdgeInsets untouched{{7, 7, 7, 7, 7, 7}};
    DpiRatio::unscaleInsets(untouched, scaled, DpiRatio{96, 0}.packed());
    EXPECT_EQ(untouched, scaled);
}

TEST(CssLength, ParsesNumberTexts) {
    struct Case {
        const char* text;
        uint16_t to;
        int32_t length;
        float number;
    };
    // The integer form parses first and scales second, so "1.5e1" at 192 stops at 1 and gives 2,
    // while the float form reads 15 and gives 30. A text that does not look like a number returns
    // the fallback as it is: scaled to 144, -7 would have become -10.
    const Case cases[] = {
        {"12px", 144, 12, 12.0f},
        {"12", 144, 18, 18.0f},
        {"12", 96, 12, 12.0f},
        {"abc", 144, -7, -7.0f},
        {"", 144, -7, -7.0f},
        {"-", 144, -7, -7.0f},
        {"+5", 144, -7, -7.0f},  // a leading '+' does not look like a number
        {"-.5e1", 96, 0, -5.0f}, // a number text; the integer parser stops at '.'
        {"1.5e1", 96, 1, 15.0f},
        {"1.5e1", 192, 2, 30.0f},
        {".5", 192, 0, 1.0f},
        {"-8px", 192, -8, -8.0f},
        {"-8", 192, -15, -16.0f},        // (-1536 + 48) / 96 truncates toward zero
        {"-5555", 192, -5555, -5555.0f}, // unset stays unset
        {"0", 192, 0, 0.0f},
        {"99999999999", 96, 2147483647, 99999999999.0f},
        {"7em", 192, 14, 14.0f},
    };
    for (const Case& c : cases) {
        const DpiRatio ratio{96, c.to};
        EXPECT_EQ(parseCssLength(ratio, c.text, -7), c.length) << c.text << " at " << c.to;
        EXPECT_FLOAT_EQ(parseCssNumber(ratio, c.text, -7.0f), c.number) << c.text << " at " << c.to;
    }
}

TEST(CssLength, NumberTextIsCutAfter63Characters) {
    // Leading zeros keep the value small: the 5 counts as the 63rd character and is lost as the 64th.
    const std::string fits = std::string(62, '0') + "5";
    const std::string cut = std::string(63, '0') + "5";
    // The ratio is 1:1, so only the cut shows. What is left is still a number text, which is why
    // the result is 0 and not the fallback -1.
    EXPECT_EQ(parseCssLength({96, 96}, fits, -1), 5);
    EXPECT_EQ(parseCssLength({96, 96}, cut, -1), 0);
    EXPECT_FLOAT_EQ(parseCssNumber({96, 96}, fits, -1.0f), 5.0f);
    EXPECT_FLOAT_EQ(parseCssNumber({96, 96}, cut, -1.0f), 0.0f);
}

TEST(CssLength, TaggedValuesConvertByType) {
    Value text(jx::ImmutableString::fromLiteral("12px"));
    Value number(jx::ImmutableString::fromLiteral("10"));
    Value integer(Value::kInt);
    Value fraction(Value::kDouble);
    Value unset(Value::kDouble);
    Value flag(Value::kColor);
    // A default Value is the "null" case, apart from the null pointer in the last row; both give
    // the fallback.
    Value none;
    integer.setInt(10);
    fraction.setDouble(2.5);
    unset.setDouble(-6000.0);
    const DpiRatio r{96, 144};
    struct Case {
        const char* name;
        const Value* value;
        int32_t pixels;
        float pixelsF;
    };
    // Texts follow the CSS rules, so "12px" stays 12 and "10" becomes 15. The fallback is not
    // scaled: the float column keeps -1, where scaling would give -1.5.
    const Case cases[] = {
        {"px text", &text, 12, 12.0f},
        {"text", &number, 15, 15.0f},
        {"int", &integer, 15, 15.0f},
        {"double", &fraction, 4, 3.75f}, // 3.75 rounds half away from zero to 4
        {"unset double", &unset, -6000, -6000.0f},
        {"colour", &flag, -1, -1.0f},
        {"null", &none, -1, -1.0f},
        {"no value", nullptr, -1, -1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueToPixels(r, c.value, -1), c.pixels) << c.name;
        EXPECT_FLOAT_EQ(valueToPixelsF(r, c.value, -1.0f), c.pixelsF) << c.name;
    }
}

TEST(SizeConstraint, ResolvesBetweenMinimumAndMaximum) {
    struct Case {
        int32_t minimum, value, maximum, out;
    };
    // The value is raised to the minimum and then capped by the maximum, so the maximum wins a
    // conflict: {30000, 5, 200} gives 200. An unset maximum sets no cap, an unset value starts
    // from the minimum, and with all three unset the result stays unset.
    const Case cases[] = {
        {10, -5555, -5555, 10}, {10, 50, 30, 30},    {30000, 5, -5555, 30000}, {30000, 5, 200, 200},
        {10, 5, -5555, 10},     {10, 20, -5555, 20}, {0, 40, 40, 40},          {-5555, -5555, -5555, -5555},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveSizeConstraint(c.minimum, c.value, c.maximum), c.out)
            << c.minimum << " " << c.value << " " << c.maximum;
}

TEST(SizeConstraint, MergeTakesTheLargerValuesAndOrsTheFlags) {
    // The larger number alternates between the two sides, so a merge that simply kept one side
    // would fail. The last field is the flags: 1 | 2 = 3.
    PreferredSize a{1, 20, 3, 40, 5, 60, 1};
    const PreferredSize b{10, 2, 30, 4, 50, 6, 2};
    a.merge(b);
    EXPECT_EQ(a, (PreferredSize{10, 20, 30, 40, 50, 60, 3}));
}

using DpiDistances = ToolkitFixture;

TEST_F(DpiDistances, ComeFromTheDefaults) {
    struct Case {
        int32_t axis, dpi, drag;
    };
    // Axis 0 and axis 1 have their own base distance at 96 DPI, 6 and 20; any other axis here
    // gives 0. At 100 DPI, 6 * 100 / 96 = 6.25 gives 6.
    const Case cases[] = {{0, 96, 6},  {1, 96, 20}, {0, 144, 9}, {1, 144, 30},
                          {0, 100, 6}, {2, 144, 0}, {-1, 96, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(dragThresholdForDpi(c.axis, c.dpi), c.drag) << c.axis << " " << c.dpi;
    EXPECT_EQ(scrollStepForDpi(96), 40);
    EXPECT_EQ(scrollStepForDpi(120), 50);
    // The threshold is worked out from the current defaults on each call. The fraction is cut
    // here, unlike in DpiRatio: 10 * 150 / 96 = 15.625 gives 15, where the ratio's rounding would
    // give 16.
    ui->defaults().dragDistanceX = 10;
    EXPECT_EQ(dragThresholdForDpi(0, 150), 15);
}

TEST(PaintPropsKey, StartsAtTheDefaultsAndChangesWithEveryField) {
    const PaintProps base;
    EXPECT_EQ(base.transformScale, 1.0f);
    EXPECT_EQ(base.level, 2);
    EXPECT_EQ(base.stateBits | base.textColor | base.fillColor | base.paintEverything, 0u);
    const jx::RectT<int32_t> rect{1, 2, 30, 40};
    const uint32_t key = base.cacheKey(rect, 0);
    EXPECT_EQ(PaintProps{}.cacheKey(rect, 0), key) << "equal inputs, equal keys";
    // Each entry moves one field off its default, so a failure names the field the key leaves out.
    // Colours count even while their set flag is 0. A field that joins the key needs an entry
    // here, with a value other than its default.
    const std::pair<const char*, std::function<void(PaintProps&)>> changes[] = {
        {"state", [](PaintProps& p) { p.stateBits = 0x20; }},
        {"extra", [](PaintProps& p) { p.extraStyleBits = 1; }},
        {"text colour", [](PaintProps& p) { p.textColor = 0xff00ff00; }},
        {"align", [](PaintProps& p) { p.textAlign = 2; }},
        {"decoration lines", [](PaintProps& p) { p.textDecoration.lines = 1; }},
        {"decoration colour", [](PaintProps& p) { p.textDecoration.color = 5; }},
        {"decoration thickness", [](PaintProps& p) { p.textDecoration.thickness = 1.5f; }},
        {"fill", [](PaintProps& p) { p.fillColor = 0x80ffffff; }},
        {"filled", [](PaintProps& p) { p.backgroundFilled = 1; }},
        {"scale", [](PaintProps& p) { p.transformScale = 1.25f; }},
        {"everything", [](PaintProps& p) { p.paintEverything = 1; }},
        {"no lists", [](PaintProps& p) { p.noRetainedLists = 1; }},
        {"refresh", [](PaintProps& p) { p.refreshRetainedLists = 1; }},
        {"frame flag", [](PaintProps& p) { p.frameFlag = 1; }},
        {"level", [](PaintProps& p) { p.level = 1; }},
        {"icon colour", [](PaintProps& p) { p.iconColor = 0xff0000ff; }},
        {"icon colour set", [](PaintProps& p) { p.iconColorSet = 1; }},
        {"shadow colour", [](PaintProps& p) { p.textShadow.color = 0x80000000; }},
        {"shadow x", [](PaintProps& p) { p.textShadow.x = 1; }},
        {"shadow y", [](PaintProps& p) { p.textShadow.y = -1; }},
        {"shadow set", [](PaintProps& p) { p.textShadow.set = 1; }},
        {"more shadows", [](PaintProps& p) { p.textShadow.moreCount = 1; }},
    };
    for (const auto& [name, change] : changes) {
        // Starts from the defaults each time; changes that piled up could hide a field the key
        // ignores.
        PaintProps p;
        change(p);
        EXPECT_NE(p.cacheKey(rect, 0), key) << name;
    }
    EXPECT_NE(base.cacheKey(rect, 1), key) << "extra byte";
    PaintProps hovered;
    // The base leaves the state bits out and cacheKeyFrom adds the ones it is given. One base can
    // therefore serve several states and rectangles, as long as the other fields and the extra
    // byte stay the same.
    hovered.stateBits = 0x8000;
    EXPECT_EQ(PaintProps::cacheKeyFrom(hovered.cacheKeyBase(0), 0, rect), key)
        << "the given state bits stand for the handed-down ones";
    EXPECT_EQ(PaintProps::cacheKeyFrom(base.cacheKeyBase(0), 0x8000, rect), hovered.cacheKey(rect, 0));
    EXPECT_NE(PaintProps::cacheKeyFrom(base.cacheKeyBase(1), 0, rect), key) << "extra byte in the base";
    // The order of the members counts: a key that merely summed them would be equal here.
    EXPECT_NE(base.cacheKey({2, 1, 30, 40}, 0), key) << "x and y swapped";
    EXPECT_NE(base.cacheKey({1, 2, 40, 30}, 0), key) << "w and h swapped";
    PaintProps huge;
    huge.transformScale = 1e30f; // outside the fixed-point range: counts as 0, and does not overflow
    PaintProps zero;
    zero.transformScale = 0.0f;
    EXPECT_EQ(huge.cacheKey(rect, 0), zero.cacheKey(rect, 0));
}

TEST(LogRange, AgreesWithPythonsMath) {
    std::ifstream file(QZ_LOG_RANGE_CASES);
    ASSERT_TRUE(file) << "missing " << QZ_LOG_RANGE_CASES;
    int cases = 0;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        // On a "slope" line c is the expected result and d is not used. On other lines c is the
        // argument and d the result, and any kind but "map" is taken as the inverse.
        std::string kind, a, b, c, d;
        in >> kind >> a >> b >> c >> d;
        const LogRange range{std::strtod(a.c_str(), nullptr), std::strtod(b.c_str(), nullptr)};
        const double arg = std::strtod(c.c_str(), nullptr);
        if (kind == "slope") {
            EXPECT_NEAR(logRangeSlope(range), arg, 1e-12 * std::abs(arg)) << line;
        } else {
            const double expected = std::strtod(d.c_str(), nullptr);
            const double got = kind == "map" ? logRangeMap(range, arg) : logRangeUnmap(range, arg);
            // The tolerance is relative above 1 and a flat 1e-12 below it, so expected values near
            // 0 do not demand an exact match. For 20000 it allows 2e-8.
            EXPECT_NEAR(got, expected, 1e-12 * std::max(1.0, std::abs(expected))) << line;
        }
        ++cases;
    }
    EXPECT_GT(cases, 100);
    // Halfway on a logarithmic range is the geometric mean: sqrt(20 * 20000) = 632.4555.
    EXPECT_NEAR(logRangeMap({20.0, 20000.0}, 0.5), 632.455532, 1e-6);
    // Arguments outside the range clamp to its ends: 10 lies below 20 and gives 0, and 40000 lies
    // above 20000 and gives 1.
    EXPECT_EQ(logRangeUnmap({20.0, 20000.0}, 10.0), 0.0);
    EXPECT_EQ(logRangeUnmap({20.0, 20000.0}, 40000.0), 1.0);
}

} // namespace
} // namespace qz::testing
