// qz::MountedDirectoryIterator: lists one directory over every mount, first mounted first (the opposite
// of the lookup order). Entries are not merged: a directory held by two mounts is listed once per mount.
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/FileSystemI.h"

#include "jx/ImmutableString.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

class FileSystem;

// Works on a copy of the mount list taken at construction, which keeps those file systems alive while
// it lists. Belongs to the thread that uses it.
class MountedDirectoryIterator {
public:
    // Lists `directory` over the mounts of `source` (the process-wide file system when not given).
    explicit MountedDirectoryIterator(const FilePath& directory);
    MountedDirectoryIterator(const FilePath& directory, const FileSystem& source);
    ~MountedDirectoryIterator();
    MountedDirectoryIterator(const MountedDirectoryIterator&) = delete;
    MountedDirectoryIterator& operator=(const MountedDirectoryIterator&) = delete;

    // True while the iterator stands on an entry.
    bool isValid() const noexcept { return handle_ != 0; }
    // The current entry's full path.
    const FilePath& entryName() const noexcept { return entry_; }
    void next();
    // The current file system's volume name for the entry (drive labels), else the entry's file name.
    // False, with `out` cleared, when there is no current file system.
    bool displayName(jx::ImmutableString& out) const;
    // The entry's stat from the current file system, else from the first mount that knows it as a file
    // or directory; all zero when none does.
    FileStat stat() const;

private:
    // Opens the listing on the current file system, moving on to the next ones until one has an entry.
    void openFromCurrent();
    FileSystemFileSystemI* current() const;

    std::vector<std::shared_ptr<FileSystemFileSystemI>> fileSystems_;
    FilePath directory_;
    FilePath entry_;
    uint64_t handle_ = 0;
    int32_t index_ = -1;
};

} // namespace qz
