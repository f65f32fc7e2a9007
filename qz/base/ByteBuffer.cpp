// qz::ByteBuffer: growth, text and file appends.
#include "qz/base/ByteBuffer.h"

#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemHandle.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace qz {

namespace {
// Keeps one malloc-family block with a byte count that stays within its capacity. The appends add
// up the wanted total in 64 bits, refuse it above this limit (the largest int32_t), have grow()
// make room through reserve(), write behind size_ and move size_ on last, so a failure leaves the
// size as it was. Text and file appends ask for one byte more, for a NUL that the next append
// overwrites.
constexpr int64_t kMaxSize = 2147483647;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), capacity_(std::exchange(other.capacity_, 0)),
      size_(std::exchange(other.size_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    // Without this test a self-move would free the block and then take the dangling pointer back.
    if (this == &other) return *this;
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    size_ = std::exchange(other.size_, 0);
    return *this;
}

ByteBuffer::~ByteBuffer() {
    std::free(data_);
}

void ByteBuffer::reset() {
    std::free(data_);
    data_ = nullptr;
    capacity_ = 0;
    size_ = 0;
}

bool ByteBuffer::reserve(int32_t n) {
    if (n < 0) return false;
    if (n <= capacity_ && data_) return true;
    // realloc acts as malloc while data_ is null, and leaves the old block valid when it fails. A
    // request for 0 asks for 1 byte, because a zero-size realloc may free the block.
    void* grown = std::realloc(data_, n > 0 ? static_cast<size_t>(n) : 1);
    if (!grown) return false;
    data_ = static_cast<uint8_t*>(grown);
    capacity_ = n;
    return true;
}

// Makes room for `needed` bytes in all, doubling (at least 32) below 1 GiB.
bool ByteBuffer::grow(int64_t needed) {
    if (needed > kMaxSize) return false;
    if (needed <= capacity_ && data_) return true;
    // 10 needed bytes give 20, raised to 32 below; 100 give 200. From 1 GiB on, doubling would
    // pass the int32_t range, so the limit itself is taken.
    int64_t next = needed < 0x40000000 ? 2 * needed : kMaxSize;
    if (next < 32) next = 32;
    return reserve(static_cast<int32_t>(next));
}

// The bytes must not lie in this buffer, since growing may move the block before they are copied.
bool ByteBuffer::append(const void* bytes, int32_t n) {
    if (n < 0 || int64_t(size_) + n > kMaxSize) return false;
    if (!grow(int64_t(size_) + n) || !data_) return false;
    if (n > 0) std::memcpy(data_ + size_, bytes, static_cast<size_t>(n));
    size_ += n;
    return true;
}

// The text, then a NUL beyond the size; never reads past the view.
bool ByteBuffer::appendText(std::string_view text) {
    if (text.size() >= static_cast<size_t>(kMaxSize) || int64_t(size_) + int64_t(text.size()) + 1 > kMaxSize)
        return false;
    const auto length = static_cast<int32_t>(text.size());
    if (!grow(int64_t(size_) + length + 1)) return false;
    if (length > 0) std::memcpy(data_ + size_, text.data(), text.size());
    size_ += length;
    data_[size_] = 0;
    return true;
}

bool ByteBuffer::appendCString(std::string_view text) {
    return appendText(text);
}

bool ByteBuffer::appendFile(std::string_view path) {
    return appendFile(path, fileSystem());
}

bool ByteBuffer::appendFile(std::string_view path, const FileSystem& source) {
    FileHandle file;
    if (!file.open(FilePath(path), source)) return false;
    const int64_t fileSize = file.getSize();
    if (fileSize <= 0 || int64_t(size_) + fileSize + 1 > kMaxSize) return false;
    if (!grow(int64_t(size_) + fileSize + 1)) return false;
    // The file is read straight into the spare room behind size_; after a short read size_ stays
    // put, so the partial bytes are not counted.
    const uint64_t got = file.read(data_ + size_, 1, static_cast<uint64_t>(fileSize));
    if (got != static_cast<uint64_t>(fileSize)) return false;
    size_ += static_cast<int32_t>(fileSize);
    data_[size_] = 0;
    return true;
}

bool ByteBuffer::appendDirectory(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string_view::npos) return appendText("./");
    return appendText(path.substr(0, cut + 1));
}

// Raising the size writes nothing: the bytes it newly counts are whatever the block holds there.
bool ByteBuffer::setSize(int32_t size) {
    if (size < 0 || size > capacity_) return false;
    size_ = size;
    return true;
}

} // namespace qz
