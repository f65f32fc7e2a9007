// jx::StringBuilder: growth policy, editing, views into its own text and the hand-over to a string.
#include "jx/StringBuilder.h"

#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;
using jx::StringBuilder;

// Every operation keeps the text NUL-terminated and the buffer's length in step with the builder's.
void expectConsistent(StringBuilder& b, std::string_view expected) {
    EXPECT_EQ(b.view(), expected);
    EXPECT_EQ(b.length(), expected.size());
    EXPECT_LE(b.length(), b.capacity());
    if (b.capacity() > 0) {
        // Length may equal capacity, so this can read one byte past the counted capacity: the
        // terminator has room of its own that capacity() leaves out.
        EXPECT_EQ(b.data()[b.length()], '\0');
    }
}

// An untouched builder owns nothing: data() still gives a readable "", and toString() gives a
// string with a null buffer.
TEST(StringBuilder, NewBuilderHasNoBuffer) {
    StringBuilder b;
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(b.length(), 0u);
    EXPECT_STREQ(b.data(), "");
    const jx::ImmutableString s = b.toString();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.buffer(), nullptr);

    StringBuilder forCString;
    EXPECT_STREQ(forCString.c_str(), "");
    // Unlike data() above, c_str() on an empty builder leaves it with a capacity, the smallest
    // possible.
    EXPECT_EQ(forCString.capacity(), 1u);
}

TEST(StringBuilder, GrowsByHalfWithAMinimumOf16) {
    StringBuilder b;
    // Each step adds half of the previous capacity, rounded down: 81 + 40 = 121, then 121 + 60 =
    // 181.
    const size_t expectedCapacities[] = {16, 24, 36, 54, 81, 121, 181};
    size_t next = 0;
    size_t lastCapacity = 0;
    std::string expected;
    while (next < std::size(expectedCapacities)) {
        b.appendChar(static_cast<char>('a' + expected.size() % 26));
        expected.push_back(static_cast<char>('a' + expected.size() % 26));
        // Only changes are compared, so an append that fits must leave the capacity alone. The
        // seventh value shows up at byte 122, the first that 121 cannot hold, and ends the loop.
        if (b.capacity() != lastCapacity) {
            EXPECT_EQ(b.capacity(), expectedCapacities[next]) << "after " << expected.size() << " bytes";
            lastCapacity = b.capacity();
            ++next;
        }
    }
    expectConsistent(b, expected);
}

TEST(StringBuilder, GrowthTakesTheNeededLengthWhenLarger) {
    StringBuilder b;
    // 40 bytes exceed the minimum of 16, so the capacity is exactly what is needed. One more byte
    // needs 41, but half again gives 40 + 20 = 60, which is larger and wins.
    b.append("0123456789012345678901234567890123456789", 40);
    EXPECT_EQ(b.capacity(), 40u);
    b.appendChar('x');
    EXPECT_EQ(b.capacity(), 60u);
}

TEST(StringBuilder, AppendVariants) {
    StringBuilder b;
    // A null pointer counts as empty text even with a nonzero count.
    b.append(nullptr, 5);
    b.append("abc", 0);
    b.appendCString(nullptr);
    b.appendCString("");
    b.appendString(jx::ImmutableString());
    b.appendView({});
    EXPECT_EQ(b.capacity(), 0u) << "empty appends must not allocate";
    b.append("ab", 2);
    b.appendCString("cd");
    b.appendString(jx::ImmutableString("ef"));
    b.appendView("gh"sv);
    // A NUL is ordinary text here. The expected value must be a string_view literal of 10 bytes,
    // since a C string would end after "abcdefgh".
    b.appendChar('\0');
    b.appendChar('i');
    expectConsistent(b, "abcdefgh\0i"sv);
}

TEST(StringBuilder, AppendingItsOwnTextSurvivesReallocation) {
    StringBuilder b("abcdefghijklmnop"sv);
    // The next append only tests reallocation if the buffer is exactly full, hence an assertion
    // that stops the test.
    ASSERT_EQ(b.capacity(), 16u);
    b.appendView(b.view()); // needs 32: the buffer the view points into is replaced
    expectConsistent(b, "abcdefghijklmnopabcdefghijklmnop");
    b.append(b.data() + 30, 10); // reaches past the end: only the bytes up to the end count
    expectConsistent(b, "abcdefghijklmnopabcdefghijklmnopop");
}

TEST(StringBuilder, InsertMovesTheTail) {
    struct Case {
        std::string_view start;
        size_t position;
        std::string_view text;
        std::string_view expected;
    };
    // A position past the end acts as the end, so 99 in "abc" appends. In the "held" case the text
    // goes between "he" and "ld".
    const Case cases[] = {
        {"world", 0, "hello ", "hello world"},
        {"held", 2, "llo wor", "hello world"},
        {"abc", 3, "def", "abcdef"},
        {"abc", 99, "def", "abcdef"},
        {"", 0, "x", "x"},
        {"abc", 1, "", "abc"},
    };
    for (const auto& c : cases) {
        StringBuilder b(c.start);
        b.insert(c.position, c.text);
        expectConsistent(b, c.expected);
    }
}

TEST(StringBuilder, InsertingItsOwnTextSurvivesReallocationAndTheMove) {
    StringBuilder b("0123456789abcdef"sv);
    // The source is "234567", offsets 2 to 7. Opening the gap at 4 shifts its last four bytes
    // while "23" stays put, and the 22 bytes needed outgrow the 16 held. The inserted text must
    // still be the source as it read before the move.
    b.insert(4, std::string_view(b.data() + 2, 6)); // source straddles the insert position
    expectConsistent(b, "0123234567456789abcdef");
}

TEST(StringBuilder, Erase) {
    struct Case {
        size_t position, count;
        std::string_view expected;
    };
    // The count is cut to what follows the position, so npos from 0 erases everything and 100 from
    // 2 leaves "ab". A position at the length (6) or past it (7) changes nothing.
    const Case cases[] = {
        {0, std::string::npos, ""},
        {6, 1, "abcdef"},
        {7, 1, "abcdef"},
        {2, 0, "abcdef"},
        {2, 2, "abef"},
        {2, 100, "ab"},
        {0, 1, "bcdef"},
        {5, 1, "abcde"},
    };
    for (const auto& c : cases) {
        StringBuilder b("abcdef"sv);
        // Room well above the 6 bytes of text makes any shrinking by erase visible.
        b.reserve(32);
        b.erase(c.position, c.count);
        expectConsistent(b, c.expected);
        EXPECT_EQ(b.capacity(), 32u) << "erase keeps the capacity";
    }
}

TEST(StringBuilder, ResizeFillsAndTruncates) {
    StringBuilder b("abc"sv);
    // Growing from 3 to 6 bytes falls under the minimum growth, which gives the 16 checked below.
    b.resize(6, '.');
    expectConsistent(b, "abc...");
    EXPECT_EQ(b.capacity(), 16u);
    b.resize(2);
    expectConsistent(b, "ab");
    // Without a fill character the new bytes are NUL. Offset 3 held '.' before the truncation, so
    // old contents must not reappear.
    b.resize(4);
    expectConsistent(b, "ab\0\0"sv);
    StringBuilder none;
    none.resize(0);
    EXPECT_EQ(none.capacity(), 0u);
}

TEST(StringBuilder, ReserveNeverShrinksAndClearKeepsCapacity) {
    StringBuilder b("abc"sv);
    b.reserve(100);
    EXPECT_EQ(b.capacity(), 100u);
    expectConsistent(b, "abc");
    b.reserve(10);
    EXPECT_EQ(b.capacity(), 100u);
    b.clear();
    expectConsistent(b, "");
    EXPECT_EQ(b.capacity(), 100u);
    EXPECT_STREQ(b.c_str(), "");
}

TEST(StringBuilder, GrowthBeyondTheAddressSpaceFailsAndKeepsTheText) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*grow)(StringBuilder&);
    };
    const Case cases[] = {
        {"reserve", [](StringBuilder& b) { b.reserve(std::numeric_limits<size_t>::max()); }},
        {"resize", [](StringBuilder& b) { b.resize(std::numeric_limits<size_t>::max(), 'x'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StringBuilder b("kept"sv);
        // The largest size_t plus a terminator wraps to 0, so an unchecked size sum would request
        // a tiny block. The request must throw before the text or the capacity of 4 is touched.
        EXPECT_THROW(c.grow(b), std::bad_alloc);
        expectConsistent(b, "kept");
        EXPECT_EQ(b.capacity(), 4u);
    }
}

TEST(StringBuilder, AssignCopiesExactly) {
    StringBuilder b;
    b.reserve(64);
    // Assigning sizes the buffer to the new text, so the 64 reserved bytes are given up, unlike
    // with clear().
    b = "xyz"sv;
    expectConsistent(b, "xyz");
    EXPECT_EQ(b.capacity(), 3u);
    // Null empties the builder whatever the count, and leaves no capacity behind.
    b.assign(nullptr, 3);
    EXPECT_EQ(b.capacity(), 0u);
    expectConsistent(b, "");
    b = "hello world"sv;
    b.assign(b.data() + 6, 5); // its own text
    expectConsistent(b, "world");

    StringBuilder fromString(jx::ImmutableString("copy me"));
    expectConsistent(fromString, "copy me");
    EXPECT_EQ(fromString.capacity(), 7u);
    // Braces are needed: with parentheses this line would declare a function instead of a builder.
    StringBuilder fromEmpty{jx::ImmutableString()};
    EXPECT_EQ(fromEmpty.capacity(), 0u);
}

TEST(StringBuilder, ToStringHandsOverTheBuffer) {
    StringBuilder b;
    b.appendCString("handed over");
    // Taken before the hand-over, so that the string's address can be compared with it.
    const char* chars = b.data();
    const jx::ImmutableString s = b.toString();
    EXPECT_EQ(s, "handed over");
    EXPECT_EQ(s.data(), chars) << "no copy";
    EXPECT_EQ(s.buffer()->length, s.length());
    // A count of 1 means the builder kept no reference, so the string is the sole owner.
    EXPECT_EQ(s.buffer()->count.load(), 1);
    EXPECT_EQ(s.c_str()[s.length()], '\0');
    EXPECT_EQ(b.capacity(), 0u);
    EXPECT_EQ(b.length(), 0u);
    // The builder is reusable afterwards and shares nothing with the string.
    b.appendCString("again");
    EXPECT_EQ(b.view(), "again");
    EXPECT_EQ(s, "handed over");
}

TEST(StringBuilder, MoveTransfersTheBuffer) {
    StringBuilder a("moved"sv);
    StringBuilder b(std::move(a));
    EXPECT_EQ(a.capacity(), 0u);
    expectConsistent(b, "moved");
    StringBuilder c("other"sv);
    // The target already holds text, which the moved buffer must replace. The source ends with no
    // capacity, as after move construction.
    c = std::move(b);
    expectConsistent(c, "moved");
    EXPECT_EQ(b.capacity(), 0u);
}

} // namespace
