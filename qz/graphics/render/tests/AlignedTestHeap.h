// Heap blocks with explicit alignment for the test and benchmark allocators (portable to mingw, which
// lacks aligned_alloc). Each block keeps its raw allocation and size in a header just before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace aligned_test_heap {

struct Header {
    unsigned char* raw;
    size_t size;
};

// Frees a block made by resize; null is allowed.
inline void release(void* block) {
    if (block) std::free((static_cast<Header*>(block) - 1)->raw);
}

// A new block of `size` (> 0) bytes aligned to at least 16, holding the start of `block` (which it
// frees) when one is given. Null when the heap is exhausted; `block` is then left as it was.
inline void* resize(void* block, size_t size, size_t alignment) {
    size_t align = alignment < 16 ? 16 : alignment;
    unsigned char* raw = static_cast<unsigned char*>(std::malloc(size + align + sizeof(Header)));
    if (!raw) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(Header);
    uintptr_t aligned = (start + align - 1) & ~uintptr_t(align - 1);
    Header* header = reinterpret_cast<Header*>(aligned) - 1;
    header->raw = raw;
    header->size = size;
    void* grown = reinterpret_cast<void*>(aligned);
    if (block) {
        size_t old = (static_cast<Header*>(block) - 1)->size;
        std::memcpy(grown, block, old < size ? old : size);
        release(block);
    }
    return grown;
}

} // namespace aligned_test_heap
