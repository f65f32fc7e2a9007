// StyleEdit history and clipboard: recording insertions with word-sized merging, undo and redo of grouped
// steps, and copy, cut and paste of the selected text.
#include "qz/widgets/StyleEdit.h"

#include "jx/Utf8.h"
#include "qz/core/ToolkitContext.h"
#include "qz/widgets/StyleEditText.h"

#include <algorithm>

namespace qz {

namespace {

// Keeps the undo and redo stacks and moves text to and from the clipboard. recordEdit adds an
// insertion to the undo stack, or joins a single character to the entry on top, and drops what
// could be redone. undo and redo move entries from one stack to the other and let applyEdit play
// them back, with applying_ set so that recordEdit ignores the playback. Grouped entries are
// played back as one step with a single notifyChanged at its end.
bool isOneCodePoint(std::string_view text) {
    if (text.empty()) return false;
    int32_t at = 0;
    jx::decodeUtf8At(text.data(), at, int32_t(text.size()));
    return at == int32_t(text.size());
}

} // namespace

StyleEdit::UndoEntry* StyleEdit::recordEdit(int32_t position, int32_t length, std::string_view text,
                                            uint8_t grouped) {
    if (applying_ || isReadOnly()) return nullptr;
    redoStack_.clear();
    const std::string_view piece =
        text.substr(0, size_t(std::max(0, std::min<int32_t>(length, int32_t(text.size())))));
    // Single characters join while they continue a word: with "ca" at 5 on top, a "t" at 7 merges
    // because 5 + 2 = 7. A space still joins, but a letter after "cat " starts a new entry, so
    // undo goes back about a word at a time.
    if (!undoStack_.empty() && isOneCodePoint(piece)) {
        UndoEntry& top = undoStack_.back();
        const std::string_view topText = top.text.view();
        if (top.isInsert && top.position + int32_t(topText.size()) == position) {
            const bool plainWord = topText.find_first_of(" \r\n") == std::string_view::npos;
            const bool spaceAfterWord =
                piece == " " && topText.find_first_of("\r\n") == std::string_view::npos;
            if (plainWord || spaceAfterWord) {
                jx::StringBuilder merged;
                merged.reserve(topText.size() + piece.size());
                merged.appendView(topText);
                merged.appendView(piece);
                // topText views the old text, so the merged text has to be complete before this
                // replaces it.
                top.text = merged.toString();
                return &top;
            }
        }
    }
    undoStack_.push_back({jx::ImmutableString::fromView(piece), position, 1, grouped});
    return &undoStack_.back();
}

void StyleEdit::applyEdit(const UndoEntry& entry, bool undoing) {
    applying_ = true;
    const int32_t length = int32_t(entry.text.length());
    selectNone();
    placeCaretAtOffset(entry.position, true, true);
    // Undoing an insertion and redoing a removal both take text out; the other two cases put it
    // in.
    if (undoing == bool(entry.isInsert)) {
        const Position start = caret_;
        const Position stop = positionAfter(start, length);
        placeCaret(stop.block, stop.offset, false, true);
        setSelection(start, stop);
        removeSelectedText();
    } else {
        Block* last = blocks_.last();
        if (entry.position == toOffset({last, last->length()}) &&
            styleedit::finalBreakLength(last->view()) > 0) {
            // The end of a text whose last line ends in a break: the text goes onto a new last line.
            Block* line = newBlockAfter(last);
            layoutBlock(line, true, true);
            placeCaret(line, 0, false, true);
        }
        insertText(entry.text.view());
        if (undoing && length > 1) selectRange(entry.position, entry.position + length);
    }
    scrollCaretIntoView(true, true, false);
    applying_ = false;
}

void StyleEdit::undo() {
    if (undoStack_.empty()) return;
    while (true) {
        redoStack_.push_back(undoStack_.back());
        undoStack_.pop_back();
        // A grouped entry belongs with the one recorded after it, so the step goes on while the
        // entry now on top is grouped. With A grouped and B recorded after it, one undo reverts B,
        // then A.
        if (undoStack_.empty() || !undoStack_.back().grouped) break;
        const UndoEntry moved = redoStack_.back();
        applyEdit(moved, true);
    }
    const UndoEntry moved = redoStack_.back();
    applyEdit(moved, true);
    updateGutterWidth();
    notifyChanged();
}

void StyleEdit::redo() {
    if (redoStack_.empty()) return;
    while (true) {
        undoStack_.push_back(redoStack_.back());
        redoStack_.pop_back();
        // redo meets the earlier entry of a group first, so the flag is read from the entry just
        // moved.
        if (redoStack_.empty() || !undoStack_.back().grouped) break;
        const UndoEntry moved = undoStack_.back();
        applyEdit(moved, false);
    }
    const UndoEntry moved = undoStack_.back();
    applyEdit(moved, false);
    updateGutterWidth();
    notifyChanged();
}

void StyleEdit::copy() {
    if (isPassword() || !hasSelection()) return;
    jx::ImmutableString text;
    getSelectedText(text);
    setClipboardText(text);
}

void StyleEdit::cut() {
    if (isPassword()) return;
    if (hasSelection()) copy();
    // The copy above is made even during a drag or in a read-only text; just the removal is held
    // back.
    if (dragMode != DragMode::None) return;
    if (isReadOnly()) {
        rememberCaretX();
        return;
    }
    // Text selected here is removed without reaching the clipboard, since copy was skipped.
    if (!hasSelection()) {
        const Position anchor = caret_;
        moveCaret(true, false);
        extendSelection(anchor.block, anchor.offset);
    }
    removeSelectedText();
    rememberCaretX();
    notifyChanged();
    scrollCaretIntoView(true, true, false);
    updateGutterWidth();
}

void StyleEdit::paste() {
    const jx::ImmutableString text = getClipboardText();
    if (text.empty()) return;
    insertText(text.view());
    scrollCaretIntoView(true, true, false);
    updateGutterWidth();
    notifyChanged();
}

} // namespace qz
