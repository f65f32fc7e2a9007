// Inserted rows growing in on the headless backend, driven on a settable clock: which insertions animate, the
// order rows grow in, the effects' opacity and scale, the limit of running animations, and the end state.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/RenderTransform.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

constexpr double kDuration = 0.4;

class TreeRowAnimTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ui->now = 10.0;
        for (int i = 0; i < 40; ++i)
            tree.add(-1);
        view = new QZTreeView();
        mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
        view->setRect({0, 0, 200, 300});
        view->setRowSpacing(0);
        view->setInsertAnim(true);
        view->setRowAnimDuration(kDuration);
        view->setRowAnimEasing(jx::Easing::Linear);
        view->setItemSource(&tree, &delegate);
        pass();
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
    void frame(double dt) {
        ui->now += dt;
        ui->animations.update();
        pass();
    }
    // Inserts `count` rows at `at` and runs the first frame (the clock starts there).
    void insertAndStart(int32_t at, int32_t count) {
        tree.insert(-1, at, count);
        frame(0.0);
    }
    QZVirtualTreeRow* rowAt(int32_t at) { return view->rowForItem(tree.child(at, tree.indexOf(-1))); }

    EngineTestTree tree;
    test::FixedRowCellDelegate delegate;
    QZTreeView* view = nullptr;
};

TEST_F(TreeRowAnimTest, OnlyInsertionsBesideShownRowsAnimate) {
    struct Case {
        const char* what;
        int32_t at;
        bool animates;
    } cases[] = {
        {"in the middle of the viewport", 5, true},
        {"at the top", 0, true},
        {"just below the viewport's last row", 16, false},
        {"far below", 35, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree.insert(-1, c.at, 5);
        EXPECT_EQ(view->rowAnims.size() == 1, c.animates);
        view->finishAllRowAnimations();
        pass();
        tree.remove(-1, c.at, c.at + 4);
        pass();
    }
}

TEST_F(TreeRowAnimTest, RowsGrowOneAfterAnother) {
    insertAndStart(5, 5);
    ASSERT_EQ(view->rowAnims.size(), 1u);
    // Linear easing: at half the duration half of the 5 rows show, the first ones first.
    // 5 rows of 20 px in 300 px: the size factor halves the base duration.
    const double duration = view->rowAnims[0]->duration;
    EXPECT_DOUBLE_EQ(duration, kDuration * 0.5);
    frame(duration * 0.5);
    EXPECT_NEAR(view->rowAnims[0]->revealed, 2.5, 1e-9);
    const int32_t expected[] = {20, 20, 10, 0, 0};
    for (int32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        QZVirtualTreeRow* row = rowAt(5 + i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getRect().h, expected[i]);
    }
    EXPECT_EQ(view->engine.rowTop(rowAt(10)), view->engine.rowTop(rowAt(5)) + 50) << "the rows below follow";
    frame(kDuration);
    EXPECT_TRUE(view->rowAnims.empty());
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rowAt(5 + i)->getRect().h, 20);
        EXPECT_EQ(rowAt(5 + i)->animatedHeight, -1) << "the override is gone";
    }
}

TEST_F(TreeRowAnimTest, EffectsFollowTheShownShare) {
    struct Case {
        const char* what;
        RowAnimEffect effect;
        float opacity;
        float scale;
    } cases[] = {
        {"collapse: height only", RowAnimEffect::Collapse, 1.0f, 1.0f},
        {"collapse-fade", RowAnimEffect::CollapseFade, 0.4f, 1.0f},
        {"slide-fade", RowAnimEffect::SlideFade, 0.4f, 1.0f},
        {"zoom-fade at 40 %: opacity 0.4, scale 0.76", RowAnimEffect::ZoomFade, 0.4f, 0.76f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setRowAnimEffect(c.effect);
        insertAndStart(5, 1);
        ASSERT_EQ(view->rowAnims.size(), 1u);
        frame(view->rowAnims[0]->duration * 0.4);
        QZVirtualTreeRow* row = rowAt(5);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->getRect().h, 8);
        EXPECT_NEAR(row->opacity, c.opacity, 1e-6);
        const RenderTransform* t = row->getRenderTransform();
        EXPECT_NEAR(t ? t->scale : 1.0f, c.scale, 1e-6);
        frame(kDuration);
        EXPECT_NEAR(row->opacity, 1.0f, 1e-6) << "put back at the end";
        tree.remove(-1, 5, 5);
        pass();
    }
}

TEST_F(TreeRowAnimTest, SixteenRunningAnimationsRefuseMore) {
    view->setRect({0, 0, 200, 800});
    pass();
    for (int i = 0; i < 16; ++i) {
        tree.insert(-1, 1 + 2 * i, 1);
        pass();
    }
    ASSERT_EQ(view->rowAnims.size(), 16u);
    tree.insert(-1, 3, 1);
    EXPECT_EQ(view->rowAnims.size(), 16u) << "the 17th shows at once";
    frame(0.0);
    frame(kDuration * 2);
    EXPECT_TRUE(view->rowAnims.empty());
    EXPECT_EQ(view->visibleRowCount(), 57);
}

TEST_F(TreeRowAnimTest, CollapseFinishesTheGrowthInside) {
    const int32_t parent = 2;
    for (int i = 0; i < 3; ++i)
        tree.add(parent);
    view->setItemExpanded(tree.indexOf(parent), true);
    pass();
    tree.insert(parent, 1, 2); // inside the open subtree
    tree.insert(-1, 0, 1);     // outside it
    ASSERT_EQ(view->rowAnims.size(), 2u);
    frame(0.0);
    view->setExpandAnim(true);
    view->setItemExpanded(tree.indexOf(parent), false);
    ASSERT_EQ(view->runningExpandAnimations(), 1);
    ASSERT_EQ(view->rowAnims.size(), 1u) << "the growth inside ended, the one outside runs on";
    EXPECT_EQ(view->rowAnims[0]->firstItem.index(), tree.child(0, tree.indexOf(-1)));
}

TEST_F(TreeRowAnimTest, ViewDiesWithRunningAnimations) {
    for (int i = 0; i < 8; ++i) {
        tree.insert(-1, 1 + 3 * i, 2);
        pass();
    }
    view->setExpandAnim(true);
    for (int i = 0; i < 8; ++i) {
        const int32_t parent = tree.add(-1);
        tree.add(parent);
    }
    pass();
    ASSERT_FALSE(view->rowAnims.empty());
    QZWidget::die(view);
    view = new QZTreeView();
    mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    frame(0.1); // the manager holds nothing that points at the dead view
    EXPECT_EQ(ui->animations.runningCount(), 0);
}

} // namespace
} // namespace qz::testing
