// StyleEdit input: the key table, typed characters, caret moves by character and word, Enter with
// indentation, Tab on whole lines, duplicating lines and the mouse selection by characters, words and lines.
#include "qz/widgets/StyleEdit.h"

#include "jx/Utf8.h"
#include "qz/core/QZWidget.h"
#include "qz/widgets/StyleEditText.h"

#include <algorithm>
#include <string>

namespace qz {

namespace {

// Upper limit on the tabs insertNewline copies into a new line: a line that starts with 30 tabs
// hands on 24.
constexpr int32_t kMaxIndentTabs = 24;

// These three bytes are word separators too. wordForward tests them separately so that a run of
// separators ends in front of a line break or NUL and does not run over it.
bool isHardStop(char c) {
    return c == '\0' || c == '\n' || c == '\r';
}

} // namespace

// ---- Caret moves ----

int32_t StyleEdit::wordForward(Block* block, int32_t i) const {
    // Returns a byte offset in the same block, at most its length. From 0 in "foo  bar" the word
    // loop stops at 3 and the space loop carries on to 5, the start of "bar". From a separator the
    // whole separator run is skipped instead. Bytes of multi-byte characters are not separators,
    // so these loops do not stop inside one.
    const std::string_view text = block->view();
    const int32_t n = block->length();
    if (i >= n) return n;
    const char c = text[size_t(i)];
    if (isHardStop(c)) return i + 1;
    if (isWordSeparator(uint8_t(c))) {
        while (i < n && isWordSeparator(uint8_t(text[size_t(i)])) && !isHardStop(text[size_t(i)]))
            ++i;
        return i;
    }
    while (i < n && !isWordSeparator(uint8_t(text[size_t(i)])))
        ++i;
    while (i < n && text[size_t(i)] == ' ')
        ++i;
    return i;
}

int32_t StyleEdit::wordBackward(Block* block, int32_t i) const {
    const std::string_view text = block->view();
    // Only spaces are skipped before the kind of run is chosen. In "foo bar  " offset 9 goes back
    // to 7 over the spaces and then to 4, the start of "bar". If punctuation stands there, the
    // separator run is skipped and the word before it is left for the next move.
    while (i > 0 && text[size_t(i - 1)] == ' ')
        --i;
    if (i > 0 && isWordSeparator(uint8_t(text[size_t(i - 1)]))) {
        while (i > 0 && isWordSeparator(uint8_t(text[size_t(i - 1)])))
            --i;
    } else {
        while (i > 0 && !isWordSeparator(uint8_t(text[size_t(i - 1)])))
            --i;
    }
    return i;
}

void StyleEdit::moveCaret(bool forward, bool byWord) {
    // The affinity follows the direction, even when there is no block. It decides which of two
    // touching fragments owns the caret, and so on which row it shows where a line wraps.
    caretAffinity_ = forward;
    Block* block = caret_.block;
    if (!block) return;
    int32_t offset = caret_.offset;
    const int32_t length = block->length();
    const bool atBoundary = forward ? offset >= length : offset <= 0;
    // A password field moves by characters even when words are asked for, so the caret does not
    // reveal where words end. At a block's edge a word move also takes the character path, because
    // only that path crosses into the neighbouring block.
    if (byWord && !isPassword() && !atBoundary) {
        offset = forward ? wordForward(block, offset) : wordBackward(block, offset);
    } else if (forward) {
        if (offset >= length && block->nextInList()) {
            block = block->nextInList();
            offset = 0;
        } else {
            jx::utf8Next(block->view().data(), offset, length);
        }
    } else {
        if (offset <= 0 && block->prevInList()) {
            block = block->prevInList();
            offset = block->length();
        } else {
            jx::utf8Prev(block->view().data(), offset);
        }
    }
    placeCaret(block, offset, true, forward);
}

// ---- Keys ----

bool StyleEdit::handleKey(int32_t key, uint32_t modifiers, int32_t keyChar) {
    // Keys are refused while a mouse selection is in progress, since both work on the same caret
    // and selection.
    if (dragMode != DragMode::None) return false;
    const bool ctrl = modifiers & Modifiers::Ctrl;
    const bool shift = modifiers & Modifiers::Shift;
    const bool alt = modifiers & Modifiers::Alt;
    const bool multiline = isMultiline();
    const bool vertical =
        key == Keys::Up || key == Keys::Down || key == Keys::PageUp || key == Keys::PageDown;
    const bool navigation = key == Keys::Left || key == Keys::Right || key == Keys::Home ||
                            key == Keys::End || (multiline && vertical);
    // The positions before the key serve two later steps: the old caret is the fixed end when
    // Shift extends the selection, and the old selection tells a read-only field whether anything
    // changed.
    const Position oldCaret = caret_;
    const Position oldStart = selectionStart_, oldStop = selectionStop_;
    if (navigation) {
        restartCaretBlink();
        if (!shift) selectNone();
    }
    // Looked up before the switch moves the caret, and null when the block is missing or has no
    // fragments. The cases that need row measures test for that.
    Fragment* caretFragment = getFragmentAt(caret_.block, caret_.offset, caretAffinity_);
    const int32_t lineHeight = getLineHeight(font_);
    bool handled = false;
    bool matched = true;
    switch (key) {
    case Keys::Up:
    case Keys::Down:
        if (!multiline || !caretFragment) {
            matched = false;
            break;
        }
        if (ctrl) {
            scrollTo({scrollX, scrollY + (key == Keys::Up ? -lineHeight : lineHeight)}, false);
            handled = true;
        } else {
            // The target lies just outside the current row. With a row top of 40 and a height of
            // 20, Up aims at 39 and Down at 61. desiredX_ supplies the column, so passing through
            // a short line does not lose it.
            const int32_t rowTop = caret_.block->y + caretFragment->rowTop;
            const int32_t y = key == Keys::Up ? rowTop - 1 : rowTop + caretFragment->rowHeight + 1;
            handled = placeCaretAtPoint({desiredX_, y});
        }
        break;
    case Keys::Left:
    case Keys::Right:
        moveCaret(key == Keys::Right, ctrl);
        handled = true;
        break;
    case Keys::Home:
        placeCaretAtPoint({0, ctrl ? 0 : caretY_});
        handled = true;
        break;
    case Keys::End:
        // With Ctrl the y passed is the bottom of the last block, below all its rows, which makes
        // the hit test fall back to the block's last fragment.
        if (ctrl)
            moveToRowEnd(blocks_.last(), blocks_.last()->bottom());
        else
            moveToRowEnd(isMultiline() ? getBlockAtY(caretY_) : blocks_.first(), isMultiline() ? caretY_ : 0);
        handled = true;
        break;
    case Keys::PageUp:
        if (!multiline) {
            matched = false;
            break;
        }
        placeCaretAtPoint({desiredX_, caretY_ - viewHeight_});
        handled = true;
        break;
    case Keys::PageDown:
        if (!multiline || !caretFragment) {
            matched = false;
            break;
        }
        placeCaretAtPoint({desiredX_, caretY_ + caretFragment->rowHeight + viewHeight_});
        handled = true;
        break;
    default:
        matched = false;
        break;
    }
    if (!matched) {
        // The key counts as handled even if the field is single-line or read-only and nothing is
        // duplicated.
        if (ctrl && keyChar == 'd') {
            if (multiline && !isReadOnly()) duplicateLines();
            handled = true;
        } else if (ctrl && keyChar == '8') {
            const uint32_t mode = uint32_t(getWhitespaceMode());
            // Steps through the modes 0 to 4 and wraps: 2 becomes 3 and 4 becomes 0. A larger
            // value is left as it is.
            if (mode <= 4) setWhitespaceMode(WhiteSpaceVisibility(mode == 4 ? 0 : mode + 1));
            repaintView();
            handled = true;
        } else if (!isReadOnly()) {
            switch (key) {
            case Keys::Enter:
                if (multiline && !ctrl && !alt) {
                    insertNewline(true);
                    handled = true;
                }
                break;
            case Keys::Tab:
                if (multiline) {
                    indentLines(modifiers);
                    handled = true;
                }
                break;
            case Keys::Backspace:
            case Keys::Delete:
                // Without a selection the caret move itself defines what to delete. Ctrl+Backspace
                // at the end of "foo bar" moves from 7 to 4, selects that range and removes "bar".
                // The anchor has to be copied before moveCaret changes caret_.
                if (!hasSelection()) {
                    const Position anchor = caret_;
                    moveCaret(key == Keys::Delete, ctrl);
                    extendSelection(anchor.block, anchor.offset);
                }
                removeSelectedText();
                handled = true;
                break;
            default:
                break;
            }
        }
    }
    if (shift && navigation && !(flags_ & Flags::SelectAreaAttached))
        extendSelection(oldCaret.block, oldCaret.offset);
    // Vertical keys keep the remembered x, as they steer by it; after other keys the column starts
    // again from the new caret.
    if (!vertical) rememberCaretX();
    if (handled && !navigation) notifyChanged();
    // The listener hears of Enter after any newline has gone in. In a single-line field its answer
    // alone decides whether Enter counts as handled.
    if (key == Keys::Enter && !ctrl && listener_ && listener_->onEnter()) handled = true;
    if (handled) {
        scrollCaretIntoView(true, true, false);
        updateGutterWidth();
    }
    // A read-only field reports a key as used only if the selection changed. A plain caret move
    // has still happened and been scrolled to by this point.
    if (isReadOnly() && selectionStart_ == oldStart && selectionStop_ == oldStop) return false;
    return handled;
}

bool StyleEdit::insertChar(int32_t codePoint, uint32_t modifiers) {
    if (isReadOnly() || codePoint == 0) return false;
    // Ctrl alone marks a shortcut, not text. Ctrl with Alt is let through because AltGr on Windows
    // keyboards arrives as that pair.
    if ((modifiers & Modifiers::Ctrl) && !(modifiers & Modifiers::Alt)) return false;
    uint32_t cp = uint32_t(codePoint);
    // Negative values, values above 0x10FFFF and the surrogates 0xD800 to 0xDFFF have no valid
    // UTF-8 form and become U+FFFD. Every remaining value fits the four-byte buffer.
    if (codePoint < 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    char bytes[4];
    const int n = jx::encodeUtf8(cp, bytes);
    insertText({bytes, size_t(n)});
    restartCaretBlink();
    notifyChanged();
    scrollCaretIntoView(true, true, false);
    updateGutterWidth();
    return true;
}

// ---- Editing commands ----

void StyleEdit::insertNewline(bool autoIndent) {
    if (!isMultiline() || !caret_.block) return;
    const std::string_view lineBreak = (flags_ & Flags::CrLf) ? "\r\n" : "\n";
    Block* block = caret_.block;
    // A tab is one byte, so the caret offset can be compared with the tab count. With the caret at
    // offset 1 of "\t\tfoo" the new line gets one tab, not two.
    const int32_t tabs = autoIndent ? std::min({caret_.offset, countLeadingTabs(block), kMaxIndentTabs}) : 0;
    const bool atTextEnd =
        caret_.offset == block->length() && styleedit::finalBreakLength(block->view()) == 0;
    std::string text(lineBreak);
    // At the very end of the text a second break makes the new last line exist; indentation tabs do that too.
    if (atTextEnd && tabs == 0) text += lineBreak;
    text.append(size_t(tabs), '\t');
    // Removing the selection can move the caret, so the block is checked again and the document
    // offset for the undo record is taken only afterwards.
    removeSelectedText();
    if (!caret_.block) return;
    const int32_t position = toOffset(caret_);
    const int32_t consumed = insertIntoBlock(caret_.block, caret_.offset, text, true, true);
    recordEdit(position, consumed, text, 0);
    const Position after = positionAfter(caret_, consumed);
    placeCaret(after.block, after.offset, false, true);
    rememberCaretX();
    if (tabs > 0) return;
    // The caret may have landed behind its block's own line break. In "ab\n" breakStart is 2, so
    // offset 3 becomes offset 0 of the next block. If there is no next block, the caret goes back
    // in front of the break.
    const int32_t breakStart = caret_.block->length() - styleedit::finalBreakLength(caret_.block->view());
    if (caret_.offset > breakStart) {
        Block* next = caret_.block->nextInList();
        if (next)
            placeCaret(next, 0, true, true);
        else
            placeCaret(caret_.block, breakStart, true, false);
        rememberCaretX();
    }
}

// Works on whole lines if the selection starts at a line start or spans several blocks. Otherwise
// Tab is typed as a character and Shift+Tab changes nothing.
void StyleEdit::indentLines(uint32_t modifiers) {
    const bool outdent = modifiers & Modifiers::Shift;
    const bool wholeLines =
        hasSelection() && (selectionStart_.offset == 0 || selectionStart_.block != selectionStop_.block);
    if (!wholeLines) {
        if (!outdent) insertText("\t");
        return;
    }
    const size_t entriesBefore = undoStack_.size();
    // The document offset of the line being edited. Adding each block's length after its edit
    // keeps it right: indenting "a\n" and "b\n" records offsets 0 and 3.
    int32_t position = toOffset({selectionStart_.block, 0});
    Block* last = selectionStop_.block;
    for (Block* block = selectionStart_.block; block; block = block->nextInList()) {
        if (!outdent) {
            insertIntoBlock(block, 0, "\t", false, true);
            recordEdit(position, 1, "\t", 1);
        } else if (!block->text.empty() && block->view()[0] == '\t') {
            // The removed tab is recorded here by hand, with its offset and the same group mark
            // the indent branch passes to recordEdit. Redo entries are dropped because they refer
            // to the text before this edit.
            if (!applying_ && !isReadOnly()) {
                redoStack_.clear();
                undoStack_.push_back({jx::ImmutableString("\t"), position, 0, 1});
            }
            block->text.erase(0, 1);
            textChangedIn(block);
            layoutBlock(block, true, true);
        }
        position += block->length();
        if (block == last) break;
    }
    // Each line adds its own entry marked as grouped; clearing the mark on the last one closes the
    // group. The size test matters because an outdent may find no tab and record nothing.
    if (undoStack_.size() > entriesBefore) undoStack_.back().grouped = 0;
    // Positions keep their byte offsets; an outdent may leave one past its shortened line.
    for (Position* p : {&selectionStart_, &selectionStop_})
        p->offset = std::min(p->offset, p->block->length());
    placeCaret(caret_.block, caret_.offset, true, false);
}

void StyleEdit::duplicateLines() {
    Block* first = hasSelection() ? selectionStart_.block : caret_.block;
    Block* last = hasSelection() ? selectionStop_.block : caret_.block;
    if (!first) return;
    // Offsets and block pointers are saved first, because placeCaret and selectNone overwrite the
    // members they come from.
    const int32_t caretOffset = caret_.offset;
    const bool hadSelection = hasSelection();
    const int32_t startOffset = selectionStart_.offset, stopOffset = selectionStop_.offset;
    Block* caretBlock = caret_.block;
    Block* startBlock = selectionStart_.block;
    Block* stopBlock = selectionStop_.block;
    placeCaret(first, 0, false, false);
    selectNone();

    size_t total = 0;
    int32_t lines = 0;
    for (Block* b = first; b; b = b->nextInList()) {
        total += b->text.length();
        ++lines;
        if (b == last) break;
    }
    // The two spare bytes leave room for a "\r\n" added below when the last line has no break.
    std::string copy;
    copy.reserve(total + 2);
    for (Block* b = first; b; b = b->nextInList()) {
        copy.append(b->view());
        if (b == last) break;
    }
    // A range that ends the text gets a line break of its own, so the copy stays a line above it.
    if (styleedit::finalBreakLength(last->view()) == 0) copy += (flags_ & Flags::CrLf) ? "\r\n" : "\n";
    const int32_t position = toOffset({first, 0});
    const int32_t consumed = insertIntoBlock(first, 0, copy, true, true);
    recordEdit(position, consumed, copy, 0);
    const Position after = positionAfter({first, 0}, consumed);
    placeCaret(after.block, after.offset, false, true);
    rememberCaretX();

    auto down = [](Block* b, int32_t n) {
        for (int32_t k = 0; k < n && b && b->nextInList(); ++k)
            b = b->nextInList();
        return b;
    };
    // The copy goes in at offset 0 of the first block, so that block now holds the copy's first
    // line and the original sits further down: one block for a single line, or as many blocks as
    // lines were copied for startBlock. In a longer range stopBlock still points at its own line
    // and needs no step.
    if (lines == 1) {
        caretBlock = down(caretBlock, 1);
        startBlock = down(startBlock, 1);
        stopBlock = down(stopBlock, 1);
    } else {
        startBlock = down(startBlock, lines);
    }
    if (hadSelection) {
        selectionStart_ = {startBlock, std::min(startOffset, startBlock->length())};
        selectionStop_ = {stopBlock, std::min(stopOffset, stopBlock->length())};
        normalizeSelection();
        repaintSelectedLines();
    }
    // Gives the blocks their final y and index before the caret is put back.
    relayoutAll(true);
    placeCaret(caretBlock, caretOffset, true, false);
    rememberCaretX();
}

// ---- Mouse ----

void StyleEdit::mouseSelectionAnchor(Position& anchor) const {
    // Finds the end of the selection that stays put, which is the one opposite the caret. Call it
    // before moving the caret, as the answer depends on where caret_ is.
    if (!hasSelection())
        anchor = caret_;
    else
        anchor = caret_ == selectionStart_ ? selectionStop_ : selectionStart_;
}

bool StyleEdit::onMouseDown(jx::Vec2T<int32_t> point, int32_t button, int32_t clickCount, uint32_t modifiers,
                            bool recordOnly) {
    if (button != 1) return false;
    const bool shift = modifiers & Modifiers::Shift;
    setFlag(Flags::MouseExtend, shift);
    const jx::Vec2T<int32_t> p = toContentPoint(point);
    // Only the press point is kept; onMouseUp can turn it into a plain click later if no drag
    // follows.
    if (recordOnly) {
        pressPoint_ = p;
        return true;
    }
    // Click counts 1, 2, 3 and 4 give modes 1, 2, 3 and 1, and a count below 1 is treated as 1.
    const DragMode mode = DragMode((std::max(clickCount, 1) - 1) % 3 + 1);
    if (!shift || (flags_ & Flags::SelectAreaAttached)) {
        pressPoint_ = p;
        selectNone();
        // The mode must be set before onMouseMove, which returns at once when there is none.
        // Running one move at the press point makes a double click select its word without any
        // drag.
        dragMode = mode;
        onMouseMove(point);
        pressedFragment_ =
            caret_.block ? getFragmentAtPoint(caret_.block, float(p.x), p.y - caret_.block->y) : nullptr;
        if (listener_) listener_->onMouseSelectionStart((flags_ & Flags::MouseExtend) != 0);
    } else {
        Position anchor;
        mouseSelectionAnchor(anchor);
        placeCaretAtPoint(p);
        setSelection(anchor, caret_);
        rememberCaretX();
        dragMode = mode;
        pressedFragment_ =
            caret_.block ? getFragmentAtPoint(caret_.block, float(p.x), p.y - caret_.block->y) : nullptr;
    }
    restartCaretBlink();
    return true;
}

bool StyleEdit::onMouseMove(jx::Vec2T<int32_t> point) {
    if (dragMode == DragMode::None) return false;
    const jx::Vec2T<int32_t> p = toContentPoint(point);
    if ((flags_ & Flags::MouseExtend) && !(flags_ & Flags::SelectAreaAttached)) {
        Position anchor;
        mouseSelectionAnchor(anchor);
        placeCaretAtPoint(p);
        setSelection(anchor, caret_);
    } else {
        // Both ends are worked out again on every move. pressPoint_ is in content coordinates, so
        // it stays on the same text if the view scrolls during the drag.
        placeCaretAtPoint(pressPoint_);
        const Position start = caret_;
        placeCaretAtPoint(p);
        setSelection(start, caret_);
    }
    rememberCaretX();
    // The caret is used as a probe: one word move back from the start and one forward from the end
    // give the limits. A click at offset 1 of "foo  bar" yields 0 and 5, and trimming the spaces
    // leaves 0 to 3. The floor keeps trimming from passing the start.
    if (dragMode == DragMode::Words) {
        const Position from = hasSelection() ? selectionStart_ : caret_;
        const Position to = hasSelection() ? selectionStop_ : caret_;
        placeCaret(from.block, from.offset, false, false);
        moveCaret(false, true);
        const Position start = caret_;
        placeCaret(to.block, to.offset, false, true);
        moveCaret(true, true);
        Position stop = caret_;
        const std::string_view text = stop.block->view();
        const int32_t floor = stop.block == start.block ? start.offset : 0;
        while (stop.offset > floor && text[size_t(stop.offset - 1)] == ' ')
            --stop.offset;
        placeCaret(stop.block, stop.offset, false, true);
        setSelection(start, stop);
    } else if (dragMode == DragMode::Lines && caret_.block) {
        Block* block = caret_.block;
        // The selection takes in the line break, but the caret is put in front of it so that it
        // stays on this line.
        setSelection({block, 0}, {block, block->length()});
        placeCaret(block, block->length() - styleedit::finalBreakLength(block->view()), false, false);
    }
    rememberCaretX();
    return true;
}

bool StyleEdit::onMouseUp(jx::Vec2T<int32_t> point, int32_t button, uint32_t modifiers,
                          bool placeIfNotDragged) {
    if (button != 1) return false;
    const bool dragged = QZWidget::isPointerDragged();
    if (placeIfNotDragged && !dragged) {
        selectNone();
        placeCaretAtPoint(pressPoint_);
        rememberCaretX();
        restartCaretBlink();
    }
    dragMode = DragMode::None;
    if (caret_.block && !dragged) {
        const jx::Vec2T<int32_t> p = toContentPoint(point);
        Block* block = caret_.block;
        // A click reaches a fragment's content only if press and release hit the same fragment of
        // the caret's block and the pointer was not dragged in between.
        Fragment* released = getFragmentAtPoint(block, float(p.x), p.y - block->y);
        if (released && released == pressedFragment_ && released->content)
            released->content->onClick(block, released, 1, modifiers);
    }
    return true;
}

} // namespace qz
