// Keys, typed characters and the mouse on the engine: caret moves by character, word, row and page,
// Enter with indentation, Tab and Shift+Tab on whole lines, Backspace, Delete, Ctrl+D, the whitespace
// cycle, read-only fields and selecting by dragging with one, two, three and four clicks.
#include "StyleEditFixture.h"

#include "qz/core/QZWidget.h"

#include <cstdio>

namespace qz::testing {
namespace {

using StyleEditKeys = StyleEditFixture;
using K = StyleEdit::Keys;
// Modifier bits combine with a bitwise or. kCtrl together with kAlt is how AltGr arrives, and
// insertChar must tell that pair from kCtrl alone.
constexpr uint32_t kCtrl = StyleEdit::Modifiers::Ctrl;
constexpr uint32_t kShift = StyleEdit::Modifiers::Shift;
constexpr uint32_t kAlt = StyleEdit::Modifiers::Alt;

// The arguments of one handleKey call, in the same order, so a case can write {K::Right, kCtrl,
// 0}. keyChar stays 0 for keys known by their code and carries the letter for a shortcut such as
// Ctrl+D.
struct StyleEditKeyPress {
    int32_t key;
    uint32_t modifiers;
    int32_t keyChar;
};

// Rows of the table fill these members by position, so inserting or reordering one shifts the
// meaning of each row. Offsets are bytes in the whole document: a CR LF pair counts as two and an
// accented letter as its UTF-8 length.
struct StyleEditKeysCase {
    const char* name;
    bool multiline;
    const char* text;
    int32_t caret;      // document offset before the keys
    const char* select; // "a-b" selection before the keys, or ""
    std::vector<StyleEditKeyPress> keys;
    // The block texts joined with a bar. A line break belongs to the block it ends, so it shows up
    // before the bar.
    const char* blocks;          // afterwards
    std::vector<int32_t> carets; // document offset after each key (the last one only when shorter)
    // "a-b" for a range after the last key, "-" when nothing is selected.
    const char* selection;
};

// The cases share one engine, so each has to set mode, text and caret again before its keys.
// Ctrl+D with the range 0-4 copies the first two lines, 6 bytes, below themselves: both the caret
// (3 to 9) and the selection (0-4 to 6-10) move on by 6 and end up in the copy.
TEST_F(StyleEditKeys, KeyTable) {
    // Enter at 4 behind two tabs adds CR LF and repeats both tabs, so the caret lands on 4 + 2 + 2
    // = 8. At the end of plain "abc" it inserts two breaks, because a final break alone starts no
    // line for the caret to stand on; after an indented line the repeated tab already fills the
    // new line, so one break is enough. Ctrl+D on a last line without a break puts one before the
    // copy, which takes the caret from 4 to 4 + 2 + 2 = 8.
    const StyleEditKeysCase cases[] = {
        {"ctrl+right by words",
         true,
         "foo, bar",
         0,
         "",
         {{K::Right, kCtrl, 0}, {K::Right, kCtrl, 0}, {K::Right, kCtrl, 0}},
         "foo, bar",
         {3, 5, 8},
         "-"},
        {"ctrl+left by words",
         true,
         "foo, bar",
         8,
         "",
         {{K::Left, kCtrl, 0}, {K::Left, kCtrl, 0}, {K::Left, kCtrl, 0}},
         "foo, bar",
         {5, 3, 0},
         "-"},
        {"right over a line end", true, "ab\r\ncd", 2, "", {{K::Right, 0, 0}}, "ab\r\n|cd", {4}, "-"},
        {"left over a line start", true, "ab\r\ncd", 4, "", {{K::Left, 0, 0}}, "ab\r\n|cd", {2}, "-"},
        {"right over a character",
         true,
         "\xF0\x9F\x98\x80x",
         0,
         "",
         {{K::Right, 0, 0}},
         "\xF0\x9F\x98\x80x",
         {4},
         "-"},
        {"shift+right selects",
         true,
         "abcd",
         1,
         "",
         {{K::Right, kShift, 0}, {K::Right, kShift, 0}},
         "abcd",
         {2, 3},
         "1-3"},
        {"shift+left shrinks",
         true,
         "abcd",
         1,
         "",
         {{K::Right, kShift, 0}, {K::Right, kShift, 0}, {K::Left, kShift, 0}},
         "abcd",
         {2, 3, 2},
         "1-2"},
        {"a plain move drops the selection", true, "abcd", 3, "1-3", {{K::Left, 0, 0}}, "abcd", {2}, "-"},
        {"down and up keep the column",
         true,
         "abcdef\r\nab\r\nabcdef",
         5,
         "",
         {{K::Down, 0, 0}, {K::Down, 0, 0}, {K::Up, 0, 0}},
         "abcdef\r\n|ab\r\n|abcdef",
         {10, 17, 10},
         "-"},
        {"home and end of a row",
         true,
         "abc\r\ndef",
         6,
         "",
         {{K::Home, 0, 0}, {K::End, 0, 0}},
         "abc\r\n|def",
         {5, 8},
         "-"},
        {"ctrl+home and ctrl+end",
         true,
         "abc\r\ndef",
         1,
         "",
         {{K::End, kCtrl, 0}, {K::Home, kCtrl, 0}},
         "abc\r\n|def",
         {8, 0},
         "-"},
        {"page down and up",
         true,
         "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nj\r\nk\r\nl",
         0,
         "",
         {{K::PageDown, 0, 0}, {K::PageUp, 0, 0}},
         "a\r\n|b\r\n|c\r\n|d\r\n|e\r\n|f\r\n|g\r\n|h\r\n|i\r\n|j\r\n|k\r\n|l",
         {33, 3},
         "-"},
        {"enter keeps the indentation",
         true,
         "\t\tabc",
         4,
         "",
         {{K::Enter, 0, 0}},
         "\t\tab\r\n|\t\tc",
         {8},
         "-"},
        {"enter at the end of the text", true, "abc", 3, "", {{K::Enter, 0, 0}}, "abc\r\n|\r\n", {5}, "-"},
        {"enter at the end of an indented text",
         true,
         "\tabc",
         4,
         "",
         {{K::Enter, 0, 0}},
         "\tabc\r\n|\t",
         {7},
         "-"},
        {"enter replaces the selection", true, "abcd", 0, "1-3", {{K::Enter, 0, 0}}, "a\r\n|d", {3}, "-"},
        {"tab without a selection", true, "ab", 1, "", {{K::Tab, 0, 0}}, "a\tb", {2}, "-"},
        {"shift+tab without a selection", true, "\tab", 1, "", {{K::Tab, kShift, 0}}, "\tab", {1}, "-"},
        {"tab on whole lines",
         true,
         "a\r\nb\r\nc",
         0,
         "0-8",
         {{K::Tab, 0, 0}},
         "\ta\r\n|\tb\r\n|\tc",
         {0},
         "0-9"},
        {"shift+tab on lines some of which start with a tab",
         true,
         "\ta\r\nb\r\n\tc",
         0,
         "0-10",
         {{K::Tab, kShift, 0}},
         "a\r\n|b\r\n|c",
         {0},
         "0-7"},
        {"backspace", true, "ab\xC3\xA9", 4, "", {{K::Backspace, 0, 0}}, "ab", {2}, "-"},
        {"backspace joins lines", true, "ab\r\ncd", 4, "", {{K::Backspace, 0, 0}}, "abcd", {2}, "-"},
        {"ctrl+backspace removes a word",
         true,
         "foo bar",
         7,
         "",
         {{K::Backspace, kCtrl, 0}},
         "foo ",
         {4},
         "-"},
        {"delete", true, "abc", 1, "", {{K::Delete, 0, 0}}, "ac", {1}, "-"},
        {"delete joins lines", true, "ab\r\ncd", 2, "", {{K::Delete, 0, 0}}, "abcd", {2}, "-"},
        {"ctrl+delete removes a word", true, "foo bar", 0, "", {{K::Delete, kCtrl, 0}}, "bar", {0}, "-"},
        {"delete removes the selection", true, "abcdef", 0, "1-4", {{K::Delete, 0, 0}}, "aef", {1}, "-"},
        {"ctrl+d on line 2", true, "a\r\nb\r\nc", 3, "", {{68, kCtrl, 'd'}}, "a\r\n|b\r\n|b\r\n|c", {6}, "-"},
        {"ctrl+d on the last line", true, "a\r\nbc", 4, "", {{68, kCtrl, 'd'}}, "a\r\n|bc\r\n|bc", {8}, "-"},
        {"ctrl+d on two selected lines",
         true,
         "a\r\nb\r\nc",
         3,
         "0-4",
         {{68, kCtrl, 'd'}},
         "a\r\n|b\r\n|a\r\n|b\r\n|c",
         {9},
         "6-10"},
        {"single-line ignores enter and tab",
         false,
         "ab",
         1,
         "",
         {{K::Enter, 0, 0}, {K::Tab, 0, 0}},
         "ab",
         {1, 1},
         "-"},
    };
    for (const StyleEditKeysCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode has to be set before the text, since a single-line engine keeps just the first
        // line of what setText gets.
        edit->setMultiline(c.multiline);
        edit->setText(c.text);
        edit->placeCaretAtOffset(c.caret, true, true);
        // Up and Down aim for a remembered x, not for the column the caret was last squeezed into.
        // From column 5, Down stops at the end of "ab" (offset 10), and the next Down is back in
        // column 5 (12 + 5 = 17).
        edit->rememberCaretX();
        if (*c.select) {
            int a = 0, b = 0;
            std::sscanf(c.select, "%d-%d", &a, &b);
            // selectRange leaves the caret where it was, so a case can combine a caret and a range
            // freely, such as caret 0 with the range 1-4.
            edit->selectRange(a, b);
        }
        for (size_t i = 0; i < c.keys.size(); ++i) {
            edit->handleKey(c.keys[i].key, c.keys[i].modifiers, c.keys[i].keyChar);
            // Comparing after each key catches a wrong stop in between, which a check of the final
            // caret would miss when a later key makes up for it.
            if (i < c.carets.size()) {
                EXPECT_EQ(edit->getCaretOffset(), c.carets[i]) << "key " << i;
            }
        }
        // Blocks and selection are compared once, after the last key, and describe the combined
        // result of the case.
        EXPECT_EQ(blocks(), c.blocks);
        EXPECT_EQ(selection(), c.selection);
    }
}

TEST_F(StyleEditKeys, WholeLineTabIsOneUndoStep) {
    edit->setMultiline(true);
    edit->setText("a\r\nb\r\nc");
    // The range ends one past the 7 bytes of text and is clamped to it, so all three lines are
    // covered.
    edit->selectRange(0, 8);
    edit->handleKey(K::Tab, 0, 0);
    ASSERT_EQ(blocks(), "\ta\r\n|\tb\r\n|\tc");
    // A single undo has to take back the tabs of all three lines. One step per line would leave
    // two of them indented here.
    edit->undo();
    EXPECT_EQ(blocks(), "a\r\n|b\r\n|c");
    edit->redo();
    EXPECT_EQ(blocks(), "\ta\r\n|\tb\r\n|\tc");
    // Tab has added one byte per line, so the text is now 10 bytes long and the range needs a
    // larger end to reach the last line.
    edit->selectRange(0, 11);
    edit->handleKey(K::Tab, kShift, 0);
    ASSERT_EQ(blocks(), "a\r\n|b\r\n|c");
    edit->undo();
    EXPECT_EQ(blocks(), "\ta\r\n|\tb\r\n|\tc");
    // The first undo took back Shift+Tab. This one reaches the Tab step, which redo must therefore
    // have put back on the undo stack.
    edit->undo();
    EXPECT_EQ(blocks(), "a\r\n|b\r\n|c");
}

TEST_F(StyleEditKeys, TypedCharactersAndTheirNotifications) {
    edit->setMultiline(true);
    // Setting the mode may already have notified the recorder, so the trace is emptied to hold
    // only what typing causes.
    recorder.trace.clear();
    EXPECT_TRUE(edit->insertChar('a', 0));
    EXPECT_EQ(recorder.take(), "stop start changed");
    EXPECT_FALSE(edit->insertChar('b', kCtrl)) << "ctrl types nothing";
    EXPECT_TRUE(edit->insertChar('c', kCtrl | kAlt)) << "AltGr types";
    EXPECT_EQ(text(), "ac");
    edit->setReadOnly(true);
    EXPECT_FALSE(edit->insertChar('d', 0));
    EXPECT_FALSE(edit->handleKey(K::Backspace, 0, 0));
    EXPECT_EQ(text(), "ac");
    // Puts the caret behind "ac", so that the next two Left presses have room to move: first from
    // 2 to 1, then from 1 to 0.
    edit->placeCaret(edit->firstBlock(), 2, false, true);
    EXPECT_FALSE(edit->handleKey(K::Left, 0, 0)) << "read-only passes plain navigation on";
    // The return value says whether the key was used up, not whether the caret moved: the caret
    // went from 2 to 1 although handleKey returned false.
    EXPECT_EQ(edit->getCaretOffset(), 1);
    EXPECT_TRUE(edit->handleKey(K::Left, kShift, 0)) << "a changed selection counts";
    edit->setReadOnly(false);
    // Single-line Enter is the listener's to take.
    edit->setMultiline(false);
    recorder.trace.clear();
    // The listener is asked on both presses and its answer becomes the return value. Either way
    // the text stays "ac", as a single-line engine inserts no break.
    EXPECT_FALSE(edit->handleKey(K::Enter, 0, 0));
    recorder.enterHandled = true;
    EXPECT_TRUE(edit->handleKey(K::Enter, 0, 0));
    EXPECT_EQ(recorder.take(), "enter enter");
    EXPECT_EQ(text(), "ac");
}

TEST_F(StyleEditKeys, CtrlEightCyclesTheWhitespaceModes) {
    std::vector<int> modes;
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(edit->handleKey(56, kCtrl, '8'));
        modes.push_back(int(edit->getWhitespaceMode()));
    }
    // The first press leads from 0 to 1, and the fifth wraps from 4 back to 0, so six presses show
    // the whole cycle and its restart.
    EXPECT_EQ(modes, (std::vector<int>{1, 2, 3, 4, 0, 1}));
    edit->setWhitespaceMode(WhiteSpaceVisibility(6));
    edit->handleKey(56, kCtrl, '8');
    EXPECT_EQ(int(edit->getWhitespaceMode()), 6) << "values above 4 stay";
}

// Characters are 10 pixels wide and rows 20 pixels high here, so x 22 falls behind the second
// character and x 75 into "world".
TEST_F(StyleEditKeys, MouseSelectsByCharactersWordsAndLines) {
    edit->setMultiline(true);
    edit->setText("hello world\r\nnext line");
    struct Case {
        int32_t clicks;
        int32_t x;
        const char* selection;
        int32_t caret;
    };
    // Three clicks take the line with its break, 11 + 2 = 13 bytes, yet the caret stays at 11 in
    // front of the break. Four clicks act like one again.
    const Case cases[] = {
        {1, 22, "-", 2}, {2, 22, "0-5", 5}, {3, 22, "0-13", 11}, {4, 22, "-", 2}, {2, 75, "6-11", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        EXPECT_TRUE(edit->onMouseDown({c.x, 5}, 1, c.clicks, 0, false));
        // The release ends the drag that the press began. Without it the next case would start in
        // the middle of a drag.
        EXPECT_TRUE(edit->onMouseUp({c.x, 5}, 1, 0, false));
        EXPECT_EQ(selection(), c.selection);
        EXPECT_EQ(edit->getCaretOffset(), c.caret);
    }
    // A drag selects from the press to the pointer.
    edit->onMouseDown({12, 5}, 1, 1, 0, false);
    // x 32 on the second row is column 3, and that row starts at 13, so the drag ends at 13 + 3 =
    // 16.
    EXPECT_TRUE(edit->onMouseMove({32, 25}));
    EXPECT_EQ(selection(), "1-16");
    EXPECT_FALSE(edit->handleKey(K::Left, 0, 0)) << "no keys while dragging";
    edit->onMouseUp({32, 25}, 1, 0, false);
    EXPECT_FALSE(edit->onMouseMove({50, 5})) << "no drag after the release";
    EXPECT_FALSE(edit->onMouseDown({12, 5}, 2, 1, 0, false)) << "only the left button";
}

TEST_F(StyleEditKeys, ShiftClickExtendsFromTheFarEnd) {
    edit->setMultiline(true);
    edit->setText("abcdefghij");
    edit->selectRange(3, 6);
    // The caret marks the moving end of the range, which makes 3 the far end that stays. The click
    // at x 12 hits offset 1, giving 1-3; a lost range would have given 1-6.
    edit->placeCaret(edit->firstBlock(), 6, false, true);
    recorder.trace.clear();
    edit->onMouseDown({12, 5}, 1, 1, kShift, false);
    edit->onMouseUp({12, 5}, 1, kShift, false);
    EXPECT_EQ(selection(), "1-3");
    EXPECT_EQ(recorder.take(), "stop start") << "a shift-extension starts no new selection";
    // From here a press with Shift drops the old range. Extending would have kept 3 as the far end
    // and ended in 3-9.
    edit->setSelectAreaAttached(true);
    edit->onMouseDown({82, 5}, 1, 1, kShift, false);
    EXPECT_EQ(recorder.take(), "select+ stop start");
    edit->onMouseMove({92, 5});
    edit->onMouseUp({92, 5}, 1, kShift, false);
    EXPECT_EQ(selection(), "8-9") << "attached to a selection area, shift+click starts anew";
}

TEST_F(StyleEditKeys, ReleaseWithoutDragPlacesTheCaretAtThePress) {
    edit->setText("abcdef");
    edit->onMouseDown({22, 5}, 1, 1, 0, true);
    EXPECT_EQ(edit->dragMode, StyleEdit::DragMode::None) << "a recorded press starts nothing";
    edit->selectRange(0, 6);
    // The release is at x 50, but the caret goes to 2, the offset under the press at x 22. The
    // range set in between gives the release something to clear.
    EXPECT_TRUE(edit->onMouseUp({50, 5}, 1, 0, true));
    EXPECT_EQ(selection(), "-");
    EXPECT_EQ(edit->getCaretOffset(), 2);
    QZWidget::setPointerDragged(true);
    edit->selectRange(0, 6);
    edit->onMouseUp({50, 5}, 1, 0, true);
    EXPECT_EQ(selection(), "0-6") << "a press another widget dragged away places nothing";
    // The flag is static and outlives this test's engine, so leaving it set would affect later
    // tests.
    QZWidget::setPointerDragged(false);
}

TEST_F(StyleEditKeys, PasswordWordMovesGoByCharacter) {
    edit->setPassword(true);
    edit->setText("foo bar", 1);
    edit->handleKey(K::Left, kCtrl, 0);
    // A word move from the end of "foo bar" would stop at 4. Stopping at 6 keeps the caret from
    // showing where the hidden words begin.
    EXPECT_EQ(edit->getCaretOffset(), 6);
    edit->handleKey(K::Right, kCtrl, 0);
    EXPECT_EQ(edit->getCaretOffset(), 7);
}

} // namespace
} // namespace qz::testing
