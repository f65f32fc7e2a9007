// The tree view's selected rows on the headless backend: every row the passes make, new, taken back from the
// parking list or from the pool, shows the selected state exactly when the selection holds its item, through
// scrolling rows out and back, expanding above them, full rebuilds and selection changes while one is
// pending.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/widgets/listviews/tests/TreeViewFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// 200 top-level items (ids 0..199) of 20-pixel rows in a 400-pixel viewport; item 1 has five children (ids
// 200..204), so that rows 0..9 still show once it is open.
class TreeViewSelectedRows : public TreeViewFixture {
protected:
    void SetUp() override {
        TreeViewFixture::SetUp();
        for (int32_t i = 0; i < 200; ++i)
            tree.add(-1);
        for (int32_t i = 0; i < 5; ++i)
            tree.add(1);
        showView({0, 0, 200, 400});
        pass();
    }
    void addToSelection(int32_t id) {
        view->selection.selectItem(tree.indexOf(id), SelectOpUnion, SelectReasonClick, false);
    }
    void scrollTo(int64_t y) {
        view->setScrollPosition(0, y, true);
        pass();
    }
    // The ids of every row in the view (nested containers included) whose inner row shows as selected.
    std::vector<int32_t> selectedRowIds() {
        std::vector<int32_t> ids;
        collect(view->container, ids);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    static void collect(QZTreeViewContainer& c, std::vector<int32_t>& ids) {
        for (QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
            auto* row = static_cast<QZVirtualTreeRow*>(w);
            if (row->innerRow.state & StateBits::Selected) ids.push_back(EngineTestTree::idOf(row->index));
            if (row->childContainer) collect(*row->childContainer, ids);
        }
    }
};

TEST_F(TreeViewSelectedRows, EveryRowMadeAgainShowsTheSelectionItHolds) {
    // Three rows picked one by one: the last pick is still a pending union over the first two.
    for (int32_t id : {3, 5, 8})
        addToSelection(id);
    pass();
    ASSERT_NE(view->selection.pendingOperation(), SelectOpNone);
    EXPECT_EQ(selectedRowIds(), (std::vector<int32_t>{3, 5, 8}));

    // Out of the bands and back: the rows are made again (from the pool) for the same items.
    scrollTo(3000);
    ASSERT_EQ(rowOf(3), nullptr) << "the selected rows left";
    EXPECT_EQ(selectedRowIds(), std::vector<int32_t>{});
    scrollTo(0);
    ASSERT_NE(rowOf(8), nullptr);
    EXPECT_EQ(selectedRowIds(), (std::vector<int32_t>{3, 5, 8}));

    // The committed ranges alone serve once the gesture is folded in.
    view->selection.commitPending();
    scrollTo(3000);
    scrollTo(0);
    EXPECT_EQ(selectedRowIds(), (std::vector<int32_t>{3, 5, 8}));

    // Opening an item above them moves their rows and makes new ones for its children.
    view->setItemExpanded(tree.indexOf(1), true);
    pass();
    ASSERT_NE(rowOf(202), nullptr);
    ASSERT_NE(rowOf(8), nullptr);
    EXPECT_EQ(selectedRowIds(), (std::vector<int32_t>{3, 5, 8}));

    // A full rebuild makes every row again.
    view->engine.requestRebuild();
    pass();
    ASSERT_NE(rowOf(8), nullptr);
    EXPECT_EQ(selectedRowIds(), (std::vector<int32_t>{3, 5, 8}));

    // A child selected while a rebuild is pending shows once the rows are made.
    view->engine.requestRebuild();
    addToSelection(203);
    pass();
    EXPECT_EQ(selectedRowIds(), (std::vector<int32_t>{3, 5, 8, 203}));
}

TEST_F(TreeViewSelectedRows, RowsTakenBackInThePassFollowAChangeOfSelection) {
    struct Case {
        const char* name;
        std::vector<int32_t> before; // selected when the rows are made first
        std::vector<int32_t> after;  // selected while a rebuild is pending
    };
    const Case cases[] = {
        {"one row deselected, one added", {2, 4}, {4, 6}},
        {"everything deselected", {0, 1, 2}, {}},
        {"a selection made from none", {}, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->selection.clearAll(true);
        for (int32_t id : c.before)
            addToSelection(id);
        pass();
        EXPECT_EQ(selectedRowIds(), c.before);
        view->engine.requestRebuild();
        view->selection.clearAll(true);
        for (int32_t id : c.after)
            addToSelection(id);
        pass();
        EXPECT_EQ(selectedRowIds(), c.after);
    }
}

// A row released in a pass and claimed back for its item in the same pass follows the selection as it is
// then, also when it changed while the row was out of its container.
TEST_F(TreeViewSelectedRows, ARowTakenBackFromTheParkingListFollowsTheSelection) {
    struct Case {
        const char* name;
        bool before;
        bool after;
    };
    const Case cases[] = {{"selected while parked", false, true}, {"deselected while parked", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->selection.clearAll(true);
        if (c.before) addToSelection(4);
        pass();
        QZVirtualTreeRow* row = rowOf(4);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ((row->innerRow.state & StateBits::Selected) != 0, c.before);
        view->engine.beginParking();
        view->removeRow(row);
        if (c.after)
            addToSelection(4);
        else
            view->selection.clearAll(true);
        QZVirtualTreeRow* back = view->getOrCreateRow(tree.indexOf(4), 0);
        EXPECT_EQ(back, row) << "the same widget";
        EXPECT_EQ((back->innerRow.state & StateBits::Selected) != 0, c.after);
        view->recycleRow(back);
        view->engine.endParking();
        view->engine.markNeedsFill();
        pass();
        ASSERT_NE(rowOf(4), nullptr);
        EXPECT_EQ((rowOf(4)->innerRow.state & StateBits::Selected) != 0, c.after);
    }
}

} // namespace
} // namespace qz::testing
