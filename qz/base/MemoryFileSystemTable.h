// qz::MemoryFileTable: the file table shared by the memory and resource file systems: files whose bytes
// lie in memory, found by the 32-bit FNV-1a hash of their normalised path and listed from a list sorted
// by path bytes. Directories are not stored; they follow from the files' paths.
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/FileSystemI.h"
#include "qz/base/SharedMutex.h"

#include "jx/HashTable.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qz {

// Registration may happen on any thread while others look files up; a reader-writer lock guards the
// table and the sorted list.
class MemoryFileTable {
public:
    struct FileEntry {
        FilePath path;                 // normalised
        const uint8_t* data = nullptr; // not owned
        uint64_t size = 0;
        uint32_t hash = 0; // 32-bit FNV-1a of the path text
        // Older entries whose paths hash alike; lookups compare the text along this chain.
        FileEntry* nextSameHash = nullptr;
    };

    // What a lookup hands out: a copy, so the entry may change after the lock is released.
    struct Found {
        jx::ImmutableString path;
        const uint8_t* data = nullptr;
        uint64_t size = 0;
    };

    MemoryFileTable() = default;
    MemoryFileTable(const MemoryFileTable&) = delete;
    MemoryFileTable& operator=(const MemoryFileTable&) = delete;

    // Registers the bytes under the normalised path. A path that is registered already keeps its one
    // entry, which now serves the new bytes, so registering the same files again never grows the table.
    // Answers whether a new entry was made.
    bool addFile(std::string_view path, const void* data, uint64_t size);
    // The file of a path: relative or unnormalised texts are resolved against "/" first.
    bool findFile(std::string_view path, Found& out) const;
    // Kind 3 with the size for a registered file, 4 for a directory that holds one, else 5. A relative
    // text names nothing.
    FileStat stat(std::string_view path) const;
    // Lists the children of `directory` (files and implied subdirectories, each once). The handle holds
    // the index of the next entry of the sorted list to examine.
    bool findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) const;
    bool findNext(uint64_t& handle, const FilePath& directory, FilePath& out) const;

    size_t count() const;

private:
    static uint32_t hashOf(std::string_view text) noexcept;
    // Under the lock: the entry whose path is exactly `text`, or null.
    const FileEntry* lookupLocked(std::string_view text) const;
    // The child of a directory of `directoryComponents` components on the way to `entry`, as a full path.
    static FilePath childOf(size_t directoryComponents, const FilePath& entry);

    mutable SharedMutex mutex_;
    jx::HashTableAutoDeleteOf<FileEntry> table_; // owns the entries
    std::vector<FileEntry*> sorted_;             // the same entries ordered by path bytes
};

} // namespace qz
