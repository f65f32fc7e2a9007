// qz::FileHandle: the small owner of one file opened through the virtual file system; closing it (or
// destroying it) closes the file.
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/FileSystemI.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qz {

class FileSystem;

// Movable, not copyable. Belongs to the thread that uses it.
class FileHandle {
public:
    enum Mode : uint32_t { kClosed = 0, kReading = 1, kWriting = 2 };

    FileHandle() = default;
    FileHandle(FileHandle&&) noexcept = default;
    FileHandle& operator=(FileHandle&&) noexcept = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() = default;

    // Closes what is open, then opens through `source` (the process-wide file system when not given).
    bool open(const FilePath& path);
    bool open(const FilePath& path, const FileSystem& source);
    bool openForWriting(const FilePath& path);
    bool openForWriting(const FilePath& path, const FileSystem& source);
    void close();

    bool isOpen() const noexcept { return file_ != nullptr; }
    Mode mode() const noexcept { return mode_; }
    FileSystemFileI* file() const noexcept { return file_.get(); }

    // Forward to the file; without one they answer 0 or {null, 0}.
    int64_t getSize() const;
    uint64_t read(void* destination, uint64_t elementSize, uint64_t count) const;
    // Writes the bytes of the view as one write(data, 1, length).
    uint64_t write(std::string_view bytes) const;
    int getMemoryKind() const;
    FileSystemFileI::Memory getMemory() const;

private:
    std::unique_ptr<FileSystemFileI> file_;
    Mode mode_ = kClosed;
};

} // namespace qz
