// The text model of StyleEdit: blocks and their upkeep, inserting, splitting, joining and removing text,
// the caret, positions and the selection, and the settings.
#include "qz/widgets/StyleEdit.h"

#include "jx/Utf8.h"
#include "qz/widgets/StyleEditText.h"

#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"

#include <algorithm>
#include <string>

namespace qz {

namespace {

using styleedit::finalBreakLength;
using styleedit::isLineBreakByte;

// The text without its NUL bytes: `storage` holds it when there was one to drop.
std::string_view withoutNul(std::string_view text, std::string& storage) {
    // Without a NUL the caller's own view comes back and `storage` is untouched. Otherwise the
    // result points into `storage`, which must live as long as the result is used.
    if (text.find('\0') == std::string_view::npos) return text;
    storage.assign(text);
    storage.erase(std::remove(storage.begin(), storage.end(), '\0'), storage.end());
    return storage;
}

} // namespace

// Starts with one empty block, so the caret and blocks_.first() have a block to refer to from the
// beginning.
StyleEdit::StyleEdit() {
    clear(true);
}

// A listener that is still set gets called here, for the blink and for the repaints clear() asks
// for, so it must outlive the engine or be unset before.
StyleEdit::~StyleEdit() {
    if (listener_) listener_->stopCaretBlink();
    clear(false);
    highlighters_.removeAll();
    decorators_.removeAll();
    paintStyle_.releaseFonts();
    Font::release(font_);
}

// ---- Block list upkeep ----

StyleEdit::Block* StyleEdit::newBlockAfter(Block* after) {
    // A null `after` appends. The list and blockIndex_ change together and all later blocks are
    // renumbered, so a block's index stays its place in the vector; the cost grows with the number
    // of blocks behind it.
    auto* block = new Block;
    block->align = engineAlign();
    if (after) {
        blocks_.addAfter(block, after);
        block->index = after->index + 1;
    } else {
        blocks_.addLast(block);
        block->index = int32_t(blockIndex_.size());
    }
    blockIndex_.insert(blockIndex_.begin() + block->index, block);
    for (size_t i = size_t(block->index) + 1; i < blockIndex_.size(); ++i)
        blockIndex_[i]->index = int32_t(i);
    // Start offsets stay good only for the blocks in front of the new one: with five cached, a new
    // block at index 2 leaves two.
    offsetsValid_ = std::min(offsetsValid_, block->index);
    return block;
}

// Takes the block out of both the vector and the list and drops a caret that stood in it. The
// selection is not touched, so a caller whose selection ends here has to reset it, as
// removeSelectedText() does.
void StyleEdit::deleteBlock(Block* block) {
    const int32_t index = block->index;
    blockIndex_.erase(blockIndex_.begin() + index);
    for (size_t i = size_t(index); i < blockIndex_.size(); ++i)
        blockIndex_[i]->index = int32_t(i);
    offsetsValid_ = std::min(offsetsValid_, index);
    if (caret_.block == block) caret_ = {};
    blocks_.remove(block);
    delete block;
}

// The index vector, the caret and the selection hold plain block pointers, so they are emptied
// together with the list.
void StyleEdit::deleteAllBlocks() {
    blocks_.deleteAll();
    blockIndex_.clear();
    offsetsValid_ = 0;
    caret_ = {};
    selectionStart_ = selectionStop_ = {};
}

// Has to follow each change of a block's length, or toOffset() would answer from old sums. The
// block's own start does not depend on its length, so it stays cached: a change in block 2 keeps
// up to three entries.
void StyleEdit::textChangedIn(const Block* block) const {
    offsetsValid_ = std::min(offsetsValid_, block->index + 1);
}

// The depth lives in five bits of flags_; the cap at 31 keeps a further raise from spilling into
// the bits above.
void StyleEdit::raiseUpdateDepth() {
    const uint32_t depth = std::min<uint32_t>(updateDepth() + 1, 31);
    flags_ = (flags_ & ~Flags::UpdateDepthMask) | depth << Flags::UpdateDepthShift;
}

// Only the step from 1 to 0 calls the listener, so nested edits report one layout change when the
// outermost ends. At depth 0 nothing happens, which keeps the counter from wrapping round.
void StyleEdit::lowerUpdateDepth() {
    const uint32_t depth = updateDepth();
    if (depth == 0) return;
    flags_ = (flags_ & ~Flags::UpdateDepthMask) | (depth - 1) << Flags::UpdateDepthShift;
    if (depth == 1 && listener_) listener_->onLayoutChanged();
}

// ---- Positions ----

int32_t StyleEdit::toOffset(Position position) const {
    if (!position.block) return 0;
    const int32_t target = position.block->index;
    // Fills the cache from the first stale block up to the wanted one, each start being the
    // previous start plus the previous length: lengths 3, 5 and 2 give starts 0, 3 and 8. The loop
    // does not run for a block that is already covered.
    for (int32_t i = offsetsValid_; i <= target; ++i) {
        const Block* previous = i > 0 ? blockIndex_[size_t(i - 1)] : nullptr;
        blockIndex_[size_t(i)]->documentStart = previous ? previous->documentStart + previous->length() : 0;
    }
    offsetsValid_ = std::max(offsetsValid_, target + 1);
    return position.block->documentStart + position.offset;
}

// Returns the start of the character or CR LF pair that the offset falls into. Offsets at or
// beyond either end of the block come back unchanged, so range checks stay with the caller.
int32_t StyleEdit::snapOffsetBack(Block* block, int32_t offset) const {
    const std::string_view text = block->view();
    if (offset <= 0 || offset >= int32_t(text.size())) return offset;
    // Never between the two bytes of one line break either.
    if (text[size_t(offset - 1)] == '\r' && text[size_t(offset)] == '\n') return offset - 1;
    int32_t lead = offset;
    // A UTF-8 sequence has at most three continuation bytes, so three steps back are enough. With
    // one ASCII letter followed by a three-byte character, offset 3 goes back to 1, where the
    // character starts.
    for (int steps = 0; steps < 3 && lead > 0 && (uint8_t(text[size_t(lead)]) & 0xC0) == 0x80; ++steps)
        --lead;
    if (lead == offset) return offset;
    // Only a lead byte whose sequence reaches past the offset makes the offset an inside one.
    int32_t next = lead;
    jx::utf8Next(text.data(), next, int32_t(text.size()));
    return next > offset ? lead : offset;
}

bool StyleEdit::toPosition(Position& out, int32_t offset, bool preferNext) const {
    if (offset < 0 || blockIndex_.empty()) return false;
    Block* last = blockIndex_.back();
    // Asking for the end of the last block also brings documentStart up to date in all blocks,
    // which the binary search below reads directly.
    const int32_t total = toOffset({last, last->length()});
    if (offset > total) return false;
    // The first block whose end is at or beyond the offset.
    const auto found =
        std::lower_bound(blockIndex_.begin(), blockIndex_.end(), offset, [](const Block* b, int32_t value) {
            return b->documentStart + b->length() < value;
        });
    Block* block = found == blockIndex_.end() ? last : *found;
    int32_t inBlock = offset - block->documentStart;
    // An offset on the border of two blocks is found at the end of the earlier one. For "ab\n" and
    // "cd", offset 3 gives offset 3 of the first block, or offset 0 of the second with preferNext.
    if (preferNext && inBlock == block->length() && block->nextInList()) {
        out = {block->nextInList(), 0};
        return true;
    }
    out = {block, snapOffsetBack(block, inBlock)};
    return true;
}

StyleEdit::Block* StyleEdit::getBlock(int32_t index) const {
    if (index < 0 || index >= int32_t(blockIndex_.size())) return nullptr;
    return blockIndex_[size_t(index)];
}

StyleEdit::Block* StyleEdit::getBlockAtY(int32_t y) const {
    if (blockIndex_.empty()) return nullptr;
    // Works on the same coordinates as block->y, before scrollY is taken off, and needs the
    // blocks' bottoms in ascending order. A y above the text gives the first block, one below it
    // the last.
    const auto found = std::upper_bound(blockIndex_.begin(), blockIndex_.end(), y,
                                        [](int32_t value, const Block* b) { return value < b->bottom(); });
    return found == blockIndex_.end() ? blockIndex_.back() : *found;
}

// Carries the offset on into the following blocks. With lengths 3 and 5, four bytes after offset 1
// of the first block is offset 2 of the second; an offset equal to a block's length stays in that
// block.
StyleEdit::Position StyleEdit::positionAfter(Position from, int32_t bytes) const {
    Block* block = from.block;
    int32_t offset = from.offset + bytes;
    while (block && offset > block->length() && block->nextInList()) {
        offset -= block->length();
        block = block->nextInList();
    }
    if (block) offset = std::clamp(offset, 0, block->length());
    return {block, offset};
}

// ---- Text ----

jx::ImmutableString StyleEdit::getText() const {
    size_t total = 0;
    for (const Block* block : blockIndex_)
        total += block->text.length();
    jx::StringBuilder out;
    out.reserve(total);
    // Line breaks are part of the blocks' text, so joining the blocks without separators restores
    // the document.
    for (const Block* block : blockIndex_)
        out.appendView(block->view());
    return out.toString();
}

// A single block holding only a line break counts as empty too; two or more blocks do not,
// whatever they hold.
bool StyleEdit::isEmpty() const {
    if (blockIndex_.size() != 1) return blockIndex_.empty();
    const std::string_view text = blockIndex_.front()->view();
    return text.empty() || text == "\n" || text == "\r\n";
}

void StyleEdit::clear(bool keepOneBlock) {
    undoStack_.clear();
    redoStack_.clear();
    selectionStart_ = selectionStop_ = {};
    // The undo history and the selection are already gone at this point, so they are dropped even
    // when the one empty block can stay.
    if (keepOneBlock && blockIndex_.size() == 1 && blockIndex_.front()->text.empty()) return;
    // The repaints are requested while the blocks still exist, because they use each block's y and
    // height.
    for (const Block* block : blockIndex_)
        repaintLine(block);
    deleteAllBlocks();
    pressedFragment_ = nullptr;
    if (keepOneBlock) {
        Block* block = newBlockAfter(nullptr);
        splitBlock(block);
        layoutBlock(block, true, true);
    }
    // After clear(false) there is no first block, and placeCaret() then leaves a null caret
    // position.
    placeCaret(blocks_.first(), 0, true, false);
    rememberCaretX();
}

void StyleEdit::setText(const jx::ImmutableString& value, int32_t caretAt) {
    std::string storage;
    const std::string_view text = withoutNul(value.view(), storage);
    if (text.empty()) {
        // Read before clear() makes it true, so that setting an empty text on an empty engine
        // sends no change notice.
        const bool wasEmpty = blockIndex_.size() == 1 && blockIndex_.front()->text.empty();
        clear(true);
        rememberCaretX();
        scrollCaretIntoView(true, true, false);
        updateGutterWidth();
        if (!wasEmpty) notifyChanged();
        return;
    }
    clear(true);
    // Goes past insertText(), so no undo entry is made.
    insertIntoBlock(blocks_.first(), 0, text, true, true);
    placeCaret(blocks_.first(), 0, false, true);
    rememberCaretX();
    scrollCaretIntoView(true, false, false);
    if (caretAt == 1) {
        placeCaret(blocks_.last(), blocks_.last()->length(), true, false);
        rememberCaretX();
    }
    // The number of blocks may have changed the width of a gutter column.
    updateGutterWidth();
    notifyChanged();
}

// Puts the first line of `text`, with its break, at the offset and each further line at the start
// of the following block. Returns the number of bytes taken: with splitLines off, or in a
// single-line engine, that can be less than the whole text.
int32_t StyleEdit::insertIntoBlock(Block* block, int32_t offset, std::string_view text, bool splitLines,
                                   bool relayoutFollowing) {
    raiseUpdateDepth();
    const size_t breakAt = text.find_first_of("\r\n");
    size_t chunk = text.size();
    if (breakAt != std::string_view::npos) {
        const size_t breakLength =
            text[breakAt] == '\r' && breakAt + 1 < text.size() && text[breakAt + 1] == '\n' ? 2 : 1;
        // A single-line engine leaves the break out of the chunk; a multi-line one keeps it, with
        // CR LF counted as one break of two bytes.
        chunk = isMultiline() ? breakAt + breakLength : breakAt;
    }
    offset = std::clamp(offset, 0, block->length());
    block->text.insert(size_t(offset), text.substr(0, chunk));
    textChangedIn(block);
    // The tail behind an inserted break moves to a block of its own, where the next line then
    // goes. Inserting "x\ny" at offset 2 of "abcd\n" first gives "abx\n" and "cd\n", and the loop
    // below turns the second into "ycd\n".
    splitBlock(block);
    size_t consumed = chunk;
    if (splitLines && isMultiline() && consumed < text.size()) {
        layoutBlock(block, true, false);
        Block* touched = block;
        while (consumed < text.size()) {
            Block* next = touched->nextInList();
            // With no tail behind the inserted break, splitBlock() creates nothing, so at the end
            // of the document a new block has to take the next line.
            if (!next) next = newBlockAfter(touched);
            consumed += size_t(insertIntoBlock(next, 0, text.substr(consumed), false, false));
            touched = next;
        }
        // The calls in the loop pass false for relayoutFollowing, so the blocks behind the last
        // touched one are shifted once here and not once per line.
        if (relayoutFollowing) {
            shiftFollowing(touched, true);
            contentHeight_ = blocks_.last()->bottom();
        }
    } else {
        layoutBlock(block, true, relayoutFollowing);
    }
    lowerUpdateDepth();
    return int32_t(consumed);
}

// Restores the rule of one line per block: cuts behind the first break that is not the block's
// final one and repeats on the rest, so "a\nb\nc\n" becomes three blocks. Only the new blocks are
// laid out here; the caller lays out `block`.
void StyleEdit::splitBlock(Block* block) {
    const std::string_view text = block->view();
    const size_t end = text.size() - size_t(finalBreakLength(text));
    size_t at = 0;
    while (at < end && text[at] != '\0' && !isLineBreakByte(text[at]))
        ++at;
    if (at >= end) return;
    const size_t breakLength = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    Block* next = newBlockAfter(block);
    // `text` is a view of block->text, so the tail must be taken before the erase below changes
    // that storage.
    next->text = text.substr(at + breakLength);
    splitBlock(next);
    block->text.erase(at + breakLength, std::string_view::npos);
    textChangedIn(block);
    layoutBlock(next, true, true);
}

// Merges the following block into this one when this one no longer ends in a line break, which
// only the last block may lack. A caret in the merged block is reset by deleteBlock(), so callers
// place it again.
void StyleEdit::joinWithNext(Block* block) {
    Block* next = block->nextInList();
    if (!next || finalBreakLength(block->view()) > 0) return;
    block->text.appendView(next->view());
    textChangedIn(block);
    deleteBlock(next);
    block->height = 0;
    layoutBlock(block, true, true);
}

void StyleEdit::insertText(std::string_view raw) {
    std::string storage;
    const std::string_view text = withoutNul(raw, storage);
    // Removing the selection puts the caret where the insertion goes. It happens for an empty text
    // as well, which makes that a plain deletion.
    if (hasSelection()) removeSelectedText();
    if (!caret_.block || text.empty()) return;
    // Taken before the insertion, since the recorded edit starts at this offset.
    const int32_t position = toOffset(caret_);
    const int32_t consumed = insertIntoBlock(caret_.block, caret_.offset, text, true, true);
    recordEdit(position, consumed, text, 0);
    // Counts the inserted bytes from the old caret. After "x\ny" went in at offset 2 of "abcd\n",
    // 2 + 3 = 5 passes the 4 bytes of "abx\n" and leaves offset 1 of "ycd\n", right behind the y.
    const Position after = positionAfter(caret_, consumed);
    placeCaret(after.block, after.offset, true, true);
    rememberCaretX();
}

void StyleEdit::removeSelectedText() {
    if (!hasSelection()) return;
    raiseUpdateDepth();
    Block* startBlock = selectionStart_.block;
    Block* stopBlock = selectionStop_.block;
    selectionStart_.offset = std::clamp(selectionStart_.offset, 0, startBlock->length());
    selectionStop_.offset = std::clamp(selectionStop_.offset, 0, stopBlock->length());
    const int32_t startOffset = selectionStart_.offset, stopOffset = selectionStop_.offset;
    // Recorded before any text is erased, because both the removed text and its offset are read
    // from the intact blocks. Nothing is recorded while applying_ is set, in a read-only engine,
    // or for an empty range.
    if (!applying_ && !isReadOnly() && (startBlock != stopBlock || stopOffset > startOffset)) {
        jx::ImmutableString removed;
        getSelectedText(removed);
        redoStack_.clear();
        undoStack_.push_back({removed, toOffset(selectionStart_), 0, 0});
    }
    if (startBlock == stopBlock) {
        startBlock->text.erase(size_t(startOffset), size_t(std::max(0, stopOffset - startOffset)));
        textChangedIn(startBlock);
        layoutBlock(startBlock, true, true);
    } else {
        startBlock->text.erase(size_t(startOffset), std::string_view::npos);
        textChangedIn(startBlock);
        layoutBlock(startBlock, true, false);
        // Drops the blocks lying wholly inside the selection; the two end blocks stay until the
        // joins below.
        while (startBlock->nextInList() && startBlock->nextInList() != stopBlock)
            deleteBlock(startBlock->nextInList());
        stopBlock->text.erase(0, size_t(stopOffset));
        textChangedIn(stopBlock);
        stopBlock->height = 0;
        layoutBlock(stopBlock, true, true);
    }
    // The stop block goes first: if its own break was removed it takes in its successor, and then
    // the start block takes in the stop block and deletes it. In the reverse order the second call
    // would get a deleted block. Selecting from offset 1 of "ab\n" to offset 1 of "ef\n" leaves
    // "af\n".
    joinWithNext(stopBlock);
    joinWithNext(startBlock);
    selectionStart_ = selectionStop_ = {};
    placeCaret(startBlock, startOffset, true, false);
    rememberCaretX();
    lowerUpdateDepth();
}

// Adds the gutter update and the change notice to removeSelectedText(), which leaves them out so
// that insertText() can use it as one step of a larger edit.
void StyleEdit::deleteSelection() {
    if (!hasSelection()) return;
    removeSelectedText();
    updateGutterWidth();
    notifyChanged();
}

// ---- Caret ----

bool StyleEdit::placeCaret(Block* block, int32_t offset, bool snap, bool forward) {
    // An offset outside the block is carried into its neighbours. With lengths 3 and 5, offset 4
    // of the first block becomes 1 of the second, and offset -1 of the second becomes 2 of the
    // first.
    if (block) {
        while (offset > block->length() && block->nextInList()) {
            offset -= block->length();
            block = block->nextInList();
        }
        while (offset < 0 && block->prevInList()) {
            block = block->prevInList();
            offset += block->length();
        }
        offset = std::clamp(offset, 0, block->length());
        // With `snap` the caret does not rest behind a line break. In "ab\n" offset 3 becomes
        // offset 0 of the next block when moving forward, and otherwise, or without a next block,
        // offset 2.
        if (snap) {
            const int32_t breakStart = block->length() - finalBreakLength(block->view());
            if (offset > breakStart) {
                if (forward && block->nextInList()) {
                    block = block->nextInList();
                    offset = 0;
                } else {
                    offset = breakStart;
                }
            }
        }
    } else {
        offset = 0;
    }
    const Position previous = caret_;
    caret_ = {block, offset};
    // Done even when the position is unchanged, since an edit or a new layout can move the same
    // position on screen. The return value tells only whether the position differs.
    if (block) updateCaretRect();
    return !(previous == caret_);
}

// An offset outside the text leaves the caret where it is, whereas selectRange() clamps.
void StyleEdit::placeCaretAtOffset(int32_t offset, bool snap, bool forward) {
    Position position;
    if (!toPosition(position, offset, false)) return;
    placeCaret(position.block, position.offset, snap, forward);
}

// 0 is the start of the text and 1 its end, in front of a final line break; other values do
// nothing.
void StyleEdit::moveCaretToBoundary(int32_t where) {
    if (where == 0)
        placeCaret(blocks_.first(), 0, true, false);
    else if (where == 1 && blocks_.last())
        placeCaret(blocks_.last(), blocks_.last()->length(), true, false);
}

// ---- Selection ----

namespace {
// Document order by block index, then by offset. Blocks that differ must both be non-null.
bool positionBefore(const StyleEditPosition& a, const StyleEditPosition& b) {
    if (a.block != b.block) return a.block->index < b.block->index;
    return a.offset < b.offset;
}
} // namespace

// Repaints before and after the change, so that lines leaving the selection lose their highlight
// and lines entering it gain one. The ends may come in either order.
void StyleEdit::setSelection(Position start, Position stop) {
    repaintSelectedLines();
    selectionStart_ = start;
    selectionStop_ = stop;
    normalizeSelection();
    repaintSelectedLines();
}

// Returns false when everything was selected already. Needs at least one block, since the last one
// is dereferenced.
bool StyleEdit::selectAll() {
    const Position start{blocks_.first(), 0};
    const Position stop{blocks_.last(), blocks_.last()->length()};
    if (selectionStart_ == start && selectionStop_ == stop) return false;
    repaintSelectedLines();
    selectionStart_ = start;
    selectionStop_ = stop;
    repaintSelectedLines();
    return true;
}

bool StyleEdit::selectNone() {
    if (!hasSelection()) return false;
    // Must come before the reset, because the lines to repaint are found by walking from the
    // selection's start to its stop.
    repaintSelectedLines();
    selectionStart_ = selectionStop_ = {};
    return true;
}

void StyleEdit::selectRange(int32_t from, int32_t to) {
    Block* last = blocks_.last();
    const int32_t total = toOffset({last, last->length()});
    Position start, stop;
    toPosition(start, std::clamp(from, 0, total), false);
    toPosition(stop, std::clamp(to, 0, total), false);
    setSelection(start, stop);
}

// The anchor is the end that gives way to the caret, while the other end stays. With offsets 2 to
// 5 selected in one block, anchor 5 and the caret at 1, the result is 2 to 1, which
// normalizeSelection() turns into 1 to 2.
void StyleEdit::extendSelection(Block* anchorBlock, int32_t anchorOffset) {
    const Position anchor{anchorBlock, anchorOffset};
    if (hasSelection()) {
        repaintSelectedLines();
        if (anchor == selectionStart_)
            selectionStart_ = caret_;
        else
            selectionStop_ = caret_;
        normalizeSelection();
        repaintSelectedLines();
        return;
    }
    setSelection(anchor, caret_);
}

void StyleEdit::normalizeSelection() {
    if (!hasSelection()) return;
    if (positionBefore(selectionStop_, selectionStart_)) std::swap(selectionStart_, selectionStop_);
    // An empty range is reset to null positions, because hasSelection() looks only at the start's
    // block.
    if (selectionStart_ == selectionStop_) selectionStart_ = selectionStop_ = {};
}

bool StyleEdit::isAllSelected() const {
    return hasSelection() && selectionStart_ == Position{blocks_.first(), 0} &&
           selectionStop_ == Position{blocks_.last(), blocks_.last()->length()};
}

// Returns true with or without a selection; an empty `out` is what tells that nothing was
// selected.
bool StyleEdit::getSelectedText(jx::ImmutableString& out) const {
    if (!hasSelection()) {
        out = {};
        return true;
    }
    jx::StringBuilder text;
    const Block* start = selectionStart_.block;
    const Block* stop = selectionStop_.block;
    if (start == stop) {
        text.appendView(
            start->view().substr(size_t(selectionStart_.offset),
                                 size_t(std::max(0, selectionStop_.offset - selectionStart_.offset))));
    } else {
        text.appendView(start->view().substr(size_t(selectionStart_.offset)));
        for (const Block* b = start->nextInList(); b && b != stop; b = b->nextInList())
            text.appendView(b->view());
        text.appendView(stop->view().substr(0, size_t(selectionStop_.offset)));
    }
    out = text.toString();
    return true;
}

// ---- Repaint requests ----

void StyleEdit::repaintLine(const Block* block) {
    // block->y counts from the top of the content, so the scroll offset is taken off to get view
    // coordinates.
    if (listener_) listener_->invalidate({0, block->y - scrollY, viewWidth_, block->height});
}

void StyleEdit::repaintView() {
    if (listener_) listener_->invalidate({0, 0, viewWidth_, viewHeight_});
}

void StyleEdit::repaintSelectedLines() {
    if (!listener_ || !hasSelection()) return;
    const Block* stop = selectionStop_.block;
    for (const Block* b = selectionStart_.block; b; b = b->nextInList()) {
        repaintLine(b);
        if (b == stop) break;
    }
}

// ---- Settings ----

void StyleEdit::setPassword(bool on) {
    setFlag(Flags::Password, on);
    relayoutAll(true);
}

void StyleEdit::setWrap(bool on) {
    setFlag(Flags::Wrap, on);
    relayoutAll(false);
}

// Returns the whole former flag word, not just the mode, and does not lay the text out again.
uint32_t StyleEdit::setWhitespaceMode(WhiteSpaceVisibility mode) {
    const uint32_t previous = flags_;
    flags_ = (flags_ & ~Flags::WhiteSpaceMask) | (uint32_t(mode) & 7u) << Flags::WhiteSpaceShift;
    return previous;
}

// Changes the selected blocks, or the caret's block without a selection. The value kept in flags_
// is what newBlockAfter() gives to later blocks; the other existing blocks keep their alignment.
void StyleEdit::setTextAlign(TextAlign align) {
    const uint8_t value = uint8_t(uint32_t(align) & 7u);
    flags_ = (flags_ & ~Flags::AlignMask) | uint32_t(value) << Flags::AlignShift;
    Block* first = hasSelection() ? selectionStart_.block : caret_.block;
    Block* last = hasSelection() ? selectionStop_.block : caret_.block;
    for (Block* b = first; b; b = b->nextInList()) {
        if (b->align != value) {
            b->align = value;
            layoutBlock(b, false, true);
        }
        if (b == last) break;
    }
}

void StyleEdit::setLineSpacing(float spacing) {
    lineSpacing_ = std::clamp(spacing, -1.0f, 10.0f);
    relayoutAll(false);
    scrollCaretIntoView(true, true, false);
}

void StyleEdit::setLetterSpacing(float spacing) {
    letterSpacing_ = spacing;
    relayoutAll(true);
}

void StyleEdit::setWordSpacing(float spacing) {
    wordSpacing_ = spacing;
    relayoutAll(true);
}

void StyleEdit::setTextTransform(uint8_t keyword) {
    textTransform_ = keyword;
    relayoutAll(true);
}

void StyleEdit::setFontFeatures(int16_t handle) {
    fontFeatures_ = handle;
    relayoutAll(true);
}

void StyleEdit::setFont(FontDescription description) {
    if (description == fontDescription_) return;
    fontDescription_ = description;
    Font* font =
        fontRegistry()->getFont(description, FontRegistry::kFallBackToDefault | FontRegistry::kCreate |
                                                 FontRegistry::kDummyLastResort);
    // The old font is released only after the new one has been obtained, and font_ is replaced
    // before the relayout and the caret update that follow.
    Font::release(font_);
    font_ = font;
    relayoutAll(true);
    updateCaretRect();
    rememberCaretX();
    notifyHighlighters();
}

// Both sizes are kept at 1 or more. A new layout is needed only when the width changed and the
// lines depend on it, through wrapping, centring or right alignment; the caret's rectangle is
// refreshed either way.
void StyleEdit::setViewSize(int32_t width, int32_t height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    const bool widthChanged = width != viewWidth_;
    viewWidth_ = width;
    viewHeight_ = height;
    if (widthChanged && layoutUsesViewWidth()) relayoutAll(false);
    updateCaretRect();
    rememberCaretX();
}

} // namespace qz
