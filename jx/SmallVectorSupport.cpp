// The out-of-line growth functions of llvm::SmallVector. We use the LLVM containers header-only and never
// link LLVM's support library, so the two functions its header leaves to that library live here, for
// both size types the header can pick (32-bit, and 64-bit for elements smaller than 4 bytes).
#include <llvm/ADT/SmallVector.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace SmallVectorSupport {

// The header's callers use the memory they are given without checking it: growth that cannot be
// satisfied is fatal by contract, so it ends the process with a message instead of returning.
[[noreturn]] void fatalGrowthError(const char* reason) {
    std::fprintf(stderr, "SmallVector growth failed: %s\n", reason);
    std::fflush(stderr);
    std::abort();
}

// At least `minSize`, normally twice the capacity plus one, never beyond what the size type can count.
size_t newCapacityFor(size_t minSize, size_t oldCapacity, size_t sizeTypeMax, size_t elementSize) {
    if (minSize > sizeTypeMax) fatalGrowthError("requested capacity does not fit the size type");
    if (oldCapacity >= sizeTypeMax) fatalGrowthError("capacity is already at the size type's maximum");

    size_t capacity = oldCapacity > (sizeTypeMax - 1) / 2 ? sizeTypeMax : 2 * oldCapacity + 1;
    if (capacity < minSize) capacity = minSize;
    if (capacity > std::numeric_limits<size_t>::max() / elementSize)
        fatalGrowthError("requested capacity exceeds the address space");
    return capacity;
}

} // namespace SmallVectorSupport

namespace llvm {

template <class Size_T>
void* SmallVectorBase<Size_T>::mallocForGrow(size_t MinSize, size_t TSize, size_t& NewCapacity) {
    const size_t capacity =
        SmallVectorSupport::newCapacityFor(MinSize, this->capacity(), SizeTypeMax(), TSize);
    // malloc, not new: the header frees grown storage with free().
    void* memory = std::malloc(capacity * TSize);
    if (!memory) SmallVectorSupport::fatalGrowthError("out of memory");
    NewCapacity = capacity;
    return memory;
}

template <class Size_T>
void SmallVectorBase<Size_T>::grow_pod(void* FirstEl, size_t MinSize, size_t TSize) {
    const size_t capacity =
        SmallVectorSupport::newCapacityFor(MinSize, this->capacity(), SizeTypeMax(), TSize);
    void* memory = nullptr;
    if (BeginX == FirstEl) {
        // Leaving the inline storage: copy the elements out, the inline block stays where it is.
        memory = std::malloc(capacity * TSize);
        if (memory && Size > 0) std::memcpy(memory, BeginX, static_cast<size_t>(Size) * TSize);
    } else {
        memory = std::realloc(BeginX, capacity * TSize);
    }
    if (!memory) SmallVectorSupport::fatalGrowthError("out of memory");
    BeginX = memory;
    Capacity = static_cast<Size_T>(capacity);
}

template class SmallVectorBase<uint32_t>;
template class SmallVectorBase<uint64_t>;

} // namespace llvm
