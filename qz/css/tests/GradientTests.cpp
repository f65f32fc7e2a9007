// Gradient records and their normalised stops, from background-image and the background shorthand.
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::css {
namespace {

// Feeds small style sheets to parseStyleSheet and checks what lands in a fresh StyleStore. For a
// gradient, the payload of the first declaration is an id that the store turns into a record, and
// the record in turn leads to its stops, placed on a scale of 0 to 100. A table checks geometry
// and stops together; two shorter tests cover a gradient without stops and one inside the
// background shorthand.
constexpr uint32_t kGradientRed = 0xFF0000FF;
// Alpha is the top byte and red the lowest, so blue sits just below alpha.
constexpr uint32_t kGradientBlue = 0xFFFF0000;

TEST(CssGradients, RecordsAndStops) {
    struct Case {
        const char* value;
        GradientRecord record; // firstStop and stopCount are not compared
        std::vector<GradientStop> stops;
    };
    GradientRecord linear45;
    linear45.angle = 45;
    GradientRecord linear;
    GradientRecord conic;
    conic.kind = 2, conic.angle = 90, conic.centerX = 25, conic.centerY = 75;
    GradientRecord radial;
    radial.kind = 1, radial.angle = 0, radial.ellipse = 0, radial.repeating = 1;
    radial.centerX = radial.centerY = 0, radial.radiusX = radial.radiusY = 50;
    GradientRecord bottomLeft;
    bottomLeft.angle = 225;
    // A px position lands on the same scale as a percentage (10px gives 10), and a conic angle
    // becomes its share of a full turn (180deg gives 50). A stop without a position goes midway
    // between its neighbours, so 0 and 40 give 20, and one that would run backwards is raised: 20%
    // after 40% gives 40. The bare 0.5 adds a stop of its own at 50 with the averaged colour.
    const Case cases[] = {
        {"linear-gradient(to top right, red, blue)", linear45, {{kGradientRed, 0}, {kGradientBlue, 100}}},
        {"linear-gradient(red, 0.5, blue)",
         linear,
         {{kGradientRed, 0}, {0xFF7F007F, 50}, {kGradientBlue, 100}}},
        {"linear-gradient(red 10px, blue)", linear, {{kGradientRed, 10}, {kGradientBlue, 100}}},
        {"linear-gradient(red, red, blue 40%, red 20%, blue)",
         linear,
         {{kGradientRed, 0},
          {kGradientRed, 20},
          {kGradientBlue, 40},
          {kGradientRed, 40},
          {kGradientBlue, 100}}},
        {"conic-gradient(from 90deg at 25% 75%, red, blue 180deg)",
         conic,
         {{kGradientRed, 0}, {kGradientBlue, 50}}},
        {"repeating-radial-gradient(circle closest-side at left top, red, blue)",
         radial,
         {{kGradientRed, 0}, {kGradientBlue, 100}}},
        {"LINEAR-GRADIENT(to left bottom, red, blue)", bottomLeft, {{kGradientRed, 0}, {kGradientBlue, 100}}},
    };
    for (const Case& c : cases) {
        StyleStore store;
        parseStyleSheet(std::string("a { background-image: ") + c.value + " }", store);
        ASSERT_EQ(store.declarations().size(), 3u) << c.value;
        EXPECT_EQ(store.declarations()[1].value, CSSValue::keyword(KwNone)) << c.value;
        const GradientRecord* record =
            store.gradient(static_cast<uint16_t>(store.declarations()[0].value.payload));
        ASSERT_NE(record, nullptr) << c.value;
        GradientRecord expected = c.record;
        // Where the stops sit in the store is no concern of the case, so both fields are copied;
        // the vector comparison below still checks the number of stops.
        expected.firstStop = record->firstStop;
        expected.stopCount = record->stopCount;
        EXPECT_EQ(*record, expected) << c.value;
        std::span<const GradientStop> stops = store.gradientStops(*record);
        EXPECT_EQ(std::vector<GradientStop>(stops.begin(), stops.end()), c.stops) << c.value;
    }
}

TEST(CssGradients, WithoutStopsNothingIsStored) {
    StyleStore store;
    // The gradient has an angle but no colours, so it leaves no declaration and no error, and the
    // width after it still parses.
    parseStyleSheet("a { background-image: linear-gradient(45deg); width: 1px }", store);
    ASSERT_EQ(store.declarations().size(), 1u);
    EXPECT_TRUE(store.errors().empty());
}

TEST(CssGradients, BackgroundShorthandKeepsTheGradient) {
    StyleStore store;
    parseStyleSheet("a { background: linear-gradient(red, blue) no-repeat }", store);
    std::vector<uint8_t> ids;
    for (const StyleDeclaration& d : store.declarations())
        ids.push_back(d.propertyId);
    EXPECT_EQ(ids, (std::vector<uint8_t>{46, 37, 38, 39, 62, 63, 44, 40, 41, 42, 43}));
    EXPECT_EQ(store.declarations()[0].value, CSSValue::integer(0));
    EXPECT_EQ(store.declarations()[3].value, CSSValue::keyword(KwNoRepeat));
}

} // namespace
} // namespace qz::css
