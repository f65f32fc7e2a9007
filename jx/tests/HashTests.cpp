// FNV-1a name hashing: reference values (bytes sign-extended), state continuation and the 0 identifier.
#include "jx/Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace {

// Reference values from an independent implementation of the sign-extending FNV-1a.
struct HashCase {
    std::string_view text;
    uint32_t expected;
};
const HashCase kHashCases[] = {
    {"a", 0xe40c292cu},
    {"foobar", 0xbf9cf968u},
    {"Hello, World", 0x66d37c5du},
    {"button.ok", 0xb1d30257u},
    {"\xC3\xA9", 0x3cfa68c1u},         // textbook FNV-1a would give 0x1e9de8c1
    {"\x80", 0x04f3b29fu},             // textbook: 0x850b939f
    {"\xFF", 0xf9f3a14eu},             // textbook: 0x7a0b824e
    {"\xE2\x82\xAC\x35", 0x8aac993au}, // "€5"; textbook: 0x8aeb683a
};

TEST(Hash, Fnv1aBytesMatchesReferenceValues) {
    for (const auto& c : kHashCases) {
        EXPECT_EQ(jx::fnv1aBytes(c.text.data(), c.text.size(), jx::kFnv1aOffsetBasis), c.expected)
            << "text of " << c.text.size() << " bytes";
        EXPECT_EQ(jx::hashId(c.text), c.expected);
    }
}

TEST(Hash, Fnv1aStringAgreesWithBytesForEverySplit) {
    for (const auto& c : kHashCases) {
        const std::string copy(c.text); // NUL-terminated
        EXPECT_EQ(jx::fnv1aString(copy[0], copy.c_str() + 1, jx::kFnv1aOffsetBasis), c.expected);
        // Folding leading bytes in advance and hashing the rest gives the same result.
        for (size_t split = 1; split < copy.size(); ++split) {
            const uint32_t state = jx::fnv1aBytes(copy.data(), split, jx::kFnv1aOffsetBasis);
            EXPECT_EQ(jx::fnv1aString(copy[split], copy.c_str() + split + 1, state), c.expected);
        }
    }
}

TEST(Hash, ZeroBytesLeaveTheStateAndEmptyIdIsZero) {
    EXPECT_EQ(jx::fnv1aBytes("", 0, jx::kFnv1aOffsetBasis), 0x811c9dc5u);
    EXPECT_EQ(jx::fnv1aBytes("abc", 0, 0x12345678u), 0x12345678u);
    EXPECT_EQ(jx::fnv1aString('\0', "ignored", 0x12345678u), 0x12345678u);
    EXPECT_EQ(jx::hashId(std::string_view()), 0u);
    EXPECT_EQ(jx::hashId(""), 0u);
    EXPECT_EQ(jx::hashId(static_cast<const char*>(nullptr)), 0u);
}

TEST(Hash, ContinuesFromAGivenState) {
    const uint32_t afterA = jx::fnv1aBytes("a", 1);
    EXPECT_EQ(jx::fnv1aBytes("bc", 2, afterA), 0x1a47e90bu);
}

TEST(Hash, StopsAtTheFirstNul) {
    const char text[] = "ab\0cd";
    EXPECT_EQ(jx::fnv1aString('a', text + 1, jx::kFnv1aOffsetBasis), jx::fnv1aBytes("ab", 2));
    // The byte hash does not stop at a NUL.
    EXPECT_NE(jx::fnv1aBytes(text, 5), jx::fnv1aBytes("ab", 2));
}

// Identifiers of literal names are usable as compile-time constants.
static_assert(jx::hashId("a") == 0xe40c292cu);
static_assert(jx::hashId(std::string_view("foobar")) == 0xbf9cf968u);
static_assert(jx::fnv1aBytes("\xC3\xA9", 2) == 0x3cfa68c1u);
static_assert(jx::hashId("") == 0u);

} // namespace
