// Inserted rows growing in and removed rows shrinking out as ghosts, on the headless backend driven on a
// settable clock: which changes animate, the order rows grow and shrink in, the effects' opacity and scale,
// ghosts handed on and ignoring the pointer, changes under a running insertion, the scroll range and jumps
// counting rows as shown, the limit of running animations, settings outside their range, and the end state.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/RenderTransform.h"
#include "qz/widgets/listviews/tests/TreeViewFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// Base duration in seconds, before the size factor shortens it for small changes. As a frame step
// it is longer than the row animations in these tests last, so frame(kDuration) runs them to their
// end.
constexpr double kDuration = 0.4;

// 40 top-level items of 20-px rows in a 300-px viewport; insertions animate linearly over kDuration.
class TreeRowAnimTest : public TreeViewFixture {
protected:
    // 15 rows fill the viewport, positions 0 to 14, and the scroll range is 40 * 20 - 300 = 500.
    // The linear easing lets the tests work out expected heights directly from the elapsed time.
    // Removal and expand animations are switched on by the tests that need them.
    void SetUp() override {
        TreeViewFixture::SetUp();
        ui->now = 10.0;
        for (int i = 0; i < 40; ++i)
            tree.add(-1);
        showView({0, 0, 200, 300});
        view->setInsertAnim(true);
        view->setRowAnimDuration(kDuration);
        view->setRowAnimEasing(jx::Easing::Linear);
        pass();
    }
    // Moves the clock first, then updates the animations, then runs a pass so the row rectangles
    // reflect the new values. A step of 0.0 gives an animation its first frame without any
    // progress.
    void frame(double dt) {
        ui->now += dt;
        ui->animations.update();
        pass();
    }
    // Inserts `count` rows at `at` and runs the first frame (the clock starts there).
    void insertAndStart(int32_t at, int32_t count) {
        // Parent -1 is the root, so `at` is a top-level position.
        tree.insert(-1, at, count);
        frame(0.0);
    }
    // Looks the row up by its current model position, so after an insertion or removal the same
    // position can give another item. Null when no row shows the item.
    QZVirtualTreeRow* rowAt(int32_t at) { return view->rowForItem(tree.child(at, tree.indexOf(-1))); }
    // The heights of the rows at positions first..last of the top level.
    std::vector<int32_t> heightsAt(int32_t first, int32_t last) {
        std::vector<int32_t> out;
        for (int32_t at = first; at <= last; ++at) {
            QZVirtualTreeRow* row = rowAt(at);
            // -1 marks a position without a row, which keeps it apart from a row of height 0 that
            // has not begun to grow.
            out.push_back(row ? row->getRect().h : -1);
        }
        return out;
    }
    // The ghosts a removal keeps, with their current heights, in order.
    static std::vector<int32_t> ghostHeights(const TreeRowAnim* anim) {
        // Reads the ghosts through `anim` without a null check, so callers assert the animation
        // first.
        std::vector<int32_t> out;
        for (const TreeRowAnim::Ghost& g : anim->ghosts)
            out.push_back(g.row->getRect().h);
        return out;
    }
    // Null for no animation and also for more than one, so a single non-null check proves that
    // exactly one runs.
    TreeRowAnim* onlyAnimation() { return view->rowAnims.size() == 1 ? view->rowAnims[0] : nullptr; }
    // The id of the item at a top-level position.
    int32_t idAt(int32_t at) { return EngineTestTree::idOf(tree.child(at, tree.indexOf(-1))); }
    // Back to `n` top-level rows, added or taken at the end, and no animation running.
    void restoreTopLevel(int32_t n) {
        // Running animations end before the count is corrected, and again afterwards because the
        // correction may start one itself. With 45 rows and n = 40, positions 40 to 44 go. Only
        // the count is restored: after a removal in the middle the items at given positions
        // differ, so tests that call this look their ids up anew.
        view->finishAllRowAnimations();
        const int32_t count = tree.childCount(tree.indexOf(-1));
        if (count > n)
            tree.remove(-1, n, count - 1);
        else if (count < n)
            tree.insert(-1, count, n - count);
        view->finishAllRowAnimations();
        pass();
    }
};

// The viewport holds positions 0 to 14. Rows inserted at 16 land between two rows that are both
// outside it, so they have no shown neighbour to grow beside.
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
        // Checked before the next pass: the animation is created during the model's insert call
        // itself.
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
    // 5 * 20 = 100 px is only a third of the viewport, yet the factor is 0.5, which acts as the
    // lower limit for small changes.
    EXPECT_DOUBLE_EQ(duration, kDuration * 0.5);
    frame(duration * 0.5);
    EXPECT_NEAR(view->rowAnims[0]->revealed, 2.5, 1e-9);
    // 2.5 rows revealed give shares 1, 1, 0.5, 0 and 0 of 20 px, 50 px together. Rows not reached
    // yet exist with height 0.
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
        // -1 means no animated height is set, so the row is back to its own height. A leftover
        // override would pin it at 20 px without changing the check above.
        EXPECT_EQ(rowAt(5 + i)->animatedHeight, -1) << "the override is gone";
    }
}

// With a single inserted row and linear easing, the row's share equals the progress. At 40 % the
// height is 0.4 * 20 = 8 px under each effect; only opacity and scale differ.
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
        // A row without a render transform counts as scale 1, so effects that do not scale need
        // not create one.
        const RenderTransform* t = row->getRenderTransform();
        EXPECT_NEAR(t ? t->scale : 1.0f, c.scale, 1e-6);
        frame(kDuration);
        EXPECT_NEAR(row->opacity, 1.0f, 1e-6) << "put back at the end";
        // Takes the inserted row out again, so the next effect also starts from 40 rows.
        tree.remove(-1, 5, 5);
        pass();
    }
}

TEST_F(TreeRowAnimTest, SixteenRunningAnimationsRefuseMore) {
    // 800 px show all 40 original rows, so the insertions below land beside shown rows.
    view->setRect({0, 0, 200, 800});
    pass();
    for (int i = 0; i < 16; ++i) {
        // Positions 1, 3, 5 up to 31 leave one old row between any two insertions. Adjacent rows
        // could be taken in by a running animation instead of starting their own.
        tree.insert(-1, 1 + 2 * i, 1);
        pass();
    }
    ASSERT_EQ(view->rowAnims.size(), 16u);
    tree.insert(-1, 3, 1);
    EXPECT_EQ(view->rowAnims.size(), 16u) << "the 17th shows at once";
    frame(0.0);
    frame(kDuration * 2);
    EXPECT_TRUE(view->rowAnims.empty());
    // 40 rows, the 16 animated ones and the one that was refused: refusing the animation does not
    // refuse the row.
    EXPECT_EQ(view->visibleRowCount(), 57);
}

// Two insertions run at once, one among the parent's children and one at the top level. Closing
// the parent must end only the first, as its rows now belong to the subtree that closes as a
// whole.
TEST_F(TreeRowAnimTest, CollapseFinishesTheGrowthInside) {
    const int32_t parent = 2;
    for (int i = 0; i < 3; ++i)
        tree.add(parent);
    view->setItemExpanded(tree.indexOf(parent), true);
    pass();
    tree.insert(parent, 1, 2); // inside the open subtree
    tree.insert(-1, 0, 1);     // outside it
    ASSERT_EQ(view->rowAnims.size(), 2u);
    // Gives both insertions their first frame, so the collapse meets animations that are already
    // running.
    frame(0.0);
    view->setExpandAnim(true);
    view->setItemExpanded(tree.indexOf(parent), false);
    ASSERT_EQ(view->runningExpandAnimations(), 1);
    ASSERT_EQ(view->rowAnims.size(), 1u) << "the growth inside ended, the one outside runs on";
    // The count alone would not tell which one survived; its first item must be the row inserted
    // at the top.
    EXPECT_EQ(view->rowAnims[0]->firstItem.index(), tree.child(0, tree.indexOf(-1)));
}

TEST_F(TreeRowAnimTest, ViewDiesWithRunningAnimations) {
    for (int i = 0; i < 8; ++i) {
        // Two rows at every third position keep one old row between the groups, so they do not
        // merge into one animation.
        tree.insert(-1, 1 + 3 * i, 2);
        pass();
    }
    view->setExpandAnim(true);
    for (int i = 0; i < 8; ++i) {
        const int32_t parent = tree.add(-1);
        tree.add(parent);
    }
    pass();
    // Makes sure that something is still running when the view dies; otherwise the check at the
    // end would prove nothing.
    ASSERT_FALSE(view->rowAnims.empty());
    QZWidget::die(view);
    // `view` still names the dead widget here, and the fixture's helpers go through it, so a new
    // view takes its place before the next frame.
    view = new QZTreeView();
    mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    frame(0.1); // the manager holds nothing that points at the dead view
    EXPECT_EQ(ui->animations.runningCount(), 0);
}

// The revealed amount is handed out from the first ghost on, each taking up to its weight, so the
// last ones shrink first. At 1.25 the first takes 1.0 and the second gets 0.25 of its 0.5, which
// is share 0.5. At 2.0 the third gets 0.5 of 1.0. A ghost of weight 0 has share 0, and a negative
// amount leaves nothing shown.
TEST(TreeRowAnimShares, GhostsShrinkFromTheLast) {
    const double weights[] = {1.0, 0.5, 1.0, 0.0};
    struct Case {
        double revealed;
        double shares[4];
    } cases[] = {
        {2.5, {1.0, 1.0, 1.0, 0.0}}, {2.0, {1.0, 1.0, 0.5, 0.0}}, {1.25, {1.0, 0.5, 0.0, 0.0}},
        {0.5, {0.5, 0.0, 0.0, 0.0}}, {0.0, {0.0, 0.0, 0.0, 0.0}}, {-1.0, {0.0, 0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(ghostShare(weights, 4, i, c.revealed), c.shares[i])
                << c.revealed << " ghost " << i;
    EXPECT_EQ(ghostShare(weights, 4, 4, 3.0), 0.0) << "past the list";
}

// A ghost needs a surviving row to live on. Below a closed row 4 the gap starts right after its
// line, so row 4 carries the ghosts. When row 4 is open, its children lie between its line and the
// gap, so row 8 carries them above its own line instead.
TEST_F(TreeRowAnimTest, RemovedRowsShrinkAsGhostsOnANeighbour) {
    struct Case {
        const char* what;
        bool openRowBefore; // item 4 holds two open children, so the ghosts go before the next row
        bool afterAnchor;
        int32_t anchorAt; // top-level position of the anchor before the removal
    } cases[] = {
        {"after a closed row: below its line", false, true, 4},
        {"after an open row: before the next row's line", true, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restoreTopLevel(40);
        // Read after restoreTopLevel, because the round before may have left other items at these
        // positions.
        const int32_t four = idAt(4), eight = idAt(8);
        if (c.openRowBefore) {
            tree.insert(four, 0, 2);
            view->setItemExpanded(tree.indexOf(four), true);
        }
        view->setRemoveAnim(true);
        pass();
        // Taken before the removal, which moves item 8 up to position 5.
        QZVirtualTreeRow* anchor = rowOf(c.anchorAt == 4 ? four : eight);
        ASSERT_NE(anchor, nullptr);
        // Ghosts placed before the line push innerRow down within the row while the row's own top
        // stays put. Only the sum of both shows where the item's line really is, whichever row
        // carries the ghosts.
        const int64_t lineOf8 = view->engine.rowTop(rowOf(eight)) + rowOf(eight)->innerRow.getRect().y;
        const int64_t topOf5 = view->engine.rowTop(rowAt(5));
        tree.remove(-1, 5, 7);
        pass();
        TreeRowAnim* anim = onlyAnimation();
        ASSERT_NE(anim, nullptr);
        EXPECT_TRUE(anim->ghost);
        EXPECT_EQ(anim->anchorRow.get(), anchor);
        EXPECT_EQ(bool(anim->afterAnchor), c.afterAnchor);
        EXPECT_TRUE(anchor->hasGhosts);
        ASSERT_EQ(anim->ghosts.size(), 3u);
        EXPECT_DOUBLE_EQ(anim->rowCount, 3.0);
        // 3 rows of 20 px in 300 px: the size factor halves the base duration.
        EXPECT_DOUBLE_EQ(anim->duration, kDuration * 0.5);
        frame(0.0);
        EXPECT_EQ(ghostHeights(anim), (std::vector<int32_t>{20, 20, 20}));
        const auto lineTopOf8 = [&] {
            return view->engine.rowTop(rowOf(eight)) + rowOf(eight)->innerRow.getRect().y;
        };
        EXPECT_EQ(lineTopOf8(), lineOf8) << "nothing moves yet";
        const struct {
            // Three ghosts of weight 1 keep 3 * (1 - progress) rows revealed. At 0.25 that is 2.25
            // rows, so 20, 20 and 5 px; at 0.5 it is 1.5 rows; at 0.75 it is 0.75 of a row, 15 px
            // on the first.
            double at;
            std::vector<int32_t> heights;
        } steps[] = {{0.25, {20, 20, 5}}, {0.5, {20, 10, 0}}, {0.75, {15, 0, 0}}};
        double t = 0.0;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.at);
            // `t` holds the time already run since the start, so each step advances only by the
            // difference.
            frame(anim->duration * step.at - t);
            t = anim->duration * step.at;
            EXPECT_EQ(ghostHeights(anim), step.heights);
            int32_t shown = 0;
            for (int32_t h : step.heights)
                shown += h;
            // 60 is the full height of the three ghosts. With 45 px still shown, the line of item
            // 8 has moved up by 15.
            EXPECT_EQ(lineTopOf8(), lineOf8 - 60 + shown) << "the rows below follow the ghosts";
        }
        frame(kDuration);
        EXPECT_TRUE(view->rowAnims.empty());
        EXPECT_FALSE(anchor->hasGhosts);
        EXPECT_EQ(view->engine.rowTop(rowOf(eight)), topOf5)
            << "the item after the range took its first row's place";
        // Ghost rows are children of the anchor row while they shrink. The cast gives null for its
        // other children, so a remaining row among them would be a ghost not handed back.
        for (QZWidget* w = anchor->firstChild(); w; w = w->nextInList())
            EXPECT_EQ(typedCast<QZVirtualTreeRow>(w), nullptr) << "no ghost left on the anchor";
        // The next round restores the row count and opens items without removals being animated.
        view->setRemoveAnim(false);
        if (c.openRowBefore) view->setItemExpanded(tree.indexOf(four), false);
    }
}

TEST_F(TreeRowAnimTest, GhostsTakeNoPointerInput) {
    view->setRemoveAnim(true);
    tree.remove(-1, 5, 7); // three ghosts below row 4's line, from y 100 to 160
    pass();
    frame(0.0);
    TreeRowAnim* anim = onlyAnimation();
    ASSERT_NE(anim, nullptr);
    ASSERT_EQ(anim->ghosts.size(), 3u);
    // Steps of 10 px probe each 20 px ghost at two heights, including its top edge.
    for (int32_t y = 100; y < 160; y += 10) {
        SCOPED_TRACE(y);
        QZWidget* hit = view->findChildAt({100, y}, true, nullptr);
        // The hit widget may be a cell deep inside a row, so its whole parent chain is compared
        // with the ghosts.
        for (const TreeRowAnim::Ghost& g : anim->ghosts)
            for (QZWidget* w = hit; w; w = w->getParent())
                EXPECT_NE(w, g.row) << "a ghost or a cell of one was hit";
    }
    // The row pointers are copied out because the animation and its ghost list are gone once the
    // last frame has run; the rows themselves are recycled.
    const std::vector<QZVirtualTreeRow*> ghosts = {anim->ghosts[0].row, anim->ghosts[1].row,
                                                   anim->ghosts[2].row};
    frame(kDuration);
    ASSERT_TRUE(view->rowAnims.empty());
    for (QZVirtualTreeRow* row : ghosts) {
        // Back in the pool, or already showing an item again.
        const bool pooled = std::find(view->rowPool.begin(), view->rowPool.end(), row) != view->rowPool.end();
        EXPECT_TRUE(pooled || row->index.isValid());
        // The flags that kept the pointer away must come off on recycling, or the item shown next
        // in that row could not be clicked.
        EXPECT_EQ(row->getFlags() & (WidgetFlags::IgnoreDirectInput | WidgetFlags::NoChildInput), 0u)
            << "a recycled ghost takes input again";
    }
}

// Positions 20 to 22 lie below the 15 rows shown. In the second round the viewport is large
// enough, but sixteen animations already use up the limit. Both times the rows leave without
// ghosts.
TEST_F(TreeRowAnimTest, RemovalsThatCannotAnimateGoAtOnce) {
    struct Case {
        const char* what;
        int32_t first, last;
        bool fill; // sixteen insertions run first
    } cases[] = {
        {"below the viewport", 20, 22, false},
        {"while sixteen animations run", 5, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setRemoveAnim(false);
        if (c.fill) {
            view->setRect({0, 0, 200, 800});
            pass();
            for (int i = 0; i < 16; ++i) {
                tree.insert(-1, 1 + 2 * i, 1);
                pass();
            }
            ASSERT_EQ(view->rowAnims.size(), 16u);
        }
        view->setRemoveAnim(true);
        const int32_t before = view->visibleRowCount();
        const size_t running = view->rowAnims.size();
        tree.remove(-1, c.first, c.last);
        pass();
        // Position 5 holds one of the inserted rows. Its insertion stays in the list even though
        // its row is gone, as no frame has run since, so the count is unchanged.
        EXPECT_EQ(view->rowAnims.size(), running) << "no removal started";
        for (const TreeRowAnim* a : view->rowAnims)
            EXPECT_FALSE(a->ghost);
        // The visible row count follows the model at once and does not wait for animations.
        EXPECT_EQ(view->visibleRowCount(), before - (c.last - c.first + 1));
        view->finishAllRowAnimations();
        pass();
    }
}

// Row 4 carries two ghosts when it is removed itself. Its line must become a ghost too, and the
// ghosts it carried must move to row 3 in the same animation, instead of vanishing with their
// anchor.
TEST_F(TreeRowAnimTest, AnchorRemovedHandsItsGhostsOn) {
    view->setRemoveAnim(true);
    tree.remove(-1, 5, 6); // ghosts on row 4
    pass();
    frame(0.0);
    ASSERT_NE(onlyAnimation(), nullptr);
    QZVirtualTreeRow* three = rowOf(3);
    ASSERT_TRUE(rowOf(4)->hasGhosts);
    tree.remove(-1, 4, 4); // the anchor goes: row 3 takes it and its ghosts
    pass();
    TreeRowAnim* anim = onlyAnimation();
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->anchorRow.get(), three);
    EXPECT_EQ(anim->ghosts.size(), 3u) << "the anchor's line and the two ghosts it carried";
    // Only the first frame has run, so the two older ghosts still count as full rows and the sum
    // is 2 + 1.
    EXPECT_DOUBLE_EQ(anim->rowCount, 3.0);
    frame(0.0);
    frame(kDuration);
    EXPECT_TRUE(view->rowAnims.empty());
    // With items 4 to 6 gone, item 7 sits one row height below item 3, so no ghost space is left
    // between them.
    EXPECT_EQ(view->engine.rowTop(rowOf(7)), view->engine.rowTop(three) + 20);
}

TEST_F(TreeRowAnimTest, CollapseFinishesTheRemovalsInside) {
    for (int i = 0; i < 4; ++i)
        tree.add(2);
    view->setItemExpanded(tree.indexOf(2), true);
    view->setRemoveAnim(true);
    pass();
    // The parent's first child is closed and directly above the gap, so the ghost stays inside the
    // subtree. The top-level removal on the next line has no row above it and uses the row after
    // it.
    tree.remove(2, 1, 1);  // ghost on the parent's first child
    tree.remove(-1, 0, 0); // ghost before item 1, outside the subtree
    pass();
    // Taken after item 0 is removed, since that removal moves the parent up by one position.
    const ItemIndex parent = tree.indexOf(2);
    ASSERT_EQ(view->rowAnims.size(), 2u);
    frame(0.0);
    view->setExpandAnim(true);
    view->setItemExpanded(parent, false);
    ASSERT_EQ(view->runningExpandAnimations(), 1);
    ASSERT_EQ(view->rowAnims.size(), 1u) << "the removal inside ended, the one outside runs on";
    // The surviving animation is recognised by its anchor, item 1, which lies outside the closed
    // subtree.
    EXPECT_EQ(view->rowAnims[0]->anchorRow.get(), rowOf(1));
}

// Halfway through, 5 of the 10 inserted rows are shown: positions 5 to 9 at full height, 10 to 14
// at 0. Rows inserted at 7 join the shown part and count as shown, 5 + 2 = 7 of 12. Rows inserted
// at 12 wait their turn, so 5 of 12. Removing two shown rows leaves 3 of 8.
TEST_F(TreeRowAnimTest, ChangesUnderARunningInsertion) {
    struct Case {
        const char* what;
        bool insert;
        int32_t first, count; // insert: count rows at first; remove: rows first..first + count - 1
        double rowCount, revealed;
        int32_t firstRow;             // row of the first item afterwards
        std::vector<int32_t> heights; // rows 5..
    } cases[] = {
        {"2 inside the shown part of 10", true, 7, 2, 12, 7, 5, {20, 20, 20, 20, 20, 20, 20, 0}},
        {"2 inside the part still to come", true, 12, 2, 12, 5, 5, {20, 20, 20, 20, 20, 0, 0}},
        {"2 removed from the shown part", false, 6, 2, 8, 3, 5, {20, 20, 20, 0}},
        {"the first 2 removed", false, 5, 2, 8, 3, 5, {20, 20, 20, 0}},
        {"all 10 removed", false, 5, 10, 0, 0, -1, {20, 20, 20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        insertAndStart(5, 10);
        TreeRowAnim* anim = onlyAnimation();
        ASSERT_NE(anim, nullptr);
        frame(anim->duration * 0.5);
        ASSERT_NEAR(anim->revealed, 5.0, 1e-9);
        if (c.insert)
            tree.insert(-1, c.first, c.count);
        else
            tree.remove(-1, c.first, c.first + c.count - 1);
        // The same object must go on: rows that land inside a running insertion join it, and
        // removed rows leave it.
        ASSERT_EQ(onlyAnimation(), anim) << "no second animation for rows it took in";
        EXPECT_DOUBLE_EQ(anim->rowCount, c.rowCount);
        EXPECT_NEAR(anim->revealed, c.revealed, 1e-9);
        // A zero step recomputes the revealed amount from the easing. It must give the adjusted
        // value again, otherwise the shown rows would jump on the first frame after the change.
        frame(0.0);
        EXPECT_NEAR(anim->revealed, c.revealed, 1e-9) << "the shown rows stay shown";
        // When the first rows are removed the animation moves on to the next one left, again at
        // position 5. With all ten gone no first item remains, which reads as -1.
        EXPECT_EQ(anim->firstItem.isValid() ? anim->firstItem.index().row : -1, c.firstRow);
        EXPECT_EQ(heightsAt(5, 5 + int32_t(c.heights.size()) - 1), c.heights);
        frame(kDuration);
        EXPECT_TRUE(view->rowAnims.empty());
        // Position 14 is the last in the viewport, so 12 rows are checked up to there instead of
        // up to 16. A row count of 0 gives the range 5 to 4, which is empty.
        for (int32_t h : heightsAt(5, std::min(5 + int32_t(c.rowCount) - 1, 14))) // the viewport's rows
            EXPECT_EQ(h, 20);
        restoreTopLevel(40);
    }
}

// The scroll range counts rows as shown: it follows the rows growing, the ghosts shrinking and the subtree
// closing frame by frame instead of jumping to the model's count.
TEST_F(TreeRowAnimTest, ScrollRangeMovesWithTheAnimatedRows) {
    // The ranges follow from 20 px rows and a 300 px viewport: 40 rows give 800 - 300 = 500, 50
    // rows give 700 and 30 rows give 300.
    enum Action { Insert, Remove, Collapse };
    struct Case {
        const char* what;
        Action action;
        int64_t startMax, endMax;
    } cases[] = {
        {"ten rows growing in", Insert, 500, 700},
        {"ten ghosts shrinking", Remove, 500, 300},
        {"an open item's ten children closing", Collapse, 700, 500},
    };
    view->setRemoveAnim(true);
    view->setExpandAnim(true);
    view->setExpandAnimDuration(kDuration);
    view->setExpandAnimEasing(jx::Easing::Linear);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restoreTopLevel(40);
        const int32_t parent = idAt(1);
        if (c.action == Collapse) {
            // Opening must not animate, so that the round starts with all ten children at full
            // height; the animation is switched on again just before the closing.
            view->setExpandAnim(false);
            tree.insert(parent, 0, 10);
            view->setItemExpanded(tree.indexOf(parent), true);
            view->setExpandAnim(true);
            pass();
            pass();
        }
        ASSERT_EQ(view->scrollInfo.maxY, c.startMax);
        if (c.action == Insert)
            tree.insert(-1, 2, 10);
        else if (c.action == Remove)
            tree.remove(-1, 2, 11);
        else
            view->setItemExpanded(tree.indexOf(parent), false);
        pass();
        frame(0.0);
        // One row height of slack is allowed at the first frame, while a jump to the model's count
        // would be 200 px.
        EXPECT_NEAR(double(view->scrollInfo.maxY), double(c.startMax), 20.0)
            << "no jump to the model's count";
        int64_t last = view->scrollInfo.maxY;
        int32_t frames = 0;
        // The limit of 200 frames ends the loop even if an animation never finishes.
        while ((!view->rowAnims.empty() || view->runningExpandAnimations() > 0) && frames < 200) {
            frame(1.0 / 60.0);
            ++frames;
            const int64_t now = view->scrollInfo.maxY;
            // Turned so that a positive step is always towards endMax, for growing and shrinking
            // ranges alike.
            const int64_t step = c.endMax > c.startMax ? now - last : last - now;
            EXPECT_GE(step, 0) << "frame " << frames;
            // Ten rows take two thirds of 0.4 s, about 16 frames at 60 fps, so 200 px move by
            // roughly 12.5 px a frame. The limit leaves room for rounding and uneven frames but
            // not for a jump.
            EXPECT_LE(step, 25) << "frame " << frames;
            last = now;
        }
        EXPECT_GT(frames, 8);
        pass();
        EXPECT_EQ(view->scrollInfo.maxY, c.endMax);
        if (c.action == Collapse) tree.remove(parent, 0, 9);
    }
}

// A jump of the scroll position while rows grow in above it lands on the row shown there, not on the model's.
TEST_F(TreeRowAnimTest, JumpWhileRowsGrowCountsThemAsShown) {
    // Half of ten rows shown take the space of 5, so shown row 500 is reached after 5 of them and
    // 495 old rows. The old rows begin at model row 10, which gives 10 + 495 = 505. With none
    // shown, all 500 are old rows and the answer is 510.
    struct Case {
        const char* what;
        double progress;
        int32_t topRow; // model row at the viewport top after jumping to shown row 500
    } cases[] = {
        {"half of 10 rows shown", 0.5, 505},
        {"none shown yet", 0.0, 510},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restoreTopLevel(1000);
        // The round before ends far down the list, and rows inserted at the top animate only while
        // that part is shown.
        view->setScrollPosition(0, 0, true);
        pass();
        insertAndStart(0, 10);
        TreeRowAnim* anim = onlyAnimation();
        ASSERT_NE(anim, nullptr);
        frame(anim->duration * c.progress);
        view->setScrollPosition(0, 500 * 20, true);
        pass();
        // The position must stay exactly as asked for: the growing rows change which item is found
        // there, not the offset.
        ASSERT_EQ(view->scrollInfo.y, 500 * 20);
        const TreeRowMeasure m = view->engine.measureRows();
        ASSERT_NE(m.firstVisible, nullptr);
        EXPECT_EQ(m.firstVisible->index, tree.child(c.topRow, tree.indexOf(-1)));
        // Row tops are measured from the viewport's top edge, so 0 means the row starts exactly
        // there.
        EXPECT_EQ(view->engine.rowTop(m.firstVisible), 0);
    }
}

TEST_F(TreeRowAnimTest, SettingsOutsideTheirRangeAreSafe) {
    // Ten rows of 20 px in 300 px take two thirds of the base duration; three take half of it.
    struct Case {
        // The maximum height counts in viewports: 0.5 is 150 px, room for 7.5 rows, so 7 whole
        // rows animate. capRows is 0 when no cap applies, also for the usual 2.0, where 600 px
        // hold all ten rows. The capped round keeps the two-thirds duration, so that is worked out
        // from all ten rows and not from the seven.
        const char* what;
        float maxHeight;
        double rowDuration;
        bool removal;
        double duration;
        double capRows;
    } cases[] = {
        {"NaN duration: the default", 2.0f, std::nan(""), false, 0.25 * 2.0 / 3.0, 0.0},
        {"infinite duration: the default", 2.0f, HUGE_VAL, true, 0.25 * 0.5, 0.0},
        {"NaN max height: no cap", std::nanf(""), kDuration, false, kDuration * 2.0 / 3.0, 0.0},
        {"1e30 max height: no cap", 1e30f, kDuration, false, kDuration * 2.0 / 3.0, 0.0},
        {"half a viewport: 7 rows animate", 0.5f, kDuration, false, kDuration * 2.0 / 3.0, 7.0},
    };
    view->setRemoveAnim(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restoreTopLevel(40);
        view->setExpandAnimMaxHeight(c.maxHeight);
        view->setRowAnimDuration(c.rowDuration);
        if (c.removal)
            tree.remove(-1, 2, 4);
        else
            tree.insert(-1, 2, 10);
        pass();
        TreeRowAnim* anim = onlyAnimation();
        ASSERT_NE(anim, nullptr);
        EXPECT_NEAR(anim->duration, c.duration, 1e-9);
        // Compared exactly, as a cap is a whole number of rows.
        EXPECT_EQ(anim->capRows, c.capRows);
        frame(0.0);
        // 30 frames are half a second, more than the longest duration here of about 0.27 s, so
        // each round must finish within them.
        for (int i = 0; i < 30 && !view->rowAnims.empty(); ++i) {
            frame(1.0 / 60.0);
            // A NaN or infinite setting that got into the progress would show up here as a
            // revealed amount that is not finite.
            EXPECT_TRUE(std::isfinite(view->rowAnims.empty() ? 0.0 : view->rowAnims[0]->revealed));
        }
        EXPECT_TRUE(view->rowAnims.empty());
        // Stored values stay as set.
        EXPECT_EQ(std::isnan(view->getRowAnimDuration()), std::isnan(c.rowDuration));
        // The view corrects a NaN only where it uses it; the getters still return what was set.
        EXPECT_EQ(std::isnan(view->getExpandAnimMaxHeight()), std::isnan(c.maxHeight));
    }
    view->setExpandAnimMaxHeight(2.0f);
    view->setRowAnimDuration(kDuration);
}

TEST_F(TreeRowAnimTest, ViewDiesWithSixteenRunningRemovals) {
    // 900 px show the 40 rows completely, so each removal below has a shown neighbour to carry its
    // ghost.
    view->setRect({0, 0, 200, 900});
    view->setRemoveAnim(true);
    pass();
    // Every other row of the first 32 goes: sixteen ranges, each with its ghost on the row before.
    for (int i = 0; i < 16; ++i)
        tree.remove(-1, 1 + i, 1 + i);
    pass();
    // Each removal moves the later rows up by one, so positions 1, 2, 3 and so on hit items 1, 3,
    // 5 up to 31. An even item survives between any two gaps, which keeps the removals separate,
    // and sixteen is also the limit.
    ASSERT_EQ(view->rowAnims.size(), 16u);
    frame(0.0);
    // A single row lasts half of 0.4 s, so after 0.05 s the ghosts are a quarter of the way and
    // still on their anchors when the view dies.
    frame(0.05);
    QZWidget::die(view);
    view = new QZTreeView();
    mainRoot()->insertChildRelative(view, ChildRelation::Before, nullptr, 0);
    frame(0.1);
    // The update in the frame above ran after the old view was gone; no animation of it may still
    // be registered with the manager.
    EXPECT_EQ(ui->animations.runningCount(), 0);
}

} // namespace
} // namespace qz::testing
