// jx::ImmutableString: forms, sharing and buffer reuse, queries, case mapping and the C-string helpers.
#include "jx/ImmutableString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

using namespace std::string_view_literals;
using jx::ImmutableString;
constexpr size_t npos = ImmutableString::npos;

// Only for strings that hold a buffer: the empty form and literals have a null buffer(), which
// this would dereference.
int32_t refCount(const ImmutableString& s) {
    return s.buffer()->count.load();
}

// Checks the one form that stands for "no text": no buffer, and data() pointing at a single
// NUL-terminated empty text shared by such strings, so it can be used as a C string. The non-null
// check is an ASSERT because the next line reads through the pointer; it leaves this helper only,
// not the calling test.
void expectEmptyForm(const ImmutableString& s, const char* what) {
    static const ImmutableString reference;
    EXPECT_TRUE(s.empty()) << what;
    EXPECT_EQ(s.buffer(), nullptr) << what;
    ASSERT_NE(s.data(), nullptr) << what;
    EXPECT_EQ(s.data()[0], '\0') << what;
    EXPECT_EQ(s.data(), reference.data()) << what << ": not the shared empty text";
    EXPECT_EQ(s, ""sv) << what;
}

TEST(ImmutableString, EmptyFormsOwnNothing) {
    ImmutableString defaulted;
    expectEmptyForm(defaulted, "default");

    ImmutableString cleared("text");
    cleared.clear();
    expectEmptyForm(cleared, "cleared");

    ImmutableString source("moved text");
    ImmutableString target(std::move(source));
    // Reading a moved-from string is intended here: a move leaves its source in the empty form,
    // not in an unspecified state.
    expectEmptyForm(source, "move-constructed from");
    ImmutableString assigned;
    assigned = std::move(target);
    expectEmptyForm(target, "move-assigned from");
    EXPECT_EQ(assigned, "moved text");

    // A null pointer wins over the length given with it, so the 5 is ignored and nothing is read.
    expectEmptyForm(ImmutableString(nullptr, 5), "null pointer");
    expectEmptyForm(ImmutableString("abc", 0), "zero length");
    expectEmptyForm(ImmutableString(static_cast<const char*>(nullptr)), "null C string");
    expectEmptyForm(ImmutableString(""), "empty C string");
    expectEmptyForm(ImmutableString::fromView({}), "empty view");
    expectEmptyForm(ImmutableString::fromLiteral(nullptr), "null literal");
    expectEmptyForm(ImmutableString::fromLiteral(""), "empty literal");
}

TEST(ImmutableString, ConstructionCopiesIntoAnExactBuffer) {
    const char source[] = "hello\0world";
    // The array takes 12 bytes with its terminator, so the length passed is 11: five letters, a
    // NUL and five more. The length comes from the argument, and the NUL inside is ordinary text.
    ImmutableString s(source, sizeof(source) - 1);
    ASSERT_NE(s.buffer(), nullptr);
    EXPECT_NE(s.data(), source);
    EXPECT_EQ(s.length(), 11u);
    EXPECT_EQ(s.buffer()->length, 11u);
    EXPECT_EQ(s.view(), std::string_view(source, 11));
    // The terminator lies after the counted characters and is not part of length().
    EXPECT_EQ(s.c_str()[11], '\0');
    EXPECT_EQ(refCount(s), 1);
    EXPECT_EQ(ImmutableString("abc").length(), 3u);
    EXPECT_EQ(ImmutableString::fromView("xyz"sv), "xyz");
}

// A length whose block would not fit the address space must fail as an allocation does, never wrap
// round to a small block that the NUL and the characters then overrun.
TEST(ImmutableString, BufferBeyondTheAddressSpaceFailsAsAnAllocation) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    // With H as the size of Buffer, kMax - H plus the header gives exactly kMax, and one more byte
    // for the NUL wraps to 0. At kMax - H + 1 the header alone already wraps. The two largest
    // lengths wrap further, to small sizes that an allocator would gladly serve.
    const uint64_t lengths[] = {kMax, kMax - 1, kMax - sizeof(ImmutableString::Buffer),
                                kMax - sizeof(ImmutableString::Buffer) + 1};
    for (uint64_t n : lengths)
        EXPECT_THROW(ImmutableString::Buffer::create(n), std::bad_alloc) << n;
}

TEST(ImmutableString, LiteralPointsAtTheStaticText) {
    // A literal string stores just this pointer and counts no references, so the text must outlive
    // each string made from it, copies included. Static storage ensures that here.
    static const char text[] = "true";
    ImmutableString literal = ImmutableString::fromLiteral(text);
    EXPECT_EQ(literal.buffer(), nullptr);
    EXPECT_EQ(literal.data(), text);
    EXPECT_EQ(literal.length(), 4u);
    ImmutableString copy = literal;
    EXPECT_EQ(copy.data(), text);
    EXPECT_EQ(copy.buffer(), nullptr);
}

TEST(ImmutableString, CopiesShareTheBufferAndOutliveTheOriginal) {
    // Created with new so that the original can be destroyed in the middle of the test, while its
    // copies go on using the buffer.
    auto* first = new ImmutableString("shared text");
    const ImmutableString::Buffer* buffer = first->buffer();
    ImmutableString copy(*first);
    EXPECT_EQ(copy.buffer(), buffer);
    EXPECT_EQ(copy.data(), first->data());
    EXPECT_EQ(refCount(copy), 2);
    ImmutableString assigned;
    assigned = copy;
    EXPECT_EQ(refCount(copy), 3);
    // Destroying the original gives back one reference, taking the count from 3 to 2; the
    // characters stay where they are for the other two holders.
    delete first;
    EXPECT_EQ(refCount(copy), 2);
    EXPECT_EQ(copy, "shared text");
    EXPECT_EQ(assigned, "shared text");
}

// Buffers in another allocator's memory: freed through their release function, once, when the last
// reference goes, also after a slice or an unshared reuse by assign.
TEST(ImmutableString, ExternalBufferIsReleasedByItsOwnerOnce) {
    using Buffer = ImmutableString::Buffer;
    // Static so that the release lambda can reach them without a capture.
    static int releases = 0;
    static Buffer* released = nullptr;
    // Room for the Buffer header and up to 16 characters. The header is placed at the start of
    // this raw array, hence the alignment.
    alignas(Buffer) char memory[Buffer::externalBytes(16)];
    // Statics keep their values when the test is repeated in one process, so the count starts
    // afresh here.
    releases = 0;
    // The callback receives the buffer and is responsible for its memory. Here that memory is on
    // the stack, so recording the call is enough.
    Buffer* buffer = Buffer::createExternal(memory, 5, [](Buffer* done) noexcept {
        ++releases;
        released = done;
    });
    // Copies the five letters without a terminator; the check of c_str()[5] below relies on the
    // buffer or the adoption supplying it.
    std::memcpy(buffer->chars(), "hello", 5);
    {
        // Adoption takes over the reference the new buffer was created with and adds none. A
        // further one would keep the count above 2 at the last check and the release would not
        // happen.
        ImmutableString text = ImmutableString::adoptBuffer(buffer, 5);
        EXPECT_EQ(text, "hello");
        EXPECT_EQ(text.c_str()[5], '\0');
        const ImmutableString part = text.slice(1, 3);
        text.assign("bye"); // shared with the slice: a new heap buffer, the external one stays
        EXPECT_EQ(part, "ell");
        EXPECT_EQ(releases, 0);
        ImmutableString reused = part;
        // After text moved to its own buffer, the external one is held by part and reused alone.
        // Both go at the closing brace, and the second of them triggers the release.
        EXPECT_EQ(refCount(reused), 2);
    }
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(released, buffer);
}

TEST(ImmutableString, SelfAssignmentChangesNothing) {
    ImmutableString s("self");
    const ImmutableString& alias = s;
    // The count is 1, so an assignment that dropped the old reference before taking the new one
    // would free the very buffer it is about to share.
    s = alias;
    EXPECT_EQ(s, "self");
    EXPECT_EQ(refCount(s), 1);
    ImmutableString& movedAlias = s;
    // A move that took the buffer and then emptied its source would leave s empty, as source and
    // target are the same object.
    s = std::move(movedAlias);
    EXPECT_EQ(s, "self");
    EXPECT_EQ(refCount(s), 1);
}

TEST(ImmutableString, AssigningACopyOfTheSameBufferKeepsItAlive) {
    ImmutableString a("same buffer");
    ImmutableString b(a);
    // The assignment gives up one reference and takes one on the same buffer, so the count stays
    // 2, and after b is cleared a still has its text.
    a = b; // a and b are distinct objects sharing one buffer
    EXPECT_EQ(refCount(a), 2);
    b.clear();
    EXPECT_EQ(a, "same buffer");
    EXPECT_EQ(refCount(a), 1);
}

TEST(ImmutableString, MakeEmptyKeepsOnlyAnUnsharedBuffer) {
    ImmutableString unshared("abcdef");
    const auto* buffer = unshared.buffer();
    // Unlike clear(), this keeps an unshared allocation for later use. The string is then empty
    // with a non-null buffer, which is why expectEmptyForm does not apply.
    unshared.makeEmpty();
    EXPECT_TRUE(unshared.empty());
    EXPECT_EQ(unshared.buffer(), buffer);
    EXPECT_EQ(unshared.c_str()[0], '\0');
    EXPECT_EQ(unshared, "");
    // The kept buffer is reused by the next assignment that fits.
    unshared.assign("xyz");
    EXPECT_EQ(unshared.buffer(), buffer);
    EXPECT_EQ(unshared, "xyz");

    ImmutableString shared("abcdef");
    ImmutableString other(shared);
    // Ending the text in place would also cut off other's, so a shared buffer is let go instead of
    // being kept.
    shared.makeEmpty();
    expectEmptyForm(shared, "made empty while shared");
    EXPECT_EQ(other, "abcdef");
    EXPECT_EQ(refCount(other), 1);

    ImmutableString literal = ImmutableString::fromLiteral("lit");
    // There is no buffer to keep and the static text must not be written to, so the literal falls
    // back to the empty form.
    literal.makeEmpty();
    expectEmptyForm(literal, "literal made empty");
}

TEST(ImmutableString, AssignReusesAnUnsharedBufferThatFits) {
    ImmutableString s("hello world");
    const auto* buffer = s.buffer();
    s.assign("bye");
    EXPECT_EQ(s.buffer(), buffer);
    EXPECT_EQ(s, "bye");
    EXPECT_EQ(s.c_str()[3], '\0');
    EXPECT_EQ(s.buffer()->length, 11u); // keeps its creation length for later reuse
    // What counts for fitting is the buffer's creation length of 11, not the current length of 3,
    // so the longer text goes back in without an allocation.
    s.assign("hello world");
    EXPECT_EQ(s.buffer(), buffer);
    // Twelve characters do not fit into 11. The new buffer is recognised by its length, since an
    // allocator may well hand out the freed address again.
    s.assign("hello world!");
    EXPECT_NE(s.buffer(), nullptr);
    EXPECT_EQ(s.buffer()->length, 12u);
    EXPECT_EQ(s, "hello world!");
    // Assigning an empty view drops the buffer, whereas makeEmpty() on an unshared string would
    // have kept it.
    s.assign({});
    expectEmptyForm(s, "assigned an empty view");
}

TEST(ImmutableString, AssignNeverChangesASharedBuffer) {
    ImmutableString s("hello world");
    ImmutableString other(s);
    s.assign("hi");
    EXPECT_NE(s.buffer(), other.buffer());
    EXPECT_EQ(s, "hi");
    EXPECT_EQ(other, "hello world");
}

TEST(ImmutableString, AssignFromItsOwnText) {
    ImmutableString unshared("hello world");
    // The source view points into the buffer that is being written, so the text must not be ended
    // or freed before it has been copied.
    unshared.assign(unshared.view().substr(6));
    EXPECT_EQ(unshared, "world");
    // Moves characters 1 to 3 of "world" to positions 0 to 2. Source and target overlap, so the
    // copy has to allow for that, as memmove does.
    unshared.assign(unshared.view().substr(1, 3));
    EXPECT_EQ(unshared, "orl");

    ImmutableString shared("hello world");
    ImmutableString other(shared);
    // The buffer has a second holder, so the five characters from offset 3 go into a new one and
    // other keeps its text.
    shared.assign(shared.view().substr(3, 5));
    EXPECT_EQ(shared, "lo wo");
    EXPECT_EQ(other, "hello world");

    // A slice's view reaching past its own length but inside the buffer is honoured.
    ImmutableString base("abcdefgh");
    ImmutableString slice = base.slice(2, 3);
    base.clear(); // the slice is now the only holder of the buffer
    // The slice is "cde", and the view starts at its 'd' and takes five characters, two more than
    // the slice has left plus one beyond that. They are still inside the eight-character buffer,
    // so cutting the view to the slice's length would lose "fgh".
    slice.assign(std::string_view(slice.data() + 1, 5));
    EXPECT_EQ(slice, "defgh");
}

TEST(ImmutableString, SliceSharesTheBufferWithoutCopying) {
    ImmutableString s("hello world");
    // A slice is a pointer into the same buffer plus a length of its own, and it holds a
    // reference, so the count rises to 2.
    ImmutableString slice = s.slice(6, 3);
    EXPECT_EQ(slice.buffer(), s.buffer());
    EXPECT_EQ(slice.data(), s.data() + 6);
    EXPECT_EQ(slice, "wor");
    EXPECT_EQ(refCount(s), 2);
    EXPECT_EQ(s.slice(6), "world");
    // A slice with nothing in it takes no reference and ends up in the shared empty form.
    expectEmptyForm(s.slice(11, 1), "slice at the end");
    EXPECT_TRUE(slice.equals("wor"));
    EXPECT_EQ(slice.find("or"), 1u);
    EXPECT_EQ(slice.findLastChar('d'), npos); // reads its length, not up to the buffer's NUL
    // "ld" ends the buffer's text but not the slice, which stops after "wor".
    EXPECT_FALSE(slice.endsWithNoCase("LD"));
    EXPECT_EQ(slice.substr(1), "or");
    // In the buffer the slice is followed by 'l', not by a NUL. substr copies, so its result has a
    // terminator of its own.
    EXPECT_EQ(slice.substr(1).c_str()[2], '\0');
}

TEST(ImmutableString, CompareOrdersBytesThenLength) {
    struct Case {
        std::string_view a, b;
        int expected;
    };
    // The first differing byte decides, and length counts only when one text is a prefix of the
    // other: "b" comes after "abc" although it is shorter. Results are exactly -1, 0 or 1. The sv
    // suffix keeps the characters after an embedded NUL.
    const Case cases[] = {
        {"ab", "abc", -1}, {"abc", "abd", -1}, {"abc", "ab", 1},  {"abd", "abc", 1}, {"", "a", -1},
        {"a", "", 1},      {"", "", 0},        {"abc", "abc", 0}, {"b", "abc", 1},   {"a\0b"sv, "a\0c"sv, -1},
        {"\x80", "a", 1}, // bytes compare unsigned
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImmutableString::fromView(c.a).compare(c.b), c.expected) << c.a << " vs " << c.b;
        // Equality has to agree with a comparison result of 0 in each row.
        EXPECT_EQ(ImmutableString::fromView(c.a).equals(c.b), c.expected == 0) << c.a << " vs " << c.b;
    }
    EXPECT_TRUE(ImmutableString("a") < ImmutableString("b"));
    EXPECT_TRUE(ImmutableString("x") == ImmutableString("x"));
    EXPECT_FALSE(ImmutableString("x") == "xy");
}

TEST(ImmutableString, CaseInsensitiveComparisons) {
    struct Case {
        std::string_view a, b;
        bool equal;
    };
    // '[' and '{' differ by 0x20, just like a letter's two cases, and so do '@' and the backquote;
    // folding by that bit without a check for letters would make them equal. The last row is é
    // against É in UTF-8, which stay different because only ASCII letters are folded.
    const Case cases[] = {
        {"", "", true},    {"Hello", "hELLO", true}, {"Hello", "Hell", false},        {"a1_", "A1_", true},
        {"[", "{", false}, {"@", "`", false},        {"\xC3\xA9", "\xC3\x89", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jx::equalsIgnoreCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;

    struct SuffixCase {
        std::string_view text, suffix;
        bool expected;
    };
    // A suffix longer than the text has to be turned down before counting back from the end, or
    // the comparison would start in front of the text.
    const SuffixCase suffixes[] = {
        {"image.PNG", ".png", true},
        {"image.png", ".PNG", true},
        {"png", ".png", false},
        {"image.png", "", true},
        {"", "", true},
        {"image.jpg", ".png", false},
    };
    for (const auto& c : suffixes)
        EXPECT_EQ(ImmutableString::fromView(c.text).endsWithNoCase(c.suffix), c.expected)
            << c.text << c.suffix;
}

TEST(ImmutableString, FindAndFindFirstOf) {
    struct Case {
        std::string_view text, needle;
        size_t start;
        size_t expected;
    };
    // An empty needle is found at the start position itself up to and including the end, so 3
    // gives 3 in "abc" and 4 gives npos. A start of npos must not wrap when the needle's length is
    // added. In "aaab" the match at 1 begins inside the failed attempt at 0, so the search may
    // move on by one character only.
    const Case finds[] = {
        {"abcabc", "bc", 0, 1},     {"abcabc", "bc", 2, 4},    {"abcabc", "bc", 5, npos},
        {"abcabc", "abcabc", 0, 0}, {"abc", "abcd", 0, npos},  {"abc", "", 0, 0},
        {"abc", "", 3, 3},          {"abc", "", 4, npos},      {"aaab", "aab", 0, 1},
        {"abc", "x", 0, npos},      {"a\0b"sv, "\0b"sv, 0, 1}, {"", "", 0, 0},
        {"abc", "c", npos, npos},
    };
    for (const auto& c : finds)
        EXPECT_EQ(ImmutableString::fromView(c.text).find(c.needle, c.start), c.expected)
            << c.text << " / " << c.needle << " @" << c.start;

    // Here the needle is a set of characters: "cb" finds the 'b' at 1 in "abc", because the
    // earliest position wins and not the order within the set. An empty set matches nothing,
    // unlike an empty needle in find.
    const Case firstOf[] = {
        {"path/to\\file", "/\\", 0, 4},
        {"path/to\\file", "/\\", 5, 7},
        {"path/to\\file", "/\\", 8, npos},
        {"abc", "", 0, npos},
        {"abc", "c", 3, npos},
        {"abc", "cb", 0, 1},
        {"", "a", 0, npos},
    };
    for (const auto& c : firstOf)
        EXPECT_EQ(ImmutableString::fromView(c.text).findFirstOf(c.needle, c.start), c.expected)
            << c.text << " / " << c.needle << " @" << c.start;
}

TEST(ImmutableString, FindLastChar) {
    struct Case {
        std::string_view text;
        char c;
        size_t start;
        size_t expected;
    };
    // The search runs backwards and includes the start position: in "a/b/c" a start of 3 finds the
    // slash at 3, and 2 finds the one at 1. A start past the end, such as 100 or npos, is brought
    // back to the last character, and an empty text must give npos before that step could go below
    // 0.
    const Case cases[] = {
        {"a/b/c", '/', npos, 3}, {"a/b/c", '/', 3, 3},  {"a/b/c", '/', 2, 1},     {"a/b/c", '/', 0, npos},
        {"/abc", '/', 0, 0},     {"", '/', npos, npos}, {"abc", 'x', npos, npos}, {"abc/", '/', 100, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ImmutableString::fromView(c.text).findLastChar(c.c, c.start), c.expected)
            << c.text << " @" << c.start;
}

TEST(ImmutableString, Substr) {
    struct Case {
        std::string_view text;
        size_t start, count;
        std::string_view expected;
    };
    // A count past the end is cut to what is left, and a start past the end gives an empty result
    // instead of an error.
    const Case cases[] = {
        {"abcdef", 2, npos, "cdef"}, {"abcdef", 2, 2, "cd"}, {"abcdef", 0, 6, "abcdef"},
        {"abcdef", 4, 100, "ef"},    {"abcdef", 6, 5, ""},   {"abcdef", 7, 1, ""},
        {"abcdef", 1, 0, ""},        {"", 0, npos, ""},
    };
    for (const auto& c : cases) {
        const ImmutableString source = ImmutableString::fromView(c.text);
        const ImmutableString result = source.substr(c.start, c.count);
        EXPECT_EQ(result, c.expected) << c.text << " " << c.start << "," << c.count;
        // An empty result holds no buffer, so the ownership check below would fail for an empty
        // source, where both pointers are null.
        if (c.expected.empty()) {
            expectEmptyForm(result, "empty substring");
            continue;
        }
        EXPECT_NE(result.buffer(), source.buffer()); // an owned copy
        EXPECT_EQ(result.c_str()[result.length()], '\0');
    }
}

TEST(ImmutableString, CaseMapping) {
    struct Case {
        std::string_view text, lower, upper;
    };
    // Each row gives the text, its lower case and its upper case in UTF-8. For most Latin-1
    // letters only the second byte changes, by 0x20, as in C3 80 to C3 A0. The split literals keep
    // a following 'b' from being read as part of the hex escape. C0 80 is an overlong form and ED
    // A0 80 a surrogate; both are invalid UTF-8 and pass unchanged, while the Z between them is
    // still mapped.
    const Case cases[] = {
        {"\xC3\x80\xC3\x89\xC3\x8E ABC", "\xC3\xA0\xC3\xA9\xC3\xAE abc", "\xC3\x80\xC3\x89\xC3\x8E ABC"},
        // U+00C3 and U+00DD have no mapping; their lower-case partners neither.
        {"\xC3\x83\xC3\x9D\xC3\xA3\xC3\xBD", "\xC3\x83\xC3\x9D\xC3\xA3\xC3\xBD",
         "\xC3\x83\xC3\x9D\xC3\xA3\xC3\xBD"},
        // ÿœ <-> ŸŒ, which leave Latin-1.
        {"\xC3\xBF\xC5\x93", "\xC3\xBF\xC5\x93", "\xC5\xB8\xC5\x92"},
        {"\xC5\xB8\xC5\x92", "\xC3\xBF\xC5\x93", "\xC5\xB8\xC5\x92"},
        // Undecodable bytes pass through; ASCII around them still maps.
        {"A\xFF"
         "b\xC3",
         "a\xFF"
         "b\xC3",
         "A\xFF"
         "B\xC3"},
        {"\xC0\x80Z\xED\xA0\x80", "\xC0\x80z\xED\xA0\x80", "\xC0\x80Z\xED\xA0\x80"},
        {"Mixed 123 \xE2\x82\xAC", "mixed 123 \xE2\x82\xAC", "MIXED 123 \xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        const ImmutableString s = ImmutableString::fromView(c.text);
        EXPECT_EQ(s.toLower(), c.lower);
        EXPECT_EQ(s.toUpper(), c.upper);
        EXPECT_EQ(s, c.text) << "the source must not change";
    }
    expectEmptyForm(ImmutableString().toLower(), "lower of empty");
    // The ASCII form leaves the two bytes of É as they are, where toLower would map them.
    EXPECT_EQ(ImmutableString("ABC \xC3\x89").toLowerAscii(), "abc \xC3\x89");
    expectEmptyForm(ImmutableString().toLowerAscii(), "ascii lower of empty");
}

TEST(ImmutableString, LatinCaseTableHasExactlyTheMappedPairs) {
    const uint32_t uppers[] = {0xC0, 0xC1, 0xC2, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCD,
                               0xCE, 0xCF, 0xD1, 0xD3, 0xD4, 0xD6, 0xD8, 0xD9, 0xDA, 0xDB, 0xDC};
    // Each pair is checked in both directions, and each letter must also stay as it is when it
    // already has the wanted case.
    for (uint32_t upper : uppers) {
        EXPECT_EQ(jx::latinToLower(upper), upper + 0x20) << std::hex << upper;
        EXPECT_EQ(jx::latinToUpper(upper + 0x20), upper) << std::hex << upper;
        EXPECT_EQ(jx::latinToUpper(upper), upper);
        EXPECT_EQ(jx::latinToLower(upper + 0x20), upper + 0x20);
    }
    // These two pairs do not follow the 0x20 distance: U+0152 and U+0153 are neighbours, and
    // U+0178 pairs with U+00FF, the one letter here whose upper case lies outside Latin-1.
    EXPECT_EQ(jx::latinToLower(0x152), 0x153u);
    EXPECT_EQ(jx::latinToUpper(0x153), 0x152u);
    EXPECT_EQ(jx::latinToLower(0x178), 0xFFu);
    EXPECT_EQ(jx::latinToUpper(0xFF), 0x178u);
    // The gaps in the list above together with their partners at +0x20, such as 0xC3 and 0xE3. 'A'
    // and 'a' also come back unchanged, so a caller has to map ASCII letters itself.
    const uint32_t unmapped[] = {0xC3, 0xCC, 0xD0, 0xD2, 0xD5, 0xD7, 0xDD, 0xDE, 0xDF, 0xE3,
                                 0xEC, 0xF0, 0xF2, 0xF5, 0xF7, 0xFD, 0xFE, 'A',  'a',  0x100};
    for (uint32_t cp : unmapped) {
        EXPECT_EQ(jx::latinToLower(cp), cp) << std::hex << cp;
        EXPECT_EQ(jx::latinToUpper(cp), cp) << std::hex << cp;
    }
}

TEST(ImmutableString, FindNoCase) {
    struct Case {
        const char* haystack;
        const char* needle;
        ptrdiff_t expected; // offset into the haystack, -1 for null
    };
    // A null needle counts as an empty one and matches at the start. In "aaAB" the attempt at 0
    // fails on its third character and the match begins at 1, so the search must not skip what it
    // has already compared.
    const Case cases[] = {
        {"Hello World", "WORLD", 6},
        {"Hello World", "hello", 0},
        {"Hello World", "", 0},
        {"Hello World", nullptr, 0},
        {"Hello World", "worlds", -1},
        {"abc", "abcd", -1},
        {"a[b", "{", -1},
        {"a{b", "[", -1},
        {"aaAB", "aab", 1},
        {"", "a", -1},
        {"", "", 0},
        {"x@y", "`", -1},
    };
    for (const auto& c : cases) {
        const char* found = jx::findNoCase(c.haystack, c.needle);
        const char* expected = c.expected < 0 ? nullptr : c.haystack + c.expected;
        // The result points into the haystack itself, so addresses are compared. The needle is
        // replaced for printing because streaming a null char pointer is undefined.
        EXPECT_EQ(found, expected) << c.haystack << " / " << (c.needle ? c.needle : "(null)");
    }
    EXPECT_EQ(jx::findNoCase(nullptr, "a"), nullptr);
}

TEST(ImmutableString, CStringWrappers) {
    const char text[] = "key=value";
    EXPECT_EQ(jx::cstrlen(text), 9u);
    EXPECT_EQ(jx::cstrchr(text, '='), text + 3);
    EXPECT_EQ(jx::cstrchr(text, '#'), nullptr);
    EXPECT_EQ(jx::cstrstr(text, "val"), text + 4);
    // Four characters cover just "key=", so the difference after them does not count; in the next
    // check the third character decides, 'y' before 'z'.
    EXPECT_EQ(jx::cstrncmp(text, "key=x", 4), 0);
    EXPECT_LT(jx::cstrncmp(text, "kez", 3), 0);
}

TEST(ImmutableString, WorksAsAStandardHashKey) {
    std::unordered_set<ImmutableString> set;
    set.insert(ImmutableString("alpha"));
    // Stored as a literal and looked up through a heap copy, so hash and equality must depend on
    // the characters and not on the pointer or the form.
    set.insert(ImmutableString::fromLiteral("beta"));
    EXPECT_EQ(set.count(ImmutableString("beta")), 1u);
    EXPECT_EQ(set.count(ImmutableString("gamma")), 0u);
}

// Copies of one string released on several threads free the buffer exactly once (the address
// sanitizer reports a double free or a leak otherwise).
TEST(ImmutableString, CopiesReleasedOnManyThreadsFreeTheBufferOnce) {
    constexpr int kThreads = 8;
    constexpr int kCopiesPerThread = 2000;
    for (int round = 0; round < 20; ++round) {
        auto original = std::make_unique<ImmutableString>("a string shared between threads");
        const ImmutableString::Buffer* buffer = original->buffer();
        std::vector<std::vector<ImmutableString>> copies(kThreads);
        for (auto& list : copies)
            list.assign(kCopiesPerThread, *original);
        // Keeps one reference out of the workers' reach, so the buffer is still there for its
        // count to be read after the joins.
        ImmutableString survivor = *original;
        original.reset();
        std::vector<std::thread> threads;
        for (auto& list : copies) {
            // Each thread gets a list of its own, so the reference count is the only thing they
            // change in common. The outer vector is not resized once threads run and lives until
            // they are joined, which keeps the captured references valid.
            threads.emplace_back([&list] {
                // Make and drop more copies while releasing, to interleave increments and decrements.
                for (auto& s : list) {
                    ImmutableString extra = s;
                    s.clear();
                }
                list.clear();
            });
        }
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(survivor.buffer(), buffer);
        // Each of the 16000 copies and each temporary extra has given its reference back. A lost
        // increment or decrement would leave a number other than 1.
        EXPECT_EQ(refCount(survivor), 1);
        EXPECT_EQ(survivor, "a string shared between threads");
    }

    // The last holders are all on worker threads.
    for (int round = 0; round < 50; ++round) {
        ImmutableString original("released only by workers");
        std::vector<std::thread> threads;
        // Every closure owns a copy made on this thread, and it is mutable because clear() changes
        // that copy.
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([copy = original]() mutable { copy.clear(); });
        // No survivor is kept in this part, so whichever thread drops the last reference frees the
        // buffer, and there is no count left to check afterwards.
        original.clear();
        for (auto& t : threads)
            t.join();
    }
}

} // namespace
