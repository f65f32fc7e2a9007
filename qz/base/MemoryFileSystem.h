// qz::MemoryFileSystem serves files whose bytes already lie in memory (the resources embedded in the
// library), registered once with a path, a pointer and a size and never copied; qz::MemoryFile reads one.
// Read-only: writing, deleting, creating, renaming and special folders answer the interface defaults.
#pragma once

#include "qz/base/FileSystemI.h"
#include "qz/base/MemoryFileSystemTable.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qz {

// Reads bytes held elsewhere. Whole elements only; the memory view stays valid after the file is
// closed, for as long as the bytes live. Belongs to the thread that uses it.
class MemoryFile : public FileSystemFileI {
public:
    MemoryFile(jx::ImmutableString path, const uint8_t* data, uint64_t size);

    int64_t getSize() override;
    uint64_t read(void* destination, uint64_t elementSize, uint64_t count) override;
    uint64_t write(const void* source, uint64_t elementSize, uint64_t count) override;
    bool seek(int64_t offset, int origin) override;
    int64_t tell() override;
    bool isEof() override;
    int getMemoryKind() override;
    Memory getMemory() override;

    const jx::ImmutableString& path() const noexcept { return path_; }

private:
    jx::ImmutableString path_;
    const uint8_t* data_;
    uint64_t size_;
    int64_t position_ = 0;
};

// Registration and lookups may run on different threads (the table has its own lock).
class MemoryFileSystem : public FileSystemFileSystemI {
    QZOBJECT(MemoryFileSystem, FileSystemFileSystemI)
public:
    // Registers a file without copying it; the bytes must outlive the file system. Registering a path
    // again makes it serve the new bytes. Answers whether a new entry was made.
    bool addFile(std::string_view path, const void* data, uint64_t size);
    size_t fileCount() const { return table_.count(); }

    // Relative and unnormalised texts reach the file they name below "/".
    std::unique_ptr<FileSystemFileI> openRead(std::string_view path) override;
    FileStat stat(std::string_view path) override;
    bool findNext(uint64_t& handle, const FilePath& directory, FilePath& out) override;
    bool findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) override;

private:
    MemoryFileTable table_;
};

} // namespace qz
