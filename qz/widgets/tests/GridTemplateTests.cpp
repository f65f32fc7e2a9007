#include "qz/widgets/GridTemplate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qz {
namespace {

using Kind = GridTrackSizeKind;

GridTrack both(Kind kind, float value = 0.0f) {
    return {{kind, value}, {kind, value}};
}
GridTrack px(float value) {
    return both(Kind::Length, value);
}
// A lone fr value: minimum auto, maximum flex.
GridTrack fr(float value) {
    return {{Kind::Auto, 0.0f}, {Kind::Flex, value}};
}
GridTrack track(GridTrackSize minimum, GridTrackSize maximum) {
    return {minimum, maximum};
}

std::string describe(const std::vector<GridTrack>& tracks) {
    std::string s;
    for (const GridTrack& t : tracks) {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "[%d %g / %d %g] ", int(t.minimum.kind), double(t.minimum.value),
                      int(t.maximum.kind), double(t.maximum.value));
        s += buffer;
    }
    return s;
}

bool sameTracks(const std::vector<GridTrack>& a, const std::vector<GridTrack>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].minimum.kind != b[i].minimum.kind || a[i].minimum.value != b[i].minimum.value ||
            a[i].maximum.kind != b[i].maximum.kind || a[i].maximum.value != b[i].maximum.value)
            return false;
    }
    return true;
}

struct TrackListCase {
    const char* text;
    bool ok;
    std::vector<GridTrack> tracks; // what the list holds afterwards, also after a failure
};

TEST(GridTrackList, ReadsTheTableOfLists) {
    const GridTrack autoTrack = both(Kind::Auto);
    const TrackListCase cases[] = {
        {"", true, {}},
        {" \t\r\n", true, {}},
        {"100px 1fr auto", true, {px(100), fr(1), autoTrack}},
        {"100 1fr", true, {px(100), fr(1)}},
        {"100 fr", true, {fr(100)}},
        {"min-content max-content", true, {both(Kind::MinContent), both(Kind::MaxContent)}},
        {"2.5px .5fr 1e2", true, {px(2.5f), fr(0.5f), px(100)}},
        {"-20px", true, {px(-20)}},
        {"repeat(3, 50px 1fr)", true, {px(50), fr(1), px(50), fr(1), px(50), fr(1)}},
        {"repeat(2 auto)", true, {autoTrack, autoTrack}},
        {"10px repeat(2, )", true, {px(10)}},
        {"repeat(0, 1fr)", false, {}},
        {"repeat(128, 1fr)", false, {}},
        {"repeat(99999999999999999999, 1fr)", false, {}},
        {"repeat(auto-fill, 100px)", false, {}},
        {"10px repeat(2, 5px", false, {px(10)}},
        {"10px repeat(2, 5px [a] 6px)", false, {px(10)}},
        {"[a] 1fr [b c] 2fr [d]", true, {fr(1), fr(2)}},
        {"1fr [unclosed", true, {fr(1)}},
        {"minmax(100px, 1fr)", true, {track({Kind::Length, 100}, {Kind::Flex, 1})}},
        {"minmax(auto max-content)", true, {track({Kind::Auto, 0}, {Kind::MaxContent, 0})}},
        {"minmax( 10px ,20px )", true, {track({Kind::Length, 10}, {Kind::Length, 20})}},
        {"minmax(10px, 20px", false, {}},
        {"minmax(10px)", false, {}},
        {"fit-content(200px)", true, {both(Kind::FitContent, 200)}},
        {"fit-content( 30 px )", true, {both(Kind::FitContent, 30)}},
        {"fit-content(20%)", false, {}},
        {"fit-content(20)", false, {}},
        {"1frx", false, {px(1)}},
        {"1pxx", false, {px(1)}},
        {"autox", false, {}},
        {"5px %", false, {px(5)}},
        // Numbers a float cannot hold, and the forms only some C libraries read, are errors.
        {"nan", false, {}},
        {"inf", false, {}},
        {"1px infinity", false, {px(1)}},
        {"1e999", false, {}},
        {"-1e999px", false, {}},
        {"1e-999px 0.000e99999 -1e-50", true, {px(0), px(0), px(-0.0f)}},
        {"0x10", false, {px(0)}},
        // A negative fr would let the flex sum approach zero.
        {"1fr -1fr", false, {fr(1)}},
        {"minmax(0px, -2fr)", false, {}},
        {"-0fr", true, {fr(-0.0f)}},
    };
    for (const TrackListCase& c : cases) {
        std::vector<GridTrack> tracks = {px(7)}; // emptied first
        EXPECT_EQ(parseGridTrackList(c.text, tracks), c.ok) << c.text;
        EXPECT_TRUE(sameTracks(tracks, c.tracks)) << c.text << " gave " << describe(tracks);
    }
}

TEST(GridTrackList, AbsentTextIsAnEmptyList) {
    std::vector<GridTrack> tracks = {px(1)};
    EXPECT_TRUE(parseGridTrackList(nullptr, tracks));
    EXPECT_TRUE(tracks.empty());
}

TEST(GridTrackList, TrackReadersAdvanceTheCursor) {
    const char* text = "  minmax(1px, 2px) rest";
    const char* cursor = text;
    GridTrack t;
    ASSERT_TRUE(parseGridTrack(cursor, t));
    EXPECT_STREQ(cursor, " rest");
    GridTrackSize size;
    cursor = "12px)";
    ASSERT_TRUE(parseGridTrackSize(cursor, size));
    EXPECT_STREQ(cursor, ")");
    cursor = "7 )";
    ASSERT_TRUE(parseGridTrackSize(cursor, size));
    EXPECT_STREQ(cursor, ")"); // whitespace after a unitless number is passed over
    cursor = "\t\r\n x";
    skipGridWhitespace(cursor);
    EXPECT_STREQ(cursor, "x");
}

// The number is read the same whatever the process's locale says the decimal separator is.
TEST(GridTrackList, NumbersIgnoreTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    const char* commaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252"};
    bool switched = false;
    for (const char* name : commaLocales)
        switched = switched || std::setlocale(LC_NUMERIC, name) != nullptr;
    std::vector<GridTrack> tracks;
    const bool ok = parseGridTrackList("2.5px", tracks);
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(switched)
        << "no locale with a decimal comma is installed (scripts/setup.sh generates de_DE.UTF-8)";
    EXPECT_TRUE(ok);
    EXPECT_TRUE(sameTracks(tracks, {px(2.5f)})) << describe(tracks);
}

// Decimals of every shape read exactly as the C locale's strtof reads them.
TEST(GridTrackList, RandomDecimalsReadAsStrtof) {
    std::mt19937 rng(4711);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        if (rng() % 4 == 0) text += rng() % 2 ? '-' : '+';
        const int intDigits = int(rng() % 9);
        for (int d = 0; d < intDigits; ++d)
            text += char('0' + rng() % 10);
        if (intDigits == 0 || rng() % 2) {
            text += '.';
            const int fracDigits = int(rng() % 10) + (intDigits == 0 ? 1 : 0);
            for (int d = 0; d < fracDigits; ++d)
                text += char('0' + rng() % 10);
        }
        if (rng() % 3 == 0) {
            text += rng() % 2 ? 'e' : 'E';
            if (rng() % 2) text += rng() % 2 ? '-' : '+';
            text += std::to_string(rng() % 31);
        }
        const float expected = std::strtof(text.c_str(), nullptr);
        std::vector<GridTrack> tracks;
        ASSERT_TRUE(parseGridTrackList((text + "px").c_str(), tracks)) << text;
        ASSERT_EQ(tracks.size(), 1u) << text;
        EXPECT_EQ(tracks[0].minimum.kind, Kind::Length) << text;
        EXPECT_EQ(std::memcmp(&tracks[0].minimum.value, &expected, sizeof expected), 0)
            << text << " read as " << tracks[0].minimum.value << ", strtof gives " << expected;
    }
}

// A buffer sized exactly to its text, so that a read past the terminator is caught by the sanitizer.
std::unique_ptr<char[]> randomText(std::mt19937& rng, size_t length) {
    static const char alphabet[] = " \t\r\n/.\"'()[],+-eEfrpx0123456789autominmaxfit-contentrepeat";
    std::unique_ptr<char[]> text(new char[length + 1]);
    for (size_t i = 0; i < length; ++i) {
        const uint32_t r = rng();
        char c = (r & 1) ? alphabet[(r >> 1) % (sizeof alphabet - 1)] : char((r >> 1) % 255 + 1);
        text[i] = c;
    }
    text[length] = '\0';
    return text;
}

TEST(GridTemplateText, RandomBytesStopAtTheTerminator) {
    std::mt19937 rng(99);
    for (int i = 0; i < 20000; ++i) {
        const size_t length = rng() % 80;
        std::unique_ptr<char[]> text = randomText(rng, length);
        std::vector<GridTrack> tracks;
        parseGridTrackList(text.get(), tracks);
        for (const GridTrack& t : tracks) {
            EXPECT_TRUE(std::isfinite(t.minimum.value) && std::isfinite(t.maximum.value));
            EXPECT_FALSE(t.maximum.kind == Kind::Flex && t.maximum.value < 0.0f);
        }
        std::vector<GridArea> areas;
        int32_t rows = -1;
        int32_t columns = -1;
        EXPECT_TRUE(parseGridTemplateAreas(text.get(), areas, rows, columns));
        for (const GridArea& a : areas) {
            // Areas that are not rectangles may end before they start; the lines stay in range.
            EXPECT_GE(a.rowStart, 1);
            EXPECT_GE(a.columnStart, 1);
            EXPECT_LE(int(a.rowEnd), std::min(rows + 1, 127));
            EXPECT_LE(int(a.columnEnd), 127);
        }
    }
}

struct AreaRect {
    const char* name;
    int rowStart, rowEnd, columnStart, columnEnd;
};

struct AreaCase {
    const char* text;
    int32_t rows;
    int32_t columns;
    std::vector<AreaRect> areas; // in order of first appearance
};

TEST(GridTemplateAreas, ReadsTheTableOfTemplates) {
    const AreaCase cases[] = {
        {"", 0, 0, {}},
        {"\"header header\" \"side main\"",
         2,
         2,
         {{"header", 1, 2, 1, 3}, {"side", 2, 3, 1, 2}, {"main", 2, 3, 2, 3}}},
        {"'a . b'\n'. . b'", 2, 3, {{"a", 1, 2, 1, 2}, {"b", 1, 3, 3, 4}}},
        {"a b / c d", 2, 2, {{"a", 1, 2, 1, 2}, {"b", 1, 2, 2, 3}, {"c", 2, 3, 1, 2}, {"d", 2, 3, 2, 3}}},
        {"a b\nc", 2, 2, {{"a", 1, 2, 1, 2}, {"b", 1, 2, 2, 3}, {"c", 2, 3, 1, 2}}},
        // Empty rows are not counted; the column count comes from the first row with cells.
        {"'' \"x y z\" 'x'", 2, 3, {{"x", 1, 3, 1, 2}, {"y", 1, 2, 2, 3}, {"z", 1, 2, 3, 4}}},
        // Not a rectangle: the area runs from its first cell to the lines after its last.
        {"'a b' 'b a'", 2, 2, {{"a", 1, 3, 1, 3}, {"b", 1, 3, 2, 2}}},
        // A carriage return directly after a name is part of it; a leading one is whitespace.
        {"a\r b\n\rc", 2, 2, {{"a\r", 1, 2, 1, 2}, {"b", 1, 2, 2, 3}, {"c", 2, 3, 1, 2}}},
        // An unterminated quote ends with the text; names are compared byte for byte.
        {"'A a", 1, 2, {{"A", 1, 2, 1, 2}, {"a", 1, 2, 2, 3}}},
        {". .", 1, 2, {}},
    };
    for (const AreaCase& c : cases) {
        std::vector<GridArea> areas(1);
        int32_t rows = -1;
        int32_t columns = -1;
        EXPECT_TRUE(parseGridTemplateAreas(c.text, areas, rows, columns)) << c.text;
        EXPECT_EQ(rows, c.rows) << c.text;
        EXPECT_EQ(columns, c.columns) << c.text;
        ASSERT_EQ(areas.size(), c.areas.size()) << c.text;
        for (size_t i = 0; i < areas.size(); ++i) {
            const AreaRect& e = c.areas[i];
            EXPECT_EQ(areas[i].name.view(), e.name) << c.text;
            EXPECT_EQ(areas[i].rowStart, e.rowStart) << c.text << " " << e.name;
            EXPECT_EQ(areas[i].rowEnd, e.rowEnd) << c.text << " " << e.name;
            EXPECT_EQ(areas[i].columnStart, e.columnStart) << c.text << " " << e.name;
            EXPECT_EQ(areas[i].columnEnd, e.columnEnd) << c.text << " " << e.name;
        }
    }
}

// A byte holds the line numbers, and placements stop at line 127: cells beyond it must neither wrap
// around to low lines nor stretch an area past it.
TEST(GridTemplateAreas, CellsPastTheLastLineBelongToNoArea) {
    std::string text;
    for (int row = 0; row < 300; ++row)
        text += row == 0 || row == 125 || row == 299 ? "'a x'\n" : "'. x'\n";
    for (int column = 0; column < 300; ++column)
        text += column == 0 ? "'b" : column == 299 ? " b'" : " .";
    std::vector<GridArea> areas;
    int32_t rows = 0;
    int32_t columns = 0;
    parseGridTemplateAreas(text.c_str(), areas, rows, columns);
    EXPECT_EQ(rows, 301);
    EXPECT_EQ(columns, 2);
    ASSERT_EQ(areas.size(), 2u); // b sits on row 301 only: no area
    EXPECT_EQ(areas[0].name.view(), "a");
    EXPECT_EQ(areas[0].rowEnd, 127); // the cell on row 126 extended it; the one on row 300 did not
    EXPECT_EQ(areas[1].name.view(), "x");
    EXPECT_EQ(areas[1].rowStart, 1);
    EXPECT_EQ(areas[1].rowEnd, 127);

    std::string wide = "'c";
    for (int column = 1; column < 200; ++column)
        wide += " c";
    wide += "'";
    parseGridTemplateAreas(wide.c_str(), areas, rows, columns);
    EXPECT_EQ(columns, 200);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_EQ(areas[0].columnStart, 1);
    EXPECT_EQ(areas[0].columnEnd, 127);
}

} // namespace
} // namespace qz
