// The tree's positioning passes and sticky rows on the headless backend: revealing an item under collapsed
// ancestors, scrolling an item into view below the pinned band (with and without a row to measure), anchoring
// and aligning an item's row, the deferred target, and which rows stick where as the view scrolls.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// Rows 20 px tall without row spacing in a 300-px viewport.
class TreePositioningTest : public ToolkitFixture {
protected:
    QZWidget* hitSink = nullptr;
    void SetUp() override {
        ToolkitFixture::SetUp();
        view = new QZTreeView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setRowSpacing(0);
    }
    void TearDown() override {
        if (view) QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    void attach() {
        view->setItemSource(&tree, &delegate);
        pass();
    }
    void pass() {
        view->invalidate(3, false);
        view->layoutNow();
    }
    void scrollTo(int64_t position) {
        view->setScrollPosition(0, position, true);
        pass();
    }
    void expand(int32_t id) {
        view->setItemExpanded(tree.indexOf(id), true);
        pass();
    }
    int32_t viewport() const { return view->container.getRect().h; }
    // The top of an item's row in the viewport; INT64_MIN without a row or while only its children show.
    int64_t topOf(int32_t id) {
        QZVirtualTreeRow* row = view->rowForItem(tree.indexOf(id));
        if (!row || row->ownLineHidden) return INT64_MIN;
        return view->engine.rowTop(row);
    }
    // The pinned rows as (item id, pin y); each one's cells must sit at its pin y in the viewport.
    std::vector<std::pair<int32_t, int32_t>> pins() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const QZTreeView::StickyRow& s : view->stickyRows) {
            auto* row = static_cast<QZVirtualTreeRow*>(s.row.get());
            if (!row) continue;
            EXPECT_TRUE(row->pinned);
            EXPECT_EQ(row->innerRow.getRect().y, row->pinOffset) << "the cells sit at the pin offset";
            EXPECT_EQ(view->engine.rowTop(row) + row->pinOffset, s.pinY)
                << "and at the pin y in the viewport";
            out.emplace_back(EngineTestTree::idOf(row->index), s.pinY);
        }
        return out;
    }
    // Parents 0..`parents`-1 at the top level, each with `children` leaves.
    void buildFlatParents(int32_t parents, int32_t children) {
        std::vector<int32_t> ids;
        for (int32_t i = 0; i < parents; ++i)
            ids.push_back(tree.add(-1));
        for (int32_t p : ids)
            for (int32_t i = 0; i < children; ++i)
                tree.add(p);
    }

    EngineTestTree tree;
    test::FixedRowCellDelegate delegate;
    QZTreeView* view = nullptr;
};

// Item 0 > 1 > 2 > 3 (leaf), all collapsed, below 200 top-level rows.
TEST_F(TreePositioningTest, RevealOpensEveryCollapsedAncestorAndScrollsToTheItem) {
    for (int32_t i = 0; i < 200; ++i)
        tree.add(-1);
    const int32_t a = tree.add(150), b = tree.add(a), c = tree.add(b), leaf = tree.add(c);
    attach();
    ASSERT_FALSE(view->isItemExpanded(tree.indexOf(a)));
    EXPECT_EQ(view->engine.revealItem(tree.indexOf(leaf)), tree.indexOf(leaf));
    for (int32_t id : {a, b, c})
        EXPECT_TRUE(view->isItemExpanded(tree.indexOf(id))) << id;
    view->engine.scrollItemIntoView(tree.indexOf(leaf), 0);
    const int64_t top = topOf(leaf);
    ASSERT_NE(top, INT64_MIN) << "the item has a row";
    EXPECT_GE(top, view->stickyHeight);
    EXPECT_LE(top + 20, viewport());

    // What cannot be revealed: the root, no item, a nested item of a flat view.
    EXPECT_FALSE(view->engine.revealItem(view->rootItemIndex()).isValid());
    EXPECT_FALSE(view->engine.revealItem({}).isValid());
    EXPECT_EQ(view->engine.revealItem(tree.indexOf(7)), tree.indexOf(7)) << "a top-level item";
    view->setTree(false);
    pass();
    EXPECT_FALSE(view->engine.revealItem(tree.indexOf(leaf)).isValid());
}

// Scrolling an item into view with a row to measure and without one: already visible moves nothing; above
// lands below the sticky band plus the padding; below ends the padding above the bottom.
TEST_F(TreePositioningTest, ScrollIntoViewKeepsTheItemBelowTheBandWithItsPadding) {
    buildFlatParents(3, 100); // parents 0, 1, 2; children of 1 are ids 103..202
    attach();
    expand(1);
    struct Case {
        const char* what;
        int64_t start;
        int32_t item;
        int32_t padding;
        int64_t expectedTop; // in the viewport; -1: unchanged
    };
    // Item 1 at flat 1, its children from flat 2: child k (id 103 + k) at y 40 + 20 k.
    const Case cases[] = {
        {"visible below the band", 500, 103 + 30, 10, -1},
        {"above the viewport, a row", 700, 103 + 25, 10, 20 + 10},
        {"above, no row", 1700, 103 + 5, 10, 20 + 10},
        {"below the viewport, a row", 0, 103 + 16, 10, 300 - 10 - 20},
        {"below, no row", 0, 103 + 90, 7, 300 - 7 - 20},
        {"the first item above: the tree's start", 1700, 0, 15, 0},
        {"a huge padding above stays within half the viewport", 1700, 103 + 40, 30000, 150},
        {"a huge padding below stays within half the viewport", 0, 103 + 90, 30000, 300 - 150 - 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scrollTo(c.start);
        const int64_t before = topOf(c.item);
        const int64_t position = view->scrollInfo.y;
        view->engine.scrollItemIntoView(tree.indexOf(c.item), c.padding);
        view->layoutNow();
        if (c.expectedTop < 0) {
            EXPECT_EQ(view->scrollInfo.y, position);
            EXPECT_EQ(topOf(c.item), before);
        } else {
            EXPECT_EQ(topOf(c.item), c.expectedTop);
        }
        EXPECT_GE(topOf(c.item), view->stickyHeight) << "never under the pinned band";
        EXPECT_LE(topOf(c.item) + 20, viewport());
    }
}

TEST_F(TreePositioningTest, AScrollTargetPutOffRunsAtTheNextPass) {
    buildFlatParents(3, 100);
    attach();
    expand(1);
    view->engine.pendingScrollTarget.assign(tree.indexOf(103 + 80));
    view->engine.pendingScrollPadding = 0;
    view->engine.markRefill();
    view->layoutNow();
    EXPECT_TRUE(view->engine.pendingScrollTarget.isEmpty()) << "consumed";
    EXPECT_EQ(topOf(103 + 80), 300 - 20);
}

TEST_F(TreePositioningTest, AnchoringAndAligningPlaceTheRow) {
    buildFlatParents(3, 100);
    attach();
    expand(1);
    scrollTo(1000);
    view->engine.anchorItemAtTop(tree.indexOf(103 + 70), 40);
    EXPECT_EQ(topOf(103 + 70), 40);
    EXPECT_EQ(pins().size(), 1u) << "the band is chosen again: item 1 stays pinned";

    // Alignment 1 centres the cells, 2 puts the row at the bottom, others at 0.
    view->engine.placeItemRow(tree.indexOf(103 + 50), 1, 0);
    EXPECT_EQ(topOf(103 + 50), (300 - 20) / 2);
    view->engine.placeItemRow(tree.indexOf(103 + 50), 2, -5);
    EXPECT_EQ(topOf(103 + 50), 300 - 5 - 20);
    view->engine.placeItemRow(tree.indexOf(103 + 50), 9, 77);
    EXPECT_EQ(topOf(103 + 50), 0);

    // An item hidden under a collapsed parent is not anchored.
    view->setItemExpanded(tree.indexOf(1), false);
    pass();
    const int64_t position = view->scrollInfo.y;
    view->engine.anchorItemAtTop(tree.indexOf(103 + 5), 0);
    EXPECT_EQ(view->scrollInfo.y, position);

    // When the whole tree fits, the tree shows from its first row instead.
    view->setItemExpanded(tree.indexOf(1), false);
    pass();
    view->setRect({0, 0, 200, 600});
    pass();
    view->engine.anchorItemAtTop(tree.indexOf(2), 100);
    EXPECT_EQ(topOf(0), 0);
    EXPECT_EQ(topOf(2), 40);
}

// Parents 0, 1, 2 with 30 children each, parent 1 expanded: the sticky band as the view scrolls.
TEST_F(TreePositioningTest, StickyRowsPinPushUpAndRelease) {
    buildFlatParents(30, 30);
    attach();
    expand(0);
    expand(1);
    // Flat rows: 0 at 0, its children 1..30, 1 at 31 x 20 = 620, its children to 61, 2 at 62 x 20 = 1240.
    using Pin = std::pair<int32_t, int32_t>;
    struct Case {
        const char* what;
        int64_t position;
        std::vector<Pin> pinned;
        int32_t height;
    };
    const Case cases[] = {
        {"none at offset 0", 0, {}, 0},
        {"inside the first parent's children", 100, {{0, 0}}, 20},
        {"the last child pushes the header up", 610, {{0, -10}}, 10},
        {"one pixel left", 619, {{0, -19}}, 1},
        {"the next parent's line at the top", 620, {{1, 0}}, 20},
        {"inside the next parent", 700, {{1, 0}}, 20},
        {"past every expanded row", 1240, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scrollTo(c.position);
        ASSERT_EQ(view->scrollInfo.y, c.position);
        EXPECT_EQ(pins(), c.pinned);
        EXPECT_EQ(view->stickyHeight, c.height);
    }
    // Rows that leave the band let go of their cells.
    scrollTo(100);
    QZVirtualTreeRow* header = view->rowForItem(tree.indexOf(0));
    ASSERT_TRUE(header && header->pinned);
    scrollTo(0);
    EXPECT_FALSE(header->pinned);
    EXPECT_EQ(header->innerRow.getRect().y, 0);
}

// a > b > c > d (a leaf), a, b and c expanded, each with 20 leaves after its nested child.
TEST_F(TreePositioningTest, StickyRowsStopAtTheLimitHalfTheViewportAndInFlatViews) {
    const int32_t a = tree.add(-1);
    const int32_t b = tree.add(a);
    const int32_t c = tree.add(b);
    tree.add(c);
    for (int32_t p : {a, b, c})
        for (int32_t i = 0; i < 20; ++i)
            tree.add(p);
    for (int32_t i = 0; i < 10; ++i)
        tree.add(-1);
    attach();
    for (int32_t id : {a, b, c})
        expand(id);
    struct Case {
        const char* what;
        int32_t maxRows;
        int32_t viewHeight;
        bool sticky;
        bool tree;
        std::vector<int32_t> pinned;
    };
    const Case cases[] = {
        {"three nested, limit 7", 7, 300, true, true, {a, b, c}},
        {"limit 2 of 3", 2, 300, true, true, {a, b}},
        {"a 100-px viewport holds two lines in its upper half", 7, 100, true, true, {a, b}},
        {"a 70-px viewport holds one", 7, 70, true, true, {a}},
        {"sticky scroll off", 7, 300, false, true, {}},
        {"flat view", 7, 300, true, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        view->setStickyMaxRows(k.maxRows);
        view->setStickyScroll(k.sticky);
        view->setTree(k.tree);
        view->setRect({0, 0, 200, k.viewHeight});
        pass();
        // Scrolled into the leaves of item c (flat 4 to 23).
        scrollTo(8 * 20 + 5);
        std::vector<int32_t> ids;
        for (const auto& p : pins())
            ids.push_back(p.first);
        EXPECT_EQ(ids, k.pinned);
        EXPECT_EQ(view->stickyHeight, int32_t(k.pinned.size()) * 20);
        EXPECT_LE(view->stickyHeight, viewport() / 2);
    }
}

// Pressing down through an open tree with sticky rows: once warm, a press (selection, scrolling the current
// item into view, the row pass, the sticky walk) and a hit test over the band allocate nothing.
TEST_F(TreePositioningTest, WarmDownPressesStickyWalksAndHitTestsAllocateNothing) {
    buildFlatParents(50, 40);
    view->setAutoExpand(true);
    view->setFocusScrollPadding(10);
    attach();
    view->selection.setCurrentItem(tree.indexOf(0), SelectOpReplace, SelectReasonUnknown, false);
    WidgetEvent down(EventType::KeyDown);
    down.specialKey = KeyCode::Down;
    down.target = view;
    const auto press = [&] {
        view->onEvent(down);
        view->layoutNow();
    };
    for (int i = 0; i < 400; ++i)
        press();
    uint64_t allocations = 0;
    int pinnedPresses = 0;
    for (int i = 0; i < 400; ++i) {
        allocations += qz::test::allocationsDuring([&] {
            press();
            view->engine.updateStickyRows();
            hitSink = view->findChildAt({50, 5}, true, nullptr);
        });
        pinnedPresses += view->stickyHeight > 0 ? 1 : 0;
        const int64_t top = topOf(EngineTestTree::idOf(view->selection.currentItem()));
        EXPECT_GE(top, view->stickyHeight) << "the current item shows below the band";
        EXPECT_LE(top + 20, viewport());
    }
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(pinnedPresses, 300) << "the band was there";
}

} // namespace
} // namespace qz::testing
