// The tree view's scroll position while animations run, on the headless backend driven on a settable clock:
// a subtree opening in the viewport keeps the position on the item that stays still, and a plain scroll
// while rows grow in keeps the position the user scrolled to instead of the estimate's.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

constexpr double kEstimateFrame = 1.0 / 60.0;

// Rows of 10 px for even ids and 30 px for odd ones: the estimate (their average) fits no row.
class AlternatingCell : public QZWidget {
    QZOBJECT(AlternatingCell, QZWidget)

public:
    explicit AlternatingCell(int32_t h) : height(h) {}
    PreferredSize getPreferredContentSize(uint32_t) override {
        return {10, 40, kUnboundedSize, height, height, height, 0};
    }
    int32_t height;
};

class AlternatingDelegate : public test::CellOnlyDelegate {
public:
    QZWidget* createItemWidget(ItemSource*, const ItemIndex& index, int32_t, QZWidget* existing,
                               ItemSourceViewer*, int32_t* span) override {
        *span = 1;
        const int32_t h = EngineTestTree::idOf(index) % 2 == 0 ? 10 : 30;
        if (auto* cell = existing ? typedCast<AlternatingCell>(existing) : nullptr) {
            if (cell->height != h) {
                cell->height = h;
                cell->invalidate(2, false);
            }
            return existing;
        }
        return new AlternatingCell(h);
    }
};

// 200 top-level items (ids 0..199); item 31 has twelve children.
class TreeViewEstimateAnim : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ui->now = 10.0;
        for (int32_t i = 0; i < 200; ++i)
            tree.add(-1);
        for (int32_t i = 0; i < 12; ++i)
            tree.add(31);
        view = new QZTreeView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setRowSpacing(0);
        view->setExpandAnim(true);
        view->setExpandAnimDuration(0.4);
        view->setInsertAnim(true);
        view->setRowAnimDuration(0.4);
        view->setRowAnimEasing(jx::Easing::Linear);
        view->setItemSource(&tree, &delegate);
        settleEstimate();
    }
    void TearDown() override {
        QZWidget::die(view);
        settle();
        ToolkitFixture::TearDown();
    }
    void pass() {
        view->invalidate(3, false);
        view->layoutNow();
    }
    void frame(double dt = kEstimateFrame) {
        ui->now += dt;
        ui->animations.update();
        pass();
    }
    // Passes until the row-height estimate has converged.
    void settleEstimate() {
        for (int i = 0; i < 200; ++i) {
            pass();
            if (!view->engine.relayoutOnly) return;
        }
    }
    void scrollTo(int64_t y) {
        view->setScrollPosition(0, y, true);
        pass();
        settleEstimate();
    }
    QZVirtualTreeRow* rowOf(int32_t id) { return view->rowForItem(tree.indexOf(id)); }

    EngineTestTree tree;
    AlternatingDelegate delegate;
    QZTreeView* view = nullptr;
};

TEST_F(TreeViewEstimateAnim, AnOpeningSubtreeKeepsThePositionOnTheItemThatStaysStill) {
    scrollTo(500);
    QZVirtualTreeRow* row = rowOf(31);
    ASSERT_NE(row, nullptr);
    const int64_t top = view->engine.rowTop(row);
    ASSERT_GT(top, 60) << "the item opens well inside the viewport, rows of both heights above it";
    view->setItemExpanded(tree.indexOf(31), true);
    ASSERT_EQ(view->runningExpandAnimations(), 1);
    for (int i = 0; i < 6 && view->runningExpandAnimations() > 0; ++i) {
        SCOPED_TRACE(i);
        frame();
        row = rowOf(31);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(view->engine.rowTop(row), top) << "the item stays where it was";
        // The item's flat row (31: nothing above it is open) at the estimated height, less its distance from
        // the viewport top.
        const double h = view->estimatedRowHeight;
        EXPECT_EQ(view->scrollInfo.y, std::llround(31.0 * h) - top);
        EXPECT_GE(view->scrollInfo.maxY, view->scrollInfo.y);
    }
}

TEST_F(TreeViewEstimateAnim, AScrollWhileRowsGrowInKeepsTheScrolledPosition) {
    scrollTo(500);
    QZVirtualTreeRow* row = rowOf(31);
    ASSERT_NE(row, nullptr);
    // Rows inserted beside a shown row grow in.
    tree.insert(-1, 31, 4);
    frame(0.0);
    ASSERT_EQ(view->rowAnims.size(), 1u);
    frame();
    struct Case {
        const char* name;
        int64_t by;
    };
    const Case cases[] = {{"down a little", 7}, {"down more", 23}, {"back up", -11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(view->rowAnims.empty()) << "still growing";
        const int64_t before = view->scrollInfo.y;
        view->setScrollPosition(0, before + c.by, true);
        pass();
        EXPECT_EQ(view->scrollInfo.y, before + c.by);
    }
}

} // namespace
} // namespace qz::testing
