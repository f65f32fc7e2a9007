// The two text blocks of a RecycledText and their return when the last reference drops.
#include "qz/audio/analysis/RecycledText.h"

#include <cstddef>
#include <cstring>

namespace qz {

// Hands out short texts in two reusable blocks: make marks a block in use, and the release of its
// last reference frees it for the next text. The destructor deletes idle blocks and only flags the
// others, so a string that outlives its owner keeps its memory until release deletes the block.
RecycledText::~RecycledText() {
    for (Block*& b : blocks) {
        if (!b) continue;
        if (b->inUse)
            b->orphaned = true; // freed by the release of its last reference
        else
            delete b;
        b = nullptr;
    }
}

void RecycledText::release(jx::ImmutableString::Buffer* buffer) noexcept {
    auto* bytes =
        reinterpret_cast<unsigned char*>(buffer) - sizeof(jx::ImmutableString::Buffer::ExternalRelease);
    // Steps back from the buffer to its block: the release slot opens bytes, and bytes sits at a
    // fixed offset in Block.
    auto* block = reinterpret_cast<Block*>(bytes - offsetof(Block, bytes));
    if (block->orphaned) {
        delete block;
        return;
    }
    block->inUse = false;
}

jx::ImmutableString RecycledText::make(std::string_view text) {
    if (text.empty()) return {};
    if (text.size() <= kMaxLength) {
        for (Block*& b : blocks) {
            if (!b) b = new Block;
            if (b->inUse) continue;
            b->inUse = true;
            jx::ImmutableString::Buffer* buffer =
                jx::ImmutableString::Buffer::createExternal(b->bytes, text.size(), &release);
            std::memcpy(buffer->chars(), text.data(), text.size());
            return jx::ImmutableString::adoptBuffer(buffer, text.size());
        }
    }
    return jx::ImmutableString(text.data(), text.size());
}

} // namespace qz
