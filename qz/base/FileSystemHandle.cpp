// qz::FileHandle.
#include "qz/base/FileSystemHandle.h"

#include "qz/base/FileSystem.h"

namespace qz {

bool FileHandle::open(const FilePath& path) {
    return open(path, fileSystem());
}

bool FileHandle::open(const FilePath& path, const FileSystem& source) {
    // Closing first means a failed open leaves the handle closed instead of still holding the
    // previous file.
    close();
    file_ = source.openRead(path.view());
    mode_ = file_ ? kReading : kClosed;
    return file_ != nullptr;
}

bool FileHandle::openForWriting(const FilePath& path) {
    return openForWriting(path, fileSystem());
}

bool FileHandle::openForWriting(const FilePath& path, const FileSystem& source) {
    // The earlier file is destroyed before the new one is opened, so reopening the same path never
    // has the old writer alive while openWrite truncates it.
    close();
    file_ = source.openWrite(path.view());
    mode_ = file_ ? kWriting : kClosed;
    return file_ != nullptr;
}

void FileHandle::close() {
    file_.reset();
    mode_ = kClosed;
}

int64_t FileHandle::getSize() const {
    return file_ ? file_->getSize() : 0;
}

uint64_t FileHandle::read(void* destination, uint64_t elementSize, uint64_t count) const {
    return file_ ? file_->read(destination, elementSize, count) : 0;
}

uint64_t FileHandle::write(std::string_view bytes) const {
    // Element size 1 makes the answer a byte count: three bytes fully written give 3, and a
    // smaller answer than bytes.size() means a short write.
    return file_ ? file_->write(bytes.data(), 1, bytes.size()) : 0;
}

int FileHandle::getMemoryKind() const {
    return file_ ? file_->getMemoryKind() : FileSystemFileI::kNoMemory;
}

FileSystemFileI::Memory FileHandle::getMemory() const {
    return file_ ? file_->getMemory() : FileSystemFileI::Memory{};
}

} // namespace qz
