// Layout of the engine: fragments, measuring, wrapping with its break rules, hanging indent, alignment,
// baselines of inline content, hit testing, the caret rectangle, scrolling, and huge lines.
#include "StyleEditFixture.h"

#include "qz/css/ValueHandles.h"

namespace qz::testing {
namespace {

using StyleEditLayout = StyleEditFixture;

// An inline object twice as tall as the text line, sitting on the baseline.
class StyleEditTallContent : public TextFragmentContent {
public:
    int32_t getWidth(StyleEditBlock*, Font*, StyleEditFragment*) override { return 30; }
    int32_t getHeight(StyleEditBlock*, Font*, StyleEditFragment*) override { return 40; }
    // The baseline lies 32 pixels below the top, leaving 8 below it. Text has its baseline at 16
    // of 20, so text beside this object has to move down by 32 - 16 = 16.
    int32_t getAscent(StyleEditBlock*, Font*, StyleEditFragment*) override { return 32; }
};

// Turns the literal text "<big>" into the tall object and leaves all other text to the base class,
// so ordinary fragments are treated as usual.
class StyleEditTallFactory : public TextFragmentContentFactory {
public:
    TextFragmentContent* create(std::string_view text, int32_t length) override {
        // The view may run on past the candidate, so only its first length bytes are compared. The
        // factory keeps no pointer to the object it creates.
        if (text.substr(0, size_t(length)) == "<big>") return new StyleEditTallContent;
        return TextFragmentContentFactory::create(text, length);
    }
};

TEST_F(StyleEditLayout, BlocksSplitIntoFragments) {
    struct Case {
        const char* text;
        const char* fragments;
    };
    // Letters, digits, "_", "%" and multi-byte characters run together into one fragment, while
    // each space, tab and other punctuation mark gets its own. CR LF is a single fragment.
    const Case cases[] = {
        {"a  b", "a| | |b"},
        {"x.y", "x|.|y"},
        {"foo_bar%", "foo_bar%"},
        {"", ""},
        {"\r\n", "\r\n"},
        {"\ta\t", "\t|a|\t"},
        {"gr\xC3\xBC\xC3\x9F"
         "e, du",
         "gr\xC3\xBC\xC3\x9F"
         "e|,| |du"},
        {"a\r\n", "a|\r\n"},
    };
    edit->setMultiline(true);
    for (const Case& c : cases) {
        edit->setText(c.text);
        EXPECT_EQ(fragments(0), c.fragments) << c.text;
    }
    edit->setText("");
    // The joined string is empty both for no fragment and for one empty fragment, so the count is
    // checked too: an empty block still holds one fragment, of length 0.
    ASSERT_EQ(edit->firstBlock()->fragments.size(), 1u);
    EXPECT_EQ(edit->firstBlock()->fragments[0].length, 0);
    edit->setText("\r\n");
    ASSERT_EQ(edit->firstBlock()->fragments.size(), 1u);
    EXPECT_TRUE(edit->firstBlock()->fragments[0].isLineBreak());
    EXPECT_EQ(edit->firstBlock()->fragments[0].length, 2);
    // Whitespace before the first word and after the last one is marked.
    edit->setText("  a b  ");
    // The reference points into the current block, so it must not be used after another setText.
    // The text splits into space, space, a, space, b, space, space, which puts the inner space at
    // index 3.
    const auto& f = edit->firstBlock()->fragments;
    ASSERT_EQ(f.size(), 7u);
    // The mask 0xC keeps just the two whitespace marks, so other flags on the fragment don't
    // disturb the comparison.
    EXPECT_EQ(f[0].flags & 0xC, StyleEdit::Fragment::kLeadingWhitespace);
    EXPECT_EQ(f[3].flags & 0xC, 0u);
    EXPECT_EQ(f[6].flags & 0xC, StyleEdit::Fragment::kTrailingWhitespace);
}

// The record the engine measures with carries the font-feature list of its handle, and its shaping mode
// turns to ligatures only when the list has features and the mode was plain.
TEST_F(StyleEditLayout, TheDrawRecordCarriesTheFontFeatures) {
    const css::CSSValue features[2] = {css::CSSValue::integer(1), css::CSSValue::integer(2)};
    // The handle refers to the array itself, as the pointer comparisons below show. The array must
    // therefore stay alive for as long as the handle is in use.
    const uint16_t handle = css::registerValueHandle(features, 2);
    ASSERT_NE(handle, 0);
    struct Case {
        int16_t handle;
        uint8_t shapingBefore;
        const css::CSSValue* list;
        uint8_t count;
        uint8_t shapingAfter;
    };
    // Features turn shaping 0 into 2 but leave a mode of 1 alone. Handle 0 means no list, and
    // shaping stays as it was.
    const Case cases[] = {
        {int16_t(handle), 0, features, 2, 2},
        {int16_t(handle), 1, features, 2, 1},
        {0, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        edit->setFontFeatures(c.handle);
        TextDrawParams params;
        params.shaping = c.shapingBefore;
        edit->fillTextDrawParams(params);
        EXPECT_EQ(params.fontFeatures, c.list);
        EXPECT_EQ(params.fontFeatureCount, c.count);
        EXPECT_EQ(params.shaping, c.shapingAfter);
        // A copy of the record keeps the list.
        const TextDrawParams copy = params;
        EXPECT_EQ(copy.fontFeatures, c.list);
        EXPECT_EQ(copy.fontFeatureCount, c.count);
    }
    // Drops the handles into this array before it goes out of scope. The last case has already set
    // the engine back to handle 0.
    css::invalidateValueHandles(features, features + 2);
}

TEST_F(StyleEditLayout, WidthsOfTextTabsAndLineBreaks) {
    edit->setMultiline(true);
    edit->setText("ab\tc\r\n");
    StyleEdit::Block* b = edit->firstBlock();
    Font* font = engineFont();
    // Each character is 10 pixels wide, so the fragments add up to 20 for "ab", 40 for the tab, 10
    // for "c" and 10 for the break: the 80 of the block width.
    EXPECT_EQ(edit->getFragmentWidth(&b->fragments[0], b, font), 20.0f);
    EXPECT_EQ(edit->getFragmentWidth(&b->fragments[1], b, font), 40.0f) << "a tab is four spaces";
    EXPECT_EQ(edit->getFragmentWidth(&b->fragments[3], b, font), 10.0f) << "a line break is as wide as \"-\"";
    EXPECT_EQ(b->width, 80);
    EXPECT_EQ(edit->getSpaceWidth(font), 10.0f);
    EXPECT_EQ(edit->getLineHeight(font), 20);
    EXPECT_EQ(edit->lineBaseline(b, font), 16);
    EXPECT_EQ(edit->getTextTop(b, font), 0);
    // Spacing is a share of the line height: 0.5 of 20 adds 10 pixels, 5 of them above the text.
    // That moves the baseline from 16 to 21 and the top from 0 to 5.
    edit->setLineSpacing(0.5f);
    EXPECT_EQ(edit->getLineHeight(font), 30);
    EXPECT_EQ(edit->lineBaseline(b, font), 21) << "the extra spacing splits above and below";
    EXPECT_EQ(edit->getTextTop(b, font), 5);

    // Without a space glyph (here without any font) a tab is one pixel wide.
    StyleEdit bare;
    bare.setText("\t");
    StyleEdit::Block* t = bare.firstBlock();
    EXPECT_EQ(bare.getFragmentWidth(&t->fragments[0], t, nullptr), 1.0f);
    EXPECT_EQ(bare.getLineHeight(nullptr), 10);
}

TEST_F(StyleEditLayout, WrappingBreakRulesIndentAndAlignment) {
    struct Case {
        const char* text;
        int32_t view;
        TextAlign align;
        int32_t fragment; // fragment to look at
        float x;          // its x
        int32_t rowTop;   // its row's top
        int32_t width;    // the block width
    };
    // In "hello, world" the first row ends at 70, and "world" would reach 120 in a view of 100, so
    // it wraps. "call (" would just fit into 60, but "(" must not be parted from "x", so both move
    // down and the widest row is "call " with 50. The list item wraps to x 20, the width of "- ".
    // Right alignment gives 300 - 120 = 180, centering (300 - 100) / 2 = 100.
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz1234", 100, TextAlign::Left, 0, 0.0f, 0, 300}, // a long word stays whole
        {"hello, world", 100, TextAlign::Left, 2, 60.0f, 0, 70},                   // ", " ends the first row
        {"hello, world", 100, TextAlign::Left, 3, 0.0f, 20, 70},             // "world" starts the second
        {"call (x)", 60, TextAlign::Left, 2, 0.0f, 20, 50},                  // "(" stays with "x"
        {"- first item that wraps", 100, TextAlign::Left, 4, 20.0f, 20, 80}, // under "first"
        {"abcdefghijkl", 300, TextAlign::Right, 0, 180.0f, 0, 120},
        {"abcdefghij", 300, TextAlign::Center, 0, 100.0f, 0, 100},
    };
    edit->setMultiline(true);
    edit->setWrap(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit->setViewSize(c.view, 200);
        edit->setText(c.text);
        // Alignment belongs to the block that holds the caret, so it is set after setText has made
        // that block.
        edit->setTextAlign(c.align);
        StyleEdit::Block* b = edit->firstBlock();
        const StyleEdit::Fragment& f = b->fragments[size_t(c.fragment)];
        EXPECT_EQ(f.x, c.x);
        EXPECT_EQ(f.rowTop, c.rowTop);
        EXPECT_EQ(b->width, c.width);
        // Back to the left before the next case, so that no alignment carries over.
        edit->setTextAlign(TextAlign::Left);
    }
}

TEST_F(StyleEditLayout, TallInlineContentLinesUpBaselines) {
    StyleEditTallFactory factory;
    edit->setContentFactory(&factory);
    edit->setStyling(true);
    edit->setMultiline(true);
    edit->setText("ab<big>cd\r\nnext");
    StyleEdit::Block* b = edit->firstBlock();
    ASSERT_EQ(fragments(0), "ab|<big>|cd|\r\n");
    EXPECT_EQ(b->fragments[1].content != nullptr, true);
    // Text moved down by 16 ends at 36, so the 40 pixels of the object decide the height of the
    // row.
    EXPECT_EQ(b->height, 40);
    EXPECT_EQ(b->fragments[0].y, 16) << "text moves down to the content's baseline";
    EXPECT_EQ(b->fragments[1].y, 0);
    EXPECT_EQ(b->fragments[2].x, 50.0f);
    EXPECT_EQ(edit->getBlock(1)->y, 40);
    // The factory is a local of this test while the engine belongs to the fixture, so the engine
    // has to let go of it before the test returns.
    edit->setContentFactory(nullptr);
    EXPECT_EQ(edit->getContentFactory() != &factory, true);
}

TEST_F(StyleEditLayout, HitTestsAndTheCaretRectangle) {
    edit->setMultiline(true);
    edit->setText("abc\r\ndef");
    struct Case {
        int32_t x, y;
        int32_t offset; // document offset of the caret
    };
    // "c" covers x 20 to 30, so its middle at 25 decides between offsets 2 and 3. The second line
    // starts at 5, which makes x 14 on it 5 + 1 = 6.
    const Case cases[] = {
        {26, 5, 3},   // right of the middle of "c": after it
        {24, 5, 2},   // left of it: before it
        {-40, 5, 0},  // left of the text
        {500, 5, 3},  // right of the line: before its break
        {14, 500, 6}, // below the last line: into it
        {14, -50, 1}, // above the first: into it
    };
    for (const Case& c : cases) {
        edit->placeCaretAtPoint({c.x, c.y});
        EXPECT_EQ(edit->getCaretOffset(), c.offset) << c.x << "," << c.y;
        // Placing the caret and merely asking for the offset must agree on the same point.
        EXPECT_EQ(edit->getOffsetAtPoint({c.x, c.y}), c.offset) << c.x << "," << c.y;
    }
    edit->placeCaret(edit->getBlock(1), 2, false, true);
    EXPECT_EQ(edit->getCaretRect(), (jx::RectT<int>{20, 20, 2, 20})) << "a line caret is 2 px at 96 DPI";
    edit->setDpi(192);
    edit->updateCaretRect();
    EXPECT_EQ(edit->getCaretRect().w, 4);
    edit->caretStyle = CaretStyle::Block;
    // caretStyle is assigned directly, so nothing has recomputed the rectangle yet. A block caret
    // takes the 10 pixels of the character, also at 192 DPI.
    edit->updateCaretRect();
    EXPECT_EQ(edit->getCaretRect().w, 10);
    EXPECT_EQ(edit->getCaretPoint(edit->getBlock(1), 1).x, 10.0f);
}

TEST_F(StyleEditLayout, ScrollingKeepsTheCaretVisible) {
    recorder.edit = edit.get();
    edit->setMultiline(true);
    edit->setViewSize(100, 40);
    edit->setText("0123456789abcdefghij\r\n1\r\n2\r\n3\r\n4");
    recorder.trace.clear();
    edit->scrollCaretIntoView(true, true, false);
    EXPECT_EQ(recorder.take(), "") << "a visible caret scrolls nothing";
    edit->placeCaret(edit->firstBlock(), 15, false, true);
    edit->scrollCaretIntoView(true, true, false);
    // The caret at 15 covers x 150 to 152, so a view of 100 has to scroll by 52. The recorded step
    // has the opposite sign of scrollX.
    EXPECT_EQ(recorder.take(), "scroll -52,0");
    EXPECT_EQ(edit->scrollX, 52);
    edit->placeCaret(edit->getBlock(4), 0, false, true);
    edit->scrollCaretIntoView(true, true, false);
    // The fifth line ends at 100, and 100 - 40 = 60 brings it into view. Its caret is at x 0, so
    // the horizontal scroll of 52 is undone in the same step.
    EXPECT_EQ(recorder.take(), "scroll 52,-60");
    edit->placeCaret(edit->firstBlock(), 0, false, true);
    edit->scrollCaretIntoView(true, true, false);
    EXPECT_EQ(recorder.take(), "scroll 0,60");
}

TEST_F(StyleEditLayout, AWrappedMegabyteLineKeepsLaterBlocksInPlace) {
    edit->setMultiline(true);
    edit->setWrap(true);
    edit->setViewSize(100, 200);
    std::string line;
    line.reserve(2u << 20);
    while (line.size() < (2u << 20))
        line += "word ";
    edit->setText(jx::ImmutableString::fromView(line + "\r\nafter"));
    StyleEdit::Block* big = edit->firstBlock();
    // "word word " fills each 100-pixel row: two words a row, the line break stays on the last one.
    const int32_t words = int32_t(line.size() / 5);
    // Two words fill a row, and an odd count leaves one word on a last row of its own, hence the
    // rounding up. Here 419431 words make 209716 rows.
    const int32_t rows = (words + 1) / 2;
    EXPECT_EQ(big->height, rows * 20);
    // The height must not fit into a signed 16-bit number, or the test would not show that
    // positions are kept in something wider.
    EXPECT_GT(big->height, 32767);
    EXPECT_EQ(edit->getBlock(1)->y, big->height);
    EXPECT_EQ(edit->getContentSize().y, big->height + 20);
    EXPECT_EQ(edit->getBlockAtY(big->height + 5), edit->getBlock(1));
    edit->placeCaretAtPoint({15, big->height - 5});
    // The last row starts at its first word: the last word for an odd count, the one before it for
    // an even count. x 15 is exactly the middle of the second character and counts as behind it,
    // so the caret is 2 further on.
    const int32_t lastRowStart = (words % 2 == 1 ? words - 1 : words - 2) * 5;
    EXPECT_EQ(edit->getCaretOffset(), lastRowStart + 2);
}

TEST_F(StyleEditLayout, EndReachesTheEndOfRowsWiderThanTheEndPoint) {
    // At 10 pixels a character the row is 50000 pixels wide, so End has to find the real end of
    // the row however far to the right it lies.
    edit->setText(jx::ImmutableString::fromView(std::string(5000, 'x')));
    EXPECT_TRUE(edit->handleKey(StyleEdit::Keys::End, 0, 0));
    EXPECT_EQ(edit->getCaretOffset(), 5000);
    EXPECT_TRUE(edit->handleKey(StyleEdit::Keys::Home, 0, 0));
    EXPECT_EQ(edit->getCaretOffset(), 0);
    edit->setMultiline(true);
    edit->setText(
        jx::ImmutableString::fromView("a\r\n" + std::string(4000, 'y') + "\r\nz" + std::string(3999, 'q')));
    EXPECT_TRUE(edit->handleKey(StyleEdit::Keys::End, StyleEdit::Modifiers::Ctrl, 0));
    // The first line has 3 bytes, the second 4000 and its break, the third "z" and 3999 more.
    EXPECT_EQ(edit->getCaretOffset(), 3 + 4002 + 4000);
    edit->placeCaret(edit->getBlock(1), 5, false, true);
    EXPECT_TRUE(edit->handleKey(StyleEdit::Keys::End, 0, 0));
    // The offset within the block is compared here, not the document offset. 4002 would be behind
    // the break.
    EXPECT_EQ(edit->getCaret().offset, 4000) << "before the line break";
}

} // namespace
} // namespace qz::testing
