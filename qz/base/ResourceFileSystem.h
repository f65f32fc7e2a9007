// qz::Win32ResourceFileSystem serves the files packed into the library's own resources of type "QZRVFS"
// as one read-only file system, with the memory file system's table, stat and listing rules;
// qz::ResourceFile reads one of its files. The packs are found by the platform half
// (ResourceFileSystemWin32.cpp); elsewhere there are none.
#pragma once

#include "qz/base/FileSystemI.h"
#include "qz/base/MemoryFileSystem.h"
#include "qz/base/MemoryFileSystemTable.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qz {

// A file inside a pack: the bytes stay valid as long as the library is loaded.
class ResourceFile : public MemoryFile {
public:
    ResourceFile(const uint8_t* data, uint64_t size) : MemoryFile(jx::ImmutableString(), data, size) {}
};

// Loaded once in the constructor; afterwards only read, from any thread.
class Win32ResourceFileSystem : public FileSystemFileSystemI {
    QZOBJECT(Win32ResourceFileSystem, FileSystemFileSystemI)
public:
    using FileEntry = MemoryFileTable::FileEntry;

    // Resource type of the packs.
    static constexpr const wchar_t* kResourceType = L"QZRVFS";

    // Loads every "QZRVFS" pack of the module that holds this code.
    Win32ResourceFileSystem();

    // Registers the files of one pack: "QZVF", version 1, a count and then count entries of four
    // 32-bit little-endian numbers (name offset and length, data offset and size), every offset from
    // the pack's start. A pack that fails a check adds nothing; an entry that points outside the pack
    // ends it, keeping the entries before. The bytes must stay valid while the file system lives.
    // Answers the number of entries registered.
    size_t loadPack(const void* data, uint64_t size);
    size_t fileCount() const { return table_.count(); }

    std::unique_ptr<FileSystemFileI> openRead(std::string_view path) override;
    FileStat stat(std::string_view path) override;
    bool findNext(uint64_t& handle, const FilePath& directory, FilePath& out) override;
    bool findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) override;

private:
    // The platform half: hands every pack of the module to loadPack.
    void loadModulePacks();

    MemoryFileTable table_;
};

} // namespace qz
