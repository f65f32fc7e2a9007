// The text model of the engine: blocks and their line breaks, setText and insertion, removal of the
// selection, caret placement, positions and the selection, the settings, and the mended faults (NUL
// bytes, offsets inside a character, huge lines, a line spacing of -1).
#include "StyleEditFixture.h"

#include <functional>

namespace qz::testing {
namespace {

using StyleEditModel = StyleEditFixture;

// One edit on a fresh text. The action runs after setText and gets the engine itself, so it can
// make several calls before the state is compared.
struct StyleEditModelCase {
    const char* name;
    bool multiline;
    // A plain C string ends at its first NUL, so the cases about NUL bytes pass their text with an
    // explicit length inside the action.
    const char* initial;
    std::function<void(StyleEdit&)> action;
    const char* blocks; // block texts joined with "|"
    int32_t caret;      // document offset of the caret afterwards
    // "-" means no selection, which differs from "0-0": selecting all of an empty text leaves a
    // selection with no bytes in it.
    const char* selection;
};

// Two rules run through the table: an offset inside a multi-byte character or between CR and LF
// moves back to its start, and a range end beyond the text is clamped. In the text of a 3-byte and
// a 4-byte character, the range 2-5 therefore becomes 0-3.
TEST_F(StyleEditModel, EditsLeaveTheBlocksCaretAndSelection) {
    const StyleEditModelCase cases[] = {
        {"a new engine", true, "", [](StyleEdit&) {}, "", 0, "-"},
        {"crlf splits", true, "a\r\nb", [](StyleEdit&) {}, "a\r\n|b", 0, "-"},
        {"a final break starts no line", true, "abc\n", [](StyleEdit&) {}, "abc\n", 0, "-"},
        {"a lone CR ends a line", true, "a\rb\nc", [](StyleEdit&) {}, "a\r|b\n|c", 0, "-"},
        {"single-line keeps the first line", false, "a\nb", [](StyleEdit&) {}, "a", 0, "-"},
        {"caret behind a final break snaps", true, "abc\n",
         [](StyleEdit& e) { e.placeCaret(e.firstBlock(), 4, true, false); }, "abc\n", 3, "-"},
        {"inserting lines into a block", true, "ab\r\ncd",
         [](StyleEdit& e) {
             // The inserted text is 7 bytes long, so the caret goes from 1 to 8, behind "Z" and in
             // front of the old "b".
             e.placeCaret(e.firstBlock(), 1, false, true);
             e.insertText("X\r\nY\r\nZ");
         },
         "aX\r\n|Y\r\n|Zb\r\n|cd", 8, "-"},
        {"removing across three lines", true, "one\r\ntwo\r\nthree",
         [](StyleEdit& e) {
             // The third line starts at 10, so 12 lies behind "th". What remains is "o" and "ree",
             // joined into one block.
             e.selectRange(1, 12);
             e.removeSelectedText();
         },
         "oree", 1, "-"},
        {"removing a whole line break joins", true, "ab\r\ncd",
         [](StyleEdit& e) {
             e.selectRange(2, 4);
             e.removeSelectedText();
         },
         "abcd", 2, "-"},
        {"select range orders its ends", true, "abcdefg", [](StyleEdit& e) { e.selectRange(5, 2); },
         "abcdefg", 0, "2-5"},
        {"an empty range is none", true, "abcdefg", [](StyleEdit& e) { e.selectRange(3, 3); }, "abcdefg", 0,
         "-"},
        {"a range beyond the text is clamped", true, "abc", [](StyleEdit& e) { e.selectRange(1, 99); }, "abc",
         0, "1-3"},
        {"select all on an empty text", true, "", [](StyleEdit& e) { e.selectAll(); }, "", 0, "0-0"},
        {"extend from an anchor", true, "abcdef",
         [](StyleEdit& e) {
             e.placeCaret(e.firstBlock(), 4, false, true);
             // The caret serves as the anchor and stays at 4, while the other end goes to 1.
             e.extendSelection(e.firstBlock(), 1);
         },
         "abcdef", 4, "1-4"},
        {"typing replaces the selection", true, "hello",
         [](StyleEdit& e) {
             e.selectRange(1, 4);
             e.insertText("EY");
         },
         "hEYo", 3, "-"},
        {"single-line insertion stops at a break", false, "ab",
         [](StyleEdit& e) {
             // Only "x" is inserted: in single-line mode the break and everything after it are
             // dropped.
             e.placeCaret(e.firstBlock(), 1, false, true);
             e.insertText("x\ny");
         },
         "axb", 2, "-"},
        {"NUL bytes are dropped from inserted text", false, "ab",
         [](StyleEdit& e) {
             e.placeCaret(e.firstBlock(), 1, false, true);
             // The explicit length of 3 carries the NUL into the call. Without it the view would
             // end after "x".
             e.insertText(std::string_view("x\0y", 3));
         },
         "axyb", 3, "-"},
        {"NUL bytes are dropped from a new text", true, "",
         [](StyleEdit& e) { e.setText(jx::ImmutableString("a\0\r\nb", 5)); }, "a\r\n|b", 0, "-"},
        {"a caret offset inside a character goes to its lead byte", true, "x\xC3\xA9y",
         [](StyleEdit& e) { e.placeCaretAtOffset(2, true, true); }, "x\xC3\xA9y", 1, "-"},
        {"range ends inside a character go to their lead bytes", true, "\xE2\x82\xAC\xF0\x9F\x98\x80",
         [](StyleEdit& e) { e.selectRange(2, 5); }, "\xE2\x82\xAC\xF0\x9F\x98\x80", 0, "0-3"},
        {"a range end between CR and LF stays before them", true, "ab\r\ncd",
         [](StyleEdit& e) { e.selectRange(1, 3); }, "ab\r\n|cd", 0, "1-2"},
        {"typing after an offset inside a character keeps it whole", true, "\xC3\xA9",
         [](StyleEdit& e) {
             // Offset 1 lies between the two bytes of the character and goes back to 0, so the "a"
             // lands in front of it and doesn't split it.
             e.placeCaretAtOffset(1, true, true);
             e.insertText("a");
         },
         "a\xC3\xA9", 1, "-"},
        {"an offset past the end leaves the caret", true, "abc",
         [](StyleEdit& e) {
             // The first placement gives the caret a place other than 0, so a jump to the start or
             // the end would be noticed.
             e.placeCaret(e.firstBlock(), 2, false, true);
             e.placeCaretAtOffset(10, true, true);
         },
         "abc", 2, "-"},
    };
    for (const StyleEditModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode comes first, because setText cuts the text to its first line in single-line
        // mode.
        edit->setMultiline(c.multiline);
        edit->setText(jx::ImmutableString(c.initial));
        c.action(*edit);
        EXPECT_EQ(blocks(), c.blocks);
        EXPECT_EQ(edit->getCaretOffset(), c.caret);
        EXPECT_EQ(selection(), c.selection);
        // Invariants: every block but the last ends with its one line break, indexes and y follow each other.
        int32_t y = 0, index = 0;
        // Walks the list from the first block and adds up the heights, so each y must equal the
        // sum of the heights before it. A block left with a stale index or y after an edit shows
        // up here.
        for (StyleEdit::Block* b = edit->firstBlock(); b; b = b->nextInList()) {
            EXPECT_EQ(b->index, index++);
            EXPECT_EQ(b->y, y);
            y += b->height;
            // Only the last block may lack a break, since nothing follows it that would have to be
            // separated.
            if (b->nextInList()) {
                EXPECT_TRUE(b->view().back() == '\n' || b->view().back() == '\r') << b->view();
            }
        }
        // After the walk, index is the number of blocks in the list, which the stored count must
        // match.
        EXPECT_EQ(edit->getBlockCount(), index);
    }
}

TEST_F(StyleEditModel, TheStepExampleConsumesSevenBytes) {
    edit->setMultiline(true);
    edit->setText("ab\r\ncd");
    edit->placeCaret(edit->firstBlock(), 1, false, true);
    edit->insertText("X\r\nY\r\nZ");
    // Stops the test before the element is read if the stack is empty. A size of 1 also shows that
    // setText and placing the caret added no steps.
    ASSERT_EQ(edit->getUndoStack().size(), 1u);
    EXPECT_EQ(edit->getUndoStack()[0].text.length(), 7u);
    EXPECT_EQ(edit->getUndoStack()[0].position, 1);
    EXPECT_EQ(blocks(), "aX\r\n|Y\r\n|Zb\r\n|cd");
}

TEST_F(StyleEditModel, EmptinessTextAndChangeNotifications) {
    edit->setMultiline(true);
    EXPECT_TRUE(edit->isEmpty());
    EXPECT_EQ(text(), "");
    recorder.trace.clear();
    edit->setText("");
    // Notifications depend on a real change, so the trace stays empty here and gets one entry for
    // each of the next two texts.
    EXPECT_EQ(recorder.take(), "") << "an empty text replacing an empty text is no change";
    edit->setText("x");
    EXPECT_EQ(recorder.take(), "changed");
    edit->setText("");
    EXPECT_EQ(recorder.take(), "changed");
    for (const char* t : {"\n", "\r\n"}) {
        edit->setText(t);
        // A lone line break counts as empty although it has bytes, so emptiness can't be read off
        // the text length.
        EXPECT_TRUE(edit->isEmpty()) << t;
    }
    edit->setText("a\r\nb");
    EXPECT_EQ(text(), "a\r\nb");
    // The second argument chooses where the caret goes: 1 to the end of the new text, 0 to its
    // start.
    edit->setText("abc", 1);
    EXPECT_EQ(edit->getCaretOffset(), 3);
    edit->setText("abc", 0);
    EXPECT_EQ(edit->getCaretOffset(), 0);
}

TEST_F(StyleEditModel, PositionsAndBlocksByIndexAndY) {
    edit->setMultiline(true);
    edit->setText("ab\r\ncd\r\nef");
    StyleEdit::Position p;
    // Offset 4 is both behind the break of the first block and at the start of the second. The
    // last argument decides: true picks the later block, false the earlier one.
    ASSERT_TRUE(edit->toPosition(p, 4, true));
    EXPECT_EQ(p.block, edit->getBlock(1));
    EXPECT_EQ(p.offset, 0);
    ASSERT_TRUE(edit->toPosition(p, 4, false));
    EXPECT_EQ(p.block, edit->getBlock(0));
    EXPECT_EQ(p.offset, 4);
    // The text has 10 bytes, so 11 and -1 lie outside, and the conversion reports failure.
    EXPECT_FALSE(edit->toPosition(p, 11, false));
    EXPECT_FALSE(edit->toPosition(p, -1, false));
    EXPECT_EQ(edit->toOffset({edit->getBlock(2), 1}), 9);
    EXPECT_EQ(edit->getBlock(3), nullptr);
    EXPECT_EQ(edit->getBlock(-1), nullptr);
    EXPECT_EQ(edit->getBlockAtY(0), edit->getBlock(0));
    EXPECT_EQ(edit->getBlockAtY(20), edit->getBlock(1));
    EXPECT_EQ(edit->getBlockAtY(59), edit->getBlock(2));
    // A y below the text yields the last block, while an index out of range yields null.
    EXPECT_EQ(edit->getBlockAtY(5000), edit->getBlock(2));
    jx::ImmutableString selected;
    edit->selectRange(1, 9);
    edit->getSelectedText(selected);
    EXPECT_EQ(selected.view(), "b\r\ncd\r\ne");
}

TEST_F(StyleEditModel, SettingsStoreTheirValues) {
    edit->setMultiline(true);
    edit->setText("a\r\nb\r\nc");
    edit->placeCaret(edit->getBlock(1), 0, false, true);
    edit->setTextAlign(TextAlign::Right);
    // Alignment applies to the block with the caret alone, so its neighbours keep 0.
    EXPECT_EQ(edit->getBlock(0)->align, 0);
    EXPECT_EQ(edit->getBlock(1)->align, uint8_t(TextAlign::Right));
    EXPECT_EQ(edit->getBlock(2)->align, 0);
    edit->setLineSpacing(20.0f);
    // Spacing is clamped to the range from -1 to 10.
    EXPECT_EQ(edit->getLineSpacing(), 10.0f);
    edit->setLineSpacing(-3.0f);
    EXPECT_EQ(edit->getLineSpacing(), -1.0f);
    EXPECT_EQ(edit->getFlags() & (StyleEdit::Flags::MouseSelect | StyleEdit::Flags::CrLf),
              StyleEdit::Flags::MouseSelect | StyleEdit::Flags::CrLf);
}

TEST_F(StyleEditModel, ALineSpacingOfMinusOneKeepsLinesOnePixelTall) {
    edit->setMultiline(true);
    edit->setText("a\r\nb\r\nc\r\nd\r\ne\r\nf");
    edit->setLineSpacing(-1.0f);
    // A spacing of -1 takes away the whole 20 pixels of the line. The lower limit of 1 keeps the y
    // of the blocks distinct, so y 3 still finds the block with index 3.
    EXPECT_EQ(edit->getLineHeight(engineFont()), 1);
    EXPECT_EQ(edit->getBlock(5)->y, 5);
    EXPECT_TRUE(edit->placeCaretAtPoint({0, 3}));
    EXPECT_EQ(caretIndex(), 3);
}

TEST_F(StyleEditModel, SurrogatesAndCodePointsBeyondUnicodeTypeAsReplacement) {
    const int32_t codePoints[] = {0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x110000, -5};
    for (int32_t cp : codePoints) {
        // Starts each round from an empty text, so the comparison sees a single replacement
        // character.
        edit->setText("");
        EXPECT_TRUE(edit->insertChar(cp, 0)) << cp;
        EXPECT_EQ(text(), "\xEF\xBF\xBD") << cp;
    }
    edit->setText("");
    // The highest valid code point still goes in unchanged, as four UTF-8 bytes; 0x110000 above is
    // the first one replaced.
    edit->insertChar(0x10FFFF, 0);
    EXPECT_EQ(text(), "\xF4\x8F\xBF\xBF");
    // Code point 0 types nothing at all and isn't replaced.
    EXPECT_FALSE(edit->insertChar(0, 0));
}

} // namespace
} // namespace qz::testing
