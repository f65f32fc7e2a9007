// jx::ImmutableString: UTF-8 text in a shared, reference-counted heap buffer. Copies share the buffer
// (three word copies and one atomic increment); the characters of a shared buffer never change.
// Also the case-insensitive helpers, Latin case mapping and thin wrappers of the C string functions.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// printf format checking for our variadic formatting functions. Under mingw the formatting goes through
// the C99-conforming printf family, so the GNU checker (not the MSVCRT one) describes what is accepted.
#if defined(__MINGW32__)
#define JX_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(gnu_printf, formatIndex, firstArg)))
#elif defined(__GNUC__) || defined(__clang__)
#define JX_PRINTF_FORMAT(formatIndex, firstArg) __attribute__((format(printf, formatIndex, firstArg)))
#else
#define JX_PRINTF_FORMAT(formatIndex, firstArg)
#endif

namespace jx {

class ImmutableString {
public:
    // "Not found" for every position-returning query, and "to the end" for counts.
    static constexpr size_t npos = static_cast<size_t>(-1);

    // One heap block: this header, then `length` characters and a NUL.
    // `count` is the only field touched by several threads, always atomically.
    struct Buffer {
        // Frees a block that an allocator other than the heap owns.
        using ExternalRelease = void (*)(Buffer* buffer) noexcept;

        std::atomic<int32_t> count;
        // Non-zero for a block built by createExternal: the word right before the header then holds the
        // function that frees it.
        uint32_t external = 0;
        uint64_t length; // characters the block was created for (its capacity)

        char* chars() noexcept { return reinterpret_cast<char*>(this + 1); }
        const char* chars() const noexcept { return reinterpret_cast<const char*>(this + 1); }

        // Room for n characters and the NUL; count 1, length n, NUL at n. Characters are left unset.
        // Throws std::bad_alloc, as operator new does, when no such block can exist.
        static Buffer* create(uint64_t n);
        // The bytes createExternal needs for n characters: the release word, the header, n characters, the
        // NUL.
        static constexpr size_t externalBytes(size_t n) noexcept {
            return sizeof(ExternalRelease) + sizeof(Buffer) + n + 1;
        }
        // Like create, in `memory` (externalBytes(n) bytes, pointer-aligned) that `release` frees once the
        // last reference is dropped, so that strings can live in another allocator's blocks.
        static Buffer* createExternal(void* memory, uint64_t n, ExternalRelease release) noexcept;
        // Frees the block without looking at the count.
        static void destroy(Buffer* buffer) noexcept;
        void addRef() noexcept { count.fetch_add(1, std::memory_order_relaxed); }
        // Drops one reference; the caller whose decrement reaches 0 frees the block.
        void release() noexcept;
    };

    // Forms: empty (no buffer, the shared "" constant), literal (no buffer, static text), owned (data is
    // the buffer's characters, NUL at length), slice (data inside a shared buffer, not NUL-terminated).
    ImmutableString() noexcept;
    ImmutableString(const char* text, size_t length);
    ImmutableString(const char* cString);
    ImmutableString(const ImmutableString& other) noexcept;
    ImmutableString(ImmutableString&& other) noexcept;
    ~ImmutableString();

    ImmutableString& operator=(const ImmutableString& other) noexcept;
    ImmutableString& operator=(ImmutableString&& other) noexcept;

    // A private copy of the view's bytes; the empty form for an empty view.
    static ImmutableString fromView(std::string_view view);
    // A string over static text that is never copied or freed; the empty form for null or "".
    static ImmutableString fromLiteral(const char* staticText) noexcept;
    // Takes over one reference of `buffer` (which must hold a NUL at `length`); null gives the empty form.
    static ImmutableString adoptBuffer(Buffer* buffer, size_t length) noexcept;
    // A slice sharing this string's buffer (no copy): `count` bytes from `start`, clamped to the end.
    // Without a buffer (empty or literal forms) the result points into the same static text.
    // A slice is not NUL-terminated; use c_str() only on strings that are not slices.
    ImmutableString slice(size_t start, size_t count = npos) const noexcept;

    // Releases the buffer and takes the empty form.
    void clear() noexcept;
    // Length 0; keeps an unshared buffer for reuse, releases a shared one.
    void makeEmpty() noexcept;
    // Replaces the text; reuses an unshared buffer that is large enough. The view may point into this
    // string's own text.
    void assign(std::string_view view);

    // printf-style formatting (C99 rules). On failure the string takes the empty form and false is answered.
    bool setFormat(const char* format, ...) JX_PRINTF_FORMAT(2, 3);
    bool setFormatV(const char* format, va_list args);
    // A new string with the formatted text; the empty form on failure.
    static ImmutableString format(const char* format, ...) JX_PRINTF_FORMAT(1, 2);
    static ImmutableString formatV(const char* format, va_list args);

    const char* data() const noexcept { return data_; }
    // The characters as a C string: valid for every form except a slice.
    const char* c_str() const noexcept { return data_; }
    size_t length() const noexcept { return length_; }
    size_t size() const noexcept { return length_; }
    bool empty() const noexcept { return length_ == 0; }
    std::string_view view() const noexcept { return std::string_view(data_, length_); }
    operator std::string_view() const noexcept { return view(); }
    char operator[](size_t index) const noexcept { return data_[index]; }
    const char* begin() const noexcept { return data_; }
    const char* end() const noexcept { return data_ + length_; }
    // The shared buffer, or null for the empty and literal forms (for diagnostics and tests).
    const Buffer* buffer() const noexcept { return buffer_; }

    bool equals(std::string_view other) const noexcept;
    // memcmp order over the shorter length, then the shorter text first; -1, 0 or 1 for the length rule.
    int compare(std::string_view other) const noexcept;
    // ASCII case-insensitive suffix test (C library tolower); true for an empty suffix.
    bool endsWithNoCase(std::string_view suffix) const noexcept;
    // First occurrence of `needle` at or after `start`; an empty needle answers `start` when it fits.
    size_t find(std::string_view needle, size_t start = 0) const noexcept;
    // First byte at or after `start` that occurs in `set`; npos for an empty set.
    size_t findFirstOf(std::string_view set, size_t start = 0) const noexcept;
    // Last occurrence of `c` at or before min(start, length - 1).
    size_t findLastChar(char c, size_t start = npos) const noexcept;

    // An owned copy of `count` bytes from `start` (npos or too many: the rest); empty when start >= length.
    ImmutableString substr(size_t start, size_t count = npos) const;
    // Bytes below 0x80 lowered with the C library's tolower; others unchanged.
    ImmutableString toLowerAscii() const;
    // Case mapping over UTF-8: ASCII via tolower/toupper, Latin letters via latinToLower/latinToUpper.
    // Bytes that do not decode pass through unchanged.
    ImmutableString toLower() const;
    ImmutableString toUpper() const;

    friend bool operator==(const ImmutableString& a, const ImmutableString& b) noexcept {
        return a.equals(b.view());
    }
    friend bool operator==(const ImmutableString& a, std::string_view b) noexcept { return a.equals(b); }
    friend bool operator==(const ImmutableString& a, const char* b) noexcept {
        return a.equals(b ? std::string_view(b) : std::string_view());
    }
    friend bool operator<(const ImmutableString& a, const ImmutableString& b) noexcept {
        return a.compare(b.view()) < 0;
    }

private:
    Buffer* buffer_;
    const char* data_;
    uint64_t length_;
};

// ASCII case-insensitive equality (C library tolower per byte); false when the lengths differ.
bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept;

// First place in `haystack` where `needle` occurs with ASCII letters compared without case; the haystack
// itself for a null or empty needle or a null haystack; null when absent.
const char* findNoCase(const char* haystack, const char* needle) noexcept;

// The Latin-1/Latin Extended-A letter pairs the toolkit maps; identity for every other code point.
uint32_t latinToLower(uint32_t codePoint) noexcept;
uint32_t latinToUpper(uint32_t codePoint) noexcept;

// Thin wrappers of the C library functions with their contracts.
const char* cstrchr(const char* text, int c) noexcept;
size_t cstrlen(const char* text) noexcept;
const char* cstrstr(const char* haystack, const char* needle) noexcept;
int cstrncmp(const char* a, const char* b, size_t n) noexcept;

} // namespace jx

template <>
struct std::hash<jx::ImmutableString> {
    size_t operator()(const jx::ImmutableString& s) const noexcept {
        return std::hash<std::string_view>()(s.view());
    }
};
