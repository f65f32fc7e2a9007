// The tree node state against a Python model that enumerates the rows of random trees after random
// expand, collapse, insert and remove steps (make_tree_rows_cases.py), and the item key against its
// transcription there.
#include "qz/widgets/listengine/ListviewTreeState.h"

#include "EngineTestTree.h"
#include "HIndexMapChecks.h"
#include "TreeStateViewer.h"
#include "qz/models/tests/OracleJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using qz::oracle::Json;
using qz::test::EngineTestTree;
using RowPlace = std::pair<int32_t, int32_t>; // parent id (-1 the top level), row

// Each entry of the layout is a pair: entry[0] is the number handed to add, entry[1] the list of
// its children in the same form. The scripts name items by id, so the order of the adds matters:
// an item is added before its children, and its whole subtree before its next sibling.
void buildOracleTree(EngineTestTree& tree, const Json& layout, int32_t parent) {
    for (const Json& entry : layout.items) {
        const int32_t id = tree.add(parent, uint32_t(entry[0].asInt()));
        buildOracleTree(tree, entry[1], id);
    }
}

// Folds -100 into -1, the number the cases use for the top level, so that a range at the top level
// compares equal with the model's places.
int32_t oracleParentId(const qz::ItemIndex& parent) {
    const int32_t id = EngineTestTree::idOf(parent);
    return id == -100 ? -1 : id;
}

// Spreads the ranges into single places, both ends included: a range from 2 to 4 gives three
// places under its parent. The set drops the order of the ranges and how the rows were split among
// them, so only the covered rows are compared.
std::set<RowPlace> oracleRangeRows(const qz::SelectionRangeList& list) {
    std::set<RowPlace> rows;
    for (const qz::SelectionRange& r : list)
        for (int32_t row = r.first; row <= r.last; ++row)
            rows.insert({oracleParentId(r.parent.index()), row});
    return rows;
}

// Empty when the state agrees with the expectations, else what differs.
std::string checkOracleRows(EngineTestTree& tree, qz::ListviewTreeState& s, const Json& expect) {
    // Mismatches are gathered instead of returned at the first one, so a single failure message
    // shows how far the state has drifted.
    std::ostringstream err;
    const auto id = [](const qz::ItemIndex& index) { return EngineTestTree::idOf(index); };
    // A negative id becomes a default index; other ids are looked up in the tree as it is now,
    // after the step.
    const auto at = [&](int32_t item) { return item < 0 ? qz::ItemIndex{} : tree.indexOf(item); };
    // The item ids in row order. The arrays pos, nextSel and prevSel run parallel to it: entry r
    // of each belongs to row r.
    const Json& flat = expect["flat"];
    const int32_t n = int32_t(flat.size());
    if (s.rootRowCount() != n) err << "row count " << s.rootRowCount() << " want " << n << "; ";
    std::vector<RowPlace> places;
    // Checks both directions of the mapping for each row, then its neighbours. The expected
    // neighbour before the first row and after the last is -1, the id an index without an item
    // must give here.
    for (int32_t r = 0; r < n; ++r) {
        const int32_t item = flat[size_t(r)].asInt();
        places.push_back({expect["pos"][size_t(r)][0].asInt(), expect["pos"][size_t(r)][1].asInt()});
        if (id(s.itemAtRow(r).index) != item)
            err << "itemAtRow(" << r << ") " << id(s.itemAtRow(r).index) << "; ";
        if (s.rowOfItem(at(item)) != r) err << "rowOfItem(" << item << ") " << s.rowOfItem(at(item)) << "; ";
        const int32_t next = r + 1 < n ? flat[size_t(r + 1)].asInt() : -1;
        const int32_t previous = r > 0 ? flat[size_t(r - 1)].asInt() : -1;
        if (id(s.nextVisible(at(item))) != next) err << "nextVisible(" << item << "); ";
        if (id(s.previousVisible(at(item))) != previous) err << "previousVisible(" << item << "); ";
        if (id(s.nextSelectable(at(item), {})) != expect["nextSel"][size_t(r)].asInt())
            err << "nextSelectable(" << item << "); ";
        if (id(s.previousSelectable(at(item))) != expect["prevSel"][size_t(r)].asInt())
            err << "previousSelectable(" << item << "); ";
    }
    if (s.itemAtRow(n).isValid()) err << "itemAtRow(past the end); ";
    for (const Json& pair : expect["shownBy"].items) {
        const int32_t item = pair[0].asInt(), shown = pair[1].asInt();
        if (id(s.visibleAncestor(at(item))) != shown) err << "visibleAncestor(" << item << "); ";
        // The place of the shown ancestor in flat is its row number, and an item hidden by a
        // collapsed parent must answer with that same row.
        const auto row = std::find_if(flat.items.begin(), flat.items.end(),
                                      [&](const Json& j) { return j.asInt() == shown; });
        if (s.rowOfItem(at(item)) != int32_t(row - flat.items.begin()))
            err << "rowOfItem(hidden " << item << "); ";
    }
    for (const Json& pair : expect["last"].items)
        for (int repeat = 0; repeat < 2; ++repeat) // the second answer comes from the cache
            if (id(s.lastVisibleDescendant(at(pair[0].asInt()))) != pair[1].asInt())
                err << "lastVisibleDescendant(" << pair[0].asInt() << ") try " << repeat << "; ";
    // One list serves all pairs and the final selectAllVisible, so the comparisons also require
    // each call to replace what the list held before.
    qz::SelectionRangeList list;
    for (const Json& pair : expect["pairs"].items) {
        const int32_t i = pair[0].asInt(), j = pair[1].asInt();
        // A pair may run upwards. With i = 5 and j = 2 the selection is asked from row 5 to row 2,
        // while the expectation covers rows 2 to 5 and a span of 4.
        const int32_t lo = std::min(i, j), hi = std::max(i, j);
        s.selectVisibleRange(at(flat[size_t(i)].asInt()), at(flat[size_t(j)].asInt()), list);
        if (oracleRangeRows(list) != std::set<RowPlace>(places.begin() + lo, places.begin() + hi + 1))
            err << "selectVisibleRange(" << i << ", " << j << "); ";
        const qz::ItemIndex first = at(flat[size_t(lo)].asInt()), last = at(flat[size_t(hi)].asInt());
        if (s.rowSpanOfItems(first, last) != hi - lo + 1)
            err << "rowSpanOfItems(" << lo << ", " << hi << "); ";
        // The same count again, this time from located positions instead of indexes.
        if (s.rowSpan(s.locate(first), s.locate(last)) != hi - lo + 1)
            err << "rowSpan(" << lo << ", " << hi << "); ";
    }
    const Json& anim = expect["anim"];
    if (!anim.isNull()) {
        // A negative id selects the root node, which has no item to look up.
        const qz::NodeRef node = anim["node"].asInt() < 0 ? s.rootNode() : s.find(at(anim["node"].asInt()));
        std::vector<qz::NodeRef> animating;
        // The animated row counts are written straight into the nodes, so no animation has to run.
        // An item without a node gives an empty reference, which must not be written through.
        for (const Json& a : anim["animating"].items) {
            animating.push_back(s.find(at(a[0].asInt())));
            if (!animating.back().isEmpty()) s.value(animating.back()).animatedRows = float(a[1].asInt());
        }
        if (node.isEmpty() ||
            std::any_of(animating.begin(), animating.end(), [](qz::NodeRef a) { return a.isEmpty(); })) {
            err << "animation nodes missing; ";
        } else {
            // Set only for these offset checks and cleared after them, as the same state goes on
            // to the next step of the script.
            s.value(node).revealFromEnd = anim["fromEnd"].asBool() ? 1 : 0;
            for (const Json& o : anim["offsets"].items) {
                bool flag = false;
                // The cases store offsets doubled, so half rows stay whole numbers: 5 stands for
                // 2.5. Halves are exact in a double, which is why the results can be compared with
                // != and no tolerance.
                const double y = s.animatedToLayoutOffset(node, o[0].asInt() / 2.0, &flag);
                if (y != o[1].asInt() / 2.0 || flag != o[2].asBool())
                    err << "animatedToLayoutOffset(" << o[0].asInt() / 2.0 << ") " << y << " " << flag
                        << "; ";
            }
            s.value(node).revealFromEnd = 0;
        }
        // Takes the animation values back out, also when a node was missing, so that the checks
        // below and the later steps see a state at rest.
        for (qz::NodeRef a : animating)
            if (!a.isEmpty()) s.value(a).animatedRows = qz::ListviewTreeNodeState::kNoAnimation;
    }
    s.selectAllVisible(list);
    if (oracleRangeRows(list) != std::set<RowPlace>(places.begin(), places.end()))
        err << "selectAllVisible; ";
    if (!qz::test::hindexInvariantsHold(s)) err << "invariants; ";
    return err.str();
}

// Each line of the case file is one JSON value: either a table of item keys or a tree with its
// steps. A script replays its steps on one tree and one state, so an error in the incremental
// upkeep shows at the step that causes it.
TEST(TreeRowsOracle, FollowsTheEnumeratedRows) {
    std::ifstream in(QZ_TREE_ROWS_CASES);
    ASSERT_TRUE(in.good()) << "missing " << QZ_TREE_ROWS_CASES;
    std::string line;
    int scripts = 0, steps = 0, failures = 0, keys = 0;
    while (std::getline(in, line)) {
        qz::oracle::JsonReader reader(line);
        const Json script = reader.read();
        ASSERT_TRUE(reader.ok()) << "line " << scripts + 1;
        // A key table checks the hash alone. Pointers and hashes are stored as hexadecimal text
        // and read in base 16, which keeps all 64 bits. The pointer is just a number for the hash
        // and belongs to no tree.
        if (!script["hash"].isNull()) {
            for (const Json& k : script["hash"].items) {
                const qz::ItemIndex index{
                    reinterpret_cast<void*>(uintptr_t(std::stoull(k[0].text, nullptr, 16))), nullptr,
                    k[1].asInt(), k[2].asInt()};
                EXPECT_EQ(qz::hashItemIndex(index), std::stoull(k[3].text, nullptr, 16)) << k[3].text;
                ++keys;
            }
            continue;
        }
        // Declared before the viewer, so the viewer is destroyed first and its source outlives it.
        EngineTestTree tree;
        buildOracleTree(tree, script["tree"], -1);
        qz::test::TreeStateViewer viewer(tree);
        int stepNumber = 0;
        for (const Json& step : script["steps"].items) {
            // An expand step goes straight to the state. Inserts and removes change only the tree,
            // and the state learns of them through the viewer's notifications. Whatever is neither
            // expand nor insert is run as a remove.
            const std::string& what = step["do"].text;
            if (what == "expand")
                viewer.state.setExpanded(tree.indexOf(step["id"].asInt()), step["on"].asBool());
            else if (what == "insert")
                tree.insert(step["parent"].asInt(), step["at"].asInt(), step["count"].asInt());
            else
                tree.remove(step["parent"].asInt(), step["first"].asInt(), step["last"].asInt());
            const std::string error = checkOracleRows(tree, viewer.state, step["expect"]);
            ++steps;
            if (!error.empty()) {
                // The first five failures are printed with their script line, later ones only
                // counted. A failed script stops at once, since its further steps would start from
                // a state already known to differ.
                if (++failures <= 5)
                    ADD_FAILURE() << "script " << scripts << " step " << stepNumber << " (" << what
                                  << "): " << error << "\n"
                                  << line;
                break;
            }
            ++stepNumber;
        }
        ++scripts;
    }
    EXPECT_EQ(failures, 0);
    // Lower bounds on the work done, so that an empty or cut-off case file can't pass by checking
    // nothing.
    EXPECT_GE(scripts, 300);
    EXPECT_GE(steps, 1000);
    EXPECT_GE(keys, 90);
}

} // namespace
