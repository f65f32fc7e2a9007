// The completion document's queries and replacement on the text engine.
#include "qz/widgets/CompletionDocument.h"

#include "qz/widgets/StyleEdit.h"

#include <algorithm>

namespace qz {

int64_t StyleEditDocument::getCaretOffset() {
    return engine ? engine->getCaretOffset() : 0;
}

// The length is summed over the block list on each call rather than stored, so it costs a full
// walk but needs no update after an edit.
int64_t StyleEditDocument::getLength() {
    if (!engine) return 0;
    int64_t total = 0;
    for (StyleEditBlock* b = engine->firstBlock(); b; b = b->nextInList())
        total += b->length();
    return total;
}

void StyleEditDocument::getText(int64_t start, int64_t end, std::string& out) {
    out.clear();
    if (!engine) return;
    start = std::max<int64_t>(start, 0);
    // A reversed range becomes empty. An end past the text needs no check, because the loop runs
    // out of blocks first.
    end = std::max(end, start);
    int64_t blockStart = 0;
    for (StyleEditBlock* b = engine->firstBlock(); b && blockStart < end; b = b->nextInList()) {
        const int64_t blockEnd = blockStart + b->length();
        // With blocks of 8 and 10 bytes, the range 5 to 12 takes 3 bytes from offset 5 of the
        // first and 4 from the start of the second.
        if (blockEnd > start) {
            const int64_t from = std::max(start, blockStart) - blockStart;
            const int64_t to = std::min(end, blockEnd) - blockStart;
            out.append(b->view().substr(size_t(from), size_t(to - from)));
        }
        blockStart = blockEnd;
    }
}

uint8_t StyleEditDocument::getChar(int64_t offset) {
    if (!engine || offset < 0) return 0;
    // Neighbouring offsets, as getWordRange asks for them, come from the remembered block without
    // a walk. The pointer and its start hold only while the blocks stay unchanged.
    if (cachedBlock && offset >= cachedStart && offset < cachedStart + cachedBlock->length())
        return uint8_t(cachedBlock->view()[size_t(offset - cachedStart)]);
    int64_t blockStart = 0;
    for (StyleEditBlock* b = engine->firstBlock(); b; b = b->nextInList()) {
        if (offset < blockStart + b->length()) {
            cachedBlock = b;
            cachedStart = blockStart;
            return uint8_t(b->view()[size_t(offset - blockStart)]);
        }
        blockStart += b->length();
    }
    return 0;
}

int64_t StyleEditDocument::replace(int64_t start, int64_t end, std::string_view text) {
    if (!engine) return start;
    // The remembered block may not survive the edit below. It is dropped again at the end in case
    // getChar was called while the change was being announced.
    resetCache();
    const int64_t length = getLength();
    start = std::clamp<int64_t>(start, 0, length);
    // The lower bound is the clamped start, so a reversed range turns into a plain insertion.
    end = std::clamp<int64_t>(end, start, length);
    if (start < end) {
        engine->selectRange(int32_t(start), int32_t(end));
        engine->removeSelectedText();
    }
    engine->placeCaretAtOffset(int32_t(start), false, true);
    engine->insertText(text);
    engine->restartCaretBlink();
    engine->notifyChanged();
    engine->scrollCaretIntoView(true, true, false);
    resetCache();
    return engine->getCaretOffset();
}

bool StyleEditDocument::isWordChar(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Grows both ways from the offset: in "ab-c d", offset 2 gives 0 to 4. With no word byte on either
// side the range stays empty at the offset.
void StyleEditDocument::getWordRange(int64_t offset, int64_t& start, int64_t& end) {
    const int64_t length = getLength();
    offset = std::clamp<int64_t>(offset, 0, length);
    start = offset;
    end = offset;
    while (start > 0 && isWordChar(getChar(start - 1)))
        --start;
    while (end < length && isWordChar(getChar(end)))
        ++end;
}

} // namespace qz
