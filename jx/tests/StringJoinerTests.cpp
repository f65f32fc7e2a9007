// String joiner: piece kinds, ignored empties, joins beyond the inline pieces, and the growth contract of
// the small vector it is built on.
#include "jx/StringJoiner.h"

#include <gtest/gtest.h>

#include <llvm/ADT/SmallVector.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(StringJoiner, NothingOrOnlyEmptyPiecesGiveTheEmptyForm) {
    jx::StringJoiner joiner;
    EXPECT_EQ(joiner.toString().buffer(), nullptr);

    joiner.addCString(nullptr);
    joiner.addCString("");
    joiner.addView(std::string_view());
    joiner.addView(std::string_view("abc", 0));
    joiner.addString(jx::ImmutableString());
    joiner.addOwnedString(std::string());
    EXPECT_EQ(joiner.pieceCount(), 0u);
    EXPECT_EQ(joiner.total(), 0u);

    const jx::ImmutableString joined = joiner.toString();
    EXPECT_EQ(joined.buffer(), nullptr);
    EXPECT_TRUE(joined.empty());
    EXPECT_STREQ(joined.c_str(), "");
}

// Every kind of piece, more of them than are held inline, joined in the order added.
TEST(StringJoiner, JoinsAllPieceKindsBeyondTheInlinePieces) {
    struct Piece {
        enum Kind { CString, View, String, Owned } kind;
        const char* text;
    };
    const Piece pieces[] = {
        {Piece::CString, "alpha"}, {Piece::View, "-beta"},       {Piece::String, "-gamma"},
        {Piece::Owned, "-delta"},  {Piece::CString, ""},         {Piece::View, "-eps"},
        {Piece::String, ""},       {Piece::Owned, "-zeta"},      {Piece::CString, "-eta"},
        {Piece::String, "-th"},    {Piece::Owned, "-iota"},      {Piece::View, "-kappa"},
        {Piece::String, "-la"},    {Piece::CString, "-mu"},      {Piece::Owned, "-nu"},
        {Piece::View, "-xi"},      {Piece::CString, "-omicron"},
    };
    const std::string expected = "alpha-beta-gamma-delta-eps-zeta-eta-th-iota-kappa-la-mu-nu-xi-omicron";

    // The view pieces come from one larger text and are not NUL-terminated at their end.
    const std::string backing = "[-beta][-eps][-kappa][-xi]";
    auto viewOf = [&](const char* text) {
        const size_t at = backing.find(text);
        return std::string_view(backing.data() + at, std::strlen(text));
    };

    jx::StringJoiner joiner;
    size_t nonEmpty = 0;
    for (const Piece& p : pieces) {
        if (*p.text) ++nonEmpty;
        switch (p.kind) {
        case Piece::CString:
            joiner.addCString(p.text);
            break;
        case Piece::View:
            joiner.addView(viewOf(p.text));
            break;
        case Piece::String:
            // A temporary: the joiner's retained reference must keep the text alive.
            joiner.addString(jx::ImmutableString(p.text));
            break;
        case Piece::Owned:
            joiner.addOwnedString(std::string(p.text));
            break;
        }
    }
    ASSERT_GT(nonEmpty, 8u);
    EXPECT_EQ(joiner.pieceCount(), nonEmpty);
    EXPECT_EQ(joiner.total(), expected.size());

    const jx::ImmutableString joined = joiner.toString();
    EXPECT_EQ(joined.view(), expected);
    ASSERT_NE(joined.buffer(), nullptr);
    EXPECT_EQ(joined.buffer()->length, expected.size()); // exactly one allocation of the total
    EXPECT_EQ(joined.c_str()[expected.size()], '\0');

    // Joining does not consume the pieces.
    EXPECT_EQ(joiner.toString().view(), expected);
}

TEST(StringJoiner, RetainedPiecesHoldOneReferenceUntilTheJoinerGoes) {
    jx::ImmutableString text("shared text");
    ASSERT_NE(text.buffer(), nullptr);
    EXPECT_EQ(text.buffer()->count.load(), 1);
    jx::ImmutableString joined;
    {
        jx::StringJoiner joiner;
        joiner.addString(text);
        joiner.addString(text);
        EXPECT_EQ(text.buffer()->count.load(), 3);
        // Growing past the inline pieces moves the retained pieces; that must not change the count.
        for (int i = 0; i < 10; ++i)
            joiner.addCString("+");
        EXPECT_EQ(text.buffer()->count.load(), 3);
        joined = joiner.toString();
    }
    EXPECT_EQ(text.buffer()->count.load(), 1);
    EXPECT_EQ(joined.view(), "shared textshared text++++++++++");
    EXPECT_NE(joined.buffer(), text.buffer());
}

TEST(StringJoiner, SliceIsJoinedByItsLengthNotItsBufferEnd) {
    const jx::ImmutableString text("hello world");
    const jx::ImmutableString slice = text.slice(6, 3); // "wor", not NUL-terminated
    jx::StringJoiner joiner;
    joiner.addString(slice);
    joiner.addCString("!");
    EXPECT_EQ(joiner.total(), 4u);
    EXPECT_EQ(joiner.toString().view(), "wor!");
}

// The growth functions behind llvm::SmallVector: at least twice the capacity plus one, contents kept,
// for both size types (32-bit, and 64-bit for elements below 4 bytes) and both element kinds.
TEST(SmallVectorGrowth, CapacityRunsTwiceAndOneAndKeepsContents) {
    llvm::SmallVector<uint32_t, 2> words; // trivially copyable: the realloc path
    std::vector<size_t> capacities = {words.capacity()};
    for (uint32_t i = 0; i < 40; ++i) {
        words.push_back(i * 3);
        if (words.capacity() != capacities.back()) capacities.push_back(words.capacity());
    }
    EXPECT_EQ(capacities, (std::vector<size_t>{2, 5, 11, 23, 47}));
    for (uint32_t i = 0; i < 40; ++i)
        EXPECT_EQ(words[i], i * 3);

    llvm::SmallVector<char, 4> bytes; // 64-bit size type
    for (int i = 0; i < 100; ++i)
        bytes.push_back(static_cast<char>('a' + i % 26));
    EXPECT_GE(bytes.capacity(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(bytes[static_cast<size_t>(i)], static_cast<char>('a' + i % 26));

    llvm::SmallVector<std::string, 1> strings; // not trivially copyable: the malloc-and-move path
    for (int i = 0; i < 20; ++i)
        strings.push_back(std::string(30, static_cast<char>('A' + i)));
    EXPECT_EQ(strings.capacity(), 31u); // 1, 3, 7, 15, 31
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(strings[static_cast<size_t>(i)], std::string(30, static_cast<char>('A' + i)));

    words.reserve(1000);
    EXPECT_EQ(words.capacity(), 1000u);
    EXPECT_EQ(words[39], 39u * 3);
}

#if !defined(_WIN32)
void reservePastTheSizeType() {
    llvm::SmallVector<uint32_t, 2> words;
    words.reserve(size_t{UINT32_MAX} + 1);
}

// Growth that the size type cannot count is fatal by the header's contract: the process must end with a
// message rather than carry on with a vector that is smaller than asked.
TEST(SmallVectorGrowthDeathTest, CapacityBeyondTheSizeTypeEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(reservePastTheSizeType(), "SmallVector growth failed");
}
#endif

} // namespace
