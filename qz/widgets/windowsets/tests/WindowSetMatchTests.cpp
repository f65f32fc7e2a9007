// Window-set matching: node costs, side indexes, the layout-level and side-level edit scripts and their
// edge cases, and the fallback for sets too large to pair.
#include "WindowSetText.h"

#include "qz/base/Logger.h"
#include "qz/widgets/windowsets/WindowRegistry.h"
#include "qz/widgets/windowsets/WindowSetMatch.h"
#include "testsupport/LogWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::testing {
namespace {

using M = WindowSetMatch;

// Two sets, a as the current one and b as the target, with their costs computed against one shared
// registry. Handles in a script's current side index a and ca, those in its target side b and cb.
struct Pair {
    WindowSet a, b;
    WindowRegistry registry;
    M::Costs ca, cb;
    // Costs contain a term from the registry, so window kinds must be added before this call. The
    // false asks for costs with sibling positions counted. Returns false if either text does not
    // build, and then no costs are computed.
    bool build(std::string_view ta, std::string_view tb) {
        if (!buildSetText(a, ta) || !buildSetText(b, tb)) return false;
        M::computeCosts(ca, a, false, registry);
        M::computeCosts(cb, b, false, registry);
        return true;
    }
    // Compares the whole trees from their roots, fills the script and returns the distance. It
    // needs the costs from build().
    double match(M::LayoutScript& script) {
        return M::matchLayoutTrees(a, a.rootRef(), b, b.rootRef(), ca, cb, script);
    }
};

// The script as "kind:current-id/target-id" words, ids of absent sides as "-".
std::string describe(const WindowSet& a, const WindowSet& b, const M::LayoutScript& script) {
    // Indexed by the operation's kind, so the order has to follow the enum's values: Delete,
    // Insert, Change, Keep.
    static constexpr const char* kKinds[] = {"D", "I", "C", "K"};
    std::string out;
    for (const auto& op : script) {
        if (!out.empty()) out += " ";
        out += kKinds[op.kind];
        out += ":";
        // The first character of the printed node is its kind letter, followed here by the id: a
        // window with id 1 gives "W1", the root "R0". Each side's handle is looked up in its own
        // set, a here and b for the target.
        out += op.current.isEmpty() ? "-"
                                    : printSetNode(a, op.current.handle).substr(0, 1) +
                                          std::to_string(a.data(op.current.handle).id);
        out += "/";
        out += op.target.isEmpty() ? "-"
                                   : printSetNode(b, op.target.handle).substr(0, 1) +
                                         std::to_string(b.data(op.target.handle).id);
    }
    return out;
}

// One comparison: two sets in the builder's form and the whole script expected, in order. Children
// come before their parents in it, so the root pair ends every script of the table.
struct ScriptCase {
    const char* name;
    const char* current;
    const char* target;
    const char* script; // describe() of the expected script
};

// Scripts whose shape follows from the cost rules alone.
const ScriptCase kScriptCases[] = {
    {"identical trees keep everything", "L{W:i1 W:i2}", "L{W:i1 W:i2}", "K:W1/W1 K:W2/W2 K:L0/L0 K:R0/R0"},
    {"differing window ids never pair", "W:i1", "W:i2", "I:-/W2 D:W1/- K:R0/R0"},
    {"gravity 7 and 13 are both start", "L:g7{W:i1}", "L:g13{W:i1}", "K:W1/W1 K:L0/L0 K:R0/R0"},
    {"start never pairs with end: the layout is replaced around its window", "L:g7{W:i1}", "L:g11{W:i1}",
     "K:W1/W1 I:-/L0 D:L0/- K:R0/R0"},
    {"layouts of different ids never pair", "L:i5{W:i1}", "L:i6{W:i1}", "K:W1/W1 I:-/L6 D:L5/- K:R0/R0"},
    {"a tab stack pairs at its move cost", "W:i3 T{W:i1}", "T{W:i1} W:i3",
     "D:W3/- K:W1/W1 C:T0/T0 I:-/W3 K:R0/R0"},
    {"roots pair without any child", "", "", "K:R0/R0"},
};

class MatchScripts : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(MatchScripts, ScriptFollowsTheCosts) {
    const ScriptCase& c = GetParam();
    Pair p;
    ASSERT_TRUE(p.build(c.current, c.target));
    M::LayoutScript script;
    const double d = p.match(script);
    EXPECT_EQ(describe(p.a, p.b, script), c.script);
    // Checks the returned distance against the script independently of the table; the small
    // tolerance allows for rounding in the sum.
    double sum = 0.0;
    for (const auto& op : script)
        sum += op.cost;
    EXPECT_NEAR(d, sum, 1e-9) << "the distance is the sum of the script's costs";
}

// Test names may hold only letters, digits and underscores, so other characters become "_", as in
// "gravity_7_and_13_are_both_start". The cast is needed because std::isalnum is undefined for
// negative char values.
INSTANTIATE_TEST_SUITE_P(Cases, MatchScripts, ::testing::ValuesIn(kScriptCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(WindowSetMatch, IdenticalTreesCostNothing) {
    Pair p;
    ASSERT_TRUE(p.build("C{L{W:i1 T{W:i2 W:i3} M{W:i4}} L:y{W:i5 W:i6}}",
                        "C{L{W:i1 T{W:i2 W:i3} M{W:i4}} L:y{W:i5 W:i6}}"));
    M::LayoutScript script;
    EXPECT_EQ(p.match(script), 0.0);
    // Eleven nodes are written in the text and the root makes twelve; each must appear once as a
    // kept pair.
    ASSERT_EQ(script.size(), 12u);
    for (const auto& op : script)
        EXPECT_EQ(op.kind, M::Keep);
}

TEST(WindowSetMatch, OneInsertCostsTheWindowWithItsPositionAndRegistryTerm) {
    Pair p;
    // Both kinds are added before build(), which reads the registry. The target's third window
    // takes the hash of "second" as its id, so its cost uses that kind's handle.
    const WindowRegistry::Handle h0 = p.registry.add("first", {}, 0, 0);
    const WindowRegistry::Handle h1 = p.registry.add("second", {}, 0, 0);
    ASSERT_EQ(h1, h0 + 1);
    const uint32_t id = jx::hashId("second");
    const std::string current = "L{W:i1 W:i2}";
    const std::string target = "L{W:i1 W:i2 W:i" + std::to_string(id) + "}";
    ASSERT_TRUE(p.build(current, target));
    M::LayoutScript script;
    const double d = p.match(script);
    int inserts = 0;
    for (const auto& op : script) {
        if (op.kind != M::Insert) continue;
        ++inserts;
        // Last of three siblings: relative position 1; registry term 0.1 x handle / id count.
        const double expected = 100.0 + 0.05 * 1.0 + 0.1 * h1 / 2.0;
        EXPECT_NEAR(op.cost, expected, 1e-12);
    }
    // The two windows found in both sets must pair, though the second is no longer the last of its
    // siblings. With h1 = 1 the whole distance is 100 + 0.05 + 0.05 = 100.1.
    EXPECT_EQ(inserts, 1);
    // The layout's own cost moves too (its spread grows), which renaming absorbs at no cost.
    EXPECT_NEAR(d, 100.0 + 0.05 + 0.1 * h1 / 2.0, 1e-12);
}

TEST(WindowSetMatch, AxisChangeCostsTheLargerWeightUnlessReplacingIsCheaper) {
    Pair p;
    ASSERT_TRUE(p.build("L{W:i1 W:i2}", "L:y{W:i1 W:i2}"));
    M::LayoutScript script;
    const double d = p.match(script);
    ASSERT_FALSE(script.empty());
    // The root pair is the last operation, so the layout, its only child, is the one before it.
    const M::LayoutEditOp& layout = script[script.size() - 2];
    EXPECT_EQ(layout.kind, M::Change);
    const double weight = std::max(p.ca[layout.current.handle].weight, p.cb[layout.target.handle].weight);
    EXPECT_NEAR(layout.cost, weight, 1e-12);
    // The windows pair for free, which leaves the layout's change as the entire distance.
    EXPECT_NEAR(d, weight, 1e-12);

    // Deleting and inserting the layout alone (its children moving up) is cheaper than its weight when
    // the layout costs little: a one-window layout whose axis changes has split 0 and pairs for free.
    Pair q;
    ASSERT_TRUE(q.build("L{W:i1}", "L:y{W:i1}"));
    EXPECT_EQ(q.match(script), 0.0);
}

TEST(WindowSetMatch, DeleteWinsTiesWithInsert) {
    // Two windows of different ids in one slot: at their cell deleting and inserting cost the same, and
    // the delete is the step taken there. Read forward, the insert (taken at an earlier cell) comes first.
    Pair p;
    ASSERT_TRUE(p.build("W:i1", "W:i2"));
    M::LayoutScript script;
    p.match(script);
    // The third operation is the pair of roots.
    ASSERT_EQ(script.size(), 3u);
    EXPECT_EQ(script[0].kind, M::Insert);
    EXPECT_EQ(script[1].kind, M::Delete);
}

// --- Costs.

TEST(WindowSetMatchCosts, WindowsLayoutsAndFixedKinds) {
    WindowSet set;
    WindowRegistry registry;
    registry.add("a", {}, 0, 0);
    registry.add("b", {}, 0, 0);
    const uint32_t idB = jx::hashId("b");
    // Id 7 is not registered and "b" is, so one layout shows both forms of the registry term; the
    // outer nodes show the fixed kinds.
    ASSERT_TRUE(buildSetText(set, "C{M{L{W:i7 W:i" + std::to_string(idB) + " W:i7}}}"));
    M::Costs costs;
    M::computeCosts(costs, set, false, registry);
    const uint16_t c = set.dockContainer;
    const uint16_t m = set.dockContainerMain;
    const uint16_t l = set.links(m).firstChild;
    const uint16_t w0 = set.links(l).firstChild;
    const uint16_t w1 = set.links(w0).nextSibling;
    const uint16_t w2 = set.links(w1).nextSibling;
    struct Row {
        uint16_t h;
        double cost, weight, spread, subtreeCost, position;
    };
    const double t1 = 0.1 * 1 / 2.0; // "b" is entry 1 of two ids
    // Worked out: the weights add up to 100.1 + 100.05 + 100.1 = 300.25. With the position terms
    // 0, 0.025 and 0.05 the windows cost 300.325 together.
    const double weights = 100.1 + (100 + t1) + 100.1;
    const double wCosts = (100.1 + 0.0) + (100 + t1 + 0.025) + (100.1 + 0.05);
    // The layout's cost is its spread, 300.25 - 100.1 = 200.15, plus its position term 0 as an
    // only child, plus 1, so 201.15. The subtree cost of the central area is then 300.325 + 201.15
    // = 501.475.
    const double layoutCost = (weights - 100.1) + 0.0 + 1.0;
    const Row rows[] = {
        {w0, 100.1, 100.1, 0, 0, 0},
        {w1, 100 + t1 + 0.025, 100 + t1, 0, 0, 0.025},
        {w2, 100.1 + 0.05, 100.1, 0, 0, 0.05},
        {l, layoutCost, weights, weights - 100.1, wCosts, 0},
        {m, M::kInfinity, weights, 0, wCosts + layoutCost, 0},
        {c, M::kInfinity, weights, 0, wCosts + layoutCost + M::kInfinity, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(printSetNode(set, r.h));
        // The tolerance grows with the expected value, so rows built on kInfinity and rows of
        // about 100 can share one check.
        EXPECT_NEAR(costs[r.h].cost, r.cost, 1e-9 * std::max(1.0, r.cost));
        EXPECT_NEAR(costs[r.h].weight, r.weight, 1e-9);
        EXPECT_NEAR(costs[r.h].spread, r.spread, 1e-9);
        EXPECT_NEAR(costs[r.h].subtreeCost, r.subtreeCost, 1e-9 * std::max(1.0, r.subtreeCost));
        EXPECT_NEAR(costs[r.h].position, r.position, 1e-12);
    }
    M::computeCosts(costs, set, true, registry);
    EXPECT_EQ(costs[w2].position, 0.0) << "positions ignored";
    // Costs are indexed directly by node handle, so there is an entry for every handle the set
    // could hold, not only for those in use.
    EXPECT_EQ(costs.size(), set.allocator().capacity());
}

// --- Sides.

struct SidePair {
    WindowSet a, b;
    WindowRegistry registry;
    M::Costs ca, cb;
    M::SideIndex sa, sb;
    // The side index is built from the costs, so each set goes through text, costs and index in
    // that order. As with Pair, kinds have to be registered before this.
    bool build(std::string_view ta, std::string_view tb) {
        if (!buildSetText(a, ta) || !buildSetText(b, tb)) return false;
        M::computeCosts(ca, a, false, registry);
        M::computeCosts(cb, b, false, registry);
        M::buildSideIndex(sa, a, ca);
        M::buildSideIndex(sb, b, cb);
        return true;
    }
};

TEST(WindowSetMatchSides, IndexRecordsAdjacentSiblingsInnermostFirst) {
    SidePair p;
    ASSERT_TRUE(p.build("C{L:y{W:i1 L{W:i2 M W:i3} W:i4}}", ""));
    ASSERT_EQ(p.sa.items.size(), 4u);
    // The inner row around the central area comes first, then the column around that. In each the
    // sibling after the path precedes the one before it: window 3 on side 1 and window 2 on side
    // 0, then window 4 on side 3 and window 1 on side 2.
    const uint32_t sides[] = {1, 0, 3, 2};
    const uint32_t ids[] = {3, 2, 4, 1};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p.sa.items[i].side, sides[i]) << i;
        EXPECT_EQ(p.a.data(p.sa.items[i].node).id, ids[i]) << i;
        // A side's cost covers the sibling itself and everything below it, since a side is
        // inserted or deleted as a whole.
        EXPECT_NEAR(p.sa.items[i].cost, p.ca[p.sa.items[i].node].cost + p.ca[p.sa.items[i].node].subtreeCost,
                    1e-12);
    }
    EXPECT_TRUE(p.sb.items.empty()) << "no central area, no sides";
}

TEST(WindowSetMatchSides, IndexRecordsEverySiblingOfOneLayoutNearestFirst) {
    SidePair p;
    ASSERT_TRUE(p.build("C{L{W:i1 W:i2 M W:i3 W:i4 W:i5}}", ""));
    // The order goes outwards from the central area, taking the sibling after it before the one in
    // front at each distance: 3 and 2, then 4 and 1. At distance three only window 5 is left.
    const uint32_t sides[] = {1, 0, 1, 0, 1};
    const uint32_t ids[] = {3, 2, 4, 1, 5};
    ASSERT_EQ(p.sa.items.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(p.sa.items[i].side, sides[i]) << i;
        EXPECT_EQ(p.a.data(p.sa.items[i].node).id, ids[i]) << i;
    }
}

TEST(WindowSetMatchSides, OnlySidesOfOneKindAndIdentityPair) {
    struct Case {
        const char* current;
        const char* target;
        bool pairs;
    } cases[] = {
        {"C{L{W:i1 M}}", "C{L{W:i1 M}}", true},
        {"C{L{W:i1 M}}", "C{L{W:i2 M}}", false},
        {"C{L{W:i1 M}}", "C{L{L:y{W:i1 W:i2} M}}", false},
        {"C{L{T{W:i1} M}}", "C{L{L:y{W:i1 W:i2} M}}", false},
        {"C{L{T{W:i1} M}}", "C{L{T{W:i2} M}}", true},
        {"C{L{L:y{W:i1} M}}", "C{L{L{W:i2 W:i3} M}}", true},
        {"C{L{L:i7{W:i1} M}}", "C{L{L:i8{W:i1} M}}", false},
    };
    // Each set has a single side, so at most one pair is possible. Windows need the same id; tab
    // stacks pair with different windows inside; layouts pair across axes but not with different
    // ids. Different kinds do not pair at all.
    for (const Case& c : cases) {
        SidePair p;
        ASSERT_TRUE(p.build(c.current, c.target));
        std::vector<M::SideEditOp> script;
        M::matchSides(p.sa, p.sb, p.ca, p.cb, script);
        int pairs = 0;
        // The script also holds the pair of roots, which is no side and would otherwise make each
        // count one too high.
        for (const auto& op : script)
            pairs += (op.kind == M::Change || op.kind == M::Keep) && op.current != M::kSideRoot;
        EXPECT_EQ(pairs, c.pairs ? 1 : 0) << c.current << " -> " << c.target;
    }
}

TEST(WindowSetMatchSides, EmptySideListsGiveTheRootPairAlone) {
    SidePair p;
    // The two lists are empty for different reasons: the first set has a central area without
    // siblings, the second has no central area.
    ASSERT_TRUE(p.build("C{M}", ""));
    std::vector<M::SideEditOp> script;
    EXPECT_EQ(M::matchSides(p.sa, p.sb, p.ca, p.cb, script), 0.0);
    ASSERT_EQ(script.size(), 1u);
    EXPECT_EQ(script[0].current, M::kSideRoot);
    EXPECT_EQ(script[0].target, M::kSideRoot);
    EXPECT_EQ(script[0].kind, M::Keep);
}

TEST(WindowSetMatchSides, SidesOnDifferentEdgesNeverPair) {
    SidePair p;
    // A left side against a top side with the same window.
    ASSERT_TRUE(p.build("C{L{W:i1 M}}", "C{L:y{W:i1 M}}"));
    ASSERT_EQ(p.sa.items.size(), 1u);
    ASSERT_EQ(p.sb.items.size(), 1u);
    std::vector<M::SideEditOp> script;
    const double d = M::matchSides(p.sa, p.sb, p.ca, p.cb, script);
    // One insert, one delete and the pair of roots, even though both sides hold the same window.
    ASSERT_EQ(script.size(), 3u);
    EXPECT_EQ(script[0].kind, M::Insert);
    EXPECT_EQ(script[1].kind, M::Delete);
    EXPECT_NEAR(d, p.sa.items[0].cost + p.sb.items[0].cost, 1e-9) << "each side costs its whole subtree";
}

TEST(WindowSetMatchSides, SameSidesPairAtTheirSubtreeDistanceAndRememberIt) {
    SidePair p;
    ASSERT_TRUE(p.build("C{L{L{W:i1 W:i2} L{W:i3 M}}}", "C{L{L{W:i1} L{W:i3 M}}}"));
    ASSERT_EQ(p.sa.items.size(), 2u);
    std::vector<M::SideEditOp> script;
    int64_t hits = 0, lookups = 0;
    const double d = M::matchSides(p.sa, p.sb, p.ca, p.cb, script, &hits, &lookups);
    // Sides are recorded innermost first, so index 0 is window 3 in both sets and index 1 the
    // layout beside it. Pairing equal indexes is therefore the expected result.
    const double expected = M::layoutTreeDistance(p.a, p.a.node(p.sa.items[0].node), p.b,
                                                  p.b.node(p.sb.items[0].node), p.ca, p.cb) +
                            M::layoutTreeDistance(p.a, p.a.node(p.sa.items[1].node), p.b,
                                                  p.b.node(p.sb.items[1].node), p.ca, p.cb);
    EXPECT_NEAR(d, expected, 1e-9);
    // The window missing from the target is part of the layout pair's distance; it must not show
    // up as a deleted side.
    for (const auto& op : script)
        EXPECT_NE(op.kind, M::Delete);
    // Two left sides each: four same-side pairs, of which the two of one kind (split with split, window
    // with window) are computed, each once; reading the script back meets them again in the memo.
    EXPECT_EQ(lookups - hits, 2);
    EXPECT_GT(hits, 0);
}

// --- Sets too large to pair.

TEST(WindowSetMatch, OversizeComparisonReplacesEverythingAndWarns) {
    // A comparison tree holds the root, the layout and its windows: 2 + windows nodes, and each matrix
    // (nodes + 1) squared cells. 2045 windows give exactly the limit, 2046 pass it.
    auto flat = [](int windows) {
        // Ids start at 1 and are all different, so a window can pair only with its own
        // counterpart.
        std::string text = "L{";
        for (int i = 0; i < windows; ++i)
            text += "W:i" + std::to_string(i + 1) + " ";
        return text + "}";
    };
    Logger logger("test", LogLevel::Trace);
    setCurrentLogger(&logger);
    Pair big;
    ASSERT_TRUE(big.build(flat(2046), flat(2046)));
    M::LayoutScript script;
    double d = 0.0;
    {
        // The watch is limited to this block so that exactly one warning is counted for this call;
        // the distance taken below has a watch of its own.
        test::ExpectLogWarning warning("too many to match");
        d = big.match(script);
        EXPECT_EQ(warning.matched(), 1);
    }
    double sum = 0.0;
    int deletes = 0, inserts = 0;
    for (const auto& op : script) {
        sum += op.cost;
        deletes += op.kind == M::Delete;
        inserts += op.kind == M::Insert;
    }
    // The 2046 windows and their layout, once for each set; the root is neither deleted nor
    // inserted.
    EXPECT_EQ(deletes, 2047);
    EXPECT_EQ(inserts, 2047);
    EXPECT_EQ(script.back().kind, M::Keep) << "the roots still pair";
    EXPECT_NEAR(d, sum, 1e-9 * sum);
    double both = 0.0;
    // Handles of the first set also index the second set's costs. That works because both are
    // built from the same text and so number their nodes alike.
    big.a.forEachDescendant(big.a.root(), [&](uint16_t h) { both += big.ca[h].cost + big.cb[h].cost; });
    EXPECT_NEAR(d, both, 1e-9 * both) << "the cost of deleting all and inserting all";
    {
        test::ExpectLogWarning warning("too many to match");
        // The call that returns only the distance has to take the same fallback and give the same
        // value.
        EXPECT_NEAR(M::layoutTreeDistance(big.a, big.a.rootRef(), big.b, big.b.rootRef(), big.ca, big.cb), d,
                    1e-9 * d);
    }

    // 2045 windows make 2047 nodes and a matrix of 2048 x 2048 = 4194304 cells; one window more
    // makes it 2049 x 2049 and is refused.
    Pair limit;
    ASSERT_TRUE(limit.build(flat(2045), flat(2045)));
    EXPECT_EQ(limit.match(script), 0.0) << "at the limit the trees still pair";
    // The logger is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    setCurrentLogger(nullptr);
}

} // namespace
} // namespace qz::testing
