// printf-style formatting into ImmutableString and caller buffers, and number-to-text conversion.
// All printf work goes through formatToChars so every toolchain follows C99 (full length on truncation).
#include "jx/Format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace jx {

namespace format_detail {

// Turns printf arguments and numbers into text, either in a caller's buffer or in an
// ImmutableString. The printf paths all end in formatToChars; setFormatV first tries a stack array
// of the size set here and formats a second time only when the text does not fit. Numbers go
// through writeUint64, writeInt64 or writeDouble, which work without the heap, and the functions
// returning a string copy that text out of a local array. No state is kept between calls.
constexpr size_t kStackFormatBytes = 256;

// "00" .. "99", so integers convert two digits per division.
constexpr char kDigitPairs[] = "00010203040506070809"
                               "10111213141516171819"
                               "20212223242526272829"
                               "30313233343536373839"
                               "40414243444546474849"
                               "50515253545556575859"
                               "60616263646566676869"
                               "70717273747576777879"
                               "80818283848586878889"
                               "90919293949596979899";

// Copies the NUL as well but leaves it out of the answer, so a caller can add the result to the
// length it wrote before.
size_t appendText(char* out, const char* text) noexcept {
    const size_t length = std::strlen(text);
    std::memcpy(out, text, length + 1);
    return length;
}

// The string constructor copies the characters, so callers may pass a local array that ends with
// their own call.
ImmutableString numberText(const char* text, size_t length) {
    return ImmutableString(text, length);
}

} // namespace format_detail

int formatToChars(char* buffer, size_t capacity, const char* format, va_list args) {
    // A null format is answered like an encoding error, so formatToBufferV leaves `written` alone
    // and setFormatV clears the string and answers false.
    if (format == nullptr) return -1;
#if defined(__MINGW32__)
    // The MSVCRT vsnprintf answers -1 on truncation; mingw-w64's own implementation is C99.
    return __mingw_vsnprintf(buffer, capacity, format, args);
#else
    return std::vsnprintf(buffer, capacity, format, args);
#endif
}

int formatToBufferV(const FormatBuffer& target, const char* format, va_list args) {
    const int result = formatToChars(target.buffer, static_cast<size_t>(target.capacity), format, args);
    if (result < 0) return result;
    // With capacity 8 and a 10-character result, `written` gets 7 while the return value stays 10.
    // Capacity 0 is handled apart because capacity - 1 would wrap to the largest uint64_t.
    if (target.written)
        *target.written =
            target.capacity == 0 ? 0 : std::min<uint64_t>(uint64_t(result), target.capacity - 1);
    return result;
}

int formatToBuffer(const FormatBuffer& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = formatToBufferV(target, format, args);
    va_end(args);
    return result;
}

bool ImmutableString::setFormatV(const char* format, va_list args) {
    va_list secondPass;
    // The first pass uses up `args`, so a second pass needs its own copy, which each return below
    // has to end.
    va_copy(secondPass, args);
    char stackText[format_detail::kStackFormatBytes];
    const int length = formatToChars(stackText, sizeof(stackText), format, args);
    // The old text is released only at the end: the arguments may point into it.
    if (length <= 0) {
        va_end(secondPass);
        clear();
        return length == 0;
    }
    const size_t n = static_cast<size_t>(length);
    Buffer* buffer = Buffer::create(n);
    // 255 characters and the NUL just fill the stack array and are copied; from 256 on the text
    // was cut and is formatted again straight into the buffer. A second pass that reports another
    // length counts as a failure.
    if (n < sizeof(stackText)) {
        std::memcpy(buffer->chars(), stackText, n);
    } else if (formatToChars(buffer->chars(), n + 1, format, secondPass) != length) {
        va_end(secondPass);
        // No string has adopted the buffer yet, so it is destroyed directly instead of through a
        // reference release.
        Buffer::destroy(buffer);
        clear();
        return false;
    }
    va_end(secondPass);
    *this = adoptBuffer(buffer, n);
    return true;
}

bool ImmutableString::setFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool ok = setFormatV(format, args);
    va_end(args);
    return ok;
}

ImmutableString ImmutableString::formatV(const char* format, va_list args) {
    ImmutableString result;
    result.setFormatV(format, args);
    return result;
}

ImmutableString ImmutableString::format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ImmutableString result = formatV(format, args);
    va_end(args);
    return result;
}

size_t writeUint64(uint64_t value, char* out) noexcept {
    char digits[24];
    char* p = digits + sizeof(digits);
    // Digits are stored from the right end of the array: 12345 gives "45", then "23", and leaves 1
    // for the step after the loop.
    while (value >= 100) {
        const size_t pair = static_cast<size_t>(value % 100) * 2;
        value /= 100;
        *--p = format_detail::kDigitPairs[pair + 1];
        *--p = format_detail::kDigitPairs[pair];
    }
    // Two digits remain from 10 up; below that a single one, which also makes 0 print as "0".
    if (value >= 10) {
        const size_t pair = static_cast<size_t>(value) * 2;
        *--p = format_detail::kDigitPairs[pair + 1];
        *--p = format_detail::kDigitPairs[pair];
    } else {
        *--p = static_cast<char>('0' + value);
    }
    const size_t length = static_cast<size_t>(digits + sizeof(digits) - p);
    std::memcpy(out, p, length);
    out[length] = '\0';
    return length;
}

size_t writeInt64(int64_t value, char* out) noexcept {
    if (value >= 0) return writeUint64(static_cast<uint64_t>(value), out);
    out[0] = '-';
    // Negating in unsigned arithmetic keeps the most negative value exact.
    return 1 + writeUint64(0 - static_cast<uint64_t>(value), out + 1);
}

size_t writeDouble(double value, char* out) noexcept {
    // The sign is taken from the bit pattern because a comparison with 0 would miss it for -0.0,
    // which prints as "-0", and for NaN.
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    char* p = out;
    if (negative) *p++ = '-';
    if (std::isnan(value)) {
        constexpr uint64_t kQuietBit = uint64_t(1) << 51;
        const uint64_t payload = bits & (kQuietBit - 1);
        const char* text = "nan";
        if ((bits & kQuietBit) == 0)
            text = "nan(snan)";
        else if (negative && payload == 0)
            text = "nan(ind)"; // what invalid arithmetic (0/0, inf - inf) produces on x86
        return static_cast<size_t>(p - out) + format_detail::appendText(p, text);
    }
    if (std::isinf(value)) return static_cast<size_t>(p - out) + format_detail::appendText(p, "inf");
    // to_chars is exact and locale-free and writes printf's %g form (two-digit exponent minimum) the
    // same way on every toolchain, unlike the C libraries.
    const auto result =
        std::to_chars(p, out + kNumberTextCapacity - 1, std::fabs(value), std::chars_format::general, 6);
    *result.ptr = '\0';
    // to_chars got the absolute value, so the "-" written earlier is the only sign; measuring from
    // `out` counts it.
    return static_cast<size_t>(result.ptr - out);
}

ImmutableString intToString(int32_t value) {
    char text[kNumberTextCapacity];
    return format_detail::numberText(text, writeInt64(value, text));
}

ImmutableString uintToString(uint32_t value) {
    char text[kNumberTextCapacity];
    return format_detail::numberText(text, writeUint64(value, text));
}

ImmutableString uint64ToString(uint64_t value) {
    char text[kNumberTextCapacity];
    return format_detail::numberText(text, writeUint64(value, text));
}

ImmutableString doubleToString(double value) {
    char text[kNumberTextCapacity];
    return format_detail::numberText(text, writeDouble(value, text));
}

} // namespace jx
