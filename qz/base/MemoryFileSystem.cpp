// qz::MemoryFileSystem and qz::MemoryFile.
#include "qz/base/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qz {

// Serves reads straight from bytes owned elsewhere: a MemoryFile holds a pointer, a size and its
// own position, which read and seek keep between 0 and the size. The file system methods forward
// to the table, which does the locking. openRead builds a new MemoryFile from the table's answer,
// so registering the path again leaves open files on the old bytes.
MemoryFile::MemoryFile(jx::ImmutableString path, const uint8_t* data, uint64_t size)
    : path_(std::move(path)), data_(data), size_(size) {}

int64_t MemoryFile::getSize() {
    return static_cast<int64_t>(size_);
}

uint64_t MemoryFile::read(void* destination, uint64_t elementSize, uint64_t count) {
    // A zero element size must leave here, before the division below.
    if (elementSize == 0 || position_ < 0 || static_cast<uint64_t>(position_) >= size_) return 0;
    const uint64_t remaining = size_ - static_cast<uint64_t>(position_);
    // Dividing first keeps the later product from overflowing and drops a partial tail: with 10
    // bytes left, elements of 4 and a count of 5 give 2 elements, and isEof stays false.
    const uint64_t elements = std::min(remaining / elementSize, count);
    if (elements == 0) return 0;
    const uint64_t bytes = elements * elementSize;
    std::memcpy(destination, data_ + position_, static_cast<size_t>(bytes));
    position_ += static_cast<int64_t>(bytes);
    return elements;
}

uint64_t MemoryFile::write(const void*, uint64_t, uint64_t) {
    return 0;
}

bool MemoryFile::seek(int64_t offset, int origin) {
    int64_t base = position_;
    if (origin == 0)
        base = 0;
    else if (origin == 2)
        base = static_cast<int64_t>(size_);
    else if (origin != 1)
        offset = 0; // an unknown origin keeps the position
    int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target)) return false;
    // The end itself is a valid target: with size 10 and origin 2, offset 0 gives 10 and offset 1
    // is refused, leaving position_ unchanged.
    if (target < 0 || static_cast<uint64_t>(target) > size_) return false;
    position_ = target;
    return true;
}

int64_t MemoryFile::tell() {
    return position_;
}

bool MemoryFile::isEof() {
    return static_cast<uint64_t>(position_) >= size_;
}

int MemoryFile::getMemoryKind() {
    return kMemoryOfSystem;
}

FileSystemFileI::Memory MemoryFile::getMemory() {
    return Memory{data_, size_};
}

bool MemoryFileSystem::addFile(std::string_view path, const void* data, uint64_t size) {
    return table_.addFile(path, data, size);
}

std::unique_ptr<FileSystemFileI> MemoryFileSystem::openRead(std::string_view path) {
    MemoryFileTable::Found found;
    if (!table_.findFile(path, found)) return nullptr;
    return std::make_unique<MemoryFile>(std::move(found.path), found.data, found.size);
}

FileStat MemoryFileSystem::stat(std::string_view path) {
    return table_.stat(path);
}

bool MemoryFileSystem::findNext(uint64_t& handle, const FilePath& directory, FilePath& out) {
    return table_.findNext(handle, directory, out);
}

bool MemoryFileSystem::findFirst(uint64_t& handle, const FilePath& directory, FilePath& out) {
    return table_.findFirst(handle, directory, out);
}

} // namespace qz
