// printf-style formatting into caller buffers and number-to-text conversions. Formatting follows C99:
// a truncated output still reports the full length, on every toolchain. ImmutableString::setFormat and
// ImmutableString::format are declared with the string.
#pragma once

#include "jx/ImmutableString.h"

#include <cstdarg>
#include <cstdint>

namespace jx {

// Where jx::formatToBuffer writes: at most capacity - 1 characters and a NUL into `buffer`.
struct FormatBuffer {
    uint64_t capacity = 0;       // bytes, including the terminating NUL
    uint64_t* written = nullptr; // receives the length written (min(result, capacity - 1)), or null
    char* buffer = nullptr;
};

// Answers the C library's result: the full length the text needs, or negative on an encoding error
// (then `written` is left alone).
int formatToBuffer(const FormatBuffer& target, const char* format, ...) JX_PRINTF_FORMAT(2, 3);
int formatToBufferV(const FormatBuffer& target, const char* format, va_list args);

// The C99 vsnprintf on every toolchain (never the MSVCRT one): the full length, or negative on error.
int formatToChars(char* buffer, size_t capacity, const char* format, va_list args);

// Decimal text; the most negative value prints in full.
ImmutableString intToString(int32_t value);
ImmutableString uintToString(uint32_t value);
ImmutableString uint64ToString(uint64_t value);
// As printf's %g with 6 significant digits ("0.1", "1e-05", "1.23457e+08"), identical on every
// toolchain; "inf", "nan", "nan(snan)" (signalling), "nan(ind)" (the negative quiet NaN with a zero
// payload, as invalid arithmetic produces), each with "-" for a set sign bit.
ImmutableString doubleToString(double value);

// The same conversions into a caller buffer of at least kNumberTextCapacity bytes; answer the length
// written (a NUL follows). For code that must not allocate.
inline constexpr size_t kNumberTextCapacity = 32;
size_t writeUint64(uint64_t value, char* out) noexcept;
size_t writeInt64(int64_t value, char* out) noexcept;
size_t writeDouble(double value, char* out) noexcept;

} // namespace jx
