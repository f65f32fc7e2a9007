// UTF-8 <-> wide conversions. Expectations are code points, so the same tables hold for UTF-16
// wchar_t (Windows) and UTF-32 wchar_t (elsewhere); surrogate-pair cases are guarded by wchar_t size.
#include "jx/Utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;
// True where characters from U+10000 up need two wchar_t units; it selects the pairing code and
// the tests that depend on it.
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

// Code points of a wide string, joining surrogate pairs where wchar_t is 16-bit.
std::vector<uint32_t> codePointsOf(const std::wstring& wide) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < wide.size(); ++i) {
        uint32_t unit = static_cast<uint32_t>(wide[i]);
        if (kWideIsUtf16) {
            unit &= 0xFFFF;
            // A high surrogate is joined only when a low one follows. Otherwise it drops through
            // and is pushed as it stands, so a stray half shows up in the comparison instead of
            // vanishing.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < wide.size()) {
                const uint32_t low = static_cast<uint32_t>(wide[i + 1]) & 0xFFFF;
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    // For example 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    out.push_back(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                    // Skips the low half; the loop's own step moves past the high one.
                    ++i;
                    continue;
                }
            }
        }
        out.push_back(unit);
    }
    return out;
}

// A wide string from code points, in the platform's encoding.
std::wstring wideOf(const std::vector<uint32_t>& codePoints) {
    std::wstring out;
    for (uint32_t cp : codePoints) {
        if (kWideIsUtf16 && cp >= 0x10000) {
            // For 0x1F600 the offset is 0xF600: its top bits, 0x3D, give 0xD83D and its low ten
            // bits, 0x200, give 0xDE00.
            out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            continue;
        }
        // No range check here: with a 32-bit wchar_t, values beyond U+10FFFF go in unchanged,
        // which the out-of-range test relies on.
        out.push_back(static_cast<wchar_t>(cp));
    }
    return out;
}

struct ToWideCase {
    std::string_view utf8;
    std::vector<uint32_t> codePoints;
};
// The sv suffix keeps the literal's full length, so the zero inside "a\0b" counts as text.
// Literals are split before "B" because a hex escape takes in every hex digit that follows, and B
// is one.
const ToWideCase kToWideCases[] = {
    {"abc"sv, {'a', 'b', 'c'}},
    {"\xC3\xA9t\xC3\xA9"sv, {0xE9, 't', 0xE9}},
    {"\xE2\x82\xAC"sv, {0x20AC}},
    {"\xEF\xBF\xBF"sv, {0xFFFF}},
    {"\xF0\x9F\x98\x80!"sv, {0x1F600, '!'}},
    {"\xF4\x8F\xBF\xBF"sv, {0x10FFFF}},
    {"a\0b"sv, {'a', 0, 'b'}},
    // Invalid input is replaced, never rejected.
    {"A\xFF"
     "B"sv,
     {'A', 0xFFFD, 'B'}},
    {"\x80"sv, {0xFFFD}},
    {"A\xE2\x82"sv, {'A', 0xFFFD}}, // truncated at the end
    {"A\xF0\x9F\x98"
     "B"sv,
     {'A', 0xFFFD, 'B'}}, // truncated before another character
    {"A\xC3"
     "B"sv,
     {'A', 0xFFFD, 'B'}},
};

TEST(Utf16, Utf8ToWideConvertsAndReplaces) {
    for (const auto& c : kToWideCases) {
        const std::wstring wide = jx::utf8ToWide(c.utf8);
        EXPECT_EQ(codePointsOf(wide), c.codePoints) << c.utf8;
        // Starts out filled, so text left over from before the call would break the comparison
        // below. Both overloads must agree, and the in-place one reports success for ill-formed
        // input too.
        std::wstring inPlace = L"previous";
        EXPECT_TRUE(jx::utf8ToWide(c.utf8, inPlace));
        EXPECT_EQ(inPlace, wide);
    }
}

TEST(Utf16, OverlongAndSurrogateUtf8BecomeReplacements) {
    // How many U+FFFD an ill-formed sequence yields is the converter's choice; what matters is that
    // nothing decodes to the hidden character and the text around survives.
    const std::string_view cases[] = {"A\xC0\x80"
                                      "B"sv,
                                      "A\xE0\x80\x80"
                                      "B"sv,
                                      "A\xED\xA0\x80"
                                      "B"sv,
                                      "A\xF4\x90\x80\x80"
                                      "B"sv,
                                      "A\xF8\x88\x80\x80\x80"
                                      "B"sv};
    for (std::string_view utf8 : cases) {
        const std::vector<uint32_t> cps = codePointsOf(jx::utf8ToWide(utf8));
        // Demands at least one replacement between the two letters, and stops the test before
        // front() and back() could touch an empty vector.
        ASSERT_GE(cps.size(), 3u) << utf8;
        EXPECT_EQ(cps.front(), uint32_t('A'));
        EXPECT_EQ(cps.back(), uint32_t('B'));
        for (size_t i = 1; i + 1 < cps.size(); ++i)
            EXPECT_EQ(cps[i], 0xFFFDu) << utf8;
    }
}

#if !defined(_WIN32)
// Our own converter replaces one maximal ill-formed subpart at a time.
TEST(Utf16, PosixConverterReplacesMaximalSubparts) {
    // A subpart is the longest start of a sequence that could still have become valid. E2 82 is
    // such a start and yields one replacement, while 80 may not follow E0, so E0 80 80 yields
    // three, one for each byte.
    const ToWideCase cases[] = {
        {"A\xC0\x80"
         "B"sv,
         {'A', 0xFFFD, 0xFFFD, 'B'}},
        {"A\xE0\x80\x80"
         "B"sv,
         {'A', 0xFFFD, 0xFFFD, 0xFFFD, 'B'}},
        {"A\xED\xA0\x80"
         "B"sv,
         {'A', 0xFFFD, 0xFFFD, 0xFFFD, 'B'}},
        {"A\xF4\x90\x80\x80"
         "B"sv,
         {'A', 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 'B'}},
        {"A\xE2\x82"
         "B"sv,
         {'A', 0xFFFD, 'B'}},
        {"A\xE2\x82\xE2\x82\xAC"sv, {'A', 0xFFFD, 0x20AC}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codePointsOf(jx::utf8ToWide(c.utf8)), c.codePoints) << c.utf8;
}
#endif

TEST(Utf16, EmptyInputsGiveEmptyResults) {
    EXPECT_TRUE(jx::utf8ToWide(""sv).empty());
    std::wstring target = L"previous";
    EXPECT_TRUE(jx::utf8ToWide(""sv, target));
    EXPECT_TRUE(target.empty());

    // Null and empty text must both give a string without a buffer, not merely one of length zero.
    EXPECT_EQ(jx::utf16ToUtf8(nullptr).buffer(), nullptr);
    EXPECT_EQ(jx::utf16ToUtf8(L"").buffer(), nullptr);
    jx::ImmutableString s("previous");
    EXPECT_TRUE(jx::wideToImmutableString(nullptr, s));
    EXPECT_TRUE(s.empty());
    // Filled again, so that the second call has something to clear and cannot pass on the result
    // of the first.
    s = jx::ImmutableString("previous");
    EXPECT_TRUE(jx::wideToImmutableString(L"", s));
    EXPECT_TRUE(s.empty());
}

struct ToUtf8Case {
    std::vector<uint32_t> units; // raw wide code units
    std::string_view utf8;
};

// The units are pushed one by one, without wideOf, to build sequences that are not valid text. A
// low surrogate before a high one is no pair, so {0xDC00, 0xD800} gives two replacements.
TEST(Utf16, WideToUtf8ConvertsAndReplacesLoneSurrogates) {
    const ToUtf8Case cases[] = {
        {{'a', 'b', 'c'}, "abc"sv},
        {{0xE9}, "\xC3\xA9"sv},
        {{0x20AC, ' ', 0xFFFF}, "\xE2\x82\xAC \xEF\xBF\xBF"sv},
        // A surrogate code unit without its partner (on 32-bit wchar_t every surrogate value).
        {{0xD800, 'a'},
         "\xEF\xBF\xBD"
         "a"sv},
        {{'a', 0xDC00}, "a\xEF\xBF\xBD"sv},
        {{0xDC00, 0xD800}, "\xEF\xBF\xBD\xEF\xBF\xBD"sv},
    };
    for (const auto& c : cases) {
        std::wstring wide;
        for (uint32_t unit : c.units)
            wide.push_back(static_cast<wchar_t>(unit));
        EXPECT_EQ(jx::utf16ToUtf8(wide.c_str()), c.utf8);
        jx::ImmutableString target;
        EXPECT_TRUE(jx::wideToImmutableString(wide.c_str(), target));
        EXPECT_EQ(target, c.utf8);
    }
}

TEST(Utf16, SupplementaryCharactersRoundTrip) {
    const std::wstring wide = wideOf({'x', 0x1F600, 0x10000, 0x10FFFF});
    if (kWideIsUtf16) {
        // One unit for 'x' and two for each of the three supplementary characters: 1 + 3 * 2 = 7.
        EXPECT_EQ(wide.size(), 7u) << "surrogate pairs";
    }
    const jx::ImmutableString utf8 = jx::utf16ToUtf8(wide.c_str());
    EXPECT_EQ(utf8, "x\xF0\x9F\x98\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"sv);
    EXPECT_EQ(jx::utf8ToWide(utf8), wide);
}

TEST(Utf16, ValuesOutsideUnicodeBecomeReplacementsOn32BitWchar) {
    if (kWideIsUtf16) GTEST_SKIP() << "16-bit wchar_t cannot hold such values";
    // 0x110000 is the first value past the last code point, U+10FFFF.
    const std::wstring wide = wideOf({'a', 0x110000, 'b'});
    EXPECT_EQ(jx::utf16ToUtf8(wide.c_str()), "a\xEF\xBF\xBD"
                                             "b"sv);
}

// Lengths around the 1024-unit stack buffer take the stack path, the sizing path or both.
TEST(Utf16, LongTextsTakeTheSizingPath) {
    const size_t lengths[] = {1, 1022, 1023, 1024, 1025, 5000};
    for (size_t n : lengths) {
        std::string utf8;
        std::wstring expected;
        for (size_t i = 0; i < n; ++i) {
            // Every third character takes three bytes but one wide unit, so the two sides reach
            // the buffer size at different n. At n = 1023 there are 341 euro signs, which makes
            // 1023 units but 341 * 3 + 682 = 1705 bytes.
            if (i % 3 == 0) {
                utf8 += "\xE2\x82\xAC";
                expected += wideOf({0x20AC});
            } else {
                utf8 += static_cast<char>('a' + i % 26);
                expected += static_cast<wchar_t>('a' + i % 26);
            }
        }
        EXPECT_EQ(jx::utf8ToWide(utf8), expected) << n;
        std::wstring target;
        EXPECT_TRUE(jx::utf8ToWide(utf8, target));
        EXPECT_EQ(target, expected) << n;
        EXPECT_EQ(jx::utf16ToUtf8(expected.c_str()).view(), utf8) << n;

        // Plain ASCII has as many bytes as units, so here both directions meet the boundary at the
        // same n.
        const std::string ascii(n, 'k');
        const std::wstring wideAscii(n, L'k');
        EXPECT_EQ(jx::utf16ToUtf8(wideAscii.c_str()).view(), ascii) << n;
        EXPECT_EQ(jx::utf8ToWide(ascii), wideAscii) << n;
    }
}

TEST(Utf16, InPlaceConversionReusesTheTargetStorage) {
    struct Case {
        size_t reserved;
        size_t bytes;
    };
    // The pairs cover targets with no reserve, with too little, and with ample room. {16, 10} has
    // room for the text but stays below 1024 units, so nothing is asserted about its storage.
    const Case cases[] = {{0, 10}, {0, 2000}, {16, 10}, {4096, 10}, {4096, 2000}, {2000, 2000}, {100, 3000}};
    for (const auto& c : cases) {
        std::wstring target;
        target.reserve(c.reserved);
        const std::string utf8(c.bytes, 'z');
        // Taken before the conversion and only compared afterwards, never read through, as the
        // call may replace the storage.
        const wchar_t* storage = target.data();
        // Asks for the real capacity, since reserve() may round up. Each 'z' is one byte and one
        // wide unit, so the byte count is also the number of units needed.
        const bool reusable = target.capacity() >= c.bytes && target.capacity() >= 1024;
        ASSERT_TRUE(jx::utf8ToWide(utf8, target));
        EXPECT_EQ(target, std::wstring(c.bytes, L'z')) << c.reserved << "/" << c.bytes;
        if (reusable) {
            EXPECT_EQ(target.data(), storage) << c.reserved << "/" << c.bytes;
        }
    }
}

} // namespace
