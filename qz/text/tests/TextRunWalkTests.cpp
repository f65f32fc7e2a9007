// The inline helpers every glyph walk uses: rounding halves away from zero (as std::round does) and the
// code-point step with its ASCII shortcut.
#include "qz/text/TextRunWalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(TextRunWalk, RoundsHalvesAwayFromZeroExactly) {
    struct Case {
        float value;
        float rounded;
    };
    const Case cases[] = {
        {0.5f, 1.0f},
        {-0.5f, -1.0f},
        {1.5f, 2.0f},
        {2.5f, 3.0f},
        {-2.5f, -3.0f},
        {0.49999997f, 0.0f},
        {-0.49999997f, -0.0f},
        {2.4999998f, 2.0f},
        {7.25f, 7.0f},
        {-7.75f, -8.0f},
        {0.0f, 0.0f},
        {8388607.5f, 8388608.0f},
        {8388609.0f, 8388609.0f},
        {1e30f, 1e30f},
        {-1e30f, -1e30f},
        {123.50001f, 124.0f},
    };
    for (const Case& c : cases) {
        const float got = qz::roundHalfAwayFromZero(c.value);
        EXPECT_EQ(got, c.rounded) << "value " << c.value;
        EXPECT_EQ(std::signbit(got), std::signbit(c.rounded)) << "value " << c.value;
    }
    EXPECT_TRUE(std::signbit(qz::roundHalfAwayFromZero(-0.0f)));
    EXPECT_TRUE(std::isnan(qz::roundHalfAwayFromZero(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(qz::roundHalfAwayFromZero(std::numeric_limits<float>::infinity()),
              std::numeric_limits<float>::infinity());
}

TEST(TextRunWalk, StepsCodePointsAsTheDecoderDoes) {
    struct Case {
        std::string text;
        int32_t at;
        uint32_t codePoint;
        int32_t next;
    };
    const Case cases[] = {
        {"ab", 0, 'a', 1},
        {"ab", 1, 'b', 2},
        {"\x7f", 0, 0x7F, 1},
        {"\xc3\xa9x", 0, 0xE9, 2},           // two bytes
        {"\xe4\xb8\x80", 0, 0x4E00, 3},      // three bytes
        {"\xf0\x9f\x98\x80", 0, 0x1F600, 4}, // four bytes
        {"\xc3", 0, jx::kUtf8Error, 1},      // cut short
        {"\x80z", 0, jx::kUtf8Error, 1},     // a lone continuation byte
        {std::string("\0a", 2), 0, 0, 1},    // NUL answers 0, as the decoder does
        {"ab", 2, 0, 3},                     // at the end
    };
    for (const Case& c : cases) {
        int32_t at = c.at;
        EXPECT_EQ(qz::nextCodePoint(c.text.data(), at, int32_t(c.text.size())), c.codePoint)
            << ::testing::PrintToString(c.text) << " at " << c.at;
        EXPECT_EQ(at, c.next) << ::testing::PrintToString(c.text) << " at " << c.at;
    }
}

} // namespace
