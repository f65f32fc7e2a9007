// The selection model against the Python model of its behaviour: hypothesis-drawn scripts of clicks,
// toggles, shift and ctrl+shift extensions, range operations, commits and clears mixed with inserts,
// removals, sorts and resets on a two-level tree. After every step the selected ids, the current id and
// the notifications (ranges as ids) must equal the model's.
#include "qz/models/ItemSelectionSource.h"

#include "qz/models/tests/OracleJson.h"
#include "qz/models/tests/SelectionRecorder.h"
#include "qz/models/tests/SelectionTestTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using qz::oracle::Json;
using qz::test::SelectionTestTree;

// Each top-level element is a pair of an id and its child ids, and array order becomes row order.
// The tree has two levels, so children are read as plain integers.
SelectionTestTree::Layout oracleLayout(const Json& tree) {
    SelectionTestTree::Layout layout;
    for (const Json& top : tree.items) {
        std::vector<int32_t> kids;
        for (const Json& kid : top[1].items)
            kids.push_back(kid.asInt());
        layout.push_back({top[0].asInt(), kids});
    }
    return layout;
}

// The pairs are copied as they stand, and their meaning depends on the caller: a removal passes
// first and last row, an insertion passes row and count.
qz::IndexRangeSet oraclePairs(const Json& list) {
    qz::IndexRangeSet set;
    for (const Json& p : list.items)
        set.push_back({p[0].asInt(), p[1].asInt()});
    return set;
}

std::vector<int32_t> oracleInts(const Json& list) {
    std::vector<int32_t> out;
    for (const Json& v : list.items)
        out.push_back(v.asInt());
    return out;
}

// Builds the same text the recorder writes, so events compare as strings: "sel reason [deselected]
// [selected]" or "cur reason old new". Any tag other than "sel" is read as a change of the current
// item.
std::vector<std::string> expectedEvents(const Json& events) {
    std::vector<std::string> out;
    for (const Json& e : events.items) {
        if (e[0].text == "sel")
            out.push_back("sel " + std::to_string(e[1].asInt()) + " " +
                          qz::test::idListText(oracleInts(e[2])) + " " +
                          qz::test::idListText(oracleInts(e[3])));
        else
            out.push_back("cur " + std::to_string(e[1].asInt()) + " " + std::to_string(e[2].asInt()) + " " +
                          std::to_string(e[3].asInt()));
    }
    return out;
}

// Applies one scripted action to the tree or to the selection. Tree changes never touch the
// selection directly here; it has to follow them through the source it is attached to. An unknown
// action does nothing, and the step's expectations are still checked afterwards.
void runOracleStep(SelectionTestTree& tree, qz::ItemSelectionSource& selection, const Json& step) {
    const std::string& what = step["do"].text;
    const auto op = qz::SelectOp(step["op"].asInt());
    const auto reason = qz::SelectReason(step["reason"].asInt());
    if (what == "current") {
        const int32_t id = step["id"].asInt(); // -1: no item
        selection.setCurrentItem(id == -1 ? qz::ItemIndex{} : tree.indexOf(id), op, reason,
                                 step["extend"].asBool());
    } else if (what == "apply") {
        qz::SelectionRangeList ranges;
        // Each entry is parent id, first row, last row. The parent is looked up at this moment, so
        // rows refer to the tree as earlier steps left it.
        for (const Json& r : step["ranges"].items)
            ranges.add(
                qz::SelectionRangeList::makeRange(tree.indexOf(r[0].asInt()), r[1].asInt(), r[2].asInt()));
        selection.applySelection(ranges, op, reason, step["extend"].asBool());
    } else if (what == "commit") {
        selection.commitPending();
    } else if (what == "clear") {
        selection.clearAll(true);
    } else if (what == "insert") {
        const std::vector<int32_t> ids = oracleInts(step["ids"]);
        // The ids name the new rows in order, so the model and the tree agree on what each
        // inserted row is called later.
        tree.insert(step["parent"].asInt(), oraclePairs(step["entries"]), ids);
    } else if (what == "remove") {
        tree.remove(step["parent"].asInt(), oraclePairs(step["ranges"]));
    } else if (what == "sort") {
        const std::vector<int32_t> order = oracleInts(step["order"]);
        tree.reorder(step["parent"].asInt(), order);
    } else if (what == "reset") {
        tree.reset(oracleLayout(step["tree"]));
    }
}

// Empty when the selection agrees with the model after the step.
std::string checkOracleStep(SelectionTestTree& tree, qz::ItemSelectionSource& selection,
                            const qz::test::SelectionRecorder& recorder, const Json& expect) {
    const std::vector<int32_t> wanted = oracleInts(expect["selected"]);
    std::vector<qz::ItemIndex> items;
    selection.collectSelectedItems(items);
    std::vector<int32_t> got;
    for (const qz::ItemIndex& item : items)
        got.push_back(SelectionTestTree::idOf(item));
    if (qz::test::idListText(got) != qz::test::idListText(wanted))
        return "selected " + qz::test::idListText(got) + ", model " + qz::test::idListText(wanted);
    const std::set<int32_t> wantedSet(wanted.begin(), wanted.end());
    // Asks about every id in the tree, so an item wrongly reported as selected is caught as well
    // as a missing one. This also holds the single lookup to the same answer as the collected
    // list.
    for (int32_t id : tree.allIds())
        if (selection.isSelected(tree.indexOf(id)) != (wantedSet.count(id) != 0))
            return "isSelected of " + std::to_string(id) + " is wrong";
    // With no current item the id is -1, the same value the scripts use for none.
    const int32_t current = SelectionTestTree::idOf(selection.currentItem());
    if (current != expect["current"].asInt())
        return "current " + std::to_string(current) + ", model " + std::to_string(expect["current"].asInt());
    const std::vector<std::string> events = expectedEvents(expect["events"]);
    // Count, order and content must all match, so a superfluous or repeated notification fails the
    // step too.
    if (recorder.events != events) {
        std::string text = "events:";
        for (const std::string& e : recorder.events)
            text += " {" + e + "}";
        text += "; model:";
        for (const std::string& e : events)
            text += " {" + e + "}";
        return text;
    }
    return {};
}

TEST(ItemSelectionOracle, FollowsTheModelThroughScripts) {
    std::ifstream in(QZ_SELECTION_CASES);
    ASSERT_TRUE(in.good()) << "missing " << QZ_SELECTION_CASES;
    std::string line;
    int scripts = 0;
    int steps = 0;
    int failures = 0;
    // Each line of the file is one complete script with its own starting tree.
    while (std::getline(in, line)) {
        qz::oracle::JsonReader reader(line);
        const Json script = reader.read();
        ASSERT_TRUE(reader.ok()) << "line " << scripts + 1;
        // Every script gets a new tree, selection and recorder, so nothing carries over. They are
        // destroyed in reverse order: recorder, selection, tree.
        SelectionTestTree tree(oracleLayout(script["tree"]));
        qz::ItemSelectionSource selection;
        selection.setSource(&tree);
        qz::test::SelectionRecorder recorder;
        qz::ItemSelectionSource::setSelectionViewer(&recorder, &selection);
        int stepNumber = 0;
        for (const Json& step : script["steps"].items) {
            // Drops the events of the previous step, and for the first step those of attaching, so
            // the comparison sees this step alone.
            recorder.events.clear();
            runOracleStep(tree, selection, step);
            const std::string error = checkOracleStep(tree, selection, recorder, step["expect"]);
            ++steps;
            if (!error.empty()) {
                // Only the first five failures are printed, with the whole script line for replay;
                // the rest are still counted for the check at the end.
                if (++failures <= 5)
                    ADD_FAILURE() << "script " << scripts << " step " << stepNumber << " (" << step["do"].text
                                  << "): " << error << "\n"
                                  << line;
                // Once the two states differ, later steps would only repeat the same mismatch, so
                // the rest of the script is skipped.
                break;
            }
            ++stepNumber;
        }
        ++scripts;
    }
    EXPECT_EQ(failures, 0);
    // The exact script count and the minimum of steps keep a truncated or empty case file from
    // passing.
    EXPECT_EQ(scripts, 400);
    EXPECT_GT(steps, 3000);
}

} // namespace
