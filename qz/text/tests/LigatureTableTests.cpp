// Building tables from hand-made GSUB bytes and applying them to text: which rule wins, the lookup
// schedule, and the spans in byte offsets. Glyph ids are the code points, so glyph runs read as text.
#include "GsubBytes.h"
#include "PoolBuild.h"
#include "qz/text/LigatureBuilder.h"

#include <gtest/gtest.h>

using namespace gsubtest;

namespace {

struct Shaped {
    std::string glyphs; // the run's glyphs after the lookups, as characters
    std::vector<qz::LigatureSpan> spans;
};

Shaped shape(qz::LigatureTable& table, std::string_view text) {
    Shaped out;
    qz::applyLigatures(table, text, texttest::identityGlyph, nullptr, out.spans);
    for (uint16_t g : table.glyphs)
        out.glyphs += g < 0x80 ? char(g) : '?';
    return out;
}

qz::LigatureTable build(const std::vector<uint8_t>& bytes) {
    qz::LigatureTable table;
    qz::buildLigatureTable(table, bytes.data(), bytes.size());
    return table;
}

BlobPtr coverageOf(const char* text) {
    std::vector<uint16_t> g;
    for (const char* c = text; *c; ++c)
        g.push_back(uint8_t(*c));
    return coverage1(g);
}

// A single substitution of one glyph by another.
BlobPtr swap(char from, char to) {
    return lookup(1, {single2(coverageOf(std::string(1, from).c_str()), {uint8_t(to)})});
}

struct TextCase {
    const char* text;
    const char* glyphs;
    std::vector<qz::LigatureSpan> spans;
};

void expectCases(qz::LigatureTable& table, const std::vector<TextCase>& cases) {
    for (const TextCase& c : cases) {
        const Shaped s = shape(table, c.text);
        EXPECT_EQ(s.glyphs, c.glyphs) << c.text;
        EXPECT_EQ(s.spans, c.spans) << c.text;
    }
}

TEST(LigatureTable, SpansCoverContextAndJoinBackToBack) {
    // Lookup 1: "a" before "b" becomes "A"; lookup 2: "c" after "x" and before "d", "e" becomes "C".
    qz::LigatureTable table =
        build(calt({swap('a', 'A'), lookup(6, {chain3({}, {coverageOf("a")}, {coverageOf("b")}, {{0, 0}})}),
                    swap('c', 'C'),
                    lookup(6, {chain3({coverageOf("x")}, {coverageOf("c")},
                                      {coverageOf("d"), coverageOf("e")}, {{0, 2}})})},
                   {1, 3}));
    expectCases(table, {
                           {"zxcdez", "zxCdez", {{1, 5}}},
                           {"abab", "AbAb", {{0, 4}}}, // the second match starts where the first span ends
                           {"ab-ab", "Ab-Ab", {{0, 2}, {3, 5}}},
                           {"aab", "aAb", {{1, 3}}},
                           {"xcde", "xCde", {{0, 4}}},
                           {"xcd", "xcd", {}}, // the lookahead runs out
                           {"", "", {}},
                       });
}

TEST(LigatureTable, SpansOfMultiByteTextAreByteOffsets) {
    qz::LigatureTable table =
        build(calt({swap('a', 'A'),
                    lookup(6, {chain3({coverageOf("x")}, {coverageOf("a")}, {coverageOf("b")}, {{0, 0}})})},
                   {1}));
    struct Case {
        const char* text;
        std::vector<qz::LigatureSpan> spans;
    };
    const Case cases[] = {
        {"\xc3\xa9xab", {{2, 5}}}, // ends at the text's end
        {"xab\xe2\x82\xac", {{0, 3}}},
        {"\xf0\x9f\x98\x80xab\xc3\xa9", {{4, 7}}},
        {"\xc3xab", {{1, 4}}}, // a stray lead byte counts as one glyph
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape(table, c.text).spans, c.spans) << c.text;
}

TEST(LigatureTable, FirstSubtableAndFirstRuleWin) {
    // Subtables of one lookup: a shorter rule first, a longer one second; then a rule set with the longer
    // rule listed first.
    qz::LigatureTable table = build(calt(
        {swap('a', 'X'), swap('a', 'Y'),
         lookup(6, {chain3({}, {coverageOf("a")}, {coverageOf("b")}, {{0, 0}}),
                    chain3({}, {coverageOf("a")}, {coverageOf("b"), coverageOf("c")}, {{0, 1}})}),
         lookup(6, {chain1(coverageOf("m"),
                           {RuleSet{{Rule{{}, {}, {'n', 'o'}, {{0, 4}}}, Rule{{}, {}, {'n'}, {{0, 5}}}}}})}),
         swap('m', 'M'), swap('m', 'N')},
        {2, 3}));
    expectCases(table, {
                           {"abc", "Xbc", {{0, 2}}},
                           {"ab", "Xb", {{0, 2}}},
                           {"mno", "Mno", {{0, 3}}},
                           {"mnx", "Nnx", {{0, 2}}},
                       });
}

TEST(LigatureTable, LaterLookupsSeeEarlierSubstitutions) {
    // 1: "a" before "b" -> "q"; 2: "q" -> "Q" after nothing in particular; 3: "Q" -> "a" (which lookup 1
    // would take again if it re-ran).
    qz::LigatureTable table =
        build(calt({swap('a', 'q'), swap('q', 'Q'), swap('Q', 'a'),
                    lookup(6, {chain3({}, {coverageOf("a")}, {coverageOf("b")}, {{0, 0}})}),
                    lookup(6, {chain3({}, {coverageOf("q")}, {}, {{0, 1}})}),
                    lookup(6, {chain3({}, {coverageOf("Q")}, {coverageOf("b")}, {{0, 2}})})},
                   {3, 4, 5}));
    expectCases(table, {
                           {"ab", "ab", {{0, 2}}},
                           {"q", "Q", {{0, 1}}},
                           {"Qc", "Qc", {}},
                           {"zzzzab", "zzzzab", {{4, 6}}},
                           // Lookup 2 first sees "q" at position 3; lookup 1 feeds it position 0 as well.
                           {"abzq", "abzQ", {{0, 2}, {3, 4}}},
                       });
}

TEST(LigatureTable, ReverseChainingRunsFromTheEnd) {
    // "a" before "A" becomes "A": from the right, a whole run of "a" turns over.
    qz::LigatureTable table =
        build(calt({lookup(8, {reverse1(coverageOf("ab"), {}, {coverageOf("A")}, {'A'})})}, {0}));
    expectCases(table, {
                           {"aaaA", "AAAA", {{0, 4}}},
                           {"aaa", "aaa", {}},
                           {"bA", "bA", {{0, 2}}}, // coverage index past the substitutes: matched, unchanged
                       });
}

TEST(LigatureTable, RuleKindsOfTheLookups) {
    // Format 2 classes, a delta over a coverage range, a nested ligature lookup, and a rule whose input
    // glyph count is zero in the table (one input glyph).
    BlobPtr zeroInputRule = blob();
    zeroInputRule->u16(0).u16(0).u16(1).u16('z').u16(1).u16(0).u16(4);
    BlobPtr zeroInputSet = blob();
    zeroInputSet->u16(1).off(zeroInputRule);
    BlobPtr zeroInputChain = blob();
    zeroInputChain->u16(1).off(coverageOf("y")).u16(1).off(zeroInputSet);
    qz::LigatureTable table = build(calt(
        {
            lookup(1, {single1(coverage2({{'c', 'f', 0}}), 1)}),
            lookup(4, {blob()}),
            swap('k', 'K'),
            swap('h', 'H'),
            swap('y', 'Y'),
            lookup(6, {chain3({}, {coverage2({{'c', 'f', 0}})}, {coverageOf("z")}, {{0, 0}})}),
            lookup(6, {chain3({}, {coverageOf("l")}, {coverageOf("m")}, {{0, 1}})}),
            // "g" has no class; "h" has class 0 explicitly; "k" has class 1. Class sets 0 and 1 hold rules.
            lookup(6,
                   {chain2(coverageOf("ghk"), classDef2({}), classDef2({{'h', 'h', 0}, {'k', 'k', 1}}),
                           classDef2({}),
                           {RuleSet{{Rule{{}, {}, {}, {{0, 3}}}}}, RuleSet{{Rule{{}, {}, {}, {{0, 2}}}}}})}),
            lookup(6, {zeroInputChain}),
        },
        {5, 6, 7, 8}));
    expectCases(table, {
                           {"cz", "dz", {{0, 2}}},
                           {"ez", "fz", {{0, 2}}},
                           {"fz", "gz", {{0, 2}}},
                           {"ce", "ce", {}},
                           {"lm", "lm", {{0, 2}}}, // the nested ligature lookup substitutes nothing
                           {"g", "g", {}},
                           {"h", "H", {{0, 1}}},
                           {"k", "K", {{0, 1}}},
                           {"yz", "Yz", {{0, 2}}},
                       });
}

TEST(LigatureTable, RepeatedCallsGiveTheSameResult) {
    qz::LigatureTable table =
        build(calt({swap('a', 'A'), lookup(6, {chain3({}, {coverageOf("a")}, {coverageOf("b")}, {{0, 0}})}),
                    lookup(8, {reverse1(coverageOf("b"), {coverageOf("A")}, {}, {'B'})})},
                   {1, 2}));
    const Shaped first = shape(table, "xabab");
    const Shaped second = shape(table, "xabab");
    EXPECT_EQ(first.glyphs, "xABAB");
    EXPECT_EQ(second.glyphs, first.glyphs);
    EXPECT_EQ(second.spans, first.spans);
    for (const qz::LigatureRange& r : table.lookupRanges) {
        EXPECT_EQ(r.first, -1);
        EXPECT_EQ(r.end, -1);
    }
    EXPECT_TRUE(table.pending.empty());
}

TEST(LigatureTable, TablesWithoutLookupsLeaveTextAlone) {
    qz::LigatureTable empty;
    std::vector<qz::LigatureSpan> spans{{1, 2}};
    qz::applyLigatures(empty, "ab", texttest::identityGlyph, nullptr, spans);
    EXPECT_TRUE(spans.empty());
    qz::LigatureTable onlySingles = build(calt({swap('a', 'A'), lookup(4, {blob()})}, {0, 1}));
    EXPECT_FALSE(onlySingles.usable());
}

} // namespace

namespace {

TEST(LigatureTable, LongRunsMatchAcrossEveryPosition) {
    // Matches straddling 64-glyph boundaries, for a forward and a reverse-chaining lookup.
    qz::LigatureTable table =
        build(calt({swap('a', 'A'), lookup(6, {chain3({}, {coverageOf("a")}, {coverageOf("b")}, {{0, 0}})}),
                    lookup(8, {reverse1(coverageOf("c"), {}, {coverageOf("d")}, {'C'})})},
                   {1, 2}));
    for (const size_t at : {0, 62, 63, 64, 127, 128, 190, 198}) {
        std::string text(200, 'z');
        std::string expected = text;
        text.replace(at, 2, "ab");
        expected.replace(at, 2, "Ab");
        const size_t reverseAt = 199 - at - 1;
        text.replace(reverseAt, 2, "cd");
        expected.replace(reverseAt, 2, "Cd");
        const Shaped s = shape(table, text);
        EXPECT_EQ(s.glyphs, expected) << at;
        EXPECT_EQ(s.spans.size(), reverseAt + 2 == at || at + 2 == reverseAt ? 1u : 2u) << at;
    }
}

} // namespace
