// Input the engine must survive without losing its invariants: invalid UTF-8, NUL bytes, surrogates,
// offsets past the end or inside a character. (The 2-MB wrapped line is a layout test.)
#include "StyleEditFixture.h"

namespace qz::testing {
namespace {

using StyleEditBadInput = StyleEditFixture;

TEST_F(StyleEditBadInput, InvalidUtf8IsWalkedHitAndEditedByteWise) {
    const std::string bytes = "\xFF\xC3(\xE2\x82\x80\x80\x80z\xF0\x9F\x98";
    edit->setMultiline(true);
    edit->setText(jx::ImmutableString::fromView(bytes + "\r\n\xED\xA0\x80" + "end"));
    const int32_t total = int32_t(edit->getText().length());
    // Right walks to the end and Left back to the start, never standing inside a line break.
    std::vector<int32_t> forward{edit->getCaretOffset()};
    for (int i = 0; i < 40 && edit->getCaretOffset() < total; ++i) {
        edit->handleKey(StyleEdit::Keys::Right, 0, 0);
        forward.push_back(edit->getCaretOffset());
    }
    EXPECT_EQ(forward.back(), total);
    for (size_t i = 1; i < forward.size(); ++i)
        EXPECT_GT(forward[i], forward[i - 1]);
    for (int i = 0; i < 40 && edit->getCaretOffset() > 0; ++i)
        edit->handleKey(StyleEdit::Keys::Left, 0, 0);
    EXPECT_EQ(edit->getCaretOffset(), 0);
    // Every point of the first line hits an offset inside it.
    for (int32_t x = -10; x < 200; x += 3) {
        const int32_t offset = edit->getOffsetAtPoint({x, 5});
        EXPECT_GE(offset, 0);
        EXPECT_LE(offset, int32_t(bytes.size()));
    }
    // Word moves, deletion and undo over it.
    edit->handleKey(StyleEdit::Keys::Delete, StyleEdit::Modifiers::Ctrl, 0);
    edit->handleKey(StyleEdit::Keys::End, StyleEdit::Modifiers::Ctrl, 0);
    edit->handleKey(StyleEdit::Keys::Backspace, StyleEdit::Modifiers::Ctrl, 0);
    edit->selectAll();
    edit->insertChar(0xDFFF, 0);
    EXPECT_EQ(text(), "\xEF\xBF\xBD");
    while (!edit->getUndoStack().empty())
        edit->undo();
    EXPECT_EQ(text(), bytes + "\r\n\xED\xA0\x80" + "end");
}

TEST_F(StyleEditBadInput, OffsetsOutsideTheTextOrInsideACharacter) {
    edit->setMultiline(true);
    edit->setText("a\xE2\x82\xAC\r\nb");
    StyleEdit::Position p;
    EXPECT_FALSE(edit->toPosition(p, 8, false));
    EXPECT_FALSE(edit->toPosition(p, -3, true));
    ASSERT_TRUE(edit->toPosition(p, 3, false));
    EXPECT_EQ(p.offset, 1) << "inside the euro sign";
    ASSERT_TRUE(edit->toPosition(p, 5, false));
    EXPECT_EQ(p.offset, 4) << "between CR and LF";
    edit->placeCaretAtOffset(2, true, true);
    EXPECT_EQ(edit->getCaretOffset(), 1);
    edit->insertText("x");
    EXPECT_EQ(text(), "ax\xE2\x82\xAC\r\nb");
    edit->placeCaretAtOffset(99, true, true);
    EXPECT_EQ(edit->getCaretOffset(), 2);
    edit->selectRange(-5, 99);
    EXPECT_EQ(selection(), "0-8");
    edit->selectRange(3, 6);
    EXPECT_EQ(selection(), "2-5") << "inside the euro sign and between CR and LF";
    EXPECT_EQ(edit->getBlock(7), nullptr);
    // Placing into a block past its length walks on and clamps.
    EXPECT_TRUE(edit->placeCaret(edit->firstBlock(), 100, true, true));
    EXPECT_EQ(edit->getCaretOffset(), 8);
    edit->placeCaret(edit->getBlock(1), -100, true, false);
    EXPECT_EQ(edit->getCaretOffset(), 0);
}

TEST_F(StyleEditBadInput, NulBytesNeverReachABlock) {
    const std::string withNul("a\0b\r\n\0c\0", 8);
    for (bool multiline : {false, true}) {
        SCOPED_TRACE(multiline);
        edit->setMultiline(multiline);
        edit->setText(jx::ImmutableString::fromView(withNul));
        EXPECT_EQ(text(), multiline ? "ab\r\nc" : "ab");
        edit->setText("");
        clipboard = withNul;
        edit->paste();
        EXPECT_EQ(text(), multiline ? "ab\r\nc" : "ab");
        edit->undo();
        edit->redo();
        EXPECT_EQ(text(), multiline ? "ab\r\nc" : "ab");
        EXPECT_EQ(edit->getBlockCount(), multiline ? 2 : 1);
    }
}

} // namespace
} // namespace qz::testing
