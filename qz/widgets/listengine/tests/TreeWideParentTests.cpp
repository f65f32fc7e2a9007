// Row mapping under parents with many child nodes (searched through their prefix entries) against a plain
// enumeration of the rows, over seeded scripts of expansions, insertions, removals and reorders that touch
// more wide parents than there are entries.
#include "qz/widgets/listengine/ListviewTreeState.h"

#include "EngineTestTree.h"
#include "TreeStateViewer.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

namespace {

using qz::test::EngineTestTree;

struct WideTree {
    EngineTestTree tree;
    std::set<int32_t> expanded; // the test's own record of what is open
    std::vector<int32_t> ids;

    // 30 top-level items; 15 of them hold 24 children, each second child 2 grandchildren.
    WideTree() {
        for (int t = 0; t < 30; ++t) {
            const int32_t top = add(-1);
            if (t % 2 != 0) continue;
            for (int c = 0; c < 24; ++c) {
                const int32_t child = add(top);
                if (c % 2 == 1)
                    for (int g = 0; g < 2; ++g)
                        add(child);
            }
        }
    }
    // Every item with children open: the root and the 15 wide parents each get 12 or more child nodes.
    void openAll(qz::ListviewTreeState& s) {
        for (int32_t id : ids)
            if (!tree.nodeById(id)->children.empty()) {
                s.setExpanded(tree.indexOf(id), true);
                expanded.insert(id);
            }
    }
    int32_t add(int32_t parent) {
        ids.push_back(tree.add(parent));
        return ids.back();
    }
    bool alive(int32_t id) { return tree.indexOf(id).isValid(); }
    // The shown rows, top to bottom: each open item followed by its children's rows.
    void enumerate(const EngineTestTree::Node* node, std::vector<int32_t>& rows) const {
        for (const EngineTestTree::Node* child : node->children) {
            rows.push_back(child->id);
            if (expanded.count(child->id)) enumerate(child, rows);
        }
    }
};

// Empty when every shown row maps to its item and back; else the first row that does not.
std::string firstMismatch(WideTree& w, qz::ListviewTreeState& s) {
    std::vector<int32_t> rows;
    w.enumerate(w.tree.nodeById(-1), rows);
    if (s.rootRowCount() != int32_t(rows.size()))
        return "row count " + std::to_string(s.rootRowCount()) + " want " + std::to_string(rows.size());
    for (int32_t r = 0; r < int32_t(rows.size()); ++r) {
        const qz::ItemIndex item = w.tree.indexOf(rows[size_t(r)]);
        if (EngineTestTree::idOf(s.itemAtRow(r).index) != rows[size_t(r)])
            return "itemAtRow " + std::to_string(r);
        if (s.rowOfItem(item) != r) return "rowOfItem at row " + std::to_string(r);
        if (s.rowOfPosition(s.locate(item)) != r) return "rowOfPosition at row " + std::to_string(r);
    }
    if (s.itemAtRow(int32_t(rows.size())).isValid()) return "a row past the end";
    return {};
}

TEST(TreeWideParents, RowMappingFollowsEveryKindOfChange) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        WideTree w;
        qz::test::TreeStateViewer viewer(w.tree);
        qz::ListviewTreeState& s = viewer.state;
        w.openAll(s);
        ASSERT_EQ(firstMismatch(w, s), "") << "seed " << seed << " opened";
        std::mt19937 rng(seed);
        const auto pick = [&] { return w.ids[rng() % w.ids.size()]; };
        for (int step = 0; step < 160; ++step) {
            const uint32_t kind = rng() % 10;
            const int32_t id = pick();
            if (!w.alive(id)) continue;
            const int32_t children = int32_t(w.tree.nodeById(id)->children.size());
            const char* what = "expand";
            if (kind < 6) {
                const bool open = !w.expanded.count(id);
                s.setExpanded(w.tree.indexOf(id), open);
                if (open)
                    w.expanded.insert(id);
                else
                    w.expanded.erase(id);
            } else if (kind == 6) {
                what = "insert";
                const int32_t first =
                    w.tree.insert(id, int32_t(rng() % uint32_t(children + 1)), 1 + int32_t(rng() % 3));
                for (int32_t n = first; n < first + 3; ++n)
                    if (w.alive(n)) w.ids.push_back(n);
            } else if (kind == 7 && children > 0) {
                what = "remove";
                const int32_t a = int32_t(rng() % uint32_t(children));
                w.tree.remove(id, a, std::min(children - 1, a + int32_t(rng() % 3)));
            } else if (kind == 8) {
                what = "reverse";
                w.tree.reverse(id);
            } else {
                what = "top-level insert";
                const int32_t top = int32_t(w.tree.nodeById(-1)->children.size());
                w.ids.push_back(w.tree.insert(-1, int32_t(rng() % uint32_t(top + 1)), 1));
            }
            const std::string mismatch = firstMismatch(w, s);
            ASSERT_EQ(mismatch, "") << "seed " << seed << " step " << step << " after " << what << " of "
                                    << id;
        }
    }
}

TEST(TreeWideParents, CollapsingAndReopeningAWideParentKeepsItsRows) {
    WideTree w;
    qz::test::TreeStateViewer viewer(w.tree);
    qz::ListviewTreeState& s = viewer.state;
    const int32_t wide = w.tree.nodeById(-1)->children[0]->id;
    s.setExpanded(w.tree.indexOf(wide), true);
    w.expanded.insert(wide);
    // Open the children with children one by one, checking after each: the wide parent's entry is searched,
    // then grows a node and changes its counts from the inside.
    for (const EngineTestTree::Node* child : w.tree.nodeById(wide)->children) {
        if (child->children.empty()) continue;
        s.setExpanded(w.tree.indexOf(child->id), true);
        w.expanded.insert(child->id);
        ASSERT_EQ(firstMismatch(w, s), "") << "opening " << child->id;
    }
    struct Step {
        bool open;
        const char* what;
    };
    const Step steps[] = {{false, "collapse"}, {true, "reopen"}, {false, "collapse again"}};
    for (const Step& step : steps) {
        s.setExpanded(w.tree.indexOf(wide), step.open);
        if (step.open)
            w.expanded.insert(wide);
        else
            w.expanded.erase(wide);
        EXPECT_EQ(firstMismatch(w, s), "") << step.what;
    }
}

} // namespace
