// qz::RecycledText: short strings built in two blocks that their owner keeps, so that a text rewritten
// many times a second (a running time display) takes nothing from the heap once both blocks exist. A
// block still referenced by an old copy of the text is not reused; when the owner goes first, the last
// reference frees it. Application thread only.
#pragma once

#include "jx/ImmutableString.h"

#include <cstddef>
#include <string_view>

namespace qz {

class RecycledText {
public:
    static constexpr size_t kMaxLength = 63;

    RecycledText() = default;
    ~RecycledText();
    RecycledText(const RecycledText&) = delete;
    RecycledText& operator=(const RecycledText&) = delete;

    // The text in a free block; a heap string when both blocks are referenced or it is longer.
    jx::ImmutableString make(std::string_view text);

private:
    struct Block {
        bool inUse = false;
        bool orphaned = false;
        alignas(std::max_align_t) unsigned char bytes[jx::ImmutableString::Buffer::externalBytes(kMaxLength)];
    };
    static void release(jx::ImmutableString::Buffer* buffer) noexcept;

    Block* blocks[2] = {};
};

} // namespace qz
