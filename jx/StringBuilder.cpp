// jx::StringBuilder: growth, editing and the hand-over of the buffer to jx::ImmutableString.
#include "jx/StringBuilder.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace jx {

namespace string_builder_detail {
constexpr size_t kMinimumCapacity = 16;
}

StringBuilder::StringBuilder(const ImmutableString& text) : StringBuilder(text.view()) {}

// The default member initialisers in the header have already run here, so assign() starts from a
// null buffer and zero counts.
StringBuilder::StringBuilder(std::string_view text) {
    assign(text.data(), text.size());
}

StringBuilder::StringBuilder(StringBuilder&& other) noexcept
    : buffer_(other.buffer_), length_(other.length_), capacity_(other.capacity_) {
    // The source forgets the buffer, so exactly one builder frees it. With zero length and
    // capacity the source is an empty builder again and can take new text.
    other.buffer_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
}

StringBuilder& StringBuilder::operator=(StringBuilder&& other) noexcept {
    // Without this check a self-move would free the buffer and then take over the cleared fields,
    // losing the text.
    if (this == &other) return *this;
    freeBuffer();
    buffer_ = other.buffer_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.buffer_ = nullptr;
    other.length_ = 0;
    other.capacity_ = 0;
    return *this;
}

StringBuilder::~StringBuilder() {
    freeBuffer();
}

void StringBuilder::freeBuffer() noexcept {
    ImmutableString::Buffer::destroy(buffer_);
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

StringBuilder& StringBuilder::operator=(std::string_view text) {
    assign(text.data(), text.size());
    return *this;
}

void StringBuilder::assign(const char* text, size_t length) {
    // The new buffer is filled before the old one is freed: `text` may be this builder's own text.
    ImmutableString::Buffer* fresh = nullptr;
    if (text != nullptr && length != 0) {
        fresh = ImmutableString::Buffer::create(length);
        std::memcpy(fresh->chars(), text, length);
    }
    freeBuffer();
    buffer_ = fresh;
    length_ = fresh ? length : 0;
    // Capacity equals the length with no slack, so the next append of even one byte has to grow.
    capacity_ = length_;
}

void StringBuilder::reserve(size_t n) {
    if (capacity_ >= n) return;
    ImmutableString::Buffer* fresh = ImmutableString::Buffer::create(n);
    // The buffer's own length field records the text, not the room: after reserve(100) on a 3-byte
    // text it holds 3.
    fresh->length = length_;
    if (buffer_) std::memcpy(fresh->chars(), buffer_->chars(), length_);
    // Capacity leaves out the terminator. When length_ equals n the NUL lands at index n, one past
    // the counted room.
    fresh->chars()[length_] = '\0';
    ImmutableString::Buffer::destroy(buffer_);
    buffer_ = fresh;
    capacity_ = n;
}

// Grows by half so that repeated small appends don't reallocate each time. Capacity 5 needing 6
// gives max(16, 7, 6) = 16; 16 needing 17 gives 24; 40 needing 100 gives 100, as the request wins
// over the 60 from growth. reserve() called directly adds no such slack.
void StringBuilder::growFor(size_t neededLength) {
    if (neededLength <= capacity_) return;
    reserve(std::max({string_builder_detail::kMinimumCapacity, capacity_ + capacity_ / 2, neededLength}));
}

void StringBuilder::append(const char* text, size_t length) {
    if (text == nullptr || length == 0) return;
    const char* own = buffer_ ? buffer_->chars() : nullptr;
    if (own && text >= own && text < own + length_) {
        // Growth may free the buffer the text lies in: remember its offset and copy after growing.
        const size_t offset = static_cast<size_t>(text - own);
        // Cut to the bytes from offset to the end of the text, so the source ends at or before
        // length_, where the destination starts. The two ranges can't overlap, which memcpy
        // requires. Appending the "bc" of "abc" has offset 1 and length 2, and gives "abcbc".
        length = std::min(length, length_ - offset);
        growFor(length_ + length);
        std::memcpy(buffer_->chars() + length_, buffer_->chars() + offset, length);
    } else {
        growFor(length_ + length);
        std::memcpy(buffer_->chars() + length_, text, length);
    }
    length_ += length;
    // The edits keep three things in step: length_, the buffer's length field and the NUL behind
    // the text. c_str() and data() rely on it, as they return the pointer without touching the
    // bytes.
    buffer_->length = length_;
    buffer_->chars()[length_] = '\0';
}

void StringBuilder::appendView(std::string_view text) {
    append(text.data(), text.size());
}

void StringBuilder::appendString(const ImmutableString& text) {
    append(text.data(), text.size());
}

void StringBuilder::appendCString(const char* text) {
    if (text == nullptr) return;
    append(text, std::strlen(text));
}

void StringBuilder::appendChar(char c) {
    // `c` is a by-value parameter outside the buffer, so this takes the plain copy path even if
    // the caller read it from this builder.
    append(&c, 1);
}

void StringBuilder::insert(size_t position, std::string_view text) {
    if (text.empty()) return;
    position = std::min(position, length_);
    // Declared at function level because `text` may point into it until the final memcpy.
    std::string ownCopy;
    const char* own = buffer_ ? buffer_->chars() : nullptr;
    if (own && text.data() >= own && text.data() < own + length_) {
        // Growth and the tail move would both disturb the source bytes.
        const size_t offset = static_cast<size_t>(text.data() - own);
        ownCopy.assign(text.data(), std::min(text.size(), length_ - offset));
        text = ownCopy;
    }
    growFor(length_ + text.size());
    char* chars = buffer_->chars();
    // Opens the gap before filling it; memmove because the ranges overlap when the tail is longer
    // than the inserted text. Inserting "XY" at 1 into "abcd" moves "bcd" from 1 to 3 and gives
    // "aXYbcd".
    std::memmove(chars + position + text.size(), chars + position, length_ - position);
    std::memcpy(chars + position, text.data(), text.size());
    length_ += text.size();
    buffer_->length = length_;
    chars[length_] = '\0';
}

void StringBuilder::erase(size_t position, size_t count) {
    if (position >= length_ || count == 0) return;
    // Compares with the remaining bytes rather than adding position and count, which would wrap
    // for npos.
    count = std::min(count, length_ - position);
    char* chars = buffer_->chars();
    // Closes the gap with the bytes behind it: erasing 2 at 1 from "abcdef" moves the 3 bytes
    // "def" down to 1 and gives "adef".
    std::memmove(chars + position, chars + position + count, length_ - position - count);
    length_ -= count;
    buffer_->length = length_;
    chars[length_] = '\0';
}

void StringBuilder::resize(size_t n, char fill) {
    // Does nothing when n is within the capacity, so shrinking keeps the buffer and just moves the
    // end.
    growFor(n);
    if (buffer_ == nullptr) return; // n == 0 on a builder without buffer: nothing to hold
    char* chars = buffer_->chars();
    if (n > length_) std::memset(chars + length_, fill, n - length_);
    length_ = n;
    buffer_->length = n;
    chars[n] = '\0';
}

void StringBuilder::clear() noexcept {
    length_ = 0;
    if (buffer_ == nullptr) return;
    buffer_->length = 0;
    buffer_->chars()[0] = '\0';
}

const char* StringBuilder::c_str() {
    // reserve() also writes the NUL at index 0, so the new buffer reads as an empty string.
    if (buffer_ == nullptr) reserve(1);
    return buffer_->chars();
}

ImmutableString StringBuilder::toString() noexcept {
    if (buffer_ == nullptr) return ImmutableString();
    buffer_->length = length_;
    buffer_->chars()[length_] = '\0';
    ImmutableString result = ImmutableString::adoptBuffer(buffer_, length_);
    // The string owns the buffer now. Clearing the fields keeps the destructor from freeing it and
    // makes the next edit start a buffer of its own.
    buffer_ = nullptr;
    length_ = 0;
    capacity_ = 0;
    return result;
}

const char* StringBuilder::data() const noexcept {
    // Unlike c_str() this is const and can't allocate, so a builder without buffer answers a
    // static empty string, and view() gets a non-null pointer.
    return buffer_ ? buffer_->chars() : "";
}

std::string_view StringBuilder::view() const noexcept {
    return std::string_view(data(), length_);
}

} // namespace jx
