/*
 * Copies a loader key out of raw bytes and checks fragment bounds; testing the offset first keeps
 * the subtraction from wrapping.
 */
#include "qz/text/MemoryFontKey.h"

#include <cstring>

namespace qz {

bool readMemoryFontKey(const void* key, uint32_t keySize, MemoryFontKey& out) {
    if (!key || keySize != sizeof(MemoryFontKey)) return false;
    std::memcpy(&out, key, sizeof out);
    return true;
}

bool fontFragmentInside(uint64_t dataSize, uint64_t offset, uint64_t size) {
    return offset <= dataSize && size <= dataSize - offset;
}

} // namespace qz
