// pmw::DefaultAllocator: the process-wide allocator of the vector-graphics layer, on the C run-time heap.
// Alignments above 8 get aligned blocks; every failure answers null and leaves the old block alone.
#pragma once

#include "qz/graphics/render/AllocatorI.h"

namespace pmw {

class DefaultAllocator final : public AllocatorI {
public:
    void* realloc(void* ptr, size_t size, size_t alignment, const char* file, uint32_t line) override;

    // The one instance the toolkit hands to its context.
    static DefaultAllocator& instance();
};

} // namespace pmw
