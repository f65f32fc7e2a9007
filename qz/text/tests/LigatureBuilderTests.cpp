// The builder: which "calt" lookups get entries, the first-glyph index and its range budget, cancelling,
// and the size, depth and edge limits, built on a worker of the task pool as a face's job does.
#include "GsubBytes.h"
#include "PoolBuild.h"
#include "qz/text/LigatureBuilder.h"

#include <gtest/gtest.h>

using namespace gsubtest;

namespace {

// The lookups that glyph `g` starts.
std::vector<uint32_t> lookupsOf(const qz::LigatureTable& t, uint16_t g) {
    if (g < t.minGlyph || g - t.minGlyph >= int(t.glyphIndex.size())) return {};
    const qz::LigatureGlyphEntry& e = t.glyphIndex[g - t.minGlyph];
    return std::vector<uint32_t>(t.glyphLookups.begin() + e.first,
                                 t.glyphLookups.begin() + e.first + e.count);
}

BlobPtr inputRule(std::vector<uint16_t> input, uint16_t nested) {
    return chain3({}, {coverage1(std::move(input))}, {}, {{0, nested}});
}

TEST(LigatureBuilder, OnlyChainingAndReverseLookupsGetEntries) {
    const std::vector<uint8_t> bytes = calt(
        {lookup(1, {single1(coverage1({5}), 1)}), lookup(6, {inputRule({5, 9}, 0)}), lookup(4, {blob()}),
         lookup(8, {reverse1(coverage1({9, 12}), {}, {}, {1, 2})}), lookup(6, {chain1(coverage1({30}), {})})},
        {0, 1, 2, 3, 4, 7});
    std::unique_ptr<qz::LigatureTable> t = texttest::buildOnPool(bytes);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->lookups.size(), 3u);
    EXPECT_EQ(t->lookups[0].forward, 1);
    EXPECT_EQ(t->lookups[1].forward, 0);
    EXPECT_EQ(t->lookups[2].rootCount, 0); // compiled to nothing, still an entry
    EXPECT_EQ(t->minGlyph, 5);
    EXPECT_EQ(lookupsOf(*t, 5), (std::vector<uint32_t>{0}));
    EXPECT_EQ(lookupsOf(*t, 9), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(lookupsOf(*t, 12), (std::vector<uint32_t>{1}));
    EXPECT_TRUE(lookupsOf(*t, 30).empty());
    EXPECT_EQ(t->lookupRanges.size(), 3u);
    for (uint32_t l : t->glyphLookups)
        EXPECT_LT(l, t->lookups.size());

    const std::vector<uint8_t> unsupported =
        calt({lookup(1, {single1(coverage1({5}), 1)}), lookup(5, {blob()})}, {0, 1});
    EXPECT_FALSE(texttest::buildOnPool(unsupported)->usable());
}

TEST(LigatureBuilder, CancelledBuildsLeaveNoLookups) {
    const std::vector<uint8_t> bytes = calt({lookup(6, {inputRule({5}, 0)})}, {0});
    qz::LigatureTable table;
    std::atomic<uint8_t> cancel{1};
    qz::buildLigatureTable(table, bytes.data(), bytes.size(), &cancel);
    EXPECT_FALSE(table.usable());
    cancel = 0;
    qz::buildLigatureTable(table, bytes.data(), bytes.size(), &cancel);
    EXPECT_TRUE(table.usable());
}

TEST(LigatureBuilder, RangeGlyphsBeyondTheBudgetStartNoLookup) {
    // Seventeen lookups over glyphs 1-65534: the budget runs out inside the last one, and its root slice is
    // cut where the table reaches its edge limit.
    constexpr int kLookups = 17;
    constexpr uint32_t kRange = 65534;
    std::vector<BlobPtr> lookups;
    std::vector<uint16_t> indices;
    for (int i = 0; i < kLookups; ++i) {
        lookups.push_back(lookup(6, {chain3({}, {coverage2({{1, uint16_t(kRange), 0}})}, {}, {})}));
        indices.push_back(uint16_t(i));
    }
    std::unique_ptr<qz::LigatureTable> t = texttest::buildOnPool(calt(lookups, indices));
    ASSERT_TRUE(t && t->usable());
    const uint32_t budgetLeft = uint32_t(qz::kRangeGlyphBudget - (kLookups - 1) * uint64_t(kRange));
    EXPECT_EQ(lookupsOf(*t, uint16_t(budgetLeft)).size(), size_t(kLookups));
    EXPECT_EQ(lookupsOf(*t, uint16_t(budgetLeft + 1)).size(), size_t(kLookups - 1));
    EXPECT_EQ(lookupsOf(*t, 60000).size(), size_t(kLookups - 1));
    EXPECT_LE(t->edges.size(), qz::kTableEdgeLimit);
    EXPECT_EQ(t->lookups.back().rootCount, qz::kTableEdgeLimit - (kLookups - 1) * uint64_t(kRange));
}

TEST(LigatureBuilder, DeepRulesStopAtTheDepthLimit) {
    // Two subtables on glyph 7: the first needs 600 glyphs of lookahead, deeper than the table is built;
    // the second needs 10. A run that both match takes the second.
    Rule deep{{}, {}, std::vector<uint16_t>(600, 5), {{0, 0}}};
    Rule shallow{{}, {}, std::vector<uint16_t>(10, 5), {{0, 1}}};
    const std::vector<uint8_t> bytes =
        calt({lookup(1, {single1(coverage1({7}), 1)}), lookup(1, {single1(coverage1({7}), 2)}),
              lookup(6, {chain1(coverage1({7}), {RuleSet{{deep}}}),
                         chain1(coverage1({7}), {RuleSet{{shallow}}})})},
             {2});
    std::unique_ptr<qz::LigatureTable> t = texttest::buildOnPool(bytes);
    ASSERT_TRUE(t && t->usable());
    std::string text(700, char(5));
    text[0] = char(7);
    std::vector<qz::LigatureSpan> spans;
    qz::applyLigatures(*t, text, texttest::identityGlyph, nullptr, spans);
    EXPECT_EQ(t->glyphs[0], 9);
    EXPECT_EQ(spans, (std::vector<qz::LigatureSpan>{{0, 11}}));
}

TEST(LigatureBuilder, OversizedAutomataStopAtTheSizeLimit) {
    // 32,000 covered glyphs share one rule set of nine rules: far more nodes and states than allowed.
    BlobPtr set = blob();
    set->u16(9);
    for (int r = 0; r < 9; ++r) {
        BlobPtr rule = blob();
        rule->u16(0).u16(1).u16(1).u16(uint16_t(100 + r)).u16(0);
        set->off(rule);
    }
    BlobPtr sub = blob();
    sub->u16(1).off(coverage2({{1, 32000, 0}})).u16(32000);
    for (int i = 0; i < 32000; ++i)
        sub->off(set);
    std::unique_ptr<qz::LigatureTable> t = texttest::buildOnPool(calt({lookup(6, {sub})}, {0}));
    ASSERT_TRUE(t);
    ASSERT_EQ(t->lookups.size(), 1u);
    EXPECT_LT(t->nodes.size(), qz::kAutomatonSizeLimit);
    std::vector<qz::LigatureSpan> spans;
    qz::applyLigatures(*t, "\x01\x64\x02\x65", texttest::identityGlyph, nullptr, spans);
    EXPECT_EQ(t->glyphs.size(), 4u);
}

} // namespace
