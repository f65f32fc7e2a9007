// Painting of the engine, compared as command streams: what the engine asks its listener to draw (here
// into a draw list) against the same primitives drawn by hand, for selections, whitespace marks, tabs,
// password bullets, the block caret and the caret during a drag; and the listener, highlighter and
// gutter interfaces.
#include "StyleEditFixture.h"

#include <algorithm>

namespace qz::testing {
namespace {

using StyleEditPaint = StyleEditFixture;

// The tests that expect marks set this colour themselves, so the commands drawn by hand can name
// it.
constexpr uint32_t kStyleEditMarkColor = 0xff808080u;

TEST_F(StyleEditPaint, AThreeLineSelectionShowsLineEndsAsBoxes) {
    edit->setMultiline(true);
    edit->setText("one\r\ntwo\r\nthree");
    // Offsets count a line break as two characters: "two" starts at 5 and "three" at 10. The range
    // 1 to 12 therefore runs from behind the "o" of "one" to behind the "th" of "three".
    edit->selectRange(1, 12);
    const std::string got = painted();
    expectRect({10, 0, 20, 20}, kStyleEditSelectionColor);
    expectRect({30, 0, 10, 20}, kStyleEditSelectionColor); // the "-" wide box of the line break
    expectRect({0, 20, 30, 20}, kStyleEditSelectionColor);
    expectRect({30, 20, 10, 20}, kStyleEditSelectionColor);
    expectRect({0, 40, 20, 20}, kStyleEditSelectionColor);
    expectText(0, 0, "one");
    expectText(0, 20, "two");
    expectText(0, 40, "three");
    EXPECT_EQ(got, drawnByHand());
}

TEST_F(StyleEditPaint, WhitespaceModesMarkTheirSpaces) {
    struct Case {
        WhiteSpaceVisibility mode;
        std::vector<int> dots; // x of each "·"
    };
    const Case cases[] = {
        {WhiteSpaceVisibility::None, {}},
        {WhiteSpaceVisibility::Leading, {0, 10}},
        {WhiteSpaceVisibility::Trailing, {60, 70}},
        {WhiteSpaceVisibility::Boundary, {0, 10, 60, 70}},
        {WhiteSpaceVisibility::All, {0, 10, 30, 40, 60, 70}},
    };
    edit->whitespaceMarkerColor = kStyleEditMarkColor;
    // At 10 per character the spaces lie at 0 and 10, 30 and 40, 60 and 70, with "a" at 20 and "b"
    // at 50. The rows of the table are subsets of these positions.
    edit->setText("  a  b  ");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // The text is set once, so each mode has to take effect on text that is already in the
        // engine.
        edit->setWhitespaceMode(c.mode);
        const std::string got = painted();
        // Draws the mark only where the case lists it. The calls below run from left to right with
        // the letters between them, because a mark in the wrong place of the stream fails the
        // comparison even if its x is right.
        auto dot = [&](int x) {
            if (std::find(c.dots.begin(), c.dots.end(), x) != c.dots.end())
                expectText(float(x), 0, "\xC2\xB7", kStyleEditMarkColor);
        };
        dot(0), dot(10);
        expectText(20, 0, "a");
        dot(30), dot(40);
        expectText(50, 0, "b");
        dot(60), dot(70);
        EXPECT_EQ(got, drawnByHand());
    }
}

TEST_F(StyleEditPaint, ATabShowsItsMarkAtItsStart) {
    edit->whitespaceMarkerColor = kStyleEditMarkColor;
    edit->setWhitespaceMode(WhiteSpaceVisibility::All);
    edit->setText("\tx");
    const std::string got = painted();
    expectText(0, 0, "\xC2\xBB", kStyleEditMarkColor);
    // The tab is four characters wide, so the "x" starts at 40, while the mark takes no extra
    // room.
    expectText(40, 0, "x");
    EXPECT_EQ(got, drawnByHand());
}

TEST_F(StyleEditPaint, PasswordsDrawBulletsAlsoForMarkedSpaces) {
    edit->setPassword(true);
    edit->setWhitespaceMode(WhiteSpaceVisibility::All);
    edit->setText("ab c");
    const std::string got = painted();
    // The space at x 20 gets the same bullet in the same colour as the letters. A "·" there would
    // show where the words of a password end.
    for (int x : {0, 10, 20, 30})
        expectText(float(x), 0, "\xE2\x80\xA2");
    EXPECT_EQ(got, drawnByHand());
}

TEST_F(StyleEditPaint, TextTransformsApplyToEachWordFragment) {
    struct Case {
        // Passed to setTextTransform as it is; the rows below show what each value does to the
        // text.
        uint8_t keyword;
        const char* first; // the words "aB" and "c" as drawn
        const char* second;
    };
    const Case cases[] = {
        {38, "AB", "C"},
        {39, "ab", "c"},
        {40, "AB", "C"}, // "c" starts its own fragment after "."
        {41, "aB", "c"}, // not a transform
    };
    // The "." splits the text into three fragments, drawn at 0, 20 and 30. A transform changes the
    // drawn strings, while their positions stay the same in every row.
    edit->setText("aB.c");
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.keyword));
        edit->setTextTransform(c.keyword);
        const std::string got = painted();
        expectText(0, 0, c.first);
        expectText(20, 0, ".");
        expectText(30, 0, c.second);
        EXPECT_EQ(got, drawnByHand());
    }
}

TEST_F(StyleEditPaint, ABlockCaretDrawsTheCharacterUnderIt) {
    edit->caretStyle = CaretStyle::Block;
    edit->caretVisible = true;
    edit->setText("xy");
    edit->placeCaret(edit->firstBlock(), 0, false, true);
    std::string got = painted();
    expectText(0, 0, "xy");
    // The block covers the "x" that was drawn with the text, so the character is drawn once more
    // on top in the caret's text colour. In the other order it would be hidden.
    expectRect({0, 0, 10, 20}, kStyleEditCaretColor);
    expectText(0, 0, "x", kStyleEditCaretTextColor);
    EXPECT_EQ(got, drawnByHand());
    // At the end of the text only the "-" wide rectangle.
    edit->placeCaret(edit->firstBlock(), 2, false, true);
    got = painted();
    expectText(0, 0, "xy");
    expectRect({20, 0, 10, 20}, kStyleEditCaretColor);
    EXPECT_EQ(got, drawnByHand());
}

TEST_F(StyleEditPaint, TheCaretShowsInItsHiddenPhaseOnlyWhileDragging) {
    edit->setText("ab");
    edit->placeCaret(edit->firstBlock(), 1, false, true);
    edit->caretVisible = false;
    std::string got = painted();
    expectText(0, 0, "ab");
    EXPECT_EQ(got, drawnByHand());
    // The press lands at x 10, between the two letters, and starts a drag. No release follows, so
    // the drag is still on when the text is painted again.
    edit->onMouseDown({10, 5}, 1, 1, 0, false);
    // Cleared again after the press, so that the caret expected below can come from the drag
    // alone, whatever the press did to the flag.
    edit->caretVisible = false;
    got = painted();
    expectText(0, 0, "ab");
    expectRect({10, 0, 2, 20}, kStyleEditCaretColor);
    EXPECT_EQ(got, drawnByHand());
}

TEST_F(StyleEditPaint, ScrolledAndClippedViewsPaintOnlyVisibleLines) {
    edit->setMultiline(true);
    edit->setText("a\r\nb\r\nc\r\nd\r\ne");
    edit->scrollY = 20;
    // A scroll of 20 skips the first line, and a clip 40 high leaves room for two more. "b" is
    // drawn at y 0 because the scroll offset is taken off its position.
    const std::string got = painted({0, 0, 300, 40});
    expectText(0, 0, "b");
    expectText(0, 20, "c");
    EXPECT_EQ(got, drawnByHand());
    edit->setListener(nullptr);
    EXPECT_EQ(painted(), "") << "without a listener nothing is drawn";
}

// Highlighters and decorators that write their hooks into a shared trace.
class StyleEditTraceHighlighter : public SyntaxHighlighter {
public:
    // The trace is borrowed and may be the recorder's own, which puts the hooks of several
    // highlighters and the listener's events into one sequence.
    StyleEditTraceHighlighter(std::string name, std::vector<std::string>* trace)
        : name(std::move(name)), trace(trace) {}
    void onTextChanged(StyleEdit* edit) override {
        trace->push_back("text:" + name);
        // Unlinks in the middle of the engine's walk over its highlighters, which has to find the
        // next one even so.
        if (unlinkOnText) edit->removeSyntaxHighlighter(this);
    }
    void onCaretMoved(StyleEdit*) override { trace->push_back("caret:" + name); }
    void onStyleChanged(StyleEdit*, QZEditFieldCustom*) override { trace->push_back("style:" + name); }
    void paintLine(DrawList*, StyleEdit*, StyleEditLinePaintContext* c, bool last) override {
        trace->push_back("line:" + name + ":" + std::to_string(c->block->index) + (last ? "!" : ""));
    }
    std::string name;
    std::vector<std::string>* trace;
    bool unlinkOnText = false;
};

class StyleEditTraceDecorator : public GutterDecorator {
public:
    explicit StyleEditTraceDecorator(int32_t width) : width(width) {}
    int32_t getWidth(StyleEdit*) override { return width; }
    // Records the call and draws nothing, so any gutter command in the stream comes from the
    // engine itself.
    void paint(DrawList*, StyleEdit*, StyleEditBlock*, int32_t first, const jx::RectT<int>& column,
               jx::Vec2T<int32_t>, StyleEditPaintStyle*) override {
        painted.push_back({first, column});
    }
    // Public so that a test can change the width behind the engine's back.
    int32_t width;
    std::vector<std::pair<int32_t, jx::RectT<int>>> painted;
};

TEST_F(StyleEditPaint, HighlighterHooksInOrderAndSelfUnlinking) {
    edit->setMultiline(true);
    StyleEditTraceHighlighter first("1", &recorder.trace), second("2", &recorder.trace);
    edit->addSyntaxHighlighter(&first, false);
    edit->addSyntaxHighlighter(&second, false);
    // Drops what the setup may have recorded, so the next take() shows one edit.
    recorder.trace.clear();
    edit->insertChar('a', 0);
    // The listener hears of the change before the highlighters do, and these follow in the order
    // in which they were added.
    EXPECT_EQ(recorder.take(), "stop start changed text:1 text:2");
    first.unlinkOnText = true;
    edit->notifyHighlighters();
    EXPECT_EQ(recorder.take(), "text:1 text:2 text:2")
        << "the walk goes on past a highlighter that unlinks itself";
    EXPECT_FALSE(first.isLinked());
    edit->notifyCaretMoved();
    edit->notifyStyleChanged(nullptr);
    // The first highlighter has unlinked itself, so just the second still hears of caret and style
    // changes.
    EXPECT_EQ(recorder.take(), "caret:2 style:2");
    edit->setText("a\r\nb\r\nc");
    recorder.trace.clear();
    painted({0, 0, 300, 40});
    // The clip is 40 high and shows two of the three lines. The last flag goes to the last line
    // painted, not to the last line of the text.
    EXPECT_EQ(recorder.take(), "line:2:0 line:2:1!");
    edit->setFocused(true);
    edit->setFocused(false);
    EXPECT_EQ(recorder.take(), "start stop");
    // The engine belongs to the fixture and outlives the local highlighters, so the one still
    // linked is taken off before it goes out of scope.
    edit->removeSyntaxHighlighter(&second);
}

TEST_F(StyleEditPaint, GutterWidthsShiftTheTextAndRelayOut) {
    edit->setMultiline(true);
    edit->setText("abc\r\ndef");
    StyleEditTraceDecorator numbers(40), empty(0);
    edit->addGutterDecorator(&numbers, false);
    EXPECT_EQ(edit->getGutterWidth(), 40);
    // The gutter takes 40 off x 62, which leaves 22, nearest to the boundary behind "de". The
    // second line starts at offset 5, after "abc" and its break, so the caret lands on 7.
    edit->onMouseDown({62, 25}, 1, 1, 0, false);
    edit->onMouseUp({62, 25}, 1, 0, false);
    EXPECT_EQ(edit->getCaretOffset(), 7) << "hit tests are shifted by the gutter";
    // Keeps the caret's rectangle out of the stream compared below.
    edit->caretVisible = false;
    std::string got = painted({0, 0, 300, 40});
    // The gutter paints after the text.
    expectText(40, 0, "abc");
    expectText(40, 20, "def");
    expectRect({0, 0, 40, 40}, kStyleEditGutterColor);
    EXPECT_EQ(got, drawnByHand());
    ASSERT_EQ(numbers.painted.size(), 1u);
    EXPECT_EQ(numbers.painted[0].second, (jx::RectT<int>{0, 0, 40, 40}));

    const int changes = recorder.layoutChanges;
    // Nothing tells the engine of the new width. The edit that follows has to find it by asking
    // the decorator again.
    numbers.width = 48;
    // The caret is still at offset 7 from the click, which is why the second line reads "dexf"
    // further down.
    edit->insertChar('x', 0);
    edit->caretVisible = false;
    EXPECT_EQ(edit->getGutterWidth(), 48) << "every edit checks the gutter width";
    EXPECT_GT(recorder.layoutChanges, changes) << "a wider gutter lays the text out again";
    edit->removeGutterDecorator(&numbers);

    // Columns that sum to 0 paint no gutter.
    edit->addGutterDecorator(&empty, false);
    got = painted({0, 0, 300, 40});
    expectText(0, 0, "abc");
    expectText(0, 20, "dexf");
    EXPECT_EQ(got, drawnByHand());
    EXPECT_TRUE(empty.painted.empty());
    edit->removeGutterDecorator(&empty);
}

// A decorator added in front becomes the leftmost column.
TEST_F(StyleEditPaint, AFrontGutterDecoratorIsTheLeftmostColumn) {
    edit->setMultiline(true);
    edit->setText("abc");
    StyleEditTraceDecorator back(10), front(30);
    edit->addGutterDecorator(&back, false);
    // The second argument chooses the end: false appends and true puts in front, so the widths
    // read 30, 10 although the column of 10 was added first.
    edit->addGutterDecorator(&front, true);
    edit->recomputeGutterWidths();
    EXPECT_EQ(edit->getGutterColumnWidths(), (std::vector<int32_t>{30, 10}));
    edit->removeGutterDecorator(&front);
    edit->removeGutterDecorator(&back);
}

TEST_F(StyleEditPaint, WithoutAListenerEditsAndLayoutStillWork) {
    // An engine of its own on which setListener is not called at all, so every call below runs
    // without a listener from the start.
    StyleEdit bare;
    bare.setMultiline(true);
    bare.setFont(description);
    bare.setText("ab\r\ncd");
    bare.insertChar('x', 0);
    bare.handleKey(StyleEdit::Keys::Down, 0, 0);
    EXPECT_EQ(std::string(bare.getText().view()), "xab\r\ncd");
    // The insert leaves the caret at offset 1, x 10. Down keeps that x, and the second line starts
    // at 5, so the caret comes to 6.
    EXPECT_EQ(bare.getCaretOffset(), 6);
    // The second line sits one line height down, which shows that the text was laid out.
    EXPECT_EQ(bare.getBlock(1)->y, 20);
    list.clear();
    bare.paint(&list, {0, 0, 100, 100}, description, 0xff000000u);
    EXPECT_EQ(pmw::printCommands(*graphics, handle), "");
}

} // namespace
} // namespace qz::testing
