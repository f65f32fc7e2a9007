// Aligned blocks keep their raw allocation and size in a header just before the block, so that they
// can be resized portably (the C library has no aligned realloc on every platform).
#include "qz/graphics/render/DefaultAllocator.h"

#include <cstdlib>
#include <cstring>

namespace pmw {
namespace {

struct AlignedHeader {
    void* raw;
    size_t size;
};

bool needsAlignment(size_t alignment) {
    return alignment > 8;
}

void* allocateAligned(size_t size, size_t alignment) {
    if (alignment & (alignment - 1)) return nullptr; // not a power of two
    if (size > SIZE_MAX - alignment - sizeof(AlignedHeader)) return nullptr;
    void* raw = std::malloc(size + alignment + sizeof(AlignedHeader));
    if (!raw) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(AlignedHeader);
    const uintptr_t aligned = (start + alignment - 1) & ~uintptr_t(alignment - 1);
    AlignedHeader* header = reinterpret_cast<AlignedHeader*>(aligned) - 1;
    header->raw = raw;
    header->size = size;
    return reinterpret_cast<void*>(aligned);
}

void freeAligned(void* block) {
    if (block) std::free((static_cast<AlignedHeader*>(block) - 1)->raw);
}

} // namespace

void* DefaultAllocator::realloc(void* ptr, size_t size, size_t alignment, const char*, uint32_t) {
    if (!needsAlignment(alignment)) {
        if (size == 0) {
            std::free(ptr);
            return nullptr;
        }
        return std::realloc(ptr, size);
    }
    if (size == 0) {
        freeAligned(ptr);
        return nullptr;
    }
    void* block = allocateAligned(size, alignment);
    if (!block || !ptr) return block;
    const size_t old = (static_cast<AlignedHeader*>(ptr) - 1)->size;
    std::memcpy(block, ptr, old < size ? old : size);
    freeAligned(ptr);
    return block;
}

DefaultAllocator& DefaultAllocator::instance() {
    static DefaultAllocator allocator;
    return allocator;
}

} // namespace pmw
