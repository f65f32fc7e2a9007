/*
 * Checks the measuring side of text: advances, boxes, per-byte positions, line breaking and
 * size-independent widths. SetUp builds a font table with round pixel widths, so results can be
 * added up by hand. Rows returned by the line breaker point into the caller's text, and a caller
 * goes on from the next pointer of the last row, which is the loop that breakAll runs. Flags are
 * reassigned whole before a new group of checks, so an alignment does not leak from one group into
 * another.
 */
#include "TableFontFixture.h"

#include "qz/text/TextMeasure.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace qz;
using qz::testing::TableFontFixture;

namespace {

// At 20 px and 1000 units per em: letters 'a'-'z' 7 px, space 5 px, CJK 20 px, 'e' with acute 8 px.
class TextMeasureTest : public TableFontFixture {
protected:
    void SetUp() override {
        for (uint32_t c = 'a'; c <= 'z'; ++c) {
            // Letters use their own code, 97 to 122, as glyph id, which keeps them apart from the
            // ids 3 to 6, 200 and 201 given out below.
            renderer.ids[c] = uint16_t(c);
            renderer.advances[uint16_t(c)] = 350;
        }
        renderer.ids[' '] = 3;
        renderer.ids['\t'] = 4;
        renderer.ids['\n'] = 5;
        renderer.ids['\r'] = 6;
        renderer.ids[0x4E00] = 200;
        renderer.ids[0xE9] = 201;
        // This empties the whole advance table, so the advances have to be entered after it, those
        // of the letters included.
        renderer.advances = {};
        for (uint32_t c = 'a'; c <= 'z'; ++c)
            renderer.advances[uint16_t(c)] = 350;
        renderer.advances[3] = 250;
        // Tab and line-break glyphs have no width of their own, so what a tab adds in these tests
        // comes from the tab stops alone.
        renderer.advances[4] = 0;
        renderer.advances[5] = 0;
        renderer.advances[6] = 0;
        renderer.advances[200] = 1000;
        renderer.advances[201] = 400;
        openFont();
        params.flags = TextDrawParams::kBaseline;
    }
    // Collects the rows of the whole text as copies. One call may return fewer rows than the text
    // needs, even with room left in the array, so it is repeated from where the last row ended.
    std::vector<std::string> breakAll(std::string_view text, float width) {
        std::vector<std::string> out;
        TextRow rows[8];
        const char* at = text.data();
        const char* end = text.data() + text.size();
        // The guard ends the loop after 32 calls, so a next pointer that failed to move forward
        // would fail the test instead of hanging it.
        for (int guard = 0; at < end && guard < 32; ++guard) {
            const int32_t count =
                breakTextLines(params, std::string_view(at, size_t(end - at)), width, rows, 8);
            // No rows can come back while bytes are left, as with text made only of skipped
            // spaces. Without this exit, rows[count - 1] would index before the array.
            if (count == 0) break;
            for (int32_t i = 0; i < count; ++i)
                out.emplace_back(rows[i].start, rows[i].end);
            at = rows[count - 1].next;
        }
        return out;
    }
};

} // namespace

TEST_F(TextMeasureTest, AdvanceCountsSpacesButTheBoxDoesNot) {
    // Both spaces count: 7 + 5 + 7 + 5 = 24.
    EXPECT_EQ(measureText(params, "a b "), 24.0f);
    EXPECT_EQ(measureText(params, ""), 0.0f);

    float box[4] = {-1, -1, -1, -1};
    params.flags = TextDrawParams::kBaseline | TextDrawParams::kAlignRight;
    EXPECT_EQ(measureBox(params, 100, 50, "a b ", box), 24.0f);
    EXPECT_EQ(box[0], 76.0f); // from the first letter, moved left by the advance
    EXPECT_EQ(box[2], 19.0f); // to the end of the second letter
    EXPECT_EQ(box[1], 34.0f); // the ascent above the baseline
    EXPECT_EQ(box[3], 20.0f);

    // Empty text leaves the caller's box as it was, so a caller cannot rely on it being filled.
    float untouched[4] = {-1, -1, -1, -1};
    EXPECT_EQ(measureBox(params, 0, 0, "", untouched), 0.0f);
    EXPECT_EQ(untouched[0], -1.0f);

    params.flags = TextDrawParams::kBaseline;
    // Text of spaces alone still writes the box: it starts at the pen and has no width, while the
    // returned advance is 2 * 5 = 10.
    float spaces[4];
    EXPECT_EQ(measureBox(params, 3, 0, "  ", spaces), 10.0f);
    EXPECT_EQ(spaces[0], 3.0f);
    EXPECT_EQ(spaces[2], 0.0f);

    jx::RectT<int> rect;
    params.flags = TextDrawParams::kBaseline | TextDrawParams::kAlignCenter;
    EXPECT_EQ(measureRect(params, 0.4f, 0.0f, "abc", rect), 21);
    EXPECT_EQ(rect.x, -10); // 0.4 - 10.5, rounded half away from zero
    EXPECT_EQ(rect.w, 21);
    EXPECT_EQ(rect.y, -16);
    EXPECT_EQ(rect.h, 20);
}

TEST_F(TextMeasureTest, CharPositionsGiveEveryByteItsCharacterStart) {
    // One entry per byte plus one for the end: the two bytes of the first character share 0, the
    // 'a' starts at 8 and the text ends at 15.
    float positions[4];
    EXPECT_EQ(measureCharPositions(params,
                                   "\xC3\xA9"
                                   "a",
                                   positions),
              15.0f);
    EXPECT_EQ(std::vector<float>(positions, positions + 4), (std::vector<float>{0, 0, 8, 15}));

    float empty[1] = {-1};
    EXPECT_EQ(measureCharPositions(params, "", empty), 0.0f);
    EXPECT_EQ(empty[0], 0.0f);

    const char withNul[] = {'a', 0, 'b', 'c'};
    float cut[5] = {-1, -1, -1, -1, -1};
    EXPECT_EQ(measureCharPositions(params, std::string_view(withNul, 4), cut), 7.0f);
    // Measuring stops at the NUL, and the entries from there to the end repeat the final position,
    // so none is left unset.
    EXPECT_EQ(std::vector<float>(cut, cut + 5), (std::vector<float>{0, 7, 7, 7, 7}));

    params.tabSize = 2; // stops every 10 px from the text start
    float tabbed[4];
    // The 'a' ends at 7, the tab leads to the stop at 10, and the second 'a' ends at 17.
    EXPECT_EQ(measureCharPositions(params, "a\ta", tabbed), 17.0f);
    EXPECT_EQ(std::vector<float>(tabbed, tabbed + 4), (std::vector<float>{0, 7, 10, 17}));
}

TEST_F(TextMeasureTest, LinesBreakAtSpacesAndInsideLongWords) {
    struct Case {
        const char* text;
        float width;
        uint32_t flags;
        std::vector<std::string> rows;
    };
    // Widths decide these cases: four letters take 28 of 30 px and a fifth would need 35; two CJK
    // characters take 40 of 45 and may be parted without a space. A CR LF pair makes one break,
    // not an empty row between two. The two "a\n  b" cases differ only in the flag that drops
    // leading spaces.
    const Case cases[] = {
        {"abc def", 32, 0, {"abc", "def"}},    // room for "abc d" only
        {"abcdefgh", 30, 0, {"abcd", "efgh"}}, // broken before the first letter that does not fit
        {"a\r\nb", 100, 0, {"a", "b"}},
        {"a\nb", 100, 0, {"a", "b"}},
        {"ab cd", 100, 0, {"ab cd"}},
        {"ab  cd", 20, TextDrawParams::kSkipRowStartWhitespace, {"ab", "cd"}},
        {"a\n  b", 100, TextDrawParams::kSkipRowStartWhitespace, {"a", "b"}},
        {"a\n  b", 100, 0, {"a", "  b"}},
        {"   ", 100, TextDrawParams::kSkipRowStartWhitespace, {}},
        {"\xE4\xB8\x80\xE4\xB8\x80\xE4\xB8\x80", 45, 0, {"\xE4\xB8\x80\xE4\xB8\x80", "\xE4\xB8\x80"}},
    };
    for (const Case& c : cases) {
        params.flags = TextDrawParams::kBaseline | c.flags;
        EXPECT_EQ(breakAll(c.text, c.width), c.rows) << c.text;
    }
}

TEST_F(TextMeasureTest, RowsCarryTheirPointersAndWidths) {
    // The rows hold pointers into this string, so it must stay alive and unchanged while they are
    // read.
    const std::string text = "abc def";
    TextRow rows[8];
    // "abc" is 21 px wide and "abc d" would be 33, over the limit of 32, so the row ends at the
    // space. Its next pointer lies past that space, at the 'd'.
    ASSERT_EQ(breakTextLines(params, text, 32, rows, 8), 1);
    EXPECT_EQ(rows[0].start, text.data());
    EXPECT_EQ(rows[0].end, text.data() + 3);
    EXPECT_EQ(rows[0].next, text.data() + 4);
    EXPECT_EQ(rows[0].width, 21.0f);
    EXPECT_EQ(rows[0].maxX, 21.0f);
    // The view is built from a bare pointer and relies on the string's terminating NUL. Reusing
    // rows is possible because the view refers to the text, not to the row it was read from.
    ASSERT_EQ(breakTextLines(params, std::string_view(rows[0].next), 32, rows, 8), 1);
    EXPECT_EQ(std::string(rows[0].start, rows[0].end), "def");
    EXPECT_EQ(rows[0].next, text.data() + text.size());

    EXPECT_EQ(breakTextLines(params, "", 32, rows, 8), 0);
    EXPECT_EQ(breakTextLines(params, "abc", 32, rows, 0), 0);
    ASSERT_EQ(breakTextLines(params, "a\nb\nc\nd", 32, rows, 2), 2); // stops at the maximum
    EXPECT_EQ(*rows[1].start, 'b');
}

TEST_F(TextMeasureTest, DesignUnitWidthsHoldAtEverySize) {
    Font* big = renderer.createFont(face.get(), 37.0f);
    TextDrawParams large(big);
    int32_t smallCount = 0, largeCount = 0;
    const float small = measureTextDesignUnits(params, "ab c\nd", &smallCount);
    // Four letters and one space make 1650 units. The line break adds no width and is not counted,
    // so six characters give a count of 5.
    EXPECT_EQ(small, 350 * 4 + 250);
    EXPECT_EQ(smallCount, 5);
    EXPECT_EQ(measureTextDesignUnits(large, "ab c\nd", &largeCount), small);
    EXPECT_EQ(largeCount, smallCount);
    // The scale is 37 / 1000 = 0.037, so one measurement in design units serves any size of the
    // face.
    EXPECT_NEAR(small * big->scale, 1650 * 0.037f, 1e-3);
    int32_t none = -1;
    EXPECT_EQ(measureTextDesignUnits(params, "", &none), 0.0f);
    EXPECT_EQ(none, 0);
}
