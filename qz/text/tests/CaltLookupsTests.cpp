// Glyph items of coverages and classes, and the size limit of compiling.
#include "qz/text/CaltLookups.h"

#include <gtest/gtest.h>

namespace {

// Plain copy of the compared GlyphItem fields, so whole vectors can go through EXPECT_EQ. The end
// is exclusive and 32 bits wide because an item holding glyph 0xFFFF ends at 0x10000.
struct ItemView {
    uint32_t first;
    uint32_t end;
    int32_t index;
    bool operator==(const ItemView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ItemView& v) {
    return out << "[" << v.first << "," << v.end << ")#" << v.index;
}

std::vector<ItemView> views(const std::vector<qz::GlyphItem>& items) {
    std::vector<ItemView> out;
    for (const qz::GlyphItem& i : items)
        out.push_back({i.first, i.end, i.coverageIndex});
    return out;
}

TEST(CaltLookups, CoverageItems) {
    qz::Coverage one;
    one.format = 1;
    one.glyphs = {3, 5};
    qz::Coverage two;
    two.format = 2;
    // Each range is first glyph, last glyph and the coverage index of the first. Glyph 0xFFFF is
    // expected as an item of its own, with index 5 + (0xFFFF - 0xFFF0) = 20.
    two.ranges = {{7, 7, 0}, {10, 12, 1}, {0xFFF0, 0xFFFF, 5}};
    qz::Coverage other;
    other.format = 3;
    EXPECT_EQ(views(qz::coverageItems(one)), (std::vector<ItemView>{{3, 4, 0}, {5, 6, 1}}));
    EXPECT_EQ(views(qz::coverageItems(two)),
              (std::vector<ItemView>{{7, 8, 0}, {10, 13, 1}, {0xFFF0, 0xFFFF, 5}, {0xFFFF, 0x10000, 20}}));
    EXPECT_TRUE(qz::coverageItems(other).empty());
}

TEST(CaltLookups, ClassItemsAndSplitting) {
    qz::ClassDef classes;
    classes.format = 2;
    classes.ranges = {{10, 12, 1}, {13, 14, 2}, {20, 20, 1}, {0xFFFE, 0xFFFF, 1}};
    EXPECT_EQ(
        views(qz::classItems(classes, 1)),
        (std::vector<ItemView>{{10, 13, -1}, {20, 21, -1}, {0xFFFE, 0xFFFF, -1}, {0xFFFF, 0x10000, -1}}));

    // The runs must tile [8, 22) without gaps: glyphs outside the class ranges come back with
    // class -1, and the range at 0xFFFE lies past the end and adds nothing.
    const std::vector<qz::ClassedItem> runs = qz::splitByClass(classes, {8, 22, -1});
    const std::vector<std::pair<ItemView, int32_t>> expected = {{{8, 10, -1}, -1}, {{10, 13, -1}, 1},
                                                                {{13, 15, -1}, 2}, {{15, 20, -1}, -1},
                                                                {{20, 21, -1}, 1}, {{21, 22, -1}, -1}};
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        // The index is set to -1 on both sides, so only the bounds are compared here.
        EXPECT_EQ((ItemView{runs[i].item.first, runs[i].item.end, -1}), expected[i].first) << i;
        EXPECT_EQ(runs[i].cls, expected[i].second) << i;
    }
    // An empty class definition leaves the item in one piece, unclassed.
    const std::vector<qz::ClassedItem> unclassed = qz::splitByClass(qz::ClassDef{}, {8, 22, -1});
    ASSERT_EQ(unclassed.size(), 1u);
    EXPECT_EQ(unclassed[0].cls, -1);
    EXPECT_EQ(unclassed[0].item.end, 22u);
}

TEST(CaltLookups, CompilingStopsWhenTheAutomatonIsFull) {
    qz::ChainContextFormat3 sub;
    qz::Coverage input;
    input.format = 1;
    for (uint16_t g = 1; g <= 10; ++g)
        input.glyphs.push_back(g);
    sub.input = {input};
    qz::GlyphAutomaton automaton;
    const int32_t roomy = qz::compileChainContext3(sub, {}, 0, automaton);
    EXPECT_EQ(automaton.state(roomy).glyphEdges.size(), 10u);
    // Leaves room for four more nodes. The second compile uses them up and returns a state with
    // three edges instead of ten, so a full automaton gives a shortened result, not a failure.
    while (automaton.size() < qz::kAutomatonSizeLimit - 4)
        automaton.newNode();
    const int32_t crowded = qz::compileChainContext3(sub, {}, 0, automaton);
    EXPECT_EQ(automaton.state(crowded).glyphEdges.size(), 3u);
    EXPECT_EQ(automaton.size(), qz::kAutomatonSizeLimit);
}

} // namespace
