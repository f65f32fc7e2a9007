// qz::MountedDirectoryIterator.
#include "qz/base/FileSystemIterator.h"

#include "qz/base/FileSystem.h"

namespace qz {

MountedDirectoryIterator::MountedDirectoryIterator(const FilePath& directory)
    : MountedDirectoryIterator(directory, fileSystem()) {}

MountedDirectoryIterator::MountedDirectoryIterator(const FilePath& directory, const FileSystem& source)
    : directory_(directory) {
    for (const FileSystem::Mount& mount : source.getMounts())
        fileSystems_.push_back(mount.fileSystem);
    // Without mounts index_ stays -1, so current() answers null and the iterator is invalid from
    // the start.
    if (fileSystems_.empty()) return;
    index_ = 0;
    openFromCurrent();
}

MountedDirectoryIterator::~MountedDirectoryIterator() {
    // A non-zero handle means the listing was left before its end; after the last entry findNext
    // has already closed it.
    if (FileSystemFileSystemI* fs = current(); fs != nullptr && handle_ != 0) fs->findClose(handle_);
}

FileSystemFileSystemI* MountedDirectoryIterator::current() const {
    // Both ends of the walk give null: -1 before any mount was tried, and size() once
    // openFromCurrent has run past the last one.
    if (index_ < 0 || static_cast<size_t>(index_) >= fileSystems_.size()) return nullptr;
    return fileSystems_[static_cast<size_t>(index_)].get();
}

// Starts at index_ and stops at the first mount with an entry. With three mounts of which the
// third alone holds the directory, index_ goes from 0 to 2; if none does it ends at 3 with handle_
// 0, which isValid reports as the end.
void MountedDirectoryIterator::openFromCurrent() {
    while (FileSystemFileSystemI* fs = current()) {
        entry_.clear();
        if (fs->findFirst(handle_, directory_, entry_)) return;
        handle_ = 0;
        ++index_;
    }
}

void MountedDirectoryIterator::next() {
    FileSystemFileSystemI* fs = current();
    if (fs == nullptr || handle_ == 0) return;
    if (fs->findNext(handle_, directory_, entry_)) return;
    handle_ = 0;
    ++index_;
    openFromCurrent();
}

bool MountedDirectoryIterator::displayName(jx::ImmutableString& out) const {
    FileSystemFileSystemI* fs = current();
    if (fs == nullptr) {
        out.clear();
        return false;
    }
    if (fs->getVolumeName(out, handle_)) return true;
    out = jx::ImmutableString::fromView(entry_.getFileName());
    return true;
}

FileStat MountedDirectoryIterator::stat() const {
    FileStat result;
    if (FileSystemFileSystemI* fs = current()) {
        if (fs->statFound(result, handle_, entry_) && result.occupied()) return result;
    }
    // Asks the mounts in listing order with handle 0, because handle_ belongs to the current file
    // system alone.
    for (const auto& fs : fileSystems_) {
        FileStat other;
        if (fs->statFound(other, 0, entry_) && other.occupied()) return other;
    }
    return FileStat();
}

} // namespace qz
