// UTF-8 decoder, encoder and stepping: acceptance and rejection tables (overlong forms, surrogates,
// out-of-range and truncated sequences), never reading past the given end.
#include "jx/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

struct DecodeCase {
    std::string_view bytes; // the whole text given to the decoder
    uint32_t expected;
    int consumed; // 0 for a rejection
};
const DecodeCase kDecodeCases[] = {
    {""sv, 0, 0},
    {"A"sv, 0x41, 1},
    {"\x7F"sv, 0x7F, 1},
    {"\xC2\x80"sv, 0x80, 2},
    {"\xC3\xA9"sv, 0xE9, 2},
    {"\xDF\xBF"sv, 0x7FF, 2},
    {"\xE0\xA0\x80"sv, 0x800, 3},
    {"\xE2\x82\xAC"sv, 0x20AC, 3},
    {"\xED\x9F\xBF"sv, 0xD7FF, 3},
    {"\xEE\x80\x80"sv, 0xE000, 3},
    {"\xEF\xBF\xBF"sv, 0xFFFF, 3}, // valid U+FFFF: same value as a rejection, but consumed
    {"\xF0\x90\x80\x80"sv, 0x10000, 4},
    {"\xF0\x9F\x98\x80"sv, 0x1F600, 4},
    {"\xF4\x8F\xBF\xBF"sv, 0x10FFFF, 4},
    {"\xC3\xA9Z"sv, 0xE9, 2},
    // Continuation bytes without a lead.
    {"\x80"sv, 0xFFFF, 0},
    {"\xBF\x41"sv, 0xFFFF, 0},
    // Overlong forms.
    {"\xC0\x80"sv, 0xFFFF, 0},
    {"\xC1\xBF"sv, 0xFFFF, 0},
    {"\xE0\x80\x80"sv, 0xFFFF, 0},
    {"\xE0\x9F\xBF"sv, 0xFFFF, 0},
    {"\xF0\x80\x80\x80"sv, 0xFFFF, 0},
    {"\xF0\x8F\xBF\xBF"sv, 0xFFFF, 0},
    // UTF-16 surrogates encoded in UTF-8.
    {"\xED\xA0\x80"sv, 0xFFFF, 0},
    {"\xED\xBF\xBF"sv, 0xFFFF, 0},
    {"\xED\xA0\xBD\xED\xB8\x80"sv, 0xFFFF, 0}, // a CESU-8 pair
    // Beyond U+10FFFF and invalid leads.
    {"\xF4\x90\x80\x80"sv, 0xFFFF, 0},
    {"\xF5\x80\x80\x80"sv, 0xFFFF, 0},
    {"\xF7\xBF\xBF\xBF"sv, 0xFFFF, 0},
    {"\xF8\x88\x80\x80\x80"sv, 0xFFFF, 0},
    {"\xFE\x80\x80\x80"sv, 0xFFFF, 0},
    {"\xFF"sv, 0xFFFF, 0},
    // Truncated at the end of the text.
    {"\xC3"sv, 0xFFFF, 0},
    {"\xE2"sv, 0xFFFF, 0},
    {"\xE2\x82"sv, 0xFFFF, 0},
    {"\xF0\x9F\x98"sv, 0xFFFF, 0},
    // A bad continuation byte.
    {"\xC3\x41"sv, 0xFFFF, 0},
    {"\xE2\x28\xA1"sv, 0xFFFF, 0},
    {"\xE2\x82\x41"sv, 0xFFFF, 0},
    {"\xF0\x9F\x28\x8C"sv, 0xFFFF, 0},
    {"\xF0\x9F\x98\x41"sv, 0xFFFF, 0},
    {"\xC3\x00"sv, 0xFFFF, 0},
};

std::string hexOf(std::string_view bytes) {
    std::string out;
    char part[4];
    for (unsigned char c : bytes) {
        std::snprintf(part, sizeof(part), "%02X ", c);
        out += part;
    }
    return out;
}

TEST(Utf8, DecodeAcceptsAndRejectsExactly) {
    for (const auto& c : kDecodeCases) {
        // An exactly sized heap copy lets the address sanitizer catch any read past the end.
        std::vector<char> text(c.bytes.begin(), c.bytes.end());
        const char* begin = text.data();
        const char* cursor = begin;
        const uint32_t cp = jx::decodeUtf8(cursor, begin + text.size());
        EXPECT_EQ(cp, c.expected) << hexOf(c.bytes);
        EXPECT_EQ(cursor - begin, c.consumed) << hexOf(c.bytes);
    }
}

TEST(Utf8, DecodeNeverLooksPastTheGivenEnd) {
    // Valid sequences cut short by the end pointer reject even though the bytes behind it would fit.
    const std::string_view full[] = {"\xC3\xA9"sv, "\xE2\x82\xAC"sv, "\xF0\x9F\x98\x80"sv};
    for (std::string_view bytes : full) {
        for (size_t cut = 1; cut < bytes.size(); ++cut) {
            const char* cursor = bytes.data();
            EXPECT_EQ(jx::decodeUtf8(cursor, bytes.data() + cut), jx::kUtf8Error) << hexOf(bytes) << cut;
            EXPECT_EQ(cursor, bytes.data());
        }
    }
}

TEST(Utf8, DecodeAtAdvancesOneByteOverRejectedBytes) {
    const std::string_view text = "\xC0\x80"
                                  "a\xE2\x82\xAC\xFF\xF0\x9F\x98\x80\xE2\x82"sv;
    struct Step {
        uint32_t cp;
        int32_t index;
    };
    const Step expected[] = {{0xFFFF, 1}, {0xFFFF, 2},   {'a', 3},     {0x20AC, 6},
                             {0xFFFF, 7}, {0x1F600, 11}, {0xFFFF, 12}, {0xFFFF, 13}};
    std::vector<char> heap(text.begin(), text.end());
    const auto length = static_cast<int32_t>(heap.size());
    int32_t index = 0;
    for (const Step& step : expected) {
        ASSERT_LT(index, length);
        EXPECT_EQ(jx::decodeUtf8At(heap.data(), index, length), step.cp);
        EXPECT_EQ(index, step.index);
    }
    EXPECT_EQ(index, length);
}

// Every call moves the index on by at least one byte, also at and beyond the end of the text (answering
// 0 there without reading), so that no walk can stall.
TEST(Utf8, DecodeAtAlwaysMakesProgress) {
    struct Case {
        std::string_view text;
        int32_t start;
        uint32_t expected;
        int32_t index;
    };
    const Case cases[] = {
        {"a"sv, 1, 0, 2},                 // at the end
        {"\xE2\x82\xAC"sv, 3, 0, 4},      // at the end after a whole character
        {"\xE2\x82"sv, 0, 0xFFFF, 1},     // a truncated sequence: one byte
        {"ab"sv, 5, 0, 6},                // beyond the end
        {""sv, 0, 0, 1},                  // an empty text
        {"a"sv, INT32_MAX, 0, INT32_MAX}, // the index cannot move past its type
    };
    for (const auto& c : cases) {
        // An exactly sized heap copy (one byte for the empty text) lets the sanitizer catch a read at the
        // end.
        std::vector<char> heap(c.text.empty() ? 1 : c.text.size(), '#');
        std::copy(c.text.begin(), c.text.end(), heap.begin());
        int32_t index = c.start;
        EXPECT_EQ(jx::decodeUtf8At(heap.data(), index, static_cast<int32_t>(c.text.size())), c.expected)
            << hexOf(c.text) << " from " << c.start;
        EXPECT_EQ(index, c.index) << hexOf(c.text) << " from " << c.start;
    }

    // A walk that stops only once the index is past the length ends one call after the last character.
    const std::string_view text = "a\xC3\xA9"sv;
    const auto length = static_cast<int32_t>(text.size());
    std::vector<uint32_t> decoded;
    for (int32_t index = 0; index <= length;)
        decoded.push_back(jx::decodeUtf8At(text.data(), index, length));
    EXPECT_EQ(decoded, (std::vector<uint32_t>{'a', 0xE9, 0}));
}

struct EncodeCase {
    uint32_t cp;
    std::string_view bytes;
};
const EncodeCase kEncodeCases[] = {
    {0x00, "\x00"sv},
    {0x41, "A"sv},
    {0x7F, "\x7F"sv},
    {0x80, "\xC2\x80"sv},
    {0xE9, "\xC3\xA9"sv},
    {0x7FF, "\xDF\xBF"sv},
    {0x800, "\xE0\xA0\x80"sv},
    {0x20AC, "\xE2\x82\xAC"sv},
    {0xD800, "\xED\xA0\x80"sv}, // surrogates are encoded like any 3-byte value
    {0xFFFF, "\xEF\xBF\xBF"sv},
    {0x10000, "\xF0\x90\x80\x80"sv},
    {0x1F600, "\xF0\x9F\x98\x80"sv},
    {0x10FFFF, "\xF4\x8F\xBF\xBF"sv},
    {0x110000, "\xEF\xBF\xBF"sv},
    {0xFFFFFFFF, "\xEF\xBF\xBF"sv},
};

TEST(Utf8, EncodeWritesTheExpectedBytes) {
    for (const auto& c : kEncodeCases) {
        char out[4] = {'#', '#', '#', '#'};
        const int n = jx::encodeUtf8(c.cp, out);
        EXPECT_EQ(std::string_view(out, static_cast<size_t>(n)), c.bytes) << std::hex << c.cp;
    }
}

TEST(Utf8, EncodeThenDecodeRoundTripsEveryScalarValue) {
    for (uint32_t cp = 1; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        char out[4];
        const int n = jx::encodeUtf8(cp, out);
        const char* cursor = out;
        const uint32_t decoded = jx::decodeUtf8(cursor, out + n);
        if (decoded != cp || cursor != out + n) {
            ADD_FAILURE() << "code point " << std::hex << cp;
            return;
        }
    }
}

struct LengthCase {
    std::string_view text;
    int32_t n;
    int32_t expected;
};
const LengthCase kLengthCases[] = {
    {""sv, 0, 0},
    {"abc"sv, 3, 3},
    {"abc"sv, 2, 2},
    {"abc"sv, -1, 0},
    {"a\0bc"sv, 4, 1},
    {"\xFF\x41"sv, 2, 2},
    {"\xC0\x80"sv, 2, 2},
    {"\xC3\xA9t\xC3\xA9"sv, 5, 3},
    {"\xC3\xA9"sv, 1, 1}, // the cut sequence counts as one rejected byte
    {"\xE2\x82\xAC\xF0\x9F\x98\x80"sv, 7, 2},
    {"\xE2\x82"sv, 2, 2},
};

TEST(Utf8, LengthCountsCodePointsAndRejectedBytes) {
    for (const auto& c : kLengthCases) {
        std::vector<char> heap(c.text.begin(), c.text.end());
        heap.push_back('\0'); // keep data() valid for the empty text
        EXPECT_EQ(jx::utf8Length(heap.data(), c.n), c.expected) << hexOf(c.text) << " n=" << c.n;
    }
}

// "a€😀": a at 0, € at 1..3, 😀 at 4..7.
constexpr std::string_view kSteps = "a\xE2\x82\xAC\xF0\x9F\x98\x80"sv;

struct StepCase {
    std::string_view text;
    int32_t start;
    int32_t expected;
};

TEST(Utf8, PrevStepsBackOneCharacter) {
    const StepCase cases[] = {
        {kSteps, 8, 4},
        {kSteps, 4, 1},
        {kSteps, 1, 0},
        {kSteps, 0, 0},
        {kSteps, -3, -3},
        {kSteps, 3, 1},                        // from inside a character back to its lead
        {"a\x80\x80\x80\x80\x80\x80"sv, 7, 3}, // at most four bytes
        {"\x80\x80"sv, 2, 0},                  // never below 0
    };
    for (const auto& c : cases) {
        int32_t index = c.start;
        jx::utf8Prev(c.text.data(), index);
        EXPECT_EQ(index, c.expected) << hexOf(c.text) << " from " << c.start;
    }
}

TEST(Utf8, NextStepsForwardWithoutPassingTheLength) {
    const StepCase cases[] = {
        {kSteps, 0, 1},
        {kSteps, 1, 4},
        {kSteps, 4, 8},
        {kSteps, 8, 8},
        {kSteps, 9, 9},
        {"a\xF0\x9F"sv, 1, 3},                // truncated sequence: stops at the length
        {"\x80\x80\x80\x80\x80\x80"sv, 0, 4}, // at most four bytes
        {"\xC3\xA9"sv, 0, 2},
    };
    for (const auto& c : cases) {
        std::vector<char> heap(c.text.begin(), c.text.end());
        int32_t index = c.start;
        jx::utf8Next(heap.data(), index, static_cast<int32_t>(heap.size()));
        EXPECT_EQ(index, c.expected) << hexOf(c.text) << " from " << c.start;
    }
}

} // namespace
