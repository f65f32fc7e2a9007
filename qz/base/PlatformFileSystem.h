// qz::PlatformFileSystem gives the virtual file system the host's files and directories; qz::WinFile is
// one open host file over a C runtime stream. The Windows side (PlatformFileSystemWin32.cpp) is the
// product's; the POSIX side (PlatformFileSystemPosix.cpp) exists so the native tests run.
#pragma once

#include "qz/base/FileSystemI.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

namespace qz {

// Owns its stream until destruction. Belongs to the thread that uses it.
class WinFile : public FileSystemFileI {
public:
    explicit WinFile(FILE* stream) noexcept : stream_(stream) {}
    ~WinFile() override;
    WinFile(const WinFile&) = delete;
    WinFile& operator=(const WinFile&) = delete;

    // The end's position; the current position is kept.
    int64_t getSize() override;
    uint64_t read(void* destination, uint64_t elementSize, uint64_t count) override;
    uint64_t write(const void* source, uint64_t elementSize, uint64_t count) override;
    bool seek(int64_t offset, int origin) override;
    int64_t tell() override;
    bool isEof() override;
    bool close() override;
    int getMemoryKind() override;
    Memory getMemory() override;
    // Copies the rest of this file to the end of `target` inside the kernel where the platform can
    // (copy_file_range): 1 when done, 0 when it failed, -1 when the platform cannot and the caller copies
    // through the streams itself. Both streams must be fresh (nothing buffered).
    int copyRestTo(WinFile& target);

private:
    FILE* stream_;
};

// Keeps no state between calls: any thread may use it. Paths go to the platform as they are; a
// relative path is relative to the process's current directory. Listing "/" lists the drives on
// Windows; elsewhere it lists the root directory.
class PlatformFileSystem : public FileSystemFileSystemI {
    QZOBJECT(PlatformFileSystem, FileSystemFileSystemI)
public:
    // The root is kept (with a '/' added unless it ends in a separator; empty becomes "/") but no
    // operation reads it.
    explicit PlatformFileSystem(std::string_view root);
    ~PlatformFileSystem() override;

    const jx::ImmutableString& root() const noexcept { return root_; }

    std::unique_ptr<FileSystemFileI> openRead(std::string_view path) override;
    // Truncates an existing file.
    std::unique_ptr<FileSystemFileI> openWrite(std::string_view path) override;
    // Exclusive creation (O_EXCL, CREATE_NEW): null when anything, a dangling link included, is there.
    std::unique_ptr<FileSystemFileI> openWriteNew(std::string_view path) override;
    // Null for a missing file.
    std::unique_ptr<FileSystemFileI> openReadWrite(std::string_view path) override;
    // A link goes as itself, never what it leads to.
    bool deleteFile(std::string_view path) override;
    bool removeDirectory(std::string_view path) override;
    // False when the directory exists or its parent is missing.
    bool createDirectory(std::string_view path) override;
    // Without overwrite the platform itself refuses an existing target (renameat2 with RENAME_NOREPLACE,
    // MoveFileExW without replacing); where the file system lacks that, a check just before renaming.
    bool rename(std::string_view from, std::string_view to, bool overwrite) override;
    // Kind 1 for an empty path or a failing query, 2 for a missing path; sizes are 64-bit. A link gets
    // FileStat::kLink and the kind of what it leads to (kNeither when dangling).
    FileStat stat(std::string_view path) override;
    FilePath getSpecialFolder(uint32_t folderId) override;
    bool findNext(uint64_t& handle, const FilePath& directory, FilePath& out) override;
    bool findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) override;
    // A null handle answers false.
    bool findClose(uint64_t& handle) override;
    // The entry a find handle stands on; POSIX asks relative to the open directory, which spares the
    // kernel the walk along the whole path for every entry of a listing.
    bool statFound(FileStat& out, uint64_t handle, const FilePath& entry) override;
    // While listing drives: the shell's display name of the current drive, else its label.
    bool getVolumeName(jx::ImmutableString& out, uint64_t handle) override;

private:
    std::unique_ptr<FileSystemFileI> openWithMode(std::string_view path, const char* mode);

    jx::ImmutableString root_;
};

} // namespace qz
