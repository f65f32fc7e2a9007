// The allocator interface through which the vector-graphics layer takes all its memory.
// The context owns the allocator; the stroker and everything it creates only borrow it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pmw {

class AllocatorI {
public:
    virtual ~AllocatorI() = default;

    // One entry point for every memory operation:
    //  - size 0 frees `ptr` (null is allowed and does nothing) and returns null;
    //  - a null `ptr` with a non-zero size allocates;
    //  - otherwise the block is resized, keeping its contents up to the smaller size.
    // `alignment` 0 means the allocator's default. `file` and `line` are diagnostics only.
    // A null result for a non-zero size means the memory is not available; the old block is then
    // left untouched and still owned by the caller.
    virtual void* realloc(void* ptr, size_t size, size_t alignment, const char* file, uint32_t line) = 0;
};

} // namespace pmw
