// The key under which font data held in memory is handed to a platform font-file loader, and the bounds
// check of a read from such data. The key is 16 bytes: the data's address, its 32-bit size and 4 bytes
// nobody reads. Thread-safe (the platform may read fonts from its own threads).
#pragma once

#include <cstdint>

namespace qz {

struct MemoryFontKey {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t unused = 0;
};
static_assert(sizeof(MemoryFontKey) == 16, "the loader's key is 16 bytes");

// False (key untouched) unless keySize is 16.
bool readMemoryFontKey(const void* key, uint32_t keySize, MemoryFontKey& out);
// Whether [offset, offset + size) lies inside data of dataSize bytes (computed without overflow).
bool fontFragmentInside(uint64_t dataSize, uint64_t offset, uint64_t size);

} // namespace qz
