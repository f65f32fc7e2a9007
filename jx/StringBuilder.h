// jx::StringBuilder: text under construction in a buffer of the ImmutableString layout, handed over to a
// new jx::ImmutableString without copying when done. A builder belongs to one thread.
#pragma once

#include "jx/ImmutableString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace jx {

class StringBuilder {
public:
    StringBuilder() noexcept = default;
    // Private copies of exactly the source length; an empty source leaves no buffer.
    explicit StringBuilder(const ImmutableString& text);
    explicit StringBuilder(std::string_view text);
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;
    StringBuilder(StringBuilder&& other) noexcept;
    StringBuilder& operator=(StringBuilder&& other) noexcept;
    ~StringBuilder();

    // Replace the text with a copy of exactly the new length (no buffer for an empty text).
    StringBuilder& operator=(std::string_view text);
    void assign(const char* text, size_t length);

    // Appends; nothing for a null pointer or an empty text. Views into the builder's own text are safe.
    void append(const char* text, size_t length);
    void appendView(std::string_view text);
    void appendString(const ImmutableString& text);
    void appendCString(const char* text);
    void appendChar(char c);
    // Inserts at `position` (clamped to the length), moving the tail up; the view may be the own text.
    void insert(size_t position, std::string_view text);
    // Removes `count` bytes at `position` (npos or too many: to the end); the capacity is kept.
    void erase(size_t position, size_t count);
    // Sets the length to n, filling new positions with `fill`; grows like an append.
    void resize(size_t n, char fill = '\0');
    // Capacity at least n; never shrinks.
    void reserve(size_t n);
    // Length 0; buffer and capacity kept.
    void clear() noexcept;

    // Always a valid C string (a builder without buffer reserves 1 first).
    const char* c_str();
    // Hands the buffer to a new string; the builder is left without buffer. No buffer gives the empty form.
    ImmutableString toString() noexcept;

    const char* data() const noexcept;
    size_t length() const noexcept { return length_; }
    size_t size() const noexcept { return length_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return length_ == 0; }
    std::string_view view() const noexcept;

private:
    void growFor(size_t neededLength);
    void freeBuffer() noexcept;

    ImmutableString::Buffer* buffer_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

} // namespace jx
