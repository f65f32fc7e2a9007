// Merging rule roots: overlapping glyph and range edges are split so each glyph leaves by one edge, the
// overlaps continue with both sides and the better accept, and nothing leaks to glyphs that shared a node.
#include "qz/text/AutomatonMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// The tests build small automata by hand, merge their roots and compare the result as a sorted
// list of these views. Glyph edges and range edges are both shown as half-open intervals, so an
// edge for glyph 12 reads [12,13). Each leaf continues on a glyph number of its own that serves as
// a tag: a merged edge whose set is {65, 66} carries on with both sources. A lower priority number
// is the better accept.
struct EdgeView {
    uint32_t first;
    uint32_t end;
    int32_t priority;        // of the target's accept, -1 without
    std::set<uint16_t> next; // glyphs of the target's forward state

    bool operator==(const EdgeView&) const = default;
};

// GoogleTest finds this operator through the type's namespace and uses it to print the edges when
// a comparison fails.
std::ostream& operator<<(std::ostream& out, const EdgeView& e) {
    out << "[" << e.first << "," << e.end << ") p" << e.priority << " {";
    for (uint16_t g : e.next)
        out << g << " ";
    return out << "}";
}

class AutomatonMerge : public ::testing::Test {
protected:
    // A node accepting with `priority` whose match continues on `next`.
    int32_t leaf(int32_t priority, uint16_t next) {
        const int32_t node = a.newNode();
        qz::RuleAccept accept;
        accept.priority = priority;
        a.node(node).accept = accept;
        const int32_t state = a.newState();
        a.node(node).forwardState = state;
        // The node behind the continuation is left empty; the tests look only at the glyph that
        // leads to it.
        a.setGlyphEdge(state, next, a.newNode());
        return node;
    }
    int32_t root(const std::vector<qz::RangeEdge>& ranges, const std::vector<qz::GlyphEdge>& glyphs = {}) {
        const int32_t state = a.newState();
        for (const qz::GlyphEdge& g : glyphs)
            a.setGlyphEdge(state, g.glyph, g.node);
        a.state(state).rangeEdges = ranges;
        return state;
    }
    EdgeView view(uint32_t first, uint32_t end, int32_t node) {
        // Starts with priority -1 and an empty set, which remain when the node has no accept or no
        // forward state.
        EdgeView v{first, end, -1, {}};
        const qz::AutomatonNode& n = a.node(node);
        if (n.accept) v.priority = n.accept->priority;
        if (n.forwardState >= 0)
            for (const qz::GlyphEdge& e : a.state(n.forwardState).glyphEdges)
                v.next.insert(e.glyph);
        return v;
    }
    std::vector<EdgeView> edges(int32_t state) {
        std::vector<EdgeView> out;
        for (const qz::GlyphEdge& e : a.state(state).glyphEdges)
            out.push_back(view(e.glyph, e.glyph + 1u, e.node));
        for (const qz::RangeEdge& e : a.state(state).rangeEdges)
            out.push_back(view(e.first, e.end, e.node));
        // The two kinds of edge were collected one after the other, so sorting by first glyph puts
        // them in one order. An edge too many, even with the same start, still shows up as an
        // additional entry.
        std::sort(out.begin(), out.end(),
                  [](const EdgeView& x, const EdgeView& y) { return x.first < y.first; });
        return out;
    }

    qz::GlyphAutomaton a;
};

TEST_F(AutomatonMerge, RangeInsideRange) {
    // The inner range cuts the outer one at 15 and 20. The middle piece continues with both tags
    // and accepts with priority 0, the better of 0 and 1, while the outer pieces keep only tag 65.
    const int32_t r1 = root({{10, 30, leaf(0, 65)}});
    const int32_t r2 = root({{15, 20, leaf(1, 66)}});
    EXPECT_EQ(edges(qz::mergeRoots({r1, r2}, a)),
              (std::vector<EdgeView>{{10, 15, 0, {65}}, {15, 20, 0, {65, 66}}, {20, 30, 0, {65}}}));
}

TEST_F(AutomatonMerge, RangeAcrossTwoRanges) {
    // Here the wide range comes second and is cut by both narrow ones. The gaps 20 to 25 and 30 to
    // 40 belong to it alone, so they carry only tag 80.
    const int32_t r1 = root({{15, 20, leaf(1, 70)}, {25, 30, leaf(1, 71)}});
    const int32_t r2 = root({{10, 40, leaf(0, 80)}});
    EXPECT_EQ(edges(qz::mergeRoots({r1, r2}, a)), (std::vector<EdgeView>{{10, 15, 0, {80}},
                                                                         {15, 20, 0, {70, 80}},
                                                                         {20, 25, 0, {80}},
                                                                         {25, 30, 0, {71, 80}},
                                                                         {30, 40, 0, {80}}}));
}

TEST_F(AutomatonMerge, GlyphEdgeAndRangeMeet) {
    // A range over an existing glyph edge, and a glyph inside an existing range: one edge per glyph, the
    // glyph continuing with both and accepting with the lower priority.
    const int32_t g1 = root({}, {{12, leaf(1, 90)}});
    const int32_t s1 = root({{10, 20, leaf(0, 91)}});
    EXPECT_EQ(edges(qz::mergeRoots({g1, s1}, a)),
              (std::vector<EdgeView>{{10, 12, 0, {91}}, {12, 13, 0, {90, 91}}, {13, 20, 0, {91}}}));
    // The same meeting the other way round, with the better accept on the glyph: only 12 gets
    // priority 0, and the rest of the range stays at 1.
    const int32_t s2 = root({{10, 20, leaf(1, 90)}});
    const int32_t g2 = root({}, {{12, leaf(0, 91)}});
    EXPECT_EQ(edges(qz::mergeRoots({s2, g2}, a)),
              (std::vector<EdgeView>{{10, 12, 1, {90}}, {12, 13, 0, {90, 91}}, {13, 20, 1, {90}}}));
}

TEST_F(AutomatonMerge, GlyphsSharingANodeStaySeparate) {
    // Glyphs 5 and 6 lead to one node; only 5 gains the second root's continuation.
    const int32_t shared = leaf(0, 100);
    const int32_t r1 = root({}, {{5, shared}, {6, shared}});
    const int32_t r2 = root({}, {{5, leaf(1, 101)}});
    EXPECT_EQ(edges(qz::mergeRoots({r1, r2}, a)),
              (std::vector<EdgeView>{{5, 6, 0, {100, 101}}, {6, 7, 0, {100}}}));
    EXPECT_EQ(edges(r1), (std::vector<EdgeView>{{5, 6, 0, {100}}, {6, 7, 0, {100}}})); // the source is intact
}

TEST_F(AutomatonMerge, EqualPrioritiesKeepTheLowerRuleOrdinal) {
    // All three leaves have priority 0, so the ordinals 2, 1 and 1 decide. The winner is not in
    // the first root, which shows that order of arrival is not enough, and the continuations of
    // the losers must survive too.
    const auto withOrdinal = [&](int32_t ordinal, uint16_t next) {
        const int32_t node = leaf(0, next);
        a.node(node).accept->ruleOrdinal = ordinal;
        return node;
    };
    const int32_t merged =
        qz::mergeRoots({root({}, {{7, withOrdinal(2, 1)}}), root({}, {{7, withOrdinal(1, 2)}}),
                        root({}, {{7, withOrdinal(1, 3)}})},
                       a);
    const int32_t node = a.state(merged).glyphTarget(7);
    // A negative target means there is no edge for the glyph; stopping here keeps it from being
    // used as a node index.
    ASSERT_GE(node, 0);
    EXPECT_EQ(a.node(node).accept->ruleOrdinal, 1);
    EXPECT_EQ(view(7, 8, node).next, (std::set<uint16_t>{1, 2, 3}));
}

TEST_F(AutomatonMerge, DepthLimitStopsMergingAndCopying) {
    const int32_t r1 = root({}, {{5, leaf(0, 100)}});
    // Pretends that the recursion is already at its limit. The source was built before, so only
    // the merge and the copy are affected: merging gives a root without edges, and cloning keeps
    // the accept but drops the forward state.
    a.depth = qz::kAutomatonDepthLimit;
    EXPECT_TRUE(edges(qz::mergeRoots({r1}, a)).empty());
    qz::CloneMemo memo;
    const int32_t copy = qz::cloneNode(a.state(r1).glyphTarget(5), a, memo);
    EXPECT_TRUE(a.node(copy).accept.has_value());
    EXPECT_EQ(a.node(copy).forwardState, -1);
}

} // namespace
