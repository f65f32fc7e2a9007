// The allocation pair of decoded pixels and its per-thread observer.
#include "qz/graphics/image/ImageMemory.h"

#include <cstdlib>

namespace qz {

namespace {
thread_local ImageAllocationObserver tObserver = nullptr;
}

void* imageReallocate(void* block, size_t bytes) noexcept {
    if (tObserver) tObserver(bytes);
    return std::realloc(block, bytes > 0 ? bytes : 1);
}

void imageFree(void* block) noexcept {
    std::free(block);
}

ImageAllocationObserver setImageAllocationObserver(ImageAllocationObserver observer) noexcept {
    ImageAllocationObserver previous = tObserver;
    tObserver = observer;
    return previous;
}

} // namespace qz
