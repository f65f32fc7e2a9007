// jx::ImmutableString: buffer lifetime, queries and case mapping, plus the C-string helpers.
#include "jx/ImmutableString.h"

#include "jx/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <new>

namespace jx {

namespace immutable_string_detail {

// The one empty C string every empty string points at.
constexpr char kEmptyText[1] = {'\0'};

// The cast matters: std::tolower is undefined for negative values other than EOF, which a signed
// char of 0x80 or above would give. The mapping follows the current C locale.
int lowerByte(char c) noexcept {
    return std::tolower(static_cast<unsigned char>(c));
}

// Latin letters with a case partner of the same UTF-8 length: U+00C0..U+00DC upper case whose lower
// case is 0x20 above, plus the two pairs outside Latin-1. U+00C3, U+00CC, U+00D0, U+00D2, U+00D5,
// U+00DD and U+00DE are deliberately left unmapped.
struct CasePair {
    uint32_t upper;
    uint32_t lower;
};
// Searched in both directions, by latinToLower on `upper` and by latinToUpper on `lower`, so a
// code point must appear at most once in each column.
constexpr CasePair kCasePairs[] = {
    {0xC0, 0xE0}, {0xC1, 0xE1}, {0xC2, 0xE2},   {0xC4, 0xE4},  {0xC5, 0xE5}, {0xC6, 0xE6}, {0xC7, 0xE7},
    {0xC8, 0xE8}, {0xC9, 0xE9}, {0xCA, 0xEA},   {0xCB, 0xEB},  {0xCD, 0xED}, {0xCE, 0xEE}, {0xCF, 0xEF},
    {0xD1, 0xF1}, {0xD3, 0xF3}, {0xD4, 0xF4},   {0xD6, 0xF6},  {0xD8, 0xF8}, {0xD9, 0xF9}, {0xDA, 0xFA},
    {0xDB, 0xFB}, {0xDC, 0xFC}, {0x152, 0x153}, {0x178, 0xFF},
};

// Maps the characters of `text` in place; a replacement is written only when its encoding has the
// length of the bytes it replaces, so the text never moves.
void mapCase(char* text, size_t length, bool toUpperCase) {
    char* cursor = text;
    char* const end = text + length;
    while (cursor < end) {
        const unsigned char byte = static_cast<unsigned char>(*cursor);
        // ASCII is mapped one byte at a time by the C library; the pair table holds no ASCII
        // letters.
        if (byte < 0x80) {
            *cursor = static_cast<char>(toUpperCase ? std::toupper(byte) : std::tolower(byte));
            ++cursor;
            continue;
        }
        // decodeUtf8 moves `next` past the character it reads, so next - cursor is the number of
        // bytes that character takes.
        const char* next = cursor;
        const uint32_t codePoint = decodeUtf8(next, end);
        if (next == cursor) { // undecodable byte: passes through
            ++cursor;
            continue;
        }
        const uint32_t mapped = toUpperCase ? latinToUpper(codePoint) : latinToLower(codePoint);
        if (mapped != codePoint) {
            char encoded[4];
            // U+0178 to U+00FF, for example, replaces two bytes (C5 B8) with two (C3 BF), so it
            // may be written over the original.
            const int count = encodeUtf8(mapped, encoded);
            if (count == next - cursor) std::memcpy(cursor, encoded, static_cast<size_t>(count));
        }
        cursor += next - cursor; // over the whole decoded character
    }
}

} // namespace immutable_string_detail

using immutable_string_detail::kEmptyText;

// Header, characters and NUL share one heap block. The count starts at 1, and that reference
// belongs to the caller, who passes it to a string or destroys the buffer.
ImmutableString::Buffer* ImmutableString::Buffer::create(uint64_t n) {
    // A size whose block would not fit the address space fails like any allocation the allocator
    // refuses, instead of wrapping round to a small block that the characters then overrun.
    if (n > std::numeric_limits<size_t>::max() - sizeof(Buffer) - 1) throw std::bad_alloc();
    void* memory = ::operator new(sizeof(Buffer) + static_cast<size_t>(n) + 1);
    Buffer* buffer = new (memory) Buffer;
    // Relaxed order is enough, since no other thread can know the new block yet.
    buffer->count.store(1, std::memory_order_relaxed);
    buffer->length = n;
    buffer->chars()[n] = '\0';
    return buffer;
}

// Builds a buffer in memory the caller supplies, laid out as release function, header, n
// characters, NUL. The block must hold all four, and the address just after the function pointer
// must be suitably aligned for Buffer. The characters themselves are left for the caller to fill
// in.
ImmutableString::Buffer* ImmutableString::Buffer::createExternal(void* memory, uint64_t n,
                                                                 ExternalRelease release) noexcept {
    std::memcpy(memory, &release, sizeof(release));
    Buffer* buffer = new (static_cast<char*>(memory) + sizeof(release)) Buffer;
    buffer->count.store(1, std::memory_order_relaxed);
    buffer->external = 1;
    buffer->length = n;
    buffer->chars()[n] = '\0';
    return buffer;
}

namespace {

// Out of line: inlined where a caller's heap block is in sight, the compiler would flag the word before it.
[[gnu::noinline]] void destroyExternal(ImmutableString::Buffer* buffer) noexcept {
    ImmutableString::Buffer::ExternalRelease release;
    // Reads back the pointer that createExternal stored directly before the header. It has to be
    // fetched before the release function runs, as that may free the whole block.
    std::memcpy(&release, reinterpret_cast<const char*>(buffer) - sizeof(release), sizeof(release));
    buffer->~Buffer();
    // The function receives the header's address, which lies sizeof(release) bytes after the start
    // of the memory given to createExternal.
    release(buffer);
}

} // namespace

// Ignores the reference count, so the caller must hold the last reference. The `external` flag
// picks the way to free: memory not obtained by create must not reach operator delete here.
void ImmutableString::Buffer::destroy(Buffer* buffer) noexcept {
    if (buffer == nullptr) return;
    if (buffer->external) {
        destroyExternal(buffer);
        return;
    }
    buffer->~Buffer();
    ::operator delete(static_cast<void*>(buffer));
}

void ImmutableString::Buffer::release() noexcept {
    // The holder of the only reference needs no atomic step: no other thread can take one from it. The
    // acquire load (or acq_rel) makes the freeing thread see every other holder's reads as done.
    if (count.load(std::memory_order_acquire) == 1 || count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        destroy(this);
}

// data_ is never null, even for an empty string. A null buffer_ means the string owns nothing: it
// is either empty or points at a literal.
ImmutableString::ImmutableString() noexcept : buffer_(nullptr), data_(kEmptyText), length_(0) {}

// Delegating first sets up the empty state, which the early return keeps. The text is copied by
// length, so NUL bytes inside it survive.
ImmutableString::ImmutableString(const char* text, size_t length) : ImmutableString() {
    if (text == nullptr || length == 0) return;
    buffer_ = Buffer::create(length);
    std::memcpy(buffer_->chars(), text, length);
    data_ = buffer_->chars();
    length_ = length;
}

ImmutableString::ImmutableString(const char* cString)
    : ImmutableString(cString, cString ? std::strlen(cString) : 0) {}

// Shares the characters and only counts one more holder. A string over a literal has no buffer, so
// just the pointer is copied.
ImmutableString::ImmutableString(const ImmutableString& other) noexcept
    : buffer_(other.buffer_), data_(other.data_), length_(other.length_) {
    if (buffer_) buffer_->addRef();
}

ImmutableString::ImmutableString(ImmutableString&& other) noexcept
    : buffer_(other.buffer_), data_(other.data_), length_(other.length_) {
    // The source must give up its pointer, or both destructors would release the single reference
    // that was moved.
    other.buffer_ = nullptr;
    other.data_ = kEmptyText;
    other.length_ = 0;
}

ImmutableString::~ImmutableString() {
    if (buffer_) buffer_->release();
}

ImmutableString& ImmutableString::operator=(const ImmutableString& other) noexcept {
    if (this == &other) return *this;
    // Reference first: `other` may be the last holder besides us of the same buffer.
    if (other.buffer_) other.buffer_->addRef();
    if (buffer_) buffer_->release();
    buffer_ = other.buffer_;
    data_ = other.data_;
    length_ = other.length_;
    return *this;
}

ImmutableString& ImmutableString::operator=(ImmutableString&& other) noexcept {
    // Without this test a self-move would release the buffer and then reset the string to empty,
    // losing the text.
    if (this == &other) return *this;
    if (buffer_) buffer_->release();
    buffer_ = other.buffer_;
    data_ = other.data_;
    length_ = other.length_;
    other.buffer_ = nullptr;
    other.data_ = kEmptyText;
    other.length_ = 0;
    return *this;
}

ImmutableString ImmutableString::fromView(std::string_view view) {
    return ImmutableString(view.data(), view.size());
}

// Keeps the pointer without copying or counting, so the text must outlive this string and every
// copy or slice made from it.
ImmutableString ImmutableString::fromLiteral(const char* staticText) noexcept {
    ImmutableString result;
    if (staticText == nullptr || staticText[0] == '\0') return result;
    result.data_ = staticText;
    result.length_ = std::strlen(staticText);
    return result;
}

// Takes over the caller's reference, which is why the count is not raised; the caller must not
// release the buffer afterwards. A length beyond the buffer's is cut down to it.
ImmutableString ImmutableString::adoptBuffer(Buffer* buffer, size_t length) noexcept {
    ImmutableString result;
    if (buffer == nullptr) return result;
    result.buffer_ = buffer;
    result.data_ = buffer->chars();
    result.length_ = std::min<uint64_t>(length, buffer->length);
    return result;
}

// Shares the buffer instead of copying. A slice that stops before the end of the text has no NUL
// after its last character, so use its length; substr gives a terminated copy.
ImmutableString ImmutableString::slice(size_t start, size_t count) const noexcept {
    ImmutableString result;
    if (start >= length_) return result;
    // Subtracting cannot wrap after the test above, whereas start + count could. With length 11,
    // start 6 and count 100, the count becomes 5.
    count = std::min<size_t>(count, length_ - start);
    if (buffer_) buffer_->addRef();
    result.buffer_ = buffer_;
    result.data_ = data_ + start;
    result.length_ = count;
    return result;
}

void ImmutableString::clear() noexcept {
    if (buffer_) buffer_->release();
    buffer_ = nullptr;
    data_ = kEmptyText;
    length_ = 0;
}

// Keeps the block when this string is its only holder, so that a later assign can reuse it. A
// shared buffer is let go instead, since writing the NUL would change the other holders' text.
void ImmutableString::makeEmpty() noexcept {
    if (buffer_ == nullptr || buffer_->count.load(std::memory_order_acquire) != 1) {
        clear();
        return;
    }
    buffer_->chars()[0] = '\0';
    // A slice may have pointed into the middle of the buffer, so data_ goes back to its start.
    data_ = buffer_->chars();
    length_ = 0;
}

void ImmutableString::assign(std::string_view view) {
    if (view.empty()) {
        clear();
        return;
    }
    // Reuse needs a sole holder and enough room. Room is the buffer's length, not length_, and
    // stays the same: a 20-character buffer given 5 characters can still take 18 later.
    if (buffer_ && buffer_->count.load(std::memory_order_acquire) == 1 && buffer_->length >= view.size()) {
        char* chars = buffer_->chars();
        std::memmove(chars, view.data(), view.size()); // the view may lie inside this buffer
        chars[view.size()] = '\0';
        data_ = chars;
        length_ = view.size();
        return;
    }
    // A view that starts inside this string's own buffer is cut at the buffer's end, so the copy
    // does not read beyond it.
    size_t length = view.size();
    if (buffer_) {
        const char* begin = buffer_->chars();
        const char* end = begin + buffer_->length;
        if (view.data() >= begin && view.data() < end)
            length = std::min<size_t>(length, static_cast<size_t>(end - view.data()));
    }
    // Copy before releasing the old buffer, which the view may point into.
    ImmutableString copy(view.data(), length);
    *this = std::move(copy);
}

bool ImmutableString::equals(std::string_view other) const noexcept {
    if (other.size() != length_) return false;
    // The zero test keeps memcmp from being called with the null pointer an empty view may carry.
    return length_ == 0 || std::memcmp(data_, other.data(), length_) == 0;
}

// Orders by unsigned bytes, then by length, and answers exactly -1, 0 or 1: "abc" against "abcd"
// gives -1.
int ImmutableString::compare(std::string_view other) const noexcept {
    const size_t shorter = std::min<size_t>(length_, other.size());
    if (shorter != 0) {
        const int result = std::memcmp(data_, other.data(), shorter);
        if (result != 0) return result < 0 ? -1 : 1;
    }
    if (length_ < other.size()) return -1;
    return length_ > other.size() ? 1 : 0;
}

bool ImmutableString::endsWithNoCase(std::string_view suffix) const noexcept {
    if (suffix.empty()) return true;
    if (suffix.size() > length_) return false;
    return equalsIgnoreCase(std::string_view(data_ + length_ - suffix.size(), suffix.size()), suffix);
}

size_t ImmutableString::find(std::string_view needle, size_t start) const noexcept {
    // The size test comes first so that the subtraction cannot wrap. An empty needle passes for
    // any start up to and including length_, and is found right there.
    if (needle.size() > length_ || start > length_ - needle.size()) return npos;
    if (needle.empty()) return start;
    // The last position where the needle still fits: length 11 and a needle of 5 give offset 6.
    const char* const last = data_ + (length_ - needle.size());
    for (const char* p = data_ + start; p <= last; ++p) {
        // memchr jumps to the next possible first byte. The + 1 includes `last` itself, and the
        // loop condition keeps the count at 1 or more.
        p = static_cast<const char*>(std::memchr(p, needle[0], static_cast<size_t>(last - p) + 1));
        if (p == nullptr) return npos;
        if (std::memcmp(p, needle.data(), needle.size()) == 0) return static_cast<size_t>(p - data_);
    }
    return npos;
}

// Matches single bytes, so a multi-byte UTF-8 character in `set` counts as several separate bytes.
size_t ImmutableString::findFirstOf(std::string_view set, size_t start) const noexcept {
    if (set.empty() || start >= length_) return npos;
    for (size_t i = start; i < length_; ++i) {
        if (std::memchr(set.data(), data_[i], set.size()) != nullptr) return i;
    }
    return npos;
}

size_t ImmutableString::findLastChar(char c, size_t start) const noexcept {
    if (length_ == 0) return npos;
    // The index is tested before it is decremented, so position 0 is still examined and the
    // unsigned counter ends the loop without a wrapped access. Length 5 and start 99 begin at
    // index 4.
    for (size_t i = std::min<size_t>(start, length_ - 1) + 1; i-- > 0;) {
        if (data_[i] == c) return i;
    }
    return npos;
}

// Copies the range, so unlike a slice the result is NUL-terminated and does not keep this string's
// buffer alive.
ImmutableString ImmutableString::substr(size_t start, size_t count) const {
    if (start >= length_) return ImmutableString();
    return ImmutableString(data_ + start, std::min<size_t>(count, length_ - start));
}

ImmutableString ImmutableString::toLowerAscii() const {
    // Other strings may share this text, so the change is made in a fresh copy held by `result`
    // alone. Empty text yields no buffer, hence the test that follows.
    ImmutableString result(data_, length_);
    if (result.buffer_ == nullptr) return result;
    char* chars = result.buffer_->chars();
    for (size_t i = 0; i < length_; ++i) {
        // Bytes of multi-byte UTF-8 characters are skipped, so a locale with 8-bit letters cannot
        // damage them.
        if (static_cast<unsigned char>(chars[i]) < 0x80)
            chars[i] = static_cast<char>(immutable_string_detail::lowerByte(chars[i]));
    }
    return result;
}

ImmutableString ImmutableString::toLower() const {
    // mapCase writes in place and never changes the length, so a private copy of the same size is
    // all it needs.
    ImmutableString result(data_, length_);
    if (result.buffer_) immutable_string_detail::mapCase(result.buffer_->chars(), length_, false);
    return result;
}

ImmutableString ImmutableString::toUpper() const {
    ImmutableString result(data_, length_);
    if (result.buffer_) immutable_string_detail::mapCase(result.buffer_->chars(), length_, true);
    return result;
}

// Compares byte by byte through lowerByte, without decoding UTF-8 or consulting the pair table
// that toLower uses.
bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (immutable_string_detail::lowerByte(a[i]) != immutable_string_detail::lowerByte(b[i]))
            return false;
    }
    return true;
}

const char* findNoCase(const char* haystack, const char* needle) noexcept {
    // An empty or null needle matches at the start; a null haystack answers null.
    if (haystack == nullptr || needle == nullptr || needle[0] == '\0') return haystack;
    // Each side gets 32 added when the other is a lower-case letter. 'A' (65) against 'a' (97)
    // gives 97 on both sides; '[' (91) against '{' (123) gets no addition and differs.
    const auto isLower = [](unsigned char c) { return c >= 'a' && c <= 'z' ? 32 : 0; };
    for (const char* position = haystack; *position != '\0'; ++position) {
        for (size_t i = 0;; ++i) {
            const unsigned char n = static_cast<unsigned char>(needle[i]);
            // The needle's end is tested before the haystack's, so a match that finishes exactly
            // at the end of the haystack is still found.
            if (n == 0) return position;
            const unsigned char h = static_cast<unsigned char>(position[i]);
            if (h == 0) break;
            // Equal when both are the same letter in either case, otherwise only when identical.
            if (static_cast<unsigned char>(h + isLower(n)) != static_cast<unsigned char>(n + isLower(h)))
                break;
        }
    }
    return nullptr;
}

// Covers only the pair table; other code points, ASCII letters among them, come back unchanged.
uint32_t latinToLower(uint32_t codePoint) noexcept {
    for (const auto& pair : immutable_string_detail::kCasePairs) {
        if (pair.upper == codePoint) return pair.lower;
    }
    return codePoint;
}

uint32_t latinToUpper(uint32_t codePoint) noexcept {
    for (const auto& pair : immutable_string_detail::kCasePairs) {
        if (pair.lower == codePoint) return pair.upper;
    }
    return codePoint;
}

// As with strchr, searching for 0 finds the terminating NUL rather than answering null.
const char* cstrchr(const char* text, int c) noexcept {
    return std::strchr(text, c);
}
size_t cstrlen(const char* text) noexcept {
    return std::strlen(text);
}
const char* cstrstr(const char* haystack, const char* needle) noexcept {
    return std::strstr(haystack, needle);
}
// Stops at the first difference, at a NUL or after n bytes; only the sign of the result has a
// meaning.
int cstrncmp(const char* a, const char* b, size_t n) noexcept {
    return std::strncmp(a, b, n);
}

} // namespace jx
