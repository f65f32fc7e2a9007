// Undo, redo and the clipboard of the engine: word-sized merging of typing, grouped steps, re-selection of
// restored text, and copy, cut and paste with password and read-only fields.
#include "StyleEditFixture.h"

#include <functional>

namespace qz::testing {
namespace {

using StyleEditUndo = StyleEditFixture;

// Each byte goes in as one character, so the text must be ASCII. The cast keeps a negative char
// from becoming a negative code point.
void styleEditUndoType(StyleEdit& e, std::string_view text) {
    for (char c : text)
        e.insertChar(uint8_t(c), 0);
}

// The action runs on an engine that has just been given the initial text. The other fields
// describe the engine afterwards; a selection of "-" means none.
struct StyleEditUndoCase {
    const char* name;
    const char* initial;
    std::function<void(StyleEdit&)> action;
    const char* text;
    const char* selection;
    size_t undoDepth, redoDepth;
};

TEST_F(StyleEditUndo, HistoryTable) {
    using E = StyleEdit;
    const StyleEditUndoCase cases[] = {
        {"type, undo", "", [](E& e) { styleEditUndoType(e, "ab"), e.undo(); }, "", "-", 0, 1},
        {"type, undo, redo", "",
         [](E& e) {
             styleEditUndoType(e, "ab");
             e.undo();
             e.redo();
         },
         "ab", "-", 1, 0},
        {"a word and its space are one step", "",
         [](E& e) {
             // The space still belongs to the step of "hello", and the "w" begins a new one. One
             // undo takes off "world" and leaves one step on each stack.
             styleEditUndoType(e, "hello world");
             e.undo();
         },
         "hello ", "-", 1, 1},
        {"two undos empty it", "",
         [](E& e) {
             styleEditUndoType(e, "hello world");
             e.undo();
             e.undo();
         },
         "", "-", 0, 2},
        {"a deleted selection comes back selected", "hello world",
         [](E& e) {
             // The range covers "llo wo". Its removal is a single step, and the undo selects
             // exactly the range it puts back.
             e.selectRange(2, 8);
             e.handleKey(E::Keys::Delete, 0, 0);
             e.undo();
         },
         "hello world", "2-8", 0, 1},
        {"one restored character is not selected", "abc",
         [](E& e) {
             e.placeCaretAtOffset(3, true, false);
             e.handleKey(E::Keys::Backspace, 0, 0);
             e.undo();
         },
         "abc", "-", 0, 1},
        {"a new edit drops the redo stack", "",
         [](E& e) {
             // The first undo leaves "x" on the redo stack. Typing "y" clears that stack, so the
             // redo at the end has nothing to do.
             styleEditUndoType(e, "x");
             e.undo();
             styleEditUndoType(e, "y");
             e.redo();
         },
         "y", "-", 1, 0},
        {"typing over a selection is two steps", "abcdef",
         [](E& e) {
             // Typing removes "bcd" and then inserts "Z", recorded separately. One undo takes off
             // the "Z" alone and leaves "aef".
             e.selectRange(1, 4);
             styleEditUndoType(e, "Z");
             e.undo();
         },
         "aef", "-", 1, 1},
        {"the second undo restores the replaced text", "abcdef",
         [](E& e) {
             e.selectRange(1, 4);
             styleEditUndoType(e, "Z");
             e.undo();
             e.undo();
         },
         "abcdef", "1-4", 0, 2},
        {"set text drops the history", "",
         [](E& e) {
             styleEditUndoType(e, "abc");
             e.setText("new");
             e.undo();
         },
         "new", "-", 0, 0},
        {"a line break is never merged", "",
         [](E& e) {
             // These are three steps: "ab", the break and "c". The undo takes the last, so two
             // stay on the undo stack and one can be redone.
             styleEditUndoType(e, "ab");
             e.handleKey(E::Keys::Enter, 0, 0);
             styleEditUndoType(e, "c");
             e.undo();
         },
         "ab\r\n\r\n", "-", 2, 1},
        {"undo with empty stacks does nothing", "abc", [](E& e) { e.undo(), e.redo(); }, "abc", "-", 0, 0},
        {"a paste is one step", "",
         [](E& e) {
             // Typed text would be split at the space and at the line break, while inserted text
             // is recorded whole, whatever it contains.
             e.insertText("one two\r\nthree");
             e.undo();
         },
         "", "-", 0, 1},
        {"redo of a removal", "abcdef",
         [](E& e) {
             // The undo brings "abc" back selected, and the redo removes it again and leaves no
             // selection.
             e.selectRange(0, 3);
             e.deleteSelection();
             e.undo();
             e.redo();
         },
         "def", "-", 1, 0},
        {"ctrl+d is one step", "a\r\nb",
         [](E& e) {
             e.handleKey(68, E::Modifiers::Ctrl, 'd');
             e.undo();
         },
         "a\r\nb", "-", 0, 1},
    };
    edit->setMultiline(true);
    for (const StyleEditUndoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one engine. Setting the text also empties both stacks, so no case sees
        // the history of the one before.
        edit->setText(c.initial);
        c.action(*edit);
        EXPECT_EQ(text(), c.text);
        EXPECT_EQ(selection(), c.selection);
        EXPECT_EQ(edit->getUndoStack().size(), c.undoDepth);
        EXPECT_EQ(edit->getRedoStack().size(), c.redoDepth);
    }
}

TEST_F(StyleEditUndo, RedoLeavesTheCaretBehindTheText) {
    edit->setMultiline(true);
    styleEditUndoType(*edit, "ab");
    edit->undo();
    edit->redo();
    EXPECT_EQ(edit->getCaretOffset(), 2);
    recorder.trace.clear();
    edit->undo();
    // Undo reports the change once, without the "stop start" that typing a character adds in
    // front.
    EXPECT_EQ(recorder.take(), "changed");
}

TEST_F(StyleEditUndo, ReadOnlyRecordsNothingAndCutsNothing) {
    edit->setText("abc");
    edit->setReadOnly(true);
    // With no entry recorded there is nothing to undo later; callers of recordEdit have to expect
    // null here.
    EXPECT_EQ(edit->recordEdit(0, 1, "x", 0), nullptr);
    // A known value in the clipboard shows whether the cut wrote to it.
    clipboard = "old";
    edit->selectRange(0, 2);
    edit->cut();
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(clipboard, "ab") << "a read-only cut still copies";
}

TEST_F(StyleEditUndo, Clipboard) {
    edit->setMultiline(true);
    edit->setText("hello world");
    clipboard = "before";
    edit->copy();
    EXPECT_EQ(clipboard, "before") << "nothing selected, nothing copied";
    edit->selectRange(0, 5);
    edit->copy();
    EXPECT_EQ(clipboard, "hello");
    edit->selectRange(5, 11);
    edit->cut();
    EXPECT_EQ(clipboard, " world");
    EXPECT_EQ(text(), "hello");
    clipboard = "keep";
    // Moves the caret to the start and leaves nothing selected, which is the case where cut acts
    // like Delete and does not touch the clipboard.
    edit->placeCaretAtOffset(0, true, true);
    edit->cut();
    EXPECT_EQ(text(), "ello") << "cut without a selection removes the character after the caret";
    EXPECT_EQ(clipboard, "keep");
    clipboard = "x\r\ny";
    edit->paste();
    EXPECT_EQ(text(), "x\r\nyello");
    edit->undo();
    EXPECT_EQ(text(), "ello");

    edit->setMultiline(false);
    edit->setText("ab");
    edit->placeCaretAtOffset(1, true, true);
    clipboard = "a\nb";
    // The caret stands between "a" and "b", so the "a" in front of the line break goes there, and
    // the caret moves on to offset 2.
    edit->paste();
    EXPECT_EQ(text(), "aab") << "single-line paste keeps the first line";
    // The length is given because the literal alone would end at its NUL. The remaining "pq" goes
    // in at offset 2, which gives "aapqb".
    clipboard = std::string("p\0q", 3);
    edit->paste();
    EXPECT_EQ(text(), "aapqb") << "NUL bytes are dropped";

    edit->setPassword(true);
    // Everything is selected, so it is the password mode alone that stops the copy and the cut.
    edit->selectAll();
    clipboard = "secret";
    edit->copy();
    edit->cut();
    EXPECT_EQ(clipboard, "secret");
    EXPECT_EQ(text(), "aapqb");
}

} // namespace
} // namespace qz::testing
