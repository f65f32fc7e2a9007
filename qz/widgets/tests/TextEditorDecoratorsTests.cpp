// The code editor's painters on a bare engine with the fixed-metric font (10 px characters, 20 px rows,
// tabs 40 px): the number column's width and numbers, the padding column, the caret-line fill, the
// indentation guides through blank lines and from above the view, and marker fills. Paint output is
// compared as command streams against the same primitives drawn by hand.
#include "StyleEditFixture.h"

#include "qz/widgets/TextEditorDecorators.h"

#include <string>

namespace qz::testing {
namespace {

using namespace qz::decorators;

constexpr uint32_t kDecoNumberColor = 0xff383942u;
constexpr uint32_t kDecoActiveNumberColor = 0xffc6c6c6u;
constexpr uint32_t kDecoGuideColor = 0xff2c2d32u;
constexpr uint32_t kDecoLineColor = 0xff29282eu;
constexpr uint32_t kDecoMarkerColor = 0x55005ceau;
constexpr uint32_t kDecoActiveMarkerColor = 0xff6a5c51u;

// Joins n lines of "x" without a final line break, so the text has exactly n blocks for n of 1 or
// more: 3 gives "x\nx\nx".
std::string decoLines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += i ? "\nx" : "x";
    return text;
}

// Also keeps every fill as "x,y,w,h" with its colour, for tests that look at fills only.
class DecoFillRecorder final : public StyleEditRecorder {
public:
    void fillRect(DrawList* list, const jx::RectT<int>& r, uint32_t color) override {
        fills.push_back({r, color});
        StyleEditRecorder::fillRect(list, r, color);
    }
    struct Fill {
        jx::RectT<int> rect;
        uint32_t color;
    };
    std::vector<Fill> fills;
};

class TextEditorDecorators : public StyleEditFixture {
protected:
    void SetUp() override {
        StyleEditFixture::SetUp();
        edit->setMultiline(true);
    }
    // The fills in `color` of one paint through the fill recorder.
    std::vector<jx::RectT<int>> fillsIn(uint32_t color, jx::RectT<int> clip = {0, 0, 300, 200}) {
        // This recorder lives only in this call, so the fixture's recorder must be set again
        // before the return.
        DecoFillRecorder fills;
        edit->setListener(&fills);
        list.clear();
        edit->paint(&list, clip, description, 0xff000000u);
        edit->setListener(&recorder);
        std::vector<jx::RectT<int>> out;
        for (const DecoFillRecorder::Fill& f : fills.fills)
            if (f.color == color) out.push_back(f.rect);
        return out;
    }
};

// The count has a floor of 4 and steps up at 10000, 100000 and so on. The last cases matter
// because 1000000000 is the largest power of ten an int32_t holds, so a limit multiplied by ten
// once more would overflow.
TEST(TextEditorDecoratorDigits, CountsDigitsOfAtLeastAThousand) {
    struct Case {
        int32_t blocks;
        int32_t digits;
    };
    const Case cases[] = {{0, 4},         {1, 4},           {999, 4},       {1000, 4},
                          {9999, 4},      {10000, 5},       {99999, 5},     {100000, 6},
                          {999999999, 9}, {1000000000, 10}, {INT32_MAX, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(LineNumberDecorator::digitCount(c.blocks), c.digits) << c.blocks;
}

// Each digit takes 10 px: 9999 blocks fit the least width of 4 digits, 40 px, and 10000 need 5
// digits, 50 px.
TEST_F(TextEditorDecorators, NumberColumnWidensPastNineThousandNineHundredNinetyNineBlocks) {
    struct Case {
        int lines;
        int32_t width;
    };
    const Case cases[] = {{1, 40}, {9999, 40}, {10000, 50}, {100000, 60}};
    LineNumberDecorator numbers;
    edit->addGutterDecorator(&numbers, true);
    for (const Case& c : cases) {
        edit->setText(jx::ImmutableString::fromView(decoLines(c.lines)));
        EXPECT_EQ(edit->getBlockCount(), c.lines);
        EXPECT_EQ(edit->getGutterWidth(), c.width) << c.lines;
    }
}

// The 5 px are scaled by dpi / 96 and rounded for one digit before the four digits are multiplied:
// at 144 dpi 7.5 becomes 8, so the column is 32 px and not 30.
TEST_F(TextEditorDecorators, NumberColumnWithoutAFontCountsFivePixelsADigit) {
    struct Case {
        uint16_t dpi;
        int32_t width;
    };
    const Case cases[] = {{96, 20}, {144, 32}, {192, 40}};
    StyleEdit bare;
    LineNumberDecorator numbers;
    for (const Case& c : cases) {
        bare.setDpi(c.dpi);
        EXPECT_EQ(numbers.getWidth(&bare), c.width) << c.dpi;
    }
}

// An empty text still has one block, and the caret is in it, so its number has the active colour.
// It is right-aligned in 40 px: 40 - 10 = 30.
TEST_F(TextEditorDecorators, EmptyTextShowsNumberOneInAFourDigitColumn) {
    LineNumberDecorator numbers;
    numbers.color = kDecoNumberColor;
    numbers.activeColor = kDecoActiveNumberColor;
    edit->addGutterDecorator(&numbers, true);
    edit->setText("");
    ASSERT_EQ(edit->getGutterWidth(), 40);
    // The paint is taken as a string first; the expect calls then draw the wanted stream, and
    // their order counts as much as their values.
    const std::string got = painted();
    expectRect({0, 0, 40, 200}, kStyleEditGutterColor);
    expectText(30, 0, "1", kDecoActiveNumberColor);
    EXPECT_EQ(got, drawnByHand());
}

TEST_F(TextEditorDecorators, NumbersAreRightAlignedAndTheCaretBlockIsActive) {
    LineNumberDecorator numbers;
    numbers.color = kDecoNumberColor;
    numbers.activeColor = kDecoActiveNumberColor;
    GutterPadding padding;
    padding.width = 20;
    edit->addGutterDecorator(&numbers, true);
    edit->addGutterDecorator(&padding, false);
    edit->setText(jx::ImmutableString::fromView(decoLines(12)));
    // Block 10 starts at y 200, just at the clip's bottom edge, so the active number is the one in
    // the extra row that has no text painted.
    edit->placeCaret(edit->getBlock(10), 0, false, true);
    ASSERT_EQ(edit->getGutterWidth(), 60);
    // 12 rows of 20 px in a 200 px clip: ten rows of text; the numbers also reach the row whose top is
    // the clip's bottom edge.
    const std::string got = painted();
    for (int i = 0; i < 10; ++i)
        expectText(60, float(20 * i), "x");
    expectRect({0, 0, 60, 200}, kStyleEditGutterColor);
    for (int i = 0; i < 11; ++i) {
        const std::string n = std::to_string(i + 1);
        // Right-aligned to the number column's 40 px, not to the gutter's 60: "9" starts at 30 and
        // "10" at 20.
        expectText(float(40 - 10 * int(n.size())), float(20 * i), n,
                   i == 10 ? kDecoActiveNumberColor : kDecoNumberColor);
    }
    EXPECT_EQ(got, drawnByHand());
}

// The alpha byte alone decides: 0x00ffffff draws nothing though its colour bits are set, and an
// alpha of 1 is enough to draw.
TEST_F(TextEditorDecorators, PaddingFillsOnlyWithAnOpaqueEnoughColour) {
    struct Case {
        uint32_t fill;
        bool drawn;
    };
    const Case cases[] = {{0, false}, {0x00ffffffu, false}, {0x01000000u, true}, {0xff102030u, true}};
    GutterPadding padding;
    padding.width = 20;
    edit->addGutterDecorator(&padding, false);
    edit->setText("a");
    for (const Case& c : cases) {
        padding.fillColor = c.fill;
        const std::string got = painted();
        expectText(20, 0, "a");
        expectRect({0, 0, 20, 200}, kStyleEditGutterColor);
        if (c.drawn) expectRect({0, 0, 20, 200}, c.fill);
        EXPECT_EQ(edit->getGutterWidth(), 20);
        EXPECT_EQ(got, drawnByHand()) << std::hex << c.fill;
    }
}

// Offset 5 lies in "def", which starts at 4. Selecting 4 to 6 removes the line fill and gives a
// selection fill of two characters, 20 px; the range 5 to 5 is empty and leaves the highlight in
// place.
TEST_F(TextEditorDecorators, LineHighlightCoversTheCaretParagraphUnlessTextIsSelected) {
    struct Case {
        int32_t caret;
        int32_t selectFrom, selectTo; // -1: no selection
        int highlightedRow;           // -1: none
    };
    const Case cases[] = {{0, -1, -1, 0}, {5, -1, -1, 1}, {5, 4, 6, -1}, {5, 5, 5, 1}};
    LineHighlighter line;
    line.color = kDecoLineColor;
    edit->addSyntaxHighlighter(&line, true);
    edit->setText("abc\ndef");
    for (const Case& c : cases) {
        edit->selectNone();
        edit->placeCaretAtOffset(c.caret, false, true);
        if (c.selectFrom >= 0) edit->selectRange(c.selectFrom, c.selectTo);
        const std::string got = painted();
        if (c.highlightedRow >= 0) expectRect({0, 20 * c.highlightedRow, 300, 20}, kDecoLineColor);
        if (c.selectFrom >= 0 && c.selectTo > c.selectFrom)
            expectRect({0, 20, 20, 20}, kStyleEditSelectionColor);
        expectText(0, 0, "abc");
        expectText(0, 20, "def");
        EXPECT_EQ(got, drawnByHand()) << c.caret << " " << c.selectFrom;
    }
}

// A 60 px view holds six characters, so each four-letter word gets its own row. The three rows are
// covered by a single 60 px high fill, not by one per row.
TEST_F(TextEditorDecorators, LineHighlightSpansEveryRowOfAWrappedParagraph) {
    LineHighlighter line;
    line.color = kDecoLineColor;
    edit->addSyntaxHighlighter(&line, true);
    edit->setWrap(true);
    edit->setViewSize(60, 200);
    edit->setText("aaaa bbbb cccc\nz");
    edit->placeCaretAtOffset(0, false, true);
    ASSERT_EQ(edit->firstBlock()->height, 60);
    EXPECT_EQ(fillsIn(kDecoLineColor, {0, 0, 60, 200}), (std::vector<jx::RectT<int>>{{0, 0, 60, 60}}));
}

// Each tab level has a 1 px guide at its left edge, here x 0 and x 40, and the inner guide is
// drawn first. In the first case the guide at 40 covers rows 1 to 3, y 20 to 80, and the one at 0
// also takes in the one-tab row, to y 100.
TEST_F(TextEditorDecorators, IndentGuides) {
    struct Case {
        const char* name;
        const char* text;
        int32_t scrollY;
        // With 70 px four rows are at least partly visible, and the guides then run to the bottom
        // of the fourth, y 80, past the clip.
        int32_t clipHeight;
        std::vector<jx::RectT<int>> guides; // in drawing order
    };
    const Case cases[] = {
        // The blank line keeps both guides; the one-tab line closes the second at the last two-tab row.
        {"through a blank line", "a\n\t\tb\n\n\t\tc\n\td\ne", 0, 200, {{40, 20, 1, 60}, {0, 20, 1, 80}}},
        {"spaces give none", "a\n    b\n\n    c\nd", 0, 200, {}},
        // Scrolled so that the two-tab line lies above the view: its guides start at the top edge.
        {"reaching in from above", "a\n\t\tb\n\n\t\tc\n\td\ne", 40, 200, {{40, 0, 1, 40}, {0, 0, 1, 60}}},
        // Only four rows visible: the guides end at the last visible row.
        {"ending at the last visible row",
         "a\n\t\tb\n\n\t\tc\n\td\ne",
         0,
         70,
         {{40, 20, 1, 60}, {0, 20, 1, 60}}},
        {"one level", "a\n\tb\n\tc\nd", 0, 200, {{0, 20, 1, 40}}},
    };
    IndentGuideHighlighter guides;
    guides.guideColor = kDecoGuideColor;
    edit->addSyntaxHighlighter(&guides, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit->setText(c.text);
        edit->placeCaretAtOffset(0, false, true);
        edit->scrollY = c.scrollY;
        EXPECT_EQ(fillsIn(kDecoGuideColor, {0, 0, 300, c.clipHeight}), c.guides);
        edit->scrollY = 0;
    }
}

TEST_F(TextEditorDecorators, GuideWidthFollowsTheDpi) {
    IndentGuideHighlighter guides;
    guides.guideColor = kDecoGuideColor;
    edit->addSyntaxHighlighter(&guides, false);
    edit->setDpi(192);
    edit->setText("a\n\tb\nc");
    EXPECT_EQ(fillsIn(kDecoGuideColor), (std::vector<jx::RectT<int>>{{0, 20, 2, 20}}));
}

// Markers set by hand; onCaretMoved and updateMarkers do nothing.
class DecoFixedMarkers final : public AbstractMarkerHighlighter {
public:
    void onCaretMoved(StyleEdit*) override {}
    void updateMarkers(StyleEdit* edit) override {
        for (const auto& [from, to] : ranges) {
            Marker m;
            edit->toPosition(m.start, from, true);
            edit->toPosition(m.end, to, false);
            // Keeps a marker within one block, so a range must not cross a line break: its end
            // offset would then be counted in the wrong block. The range 8 to 13 becomes offsets 0
            // to 5 of block 1.
            m.end.block = m.start.block;
            m.offset = from;
            markers.push_back(m);
        }
    }
    std::vector<std::pair<int32_t, int32_t>> ranges;
};

// A marker is active when the caret is inside it or at its end, as with caret 3 and the range 0 to
// 3. The caret line is filled only when the caret's own block has a marker: caret 14 is in block
// 1, so a marker in block 0 gives no line fill and the range 9 to 11 does.
TEST_F(TextEditorDecorators, MarkersFillTheirFragmentsAndTheCaretsMarkerIsActive) {
    struct Case {
        const char* name;
        int32_t caret;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        // One rectangle per text fragment: the range 2 to 5 covers the "e", the space and the "t",
        // so one marker gives three fills of 10 px.
        std::vector<jx::RectT<int>> ordinary, active;
        int caretLine; // -1: none
    };
    // "one two" / "three x": block 1 starts at offset 8.
    const Case cases[] = {
        {"caret in the second",
         5,
         {{0, 3}, {4, 7}, {8, 13}},
         {{0, 0, 30, 20}, {0, 20, 50, 20}},
         {{40, 0, 30, 20}},
         0},
        {"caret at a marker end", 3, {{0, 3}}, {}, {{0, 0, 30, 20}}, 0},
        {"caret elsewhere", 14, {{0, 3}}, {{0, 0, 30, 20}}, {}, -1},
        {"across a space", 14, {{2, 5}}, {{20, 0, 10, 20}, {30, 0, 10, 20}, {40, 0, 10, 20}}, {}, -1},
        {"inside a word", 14, {{9, 11}}, {{10, 20, 20, 20}}, {}, 1},
    };
    DecoFixedMarkers markers;
    markers.caretLineColor = kDecoLineColor;
    markers.markerColor = kDecoMarkerColor;
    markers.activeMarkerColor = kDecoActiveMarkerColor;
    edit->addSyntaxHighlighter(&markers, false);
    edit->setText("one two\nthree x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        markers.ranges = c.ranges;
        // The text is the same in each case, so the markers have to be rebuilt by hand from the
        // new ranges.
        markers.onTextChanged(edit.get());
        edit->placeCaretAtOffset(c.caret, false, true);
        const std::string got = painted();
        if (c.caretLine >= 0) expectRect({0, 20 * c.caretLine, 300, 20}, kDecoLineColor);
        // Block 0's fills come before block 1's.
        for (int row = 0; row < 2; ++row) {
            // Ordinary fills are expected before active ones in a row. That matches the
            // left-to-right order only while no case has an active marker left of an ordinary one
            // in the same row.
            for (const jx::RectT<int>& r : c.ordinary)
                if (r.y == 20 * row) expectRect(r, kDecoMarkerColor);
            for (const jx::RectT<int>& r : c.active)
                if (r.y == 20 * row) expectRect(r, kDecoActiveMarkerColor);
        }
        expectText(0, 0, "one");
        expectText(40, 0, "two");
        expectText(0, 20, "three");
        expectText(60, 20, "x");
        EXPECT_EQ(got, drawnByHand());
        EXPECT_EQ(markers.nextMarker, -1); // reset by the foreground pass
    }
}

TEST_F(TextEditorDecorators, MarkersAboveTheViewAreSkipped) {
    DecoFixedMarkers markers;
    markers.markerColor = kDecoMarkerColor;
    edit->addSyntaxHighlighter(&markers, false);
    edit->setText("ab\ncd\nef");
    // The blocks start at 0, 3 and 6, so there is one marker in each: "a", "c" and "ef".
    markers.ranges = {{0, 1}, {3, 4}, {6, 8}};
    markers.onTextChanged(edit.get());
    // The caret is in the first marker, which is scrolled away, so both visible markers have the
    // ordinary colour.
    edit->placeCaretAtOffset(0, false, true);
    edit->scrollY = 20;
    const std::string got = painted({0, 0, 300, 40});
    // Line layers come before the text; "ab" above the view and its marker are not painted.
    expectRect({0, 0, 10, 20}, kDecoMarkerColor);
    expectRect({0, 20, 20, 20}, kDecoMarkerColor);
    expectText(0, 0, "cd");
    expectText(0, 20, "ef");
    EXPECT_EQ(got, drawnByHand());
}

} // namespace
} // namespace qz::testing
