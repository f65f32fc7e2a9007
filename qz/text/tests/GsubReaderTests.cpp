// The GSUB reader on hand-built tables: feature scan, header checks, lookup and subtable reading, and the
// glyph queries on the records.
#include "GsubBytes.h"
#include "qz/text/GsubReader.h"

#include <gtest/gtest.h>

using namespace gsubtest;
using qz::readGsubTable;

namespace {

// Both outputs of one readGsubTable() call, starting empty so that nothing carries over between
// reads.
struct Read {
    std::vector<qz::GsubLookup> lookups;
    std::vector<uint16_t> calt;
};

Read read(const std::vector<uint8_t>& bytes) {
    Read r;
    readGsubTable(bytes.data(), bytes.size(), r.lookups, r.calt);
    return r;
}

// A small valid format-3 subtable: one input position covering glyph 5, no context and no records.
// Tests use it where a lookup just has to hold something countable.
BlobPtr someChain() {
    return chain3({}, {coverage1({5})}, {}, {});
}

TEST(GsubReader, CaltFeaturesOfAllScriptsMergeAscendingOnce) {
    std::vector<BlobPtr> lookups(6, nullptr);
    for (BlobPtr& l : lookups)
        l = lookup(6, {someChain()});
    // The three "calt" features name {4, 1}, {1, 3} and {5, 4, 4}, which merge to 1, 3, 4, 5.
    // Index 0 belongs to "liga" alone and must not appear.
    const Read r = read(
        serialize(gsub({{"calt", {4, 1}}, {"liga", {0}}, {"calt", {1, 3}}, {"calt", {5, 4, 4}}}, lookups)));
    EXPECT_EQ(r.calt, (std::vector<uint16_t>{1, 3, 4, 5}));
    // Lookups 0 and 2 are read although "calt" does not name them, so a position in this vector is
    // still the index in the lookup list.
    ASSERT_EQ(r.lookups.size(), 6u);
    EXPECT_EQ(r.lookups[3].chain3.size(), 1u);
}

TEST(GsubReader, BrokenCaltFeaturesAreSkippedAndTheScanGoesOn) {
    // lookupIndexCount 0, and a lookup index array that runs past the end of the table.
    BlobPtr empty = blob();
    empty->u16(0).u16(0);
    BlobPtr runaway = blob();
    // The count claims 65,535 indices. The 0 that follows is really there, yet the expected result
    // has no 0: a feature that does not fit adds none of its indices.
    runaway->u16(0).u16(0xFFFF).u16(0);
    BlobPtr featureList = blob();
    BlobPtr good = blob();
    good->u16(0).counted({1});
    // The intact feature comes last, so its index is found only if the scan goes on past both
    // broken ones.
    featureList->u16(3).tag("calt").off(empty).tag("calt").off(runaway).tag("calt").off(good);
    BlobPtr lookupList = blob();
    lookupList->u16(2).off(lookup(6, {someChain()})).off(lookup(6, {someChain()}));
    BlobPtr scripts = blob();
    scripts->u16(0);
    BlobPtr header = blob();
    // Version 1.0, then the 16-bit offsets of the script, feature and lookup lists in the order
    // the format fixes.
    header->u16(1).u16(0).off(scripts).off(featureList).off(lookupList);
    const Read r = read(serialize(header));
    EXPECT_EQ(r.calt, (std::vector<uint16_t>{1}));
    EXPECT_EQ(r.lookups.size(), 2u);
}

TEST(GsubReader, HeaderChecks) {
    const std::vector<BlobPtr> lookups{lookup(6, {someChain()})};
    const std::vector<uint8_t> v10 = serialize(gsub({{"calt", {0}}}, lookups));
    const std::vector<uint8_t> v11 = serialize(gsub({{"calt", {0}}}, lookups, 1));
    std::vector<uint8_t> v20 = v10;
    // Byte 1 is the low byte of the big-endian major version, so 00 01 becomes 00 02 and the rest
    // of the table stays intact.
    v20[1] = 2;
    // The header takes 10 bytes, so nine cut the lookup list offset in half.
    const std::vector<uint8_t> nine(v10.begin(), v10.begin() + 9);
    // Without a "calt" feature the lookups are not returned either, although the table holds a
    // readable one.
    const std::vector<uint8_t> noCalt = serialize(gsub({{"liga", {0}}}, lookups));
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
        size_t calt;
        size_t lookups;
    };
    const Case cases[] = {{"1.0", &v10, 1, 1},
                          {"1.1", &v11, 1, 1},
                          {"major 2", &v20, 0, 0},
                          {"9 bytes", &nine, 0, 0},
                          {"no calt", &noCalt, 0, 0}};
    for (const Case& c : cases) {
        const Read r = read(*c.bytes);
        EXPECT_EQ(r.calt.size(), c.calt) << c.name;
        EXPECT_EQ(r.lookups.size(), c.lookups) << c.name;
    }
    // The outputs start filled to show that a failed read clears them instead of leaving old
    // contents. The size is not zero, so it is the null pointer that has to be noticed.
    std::vector<qz::GsubLookup> lookupsOut(3);
    std::vector<uint16_t> caltOut{7};
    readGsubTable(nullptr, 100, lookupsOut, caltOut);
    EXPECT_TRUE(lookupsOut.empty());
    EXPECT_TRUE(caltOut.empty());
}

TEST(GsubReader, CaltIndicesBeyondTheLookupListStay) {
    // Index 9 is kept although the list has one lookup, so code that uses these indices on
    // `lookups` has to check their range first.
    const Read r = read(calt({lookup(6, {someChain()})}, {0, 9}));
    EXPECT_EQ(r.calt, (std::vector<uint16_t>{0, 9}));
    EXPECT_EQ(r.lookups.size(), 1u);
}

TEST(GsubReader, LookupTypesAndSubtableKinds) {
    const Read r = read(calt(
        {
            lookup(1, {single1(coverage1({3}), 1), single2(coverage1({4}), {40})}),
            lookup(4, {blob()}), // ligature substitution: kept as an empty record
            extensionLookup(6, {someChain(), chain1(coverage1({5}), {}), someChain()}),
            lookup(8, {reverse1(coverage1({7}), {}, {}, {70})}),
            lookup(6, {chain2(coverage1({5}), classDef2({}), classDef2({}), classDef2({}), {})}),
        },
        {0, 1, 2, 3, 4}));
    ASSERT_EQ(r.lookups.size(), 5u);
    EXPECT_EQ(r.lookups[0].type, 1);
    EXPECT_EQ(r.lookups[0].singles.size(), 2u);
    // The ligature lookup still takes slot 1; dropping it would shift the later lookups away from
    // the indices that "calt" and the lookup records use.
    EXPECT_EQ(r.lookups[1].type, 4);
    EXPECT_TRUE(r.lookups[1].singles.empty() && r.lookups[1].chain1.empty() && r.lookups[1].chain3.empty());
    // The type reported is the wrapped one, 6, not the 7 of the extension. Its three subtables are
    // split by format: two go to chain3 and one to chain1.
    EXPECT_EQ(r.lookups[2].type, 6);
    EXPECT_EQ(r.lookups[2].chain3.size(), 2u);
    EXPECT_EQ(r.lookups[2].chain1.size(), 1u);
    ASSERT_EQ(r.lookups[2].chain3[1].input.size(), 1u);
    EXPECT_EQ(r.lookups[2].chain3[1].input[0].glyphs, (std::vector<uint16_t>{5}));
    EXPECT_EQ(r.lookups[3].type, 8);
    ASSERT_EQ(r.lookups[3].reverse.size(), 1u);
    EXPECT_EQ(r.lookups[3].reverse[0].substitutes, (std::vector<uint16_t>{70}));
    EXPECT_EQ(r.lookups[4].chain2.size(), 1u);
}

TEST(GsubReader, ChainRulesAndRuleSets) {
    // One set for each covered glyph: glyph 10 has two rules, 11 has no set and 12 has a set
    // without rules. The last is built from an explicit empty vector because RuleSet{} would be
    // nullopt, the same as the middle one.
    const Read r = read(calt(
        {lookup(6, {chain1(coverage1({10, 11, 12}),
                           {RuleSet{{Rule{{1, 2}, {20, 21}, {30}, {{0, 4}, {2, 5}}}, Rule{{}, {}, {}, {}}}},
                            std::nullopt, RuleSet{std::vector<Rule>{}}})})},
        {0}));
    ASSERT_EQ(r.lookups.size(), 1u);
    ASSERT_EQ(r.lookups[0].chain1.size(), 1u);
    const qz::ChainContextFormat1& sub = r.lookups[0].chain1[0];
    ASSERT_EQ(sub.ruleSets.size(), 3u);
    ASSERT_TRUE(sub.ruleSets[0].has_value());
    EXPECT_FALSE(sub.ruleSets[1].has_value());
    ASSERT_TRUE(sub.ruleSets[2].has_value());
    EXPECT_TRUE(sub.ruleSets[2]->empty());
    ASSERT_EQ(sub.ruleSets[0]->size(), 2u);
    const qz::ChainRule& rule = (*sub.ruleSets[0])[0];
    EXPECT_EQ(rule.backtrack, (std::vector<uint16_t>{1, 2}));
    // The covered glyph is not part of the stored input: the whole sequence here is 10, 20, 21.
    // The record with sequenceIndex 2 therefore applies lookup 5 to glyph 21, which is input[1].
    EXPECT_EQ(rule.input, (std::vector<uint16_t>{20, 21}));
    EXPECT_EQ(rule.lookahead, (std::vector<uint16_t>{30}));
    ASSERT_EQ(rule.lookups.size(), 2u);
    EXPECT_EQ(rule.lookups[1].sequenceIndex, 2);
    EXPECT_EQ(rule.lookups[1].lookupListIndex, 5);
}

TEST(GsubReader, RuleWithInputGlyphCountZeroReadsAsOneInputGlyph) {
    BlobPtr rule = blob();
    // The count includes the covered glyph, so a plain rule of one glyph has 1 here and no array.
    // Taking one away from 0 in unsigned arithmetic would wrap to a huge length, which is why 0
    // has to read like 1.
    rule->u16(0).u16(0).u16(0).u16(0); // backtrack 0, inputGlyphCount 0, lookahead 0, records 0
    const std::vector<uint8_t> bytes = serialize(rule);
    qz::ChainRule out;
    ASSERT_TRUE(qz::readChainRule(bytes.data(), bytes.size(), 0, out));
    EXPECT_TRUE(out.input.empty());
    // The same rule cut short is incomplete at every length.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(qz::readChainRule(bytes.data(), n, 0, out)) << n;
}

TEST(GsubReader, CoverageQueries) {
    struct Case {
        const char* name;
        BlobPtr coverage;
        // An index of -1 means that the glyph is not covered.
        std::vector<std::pair<uint16_t, int32_t>> expect; // glyph, coverage index
    };
    // Glyph 9 stands at positions 0 and 2 and gets 0, the first. In the range 10-14 from index 3,
    // glyph 12 gets 3 + (12 - 10) = 5. Glyph 22 lies between the ends of the reversed range 30-20
    // and must still not be found, while the range after it is kept.
    const Case cases[] = {
        {"format 1, first equal entry", coverage1({9, 4, 9}), {{9, 0}, {4, 1}, {5, -1}}},
        {"format 2, index per glyph in a range",
         coverage2({{10, 14, 3}, {20, 20, 0}}),
         {{10, 3}, {12, 5}, {14, 7}, {15, -1}, {20, 0}}},
        {"format 2, a range ending before it starts is dropped",
         coverage2({{30, 20, 0}, {25, 25, 9}}),
         {{22, -1}, {25, 9}}},
        {"format 3 holds nothing",
         [] {
             BlobPtr b = blob();
             // The count and the glyph would make a valid format 1 table, so the unknown format
             // number alone makes glyph 5 uncovered.
             b->u16(3).u16(1).u16(5);
             return b;
         }(),
         {{5, -1}}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = serialize(c.coverage);
        const qz::Coverage coverage = qz::readCoverage(bytes.data(), bytes.size(), 0);
        for (const auto& [glyph, index] : c.expect)
            EXPECT_EQ(coverage.coverageIndex(glyph), index) << c.name << " glyph " << glyph;
    }
}

TEST(GsubReader, ClassDefFormat1BecomesJoinedRanges) {
    // Entry i gives the class of glyph 100 + i. Neighbours of equal class join, giving 101-102 in
    // class 2 and 104-105 in class 3. Glyph 106 follows directly but has class 2, so it starts a
    // new range.
    const std::vector<uint8_t> bytes = serialize(classDef1(100, {0, 2, 2, 0, 3, 3, 2, 0}));
    const qz::ClassDef classDef = qz::readClassDef(bytes.data(), bytes.size(), 0);
    // The format reads 2 because the array has been turned into ranges.
    EXPECT_EQ(classDef.format, 2);
    ASSERT_EQ(classDef.ranges.size(), 3u);
    const uint16_t expected[3][3] = {{101, 102, 2}, {104, 105, 3}, {106, 106, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(classDef.ranges[i].start, expected[i][0]);
        EXPECT_EQ(classDef.ranges[i].end, expected[i][1]);
        EXPECT_EQ(classDef.ranges[i].cls, expected[i][2]);
    }
    EXPECT_EQ(classDef.classOf(100), -1); // class 0 in format 1 is no range
    EXPECT_EQ(classDef.classOf(105), 3);

    // Near the end of the glyph range the entries past 0xFFFF are dropped.
    const std::vector<uint8_t> top = serialize(classDef1(0xFFFE, {1, 1, 1, 1}));
    // The third entry would be for glyph 0x10000, which does not fit in 16 bits; wrapped, it would
    // give a class to glyph 0.
    const qz::ClassDef clipped = qz::readClassDef(top.data(), top.size(), 0);
    ASSERT_EQ(clipped.ranges.size(), 1u);
    EXPECT_EQ(clipped.ranges[0].start, 0xFFFE);
    EXPECT_EQ(clipped.ranges[0].end, 0xFFFF);
}

TEST(GsubReader, ClassDefFormat2KeepsExplicitClassZeroAndDropsReversedRanges) {
    const std::vector<uint8_t> bytes = serialize(classDef2({{10, 12, 0}, {11, 20, 4}, {40, 30, 5}}));
    const qz::ClassDef classDef = qz::readClassDef(bytes.data(), bytes.size(), 0);
    // The range 40-30 is gone, and the one with class 0 counts as a range like the other.
    EXPECT_EQ(classDef.ranges.size(), 2u);
    EXPECT_EQ(classDef.classOf(11), 0); // the first range holding the glyph decides
    // Glyph 13 is past the end of the first range, so the second one answers. An explicit class 0
    // and "in no range" stay distinct as 0 and -1.
    EXPECT_EQ(classDef.classOf(13), 4);
    EXPECT_EQ(classDef.classOf(35), -1);
}

TEST(GsubReader, SingleSubstitutes) {
    struct Case {
        const char* name;
        BlobPtr table;
        uint16_t glyph;
        int32_t substitute;
    };
    // Deltas are added modulo 65,536: 3 - 5 = -2 becomes 0xFFFE. The result is wider than a glyph
    // id, so -1 can mean "no substitute" without clashing with glyph 0xFFFF. In the last two cases
    // glyph 9 has coverage index 1, which picks 90 from {80, 90} but lies past the end of {80}.
    const Case cases[] = {
        {"delta", single1(coverage1({10}), 5), 10, 15},
        {"negative delta wraps", single1(coverage1({3}), -5), 3, 0xFFFE},
        {"delta over a range", single1(coverage2({{20, 29, 0}}), 100), 27, 127},
        {"not covered", single1(coverage1({10}), 5), 11, -1},
        {"array", single2(coverage1({8, 9}), {80, 90}), 9, 90},
        {"index past the array", single2(coverage1({8, 9}), {80}), 9, -1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = serialize(c.table);
        const qz::SingleSubst single = qz::readSingleSubst(bytes.data(), bytes.size(), 0);
        EXPECT_EQ(single.substitute(c.glyph), c.substitute) << c.name;
    }
}

TEST(GsubReader, ExtensionSubtablesAreReadThroughTheirOffsets) {
    const Read r =
        read(calt({extensionLookup(1, {single1(coverage1({1}), 1), single1(coverage1({2}), 2)})}, {0}));
    ASSERT_EQ(r.lookups.size(), 1u);
    EXPECT_EQ(r.lookups[0].type, 1);
    ASSERT_EQ(r.lookups[0].singles.size(), 2u);
    // The second subtable covers glyph 2 and adds 2, giving 4. Reading the first one twice would
    // give -1 here, since it covers glyph 1 alone.
    EXPECT_EQ(r.lookups[0].singles[1].substitute(2), 4);
}

TEST(GsubReader, SubtablesThatDoNotFitAreDroppedAlone) {
    // A format-3 subtable whose lookup-record count runs past the table, beside an intact one.
    BlobPtr broken = blob();
    // The three sequence counts are 0, so the last field is the record count: 0x4000 records of 4
    // bytes need 65,536 bytes, far more than this table has.
    broken->u16(3).u16(0).u16(0).u16(0).u16(0x4000);
    const Read r = read(calt({lookup(6, {someChain(), broken})}, {0}));
    ASSERT_EQ(r.lookups.size(), 1u);
    EXPECT_EQ(r.lookups[0].chain3.size(), 1u);
}

} // namespace

namespace {

TEST(GsubReader, OffsetsNamingOneStructureAgainAndAgainStayWithinTheBudget) {
    // 32,000 rule-set offsets name one set of 200 rules: 6.4 million rules for a table of about 70 KB.
    BlobPtr set = blob();
    set->u16(200);
    for (int r = 0; r < 200; ++r) {
        BlobPtr rule = blob();
        // No backtrack, an input count of 1 that needs no array, one lookahead glyph 7 and no
        // records: 10 bytes for each rule.
        rule->u16(0).u16(1).u16(1).u16(7).u16(0);
        set->off(rule);
    }
    BlobPtr sub = blob();
    sub->u16(1).off(coverage1({1})).u16(32000);
    // The offsets share one Blob, so its bytes are written once: about 64,000 bytes of offsets
    // next to 2,402 bytes for the set and its rules.
    for (int i = 0; i < 32000; ++i)
        sub->off(set);
    const std::vector<uint8_t> bytes = calt({lookup(6, {sub})}, {0});
    const Read r = read(bytes);
    // Reaching the budget does not remove the lookup itself, so lookup indices keep their meaning.
    ASSERT_EQ(r.lookups.size(), 1u);
    size_t rules = 0;
    for (const qz::ChainContextFormat1& c : r.lookups[0].chain1)
        for (const qz::ChainRuleSet& s : c.ruleSets)
            rules += s ? s->size() : 0;
    // Some rules must survive, so refusing the whole subtable would fail too. The upper bound is a
    // tenth of the full expansion, 640,000 rules, which leaves the exact budget free to change.
    EXPECT_GT(rules, 0u);
    EXPECT_LT(rules, size_t(32000) * 200 / 10);
}

} // namespace
