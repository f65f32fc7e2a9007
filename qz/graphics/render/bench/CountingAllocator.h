// The default allocator, counting the calls that obtain memory: the render benchmarks report what a
// warm run allocates.
#pragma once

#include "qz/graphics/render/DefaultAllocator.h"

#include <cstdint>

namespace pmw {

class CountingAllocator final : public AllocatorI {
public:
    void* realloc(void* ptr, size_t size, size_t alignment, const char* file, uint32_t line) override {
        if (size) ++allocations;
        return DefaultAllocator::instance().realloc(ptr, size, alignment, file, line);
    }
    uint64_t allocations = 0;
};

} // namespace pmw
