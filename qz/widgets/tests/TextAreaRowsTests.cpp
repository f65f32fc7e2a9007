// The text area's line splitting, measuring, the row-count tree and the lazy wrapping of rows, with the
// fixed-metrics font (10 px a character at 20 px).
#include "qz/widgets/QZTextAreaRows.h"

#include "qz/text/Font.h"
#include "qz/text/TextDrawParams.h"
#include "qz/widgets/tests/StyleEditFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace qz::testing {
namespace {

class TextAreaRowsFixture : public StyleEditFixture {
protected:
    void SetUp() override {
        StyleEditFixture::SetUp();
        font = toolkit->fonts.getFont(description, FontRegistry::kCreate);
        ASSERT_NE(font, nullptr);
        params.initFromFont(font);
        metrics = {&params, font->scale, 20.0f};
    }
    void TearDown() override {
        params = TextDrawParams();
        if (font) GlyphRunSource::release(font);
        StyleEditFixture::TearDown();
    }
    // The two ways lines are found: over the text, and while copying it (to an aligned target and to one
    // a byte off, which are stored differently).
    struct SplitBy {
        bool copy;
        size_t offset;
        const char* name;
    };
    static constexpr SplitBy kSplitters[] = {
        {false, 0, " (split)"}, {true, 0, " (copied)"}, {true, 1, " (copied, unaligned)"}};
    // Splits `source` the given way; a copy must hold the same bytes and the lines must refer to it.
    void splitBy(const SplitBy& by, const std::string& source) {
        text = source;
        if (!by.copy) {
            rows.split(text, nullptr);
            return;
        }
        copied.assign(text.size() + 32, '#');
        char* target =
            copied.data() + (16 - reinterpret_cast<uintptr_t>(copied.data()) % 16) % 16 + by.offset;
        rows.copyAndSplit(text, target, nullptr);
        text.assign(text.size(), '?'); // the source is no longer looked at
        EXPECT_TRUE(std::string_view(target, source.size()) == source) << "the copy differs" << by.name;
        EXPECT_EQ(target[source.size()], '#') << "a byte past the copy was written" << by.name;
        if (rows.lineCount() > 0) {
            EXPECT_EQ(rows.span(0).data(), target);
        }
    }
    // Long texts are told apart by where their spans first differ.
    void expectSpans(const std::string& expected, const std::string& what) {
        const std::string got = spans();
        if (got == expected) return;
        const size_t at = size_t(
            std::mismatch(got.begin(), got.begin() + std::ptrdiff_t(std::min(got.size(), expected.size())),
                          expected.begin())
                .first -
            got.begin());
        const size_t from = at > 20 ? at - 20 : 0;
        ADD_FAILURE() << what << ": the spans differ at byte " << at << ": "
                      << ::testing::PrintToString(got.substr(from, 40)) << " instead of "
                      << ::testing::PrintToString(expected.substr(from, 40));
    }
    // Every line's span joined with "|".
    std::string spans() const {
        std::string out;
        for (int32_t i = 0; i < rows.lineCount(); ++i)
            out += (i ? "|" : "") + std::string(rows.span(i));
        return out;
    }
    // The cached rows must cover their lines without gaps, in order, and match the tree's counts.
    void expectCacheConsistent(int32_t wrapWidth) {
        const auto& cache = rows.rowCache();
        ASSERT_FALSE(cache.empty());
        size_t k = 0;
        while (k < cache.size()) {
            const int32_t line = cache[k].line;
            const std::string_view span = rows.span(line);
            int32_t at = rows.line(line).start, count = 0;
            for (; k < cache.size() && cache[k].line == line; ++k, ++count) {
                EXPECT_EQ(cache[k].start, at) << "line " << line;
                if (count > 0) {
                    EXPECT_LE(cache[k].width, wrapWidth) << "line " << line;
                }
                at += cache[k].length;
            }
            EXPECT_EQ(at, rows.line(line).start + int32_t(span.size())) << "line " << line;
            EXPECT_EQ(rows.tree().count(line), count) << "line " << line;
            if (k < cache.size()) {
                EXPECT_EQ(cache[k].line, line + 1);
            }
        }
    }

    Font* font = nullptr;
    TextDrawParams params;
    TextAreaMetrics metrics;
    TextAreaRows rows;
    std::string text;
    std::vector<char> copied;
};

TEST_F(TextAreaRowsFixture, SplitsAtEveryKindOfLineBreakWithoutAnEmptyLastLine) {
    struct Case {
        const char* text;
        const char* spans;
    };
    const Case cases[] = {
        {"a\nb\n", "a|b"}, {"a\r\nb", "a|b"}, {"a\rb", "a|b"},   {"\n\nx", "||x"},
        {"", ""},          {"a\r\n", "a"},    {"\r\r\n", "|"},   {"a\n\r\nb\r", "a||b"},
        {"one", "one"},    {"x\n\n", "x|"},   {"\r\n\r\n", "|"}, {"a\n\rb", "a||b"},
    };
    for (const Case& c : cases) {
        for (const SplitBy by : kSplitters) {
            splitBy(by, c.text);
            EXPECT_EQ(spans(), c.spans)
                << "text " << ::testing::PrintToString(std::string(c.text)) << by.name;
            EXPECT_EQ(rows.tree().total(), rows.lineCount());
            EXPECT_EQ(rows.measuredCount(), 0);
        }
    }
}

// Long texts are searched for breaks 64 bytes at a time: breaks on the edges of those steps (and of the
// 16-byte vectors inside them), a CR LF cut by one and a break in the last bytes after them must split as
// in a short text, and a copy must hold every byte, also past a megabyte where it is stored differently.
TEST_F(TextAreaRowsFixture, SplitsLongTextsWithBreaksAcrossSearchSteps) {
    const std::string a15(15, 'a'), a16(16, 'a'), a30(30, 'a'), a31(31, 'a'), b16(16, 'b'), c13(13, 'c');
    const std::string a63(63, 'a'), a64(64, 'a'), a127(127, 'a'), b64(64, 'b');
    struct Case {
        std::string text;
        std::string spans;
    };
    // Lines of varied lengths ending in every kind of break, joined as the expected spans.
    auto manyLines = [](int count) {
        Case c;
        for (int i = 0; i < count; ++i) {
            const std::string line = "line " + std::to_string(i) + std::string(size_t(i * 7 % 90), 'x');
            c.text += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
            c.spans += (i ? "|" : "") + line;
        }
        return c;
    };
    const Case cases[] = {
        {a15 + "\r\n" + b16 + b16, a15 + "|" + b16 + b16}, // CR LF cut by a vector
        {a31 + "\n", a31},                                 // LF the last byte of a vector and the text
        {a30 + "\r\n", a30},
        {a16 + "\n\n" + b16 + "\r\r\n" + c13, a16 + "||" + b16 + "||" + c13},
        {a15 + "\r" + b16 + b16, a15 + "|" + b16 + b16},
        {a31 + "\r\nb", a31 + "|b"},
        {a16 + a16 + a16 + "\n" + c13 + "\r", a16 + a16 + a16 + "|" + c13},
        {a63 + "\r\n" + b64 + b64, a63 + "|" + b64 + b64}, // CR LF cut by a step
        {a63 + "\n" + b64, a63 + "|" + b64},               // LF the last byte of a step
        {a64 + "\n" + b64, a64 + "|" + b64},               // LF the first byte of a step
        {a127 + "\n", a127},                               // LF ending the text at a step's end
        {a63 + "\r" + b64 + "\r", a63 + "|" + b64},        // lone CRs at a step's edges
        {a127 + "\r\nb", a127 + "|b"},                     // the LF of a CR LF in the last bytes
        {b64 + b64 + "\r\n", b64 + b64},
        manyLines(40),
        manyLines(25000), // past a megabyte
    };
    for (const Case& c : cases) {
        for (const SplitBy by : kSplitters) {
            splitBy(by, c.text);
            expectSpans(c.spans, "text of " + std::to_string(c.text.size()) + " bytes" + by.name);
            EXPECT_EQ(rows.tree().total(), rows.lineCount());
        }
    }
}

TEST_F(TextAreaRowsFixture, MeasuresTheFirstTenLinesAtOnceAndTheRestOnDemand) {
    for (int i = 0; i < 30; ++i)
        text += std::string(size_t(i % 7 + 1), 'm') + "\n";
    rows.split(text, &metrics);
    EXPECT_EQ(rows.measuredCount(), 10);
    // Line 5 has 6 characters of 500 units: the widest of the first ten (lines 6 and 7 have 7 and 1).
    EXPECT_FLOAT_EQ(rows.widestWidth(), 3500.0f);
    EXPECT_EQ(rows.widestGlyphs(), 7);
    EXPECT_EQ(rows.textWidth(font->scale), int32_t(std::ceil(font->scale * 3500.0f + 0.25f * 7)));
    EXPECT_FALSE(rows.measureRange(metrics, 10, 12)); // 4, 5, 6 characters: nothing wider
    EXPECT_EQ(rows.measuredCount(), 13);
    EXPECT_FALSE(rows.allMeasured());
    EXPECT_FALSE(rows.measureRange(metrics, 0, 100));
    EXPECT_TRUE(rows.allMeasured());
    // An empty line still counts as measured.
    text = "\nab";
    rows.split(text, &metrics);
    EXPECT_FLOAT_EQ(rows.line(0).width, 0.001f);
    EXPECT_EQ(rows.measuredCount(), 2);
}

TEST_F(TextAreaRowsFixture, RowTreeAnswersLikeAPlainArrayOfCounts) {
    std::mt19937 rng(71);
    for (int32_t n : {1, 2, 7, 64, 1000}) {
        RowCountTree tree;
        tree.reset(n);
        std::vector<int32_t> counts(size_t(n), 1);
        for (int step = 0; step < 300; ++step) {
            const int32_t line = int32_t(rng() % uint32_t(n));
            const int32_t count = int32_t(rng() % 5); // lines of zero rows must be skipped by lineOfRow
            tree.setCount(line, count);
            counts[size_t(line)] = count;
        }
        int32_t sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            ASSERT_EQ(tree.rowsBefore(i), sum) << n << " line " << i;
            for (int32_t r = 0; r < counts[size_t(i)]; ++r)
                ASSERT_EQ(tree.lineOfRow(sum + r), i) << n;
            sum += counts[size_t(i)];
        }
        EXPECT_EQ(tree.total(), sum);
        EXPECT_EQ(tree.rowsBefore(n), sum);
        EXPECT_EQ(tree.lineOfRow(-5), 0);
        EXPECT_EQ(tree.lineOfRow(sum), n);
    }
}

TEST_F(TextAreaRowsFixture, WrapsOnlyTheLinesAroundTheVisibleRows) {
    // 1000 lines of three 8-letter words (80 px each, 90 with the space) at a 100 px wrap width: 3 rows.
    for (int i = 0; i < 1000; ++i)
        text += "aaaaaaaa bbbbbbbb cccccccc\n";
    rows.split(text, &metrics);
    rows.layoutRowWindow(metrics, 100, 600, 620);
    expectCacheConsistent(100);
    const int32_t first = rows.cacheFirstRow();
    EXPECT_LE(first, 598);
    EXPECT_GE(first + int32_t(rows.rowCache().size()), 622); // rows up to bottom + 1
    // Lines far from the window keep their single row.
    EXPECT_EQ(rows.tree().count(0), 1);
    EXPECT_EQ(rows.tree().count(999), 1);
    const int32_t wrapped = int32_t(rows.rowCache().size()) / 3;
    EXPECT_LT(wrapped, 20);
    EXPECT_EQ(rows.tree().total(), 1000 + 2 * wrapped);
    for (const TextAreaRow& r : rows.rowCache())
        EXPECT_EQ(r.width, 80) << r.line; // trailing space not counted

    // The same window at the same width is already there: the cache is kept as it is.
    const TextAreaRow* before = rows.rowCache().data();
    rows.layoutRowWindow(metrics, 100, first + 2, first + 10);
    EXPECT_EQ(rows.rowCache().data(), before);
    // Another width wraps again: one row a line.
    rows.layoutRowWindow(metrics, 1000, 0, 30);
    expectCacheConsistent(1000);
    EXPECT_EQ(rows.cacheFirstRow(), 0);
    for (const TextAreaRow& r : rows.rowCache())
        EXPECT_EQ(r.length, 26);
}

TEST_F(TextAreaRowsFixture, AWindowPastTheEndWrapsBackwardFromTheLastLine) {
    for (int i = 0; i < 50; ++i)
        text += "aaaa bbbb cccc dddd\n";
    rows.split(text, &metrics);
    rows.layoutRowWindow(metrics, 60, 5000, 5020);
    expectCacheConsistent(60);
    EXPECT_EQ(rows.rowCache().back().line, 49);
    // Enough lines above the end to fill the window.
    EXPECT_GE(int32_t(rows.rowCache().size()), 23);
    EXPECT_EQ(rows.tree().count(49), 4);
}

TEST_F(TextAreaRowsFixture, ALineThatClearlyFitsIsOneEstimatedRow) {
    text = "abc\nabcdefghij";
    rows.split(text, &metrics);
    rows.layoutRowWindow(metrics, 200, 0, 5);
    ASSERT_EQ(rows.rowCache().size(), 2u);
    // ceil(0.25 x bytes + scale x width): 3 characters of 10 px give ceil(0.75 + 30).
    EXPECT_EQ(rows.rowCache()[0].width, 31);
    EXPECT_EQ(rows.rowCache()[1].width, int32_t(std::ceil(0.25f * 10 + 100)));
}

TEST_F(TextAreaRowsFixture, RowOfAnOffsetWithAndWithoutWrap) {
    text = "first line\nsecond words here\n\nlast";
    rows.split(text, &metrics);
    struct Case {
        int32_t offset, wrapWidth, row;
    };
    const Case cases[] = {
        {0, 0, 0},   {10, 0, 0}, {11, 0, 1}, {28, 0, 1},  {29, 0, 2},  {30, 0, 3},  {-4, 0, 0},
        {999, 0, 3}, {0, 70, 0}, {6, 70, 1}, {11, 70, 2}, {18, 70, 3}, {24, 70, 4}, {29, 70, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rows.rowOfOffset(&metrics, c.wrapWidth, c.offset), c.row)
            << "offset " << c.offset << " width " << c.wrapWidth;
    }
    EXPECT_EQ(rows.rowOfOffset(nullptr, 70, 3), -1);
    rows.clear();
    EXPECT_EQ(rows.rowOfOffset(&metrics, 0, 0), -1);
}

} // namespace
} // namespace qz::testing
