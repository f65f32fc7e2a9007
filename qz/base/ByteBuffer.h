// qz::ByteBuffer: the toolkit's small growable byte array with C-style memory. It collects glyph
// bitmaps, file contents and texts; it never throws, and a failed operation leaves it usable.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

class FileSystem;

// Not copyable; movable. Sizes are limited to 2147483647 bytes. The text operations leave a NUL after
// the counted bytes so `data()` reads as a C string.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ~ByteBuffer();

    uint8_t* data() const noexcept { return data_; }
    int32_t capacity() const noexcept { return capacity_; }
    int32_t size() const noexcept { return size_; }
    std::string_view view() const noexcept {
        return data_ ? std::string_view(reinterpret_cast<const char*>(data_), static_cast<size_t>(size_))
                     : std::string_view();
    }

    // True when the capacity is at least n; otherwise reallocates to exactly n. False, unchanged, on failure.
    bool reserve(int32_t n);
    // Appends n bytes, growing to twice the needed size (at least 32). False for n < 0, an overflowing
    // size or a failed growth; the buffer is then unchanged.
    bool append(const void* bytes, int32_t n);
    // Appends the text followed by a NUL that the size does not count.
    bool appendCString(std::string_view text);
    // Appends a whole file read through the virtual file system (the process-wide one when not given),
    // plus an uncounted NUL. False, size unchanged, for a missing or empty file or a short read.
    bool appendFile(std::string_view path);
    bool appendFile(std::string_view path, const FileSystem& source);
    // Appends the folder part of a path up to and including its last '/' or '\', or "./" when it has
    // none, plus an uncounted NUL.
    bool appendDirectory(std::string_view path);
    // Sets the size without reallocating; refused (false) outside 0..capacity.
    bool setSize(int32_t size);
    // Frees the storage.
    void reset();

private:
    bool grow(int64_t needed);
    bool appendText(std::string_view text);

    uint8_t* data_ = nullptr;
    int32_t capacity_ = 0;
    int32_t size_ = 0;
};

} // namespace qz
