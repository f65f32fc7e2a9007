// printf-style formatting (C99 truncation rules on every toolchain) and number-to-text conversion.
#include "jx/Format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

namespace {

// Reaches the va_list form without the compile-time format check, so bad formats can be tried.
bool setFormatUnchecked(jx::ImmutableString& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The result is kept in a variable so that va_end runs before the return, on failure as well.
    const bool ok = target.setFormatV(format, args);
    va_end(args);
    return ok;
}

// The same detour for the buffer form, which lets a null format reach formatToBufferV at run time.
int formatToBufferUnchecked(const jx::FormatBuffer& target, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int result = jx::formatToBufferV(target, format, args);
    va_end(args);
    return result;
}

TEST(Format, SetFormatFillsTheTarget) {
    jx::ImmutableString s;
    EXPECT_TRUE(s.setFormat("%s=%d (%.2f) %c%%", "x", -42, 1.5, 'z'));
    EXPECT_EQ(s, "x=-42 (1.50) z%");
    EXPECT_EQ(s.c_str()[s.length()], '\0');
    // The same conversions on every toolchain, including the C99 length modifiers.
    EXPECT_TRUE(s.setFormat("%zu %lld %" PRIu64 " %hhd %05.1f %e", size_t(7), -9000000000LL,
                            uint64_t(18446744073709551615ull), 300, 2.25, 1e-5));
    // %hhd converts 300 to a signed char, 300 - 256 = 44. 2.25 is an exact tie at one decimal and
    // rounds to the even digit, 2.2, which %05.1f then pads with zeros to five characters.
    EXPECT_EQ(s, "7 -9000000000 18446744073709551615 44 002.2 1.000000e-05");
}

TEST(Format, SetFormatTakesStackOrSecondPassByLength) {
    // The lengths bracket 256 bytes: 255 characters plus the terminator just fit into that size,
    // and 256 characters no longer do. The last two are far beyond it.
    const size_t lengths[] = {1, 254, 255, 256, 257, 1000, 5000};
    for (size_t n : lengths) {
        const std::string expected(n, 'q');
        // Starts with text in place, so every length also shows that the old content is fully
        // replaced.
        jx::ImmutableString s("previous text");
        ASSERT_TRUE(s.setFormat("%s", expected.c_str())) << n;
        EXPECT_EQ(s.length(), n);
        EXPECT_EQ(s.view(), expected) << n;
        // Must be an ASSERT, as the next line dereferences the buffer.
        ASSERT_NE(s.buffer(), nullptr);
        EXPECT_EQ(s.buffer()->length, n); // exactly sized
        EXPECT_EQ(s.c_str()[n], '\0');
    }
}

TEST(Format, SetFormatOfNothingGivesTheEmptyForm) {
    jx::ImmutableString s("old");
    EXPECT_TRUE(s.setFormat("%s", ""));
    EXPECT_TRUE(s.empty());
    // An empty result is represented by a null buffer, not by an allocated string of length zero.
    EXPECT_EQ(s.buffer(), nullptr);
}

TEST(Format, SetFormatMayReadTheTargetsOwnText) {
    jx::ImmutableString s("abc");
    // Both arguments point into the buffer that is about to be replaced, so the new text has to be
    // complete before the old buffer is released.
    ASSERT_TRUE(s.setFormat("%s-%s", s.c_str(), s.c_str()));
    EXPECT_EQ(s, "abc-abc");
    // Repeats the check with a result longer than 256 bytes, where formatting may have to read the
    // arguments more than once.
    const std::string longText(300, 'w');
    s = jx::ImmutableString(longText.c_str());
    ASSERT_TRUE(s.setFormat("%s!", s.c_str()));
    EXPECT_EQ(s.view(), longText + "!");
}

TEST(Format, FailureEmptiesTheTarget) {
    jx::ImmutableString s("keep?");
    // A null format is reported as a failure, and the old text is dropped rather than kept.
    EXPECT_FALSE(setFormatUnchecked(s, nullptr));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.buffer(), nullptr);
#if !defined(_WIN32)
    // glibc reports a wide character the "C" locale cannot represent as an encoding error (mingw's
    // printf substitutes a character instead, so this failure exists only here).
    s = jx::ImmutableString("keep?");
    EXPECT_FALSE(setFormatUnchecked(s, "%ls", L"\u0100"));
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.buffer(), nullptr);
    EXPECT_EQ(jx::ImmutableString::format("%ls", L"\u0100").buffer(), nullptr);
    // 77 is a marker that no successful call here would write, so finding it afterwards proves
    // that the field was not touched.
    uint64_t written = 77;
    char buffer[8];
    EXPECT_LT(jx::formatToBuffer({sizeof(buffer), &written, buffer}, "%ls", L"\u0100"), 0);
    EXPECT_EQ(written, 77u) << "left alone on failure";
#endif
}

TEST(Format, FormatReturnsANewString) {
    EXPECT_EQ(jx::ImmutableString::format("%d/%d", 3, 4), "3/4");
    EXPECT_EQ(jx::ImmutableString::format("%s", "").buffer(), nullptr);
    // The zero-padded width turns one digit into 300 characters, so a long result is covered
    // without a long argument.
    EXPECT_EQ(jx::ImmutableString::format("%0300d", 5).length(), 300u);
}

TEST(Format, FormatToBufferTruncatesAndReportsTheFullLength) {
    struct Case {
        // The capacity includes the terminator, while the result is the length of the whole text.
        // With capacity 8 and 20 characters, 7 are stored, written is 7 and the result is 20.
        // Capacity 21 is the smallest that keeps all 20, and 20 loses the last one.
        uint64_t capacity;
        const char* text;
        int expectedResult;
        uint64_t expectedWritten;
        const char* expectedBuffer;
    };
    const Case cases[] = {
        {8, "abcdefghijklmnopqrst", 20, 7, "abcdefg"},
        {21, "abcdefghijklmnopqrst", 20, 20, "abcdefghijklmnopqrst"},
        {20, "abcdefghijklmnopqrst", 20, 19, "abcdefghijklmnopqrs"},
        {1, "abc", 3, 0, ""},
        {8, "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        // Larger than the biggest capacity in the table (21), so the guard character at
        // buffer[c.capacity] is still inside the array.
        char buffer[32];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        uint64_t written = 999;
        const int result = jx::formatToBuffer({c.capacity, &written, buffer}, "%s", c.text);
        EXPECT_EQ(result, c.expectedResult) << c.capacity << " " << c.text;
        EXPECT_EQ(written, c.expectedWritten) << c.capacity << " " << c.text;
        EXPECT_STREQ(buffer, c.expectedBuffer);
        EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the capacity";
    }
}

TEST(Format, FormatToBufferLeavesWrittenAloneOnFailure) {
    uint64_t written = 77;
    char buffer[8] = {'#'};
    EXPECT_LT(formatToBufferUnchecked({sizeof(buffer), &written, buffer}, nullptr), 0);
    EXPECT_EQ(written, 77u);
}

TEST(Format, FormatToBufferWithZeroCapacityWritesNothing) {
    char buffer[4] = {'#', '#', '#', '#'};
    uint64_t written = 999;
    // With no capacity there is no room even for the terminator, so the buffer stays as it was,
    // yet the result still gives the five characters needed.
    EXPECT_EQ(jx::formatToBuffer({0, &written, buffer}, "%d", 12345), 5);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(buffer[0], '#');
    // A pure measuring call: with capacity zero, both the buffer and the written pointer may be
    // null.
    EXPECT_EQ(jx::formatToBuffer({0, nullptr, nullptr}, "%s", "measure"), 7);
}

TEST(Format, IntegersPrintInFull) {
    struct Case {
        jx::ImmutableString text;
        const char* expected;
    };
    // Covers the steps in digit count and the limits of each type. The smallest int32_t has no
    // positive counterpart in that type, so its digits cannot be had by negating it as an int32_t.
    const Case cases[] = {
        {jx::intToString(0), "0"},
        {jx::intToString(7), "7"},
        {jx::intToString(-7), "-7"},
        {jx::intToString(10), "10"},
        {jx::intToString(99), "99"},
        {jx::intToString(100), "100"},
        {jx::intToString(-1000), "-1000"},
        {jx::intToString(2147483647), "2147483647"},
        {jx::intToString(std::numeric_limits<int32_t>::min()), "-2147483648"},
        {jx::uintToString(0), "0"},
        {jx::uintToString(4294967295u), "4294967295"},
        {jx::uint64ToString(0), "0"},
        {jx::uint64ToString(1000000000000ull), "1000000000000"},
        {jx::uint64ToString(18446744073709551615ull), "18446744073709551615"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, c.expected);
        EXPECT_EQ(c.text.c_str()[c.text.length()], '\0');
    }
}

struct DoubleCase {
    // Held as raw bits so that the sign and payload of a NaN are exact and can be shown in hex
    // when a case fails.
    uint64_t bits;
    const char* expected;
};
// Finite values follow printf's %g with 6 significant digits; NaN bit patterns select the NaN forms.
const DoubleCase kDoubleCases[] = {
    {std::bit_cast<uint64_t>(0.0), "0"},
    {std::bit_cast<uint64_t>(-0.0), "-0"},
    {std::bit_cast<uint64_t>(0.1), "0.1"},
    {std::bit_cast<uint64_t>(0.5), "0.5"},
    {std::bit_cast<uint64_t>(-1.5), "-1.5"},
    {std::bit_cast<uint64_t>(100.0), "100"},
    {std::bit_cast<uint64_t>(0.0001), "0.0001"},
    {std::bit_cast<uint64_t>(0.00001), "1e-05"},
    {std::bit_cast<uint64_t>(123456.0), "123456"},
    {std::bit_cast<uint64_t>(1234567.0), "1.23457e+06"},
    {std::bit_cast<uint64_t>(123456789.0), "1.23457e+08"},
    {std::bit_cast<uint64_t>(999999.5), "1e+06"},
    {std::bit_cast<uint64_t>(1e100), "1e+100"},
    {std::bit_cast<uint64_t>(-2.5e-300), "-2.5e-300"},
    {std::bit_cast<uint64_t>(DBL_MAX), "1.79769e+308"},
    {std::bit_cast<uint64_t>(DBL_TRUE_MIN), "4.94066e-324"},
    {std::bit_cast<uint64_t>(1.0 / 3.0), "0.333333"},
    {0x7FF0000000000000ull, "inf"},
    {0xFFF0000000000000ull, "-inf"},
    {0x7FF8000000000000ull, "nan"},
    {0x7FF8000000000001ull, "nan"},
    {0xFFF8000000000001ull, "-nan"},
    {0xFFF8000000000000ull, "-nan(ind)"},
    {0x7FF0000000000001ull, "nan(snan)"},
    {0x7FF4000000000000ull, "nan(snan)"},
    {0xFFF0000000000001ull, "-nan(snan)"},
};

// Six-digit rounding happens before the notation is chosen: 999999.5 rounds to 1000000, whose
// exponent 6 is no longer below the precision, so it prints as 1e+06. For NaNs, a clear top
// mantissa bit gives the snan form, and only the negative quiet NaN with an otherwise empty
// payload gives -nan(ind).
TEST(Format, DoublesPrintAsGeneralFormatWithNanForms) {
    for (const auto& c : kDoubleCases) {
        const double value = std::bit_cast<double>(c.bits);
        EXPECT_EQ(jx::doubleToString(value), c.expected) << std::hex << c.bits;
        char text[jx::kNumberTextCapacity];
        const size_t n = jx::writeDouble(value, text);
        // The view uses the returned length, which therefore must not count the terminator checked
        // on the next line.
        EXPECT_EQ(std::string_view(text, n), c.expected);
        EXPECT_EQ(text[n], '\0');
    }
}

TEST(Format, InvalidArithmeticPrintsTheIndefiniteNan) {
    // volatile keeps the compiler from folding the division, so the processor itself produces the
    // NaN.
    volatile double zero = 0.0;
    const double nan = zero / zero;
    // x86 produces the negative quiet NaN with an empty payload.
    EXPECT_EQ(jx::doubleToString(nan), "-nan(ind)");
    // Negation flips only the sign bit, and the positive NaN with the same payload has no special
    // form.
    EXPECT_EQ(jx::doubleToString(-nan), "nan");
}

#if !defined(_WIN32)
// glibc's printf is a trustworthy reference for finite values; compare a spread of magnitudes.
TEST(Format, DoublesAgreeWithTheCLibraryForFiniteValues) {
    // A fixed seed gives the same sequence on every run, so a failure can be reproduced.
    std::mt19937_64 random(1234);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    // The low end reaches into the subnormal range, while at the high end 10 * 1e300 still stays
    // finite.
    std::uniform_int_distribution<int> exponent(-320, 300);
    for (int i = 0; i < 20000; ++i) {
        const double value = mantissa(random) * std::pow(10.0, exponent(random));
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%g", value);
        ASSERT_EQ(jx::doubleToString(value), expected) << value;
    }
}
#endif

} // namespace
