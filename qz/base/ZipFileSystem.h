// qz::ZipFileSystem makes the entries of zip archives readable as files under mount points; several
// archives share one instance. An entry is decompressed whole when first opened and shared by every
// qz::ZipItemFile that has it open at the same time. Read-only.
#pragma once

#include "qz/base/FileSystemI.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qz {

class FileSystem;

// Mounting, opening, closing and listing may run on any thread: the archives, the name index and the
// item cache are guarded by one mutex, which open item files share with the file system so that a file
// closed after its file system is gone still releases its bytes safely.
class ZipFileSystem : public FileSystemFileSystemI {
public:
    struct State;

    ZipFileSystem();
    ~ZipFileSystem() override;

    // Reads the archive at `archivePath` whole through `source` (the process-wide file system when not
    // given) and mounts it. False for a missing or empty archive or a short read.
    bool mountFile(std::string_view archivePath, const FilePath& mountPoint);
    bool mountFile(const FileSystem& source, std::string_view archivePath, const FilePath& mountPoint);
    // Mounts the archive in `data` under the absolute `mountPoint`. `ownedBuffer` (from malloc, or null
    // when the bytes are not ours) is taken in charge in every case: kept with the archive, or freed on
    // failure. Entries whose names climb out of the mount point are left out, and a path that an
    // earlier archive or entry holds already keeps its first owner. Mounting an archive with the same
    // bytes under the same mount point again changes nothing and answers true.
    bool mount(const FilePath& mountPoint, const void* data, void* ownedBuffer, uint64_t size);
    // How many archives are mounted and how many entries they serve.
    size_t archiveCount() const;
    size_t entryCount() const;

    // Only stored entries exist: a directory answers kind 4 when the archive stores it and it is asked
    // for with its trailing '/'.
    std::unique_ptr<FileSystemFileI> openRead(std::string_view path) override;
    FileStat stat(std::string_view path) override;
    bool findNext(uint64_t& handle, const FilePath& directory, FilePath& out) override;
    bool findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) override;
    // Whether the listed entry is held here.
    bool statFound(FileStat& out, uint64_t handle, const FilePath& entry) override;

private:
    std::shared_ptr<State> state_;
};

// One open zip entry over the shared decompressed bytes. Reading copies a partial trailing element
// but counts whole elements only. Belongs to the thread that uses it.
class ZipItemFile : public FileSystemFileI {
public:
    ZipItemFile(std::shared_ptr<ZipFileSystem::State> owner, FilePath cacheKey, jx::ImmutableString name,
                const uint8_t* bytes, int64_t size);
    ~ZipItemFile() override;

    int64_t getSize() override;
    uint64_t read(void* destination, uint64_t elementSize, uint64_t count) override;
    uint64_t write(const void* source, uint64_t elementSize, uint64_t count) override;
    bool seek(int64_t offset, int origin) override;
    int64_t tell() override;
    bool isEof() override;
    int getMemoryKind() override;
    Memory getMemory() override;

    // The text the caller opened.
    const jx::ImmutableString& name() const noexcept { return name_; }

private:
    std::shared_ptr<ZipFileSystem::State> owner_;
    FilePath cacheKey_;
    jx::ImmutableString name_;
    const uint8_t* bytes_;
    int64_t size_;
    int64_t position_ = 0;
};

} // namespace qz
