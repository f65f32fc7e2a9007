// qz::Win32ResourceFileSystem: reading resource packs and serving their files. Every number of a pack is
// checked in 64 bits against the pack's size before anything is read through it.
#include "qz/base/ResourceFileSystem.h"

namespace qz {

namespace resource_file_system_detail {

// Of the sixteen header bytes, loadPack reads twelve: the four magic bytes, the version at 4 and
// the count at 8.
constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kEntrySize = 16;
constexpr uint32_t kVersion = 1;

// Built byte by byte, so p needs no alignment and the host's byte order does not matter: 01 02 00
// 00 gives 513. The caller must already know that four bytes are there.
uint32_t readLe32(const uint8_t* p) noexcept {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace resource_file_system_detail

Win32ResourceFileSystem::Win32ResourceFileSystem() {
    loadModulePacks();
}

size_t Win32ResourceFileSystem::loadPack(const void* data, uint64_t size) {
    using namespace resource_file_system_detail;
    const auto* pack = static_cast<const uint8_t*>(data);
    // The size check comes first because the magic, version and count are read without further
    // checks.
    if (pack == nullptr || size < kHeaderSize) return 0;
    if (pack[0] != 'Q' || pack[1] != 'Z' || pack[2] != 'V' || pack[3] != 'F') return 0;
    if (readLe32(pack + 4) != kVersion) return 0;
    const uint64_t count = readLe32(pack + 8);
    // A 32-bit count times 16 cannot wrap in 64 bits. Three entries need 3 * 16 + 16 = 64 bytes,
    // so a 63-byte pack is refused whole.
    if (count == 0 || count * kEntrySize + kHeaderSize > size) return 0;
    size_t registered = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* entry = pack + kHeaderSize + i * kEntrySize;
        const uint64_t nameOffset = readLe32(entry);
        const uint64_t nameLength = readLe32(entry + 4);
        const uint64_t dataOffset = readLe32(entry + 8);
        const uint64_t dataSize = readLe32(entry + 12);
        // Both sums are of widened 32-bit numbers, so neither can wrap past the check. A range
        // ending exactly at size is accepted.
        if (nameOffset + nameLength > size || dataOffset + dataSize > size) break;
        const std::string_view name(reinterpret_cast<const char*>(pack + nameOffset),
                                    static_cast<size_t>(nameLength));
        table_.addFile(name, pack + dataOffset, dataSize);
        ++registered;
    }
    return registered;
}

std::unique_ptr<FileSystemFileI> Win32ResourceFileSystem::openRead(std::string_view path) {
    MemoryFileTable::Found found;
    if (!table_.findFile(path, found)) return nullptr;
    // Each open gets its own ResourceFile, pointing at the bytes the table found.
    return std::make_unique<ResourceFile>(found.data, found.size);
}

FileStat Win32ResourceFileSystem::stat(std::string_view path) {
    return table_.stat(path);
}

bool Win32ResourceFileSystem::findNext(uint64_t& handle, const FilePath& directory, FilePath& out) {
    return table_.findNext(handle, directory, out);
}

bool Win32ResourceFileSystem::findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) {
    return table_.findFirst(handle, directory, out);
}

} // namespace qz
