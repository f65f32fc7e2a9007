// Bad input for the tree view's interaction, run under the sanitizers: items removed in the middle of a drag,
// an edit and an animated scroll; a handler that redirects through a chain deeper than the redirect limit;
// paddings at the ends of their range; scroll positions far beyond 32 bits.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/DragData.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

class BadInputEditTree : public EngineTestTree {
public:
    // Each edit gets a fresh plain widget and line-free acceptance of its commit, so an edit here
    // ends only through what the view does when items go.
    QZWidget* createEditor(const ItemIndex&, int32_t, ItemSourceViewer*) override { return new QZWidget(); }
    bool commitEditor(const ItemIndex&, int32_t, QZWidget*) override { return true; }
};

// Accepts and redirects in the same answer, whatever the target. It never ends a chain of
// questions itself: the view has to stop at its limit or at the top level.
class AlwaysRedirect : public TreeDragHandler {
public:
    bool canStartDrag(QZTreeView*, const ItemIndex&) override { return true; }
    void collectDragItems(QZTreeView*, const ItemIndex& item, std::vector<ItemIndex>& out) override {
        out.push_back(item);
    }
    void dragLabelText(jx::ImmutableString&, const std::vector<ItemIndex>&, int32_t) override {}
    void onDragStarted(TreeDragData*) override {}
    void checkDrop(TreeDropAnswer& out, TreeDragData*, const ItemIndex&, int32_t, uint32_t) override {
        // Counts the first question as well as the redirected ones, hence the 1 + 64 in the test.
        ++asked;
        out.accept = 1;
        out.redirect = 1;
        out.expandOnHover = 1;
    }
    void drop(TreeDragData*, const ItemIndex&, int32_t, uint32_t) override { ++drops; }
    void onDragEnded() override {}
    int32_t asked = 0, drops = 0;
};

// A chain 0 > 1 > ... > 79 (all open), then 300 top-level leaves.
class TreeViewBadInput : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        int32_t parent = -1;
        // Each new item becomes the parent of the next, so an id in the chain equals its depth.
        // The leaves added afterwards have ids 80 to 379.
        for (int32_t i = 0; i < 80; ++i)
            parent = tree.add(parent);
        for (int32_t i = 0; i < 300; ++i)
            tree.add(-1);
        view = new QZTreeView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setAutoExpand(true);
        view->setEditing(true);
        view->setItemSource(&tree, &delegate);
        pass();
        // The view takes part only in drags that carry a TreeDragData, so without this the drag
        // events would be refused before any handler is asked.
        payload.data.payload = std::make_unique<TreeDragData>();
    }
    // The view dies first, while the tree and delegate it points to still exist as members of the
    // fixture.
    void TearDown() override {
        QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    // Lays out at once instead of waiting for a frame, so a test sees the result of its change on
    // the next line.
    void pass() {
        view->invalidate(3, false);
        view->layoutNow();
    }
    WidgetEvent dragOver(uint32_t type, int32_t id) {
        WidgetEvent e(type);
        QZVirtualTreeRow* row = view->rowForItem(tree.indexOf(id));
        // An item that is gone or scrolled away has no row; the event then goes to the view
        // itself. The cast gives both branches one pointer type.
        e.target = row ? static_cast<QZWidget*>(&row->innerRow) : view;
        e.y = 10;
        e.payload = &payload;
        return e;
    }

    BadInputEditTree tree;
    test::FixedRowCellDelegate delegate;
    DragDataObject payload;
    QZTreeView* view = nullptr;
};

TEST_F(TreeViewBadInput, RedirectsStopAfterSixtyFour) {
    AlwaysRedirect handler;
    view->dragHandler = &handler;
    ASSERT_TRUE(view->engine.revealItem(tree.indexOf(79)).isValid());
    // Item 79 lies far below the 300 pixel view. Without the scroll it would have no row, and the
    // event would miss it.
    view->engine.scrollItemIntoView(tree.indexOf(79), 0);
    pass();
    ASSERT_NE(view->rowForItem(tree.indexOf(79)), nullptr);
    view->handleDragEvent(dragOver(EventType::DragOver, 79));
    // Item 79 is asked first, then 64 parents, ending at item 15. Fifteen ancestors are left, so
    // it is the limit that stops the chain and not the top level.
    EXPECT_EQ(handler.asked, 1 + 64);
}

TEST_F(TreeViewBadInput, ItemsRemovedMidDragMidEditAndMidScroll) {
    AlwaysRedirect handler;
    view->dragHandler = &handler;
    view->handleDragEvent(dragOver(EventType::DragOver, 2));
    // Mid-drag: the chain goes while it is marked and its item springs.
    tree.remove(-1, 0, 0);
    pass();
    // The drag goes on over a leaf that survived, so the view has to let go of what it kept for
    // the removed chain.
    view->handleDragEvent(dragOver(EventType::DragOver, 100));
    view->handleDragEvent(dragOver(EventType::DragDrop, 100));
    EXPECT_EQ(view->dropTargetRow.get(), nullptr);
    pass();

    // Mid-edit: the edited item goes.
    ASSERT_TRUE(view->beginInlineEdit(tree.indexOf(90), 0));
    // The row is read after the chain has gone: item 90 is now row 10, and rows 8 to 12 take items
    // 88 to 92 away, neighbours included.
    const int32_t edited = tree.indexOf(90).row;
    tree.remove(-1, edited - 2, edited + 2);
    pass();
    EXPECT_FALSE(view->isEditing());

    // Mid-scroll: the item an animated scroll heads for goes.
    view->animateScrollItemIntoView(tree.indexOf(300));
    const int32_t target = tree.indexOf(300).row;
    tree.remove(-1, target - 50, target + 50);
    // Several layouts give the animation the chance to step on after its goal has gone.
    for (int i = 0; i < 5; ++i)
        pass();
    EXPECT_FALSE(view->scrollTargetItem.isValid());
}

TEST_F(TreeViewBadInput, ExtremePaddingsAndScrollPositions) {
    const int32_t paddings[] = {INT32_MIN, -1, 0, 32767, INT32_MAX};
    // The cast widens before the shift; shifting a plain int by 40 would be undefined.
    const int64_t positions[] = {INT64_MIN, -1, 0, int64_t(1) << 40, INT64_MAX};
    for (int32_t p : paddings) {
        for (int64_t position : positions) {
            view->setScrollPosition(0, position, true);
            pass();
            view->engine.scrollItemIntoView(tree.indexOf(200), p);
            pass();
            // A sum that wrapped around would show up as a position below 0 or above the maximum.
            EXPECT_GE(view->scrollInfo.y, 0);
            EXPECT_LE(view->scrollInfo.y, view->scrollInfo.maxY);
            const int64_t target = view->engine.scrollTargetFor(tree.indexOf(10), p);
            EXPECT_GE(target, 0);
            EXPECT_LE(target, view->scrollInfo.maxY);
        }
        // No expectation follows this scroll: it only has to get through the arithmetic without a
        // sanitizer report.
        view->setFocusScrollPadding(p);
        view->scrollItemIntoView(tree.indexOf(150));
        pass();
    }
    // Calls the scroll arithmetic directly with a hand-made frame, since no tree in this fixture
    // is tall enough to reach such values.
    TreeScrollFrame f;
    f.position = INT64_MAX / 4;
    f.maximum = INT64_MAX / 2;
    f.viewport = INT32_MAX;
    f.padding = INT32_MAX;
    EXPECT_LE(scrollTargetForRowTop(f, INT64_MAX / 8, INT32_MAX, INT32_MAX), f.maximum);
    EXPECT_LE(scrollTargetForFlatRow(f, 1.0e9, INT64_MAX / 1024, INT32_MAX, INT32_MAX), f.maximum);
}

} // namespace
} // namespace qz::testing
