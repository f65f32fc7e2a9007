// Heap-backed memory callbacks of the polygon tessellator and the size helpers its structures share.
#include "qz/graphics/render/TessellatorMemory.h"

#include <cstdlib>

namespace pmw {

void* tessDefaultAllocate(void*, uint32_t size) {
    return std::malloc(size == 0 ? 1 : size);
}

void* tessDefaultReallocate(void*, void* pointer, uint32_t size) {
    return std::realloc(pointer, size == 0 ? 1 : size);
}

void tessDefaultRelease(void*, void* pointer) {
    std::free(pointer);
}

int32_t clampItemsPerBlock(int32_t count) {
    if (count < 16) return 16;
    if (count > 4096) return 4096;
    return count;
}

uint32_t tessArrayBytes(uint64_t count, uint64_t itemSize) {
    if (itemSize != 0 && count > UINT32_MAX / itemSize) return 0;
    return static_cast<uint32_t>(count * itemSize);
}

} // namespace pmw
