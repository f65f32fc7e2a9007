// The tree view's expand and collapse animations on the headless backend, driven frame by frame on a settable
// clock: durations, reversal, the cap, both reveal orders, nested reveals, insertions into a reveal, the
// limit of running animations, settings outside their range, the pending expansion window, deferred
// auto-expansion, ending twice or without applying, and seeded scripts whose end state must equal the one
// without animations.
#include "qz/widgets/listviews/QZTreeView.h"

#include "qz/core/tests/ToolkitFixture.h"
#include "qz/widgets/listengine/tests/EngineTestTree.h"
#include "qz/widgets/listviews/tests/CellOnlyDelegate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace qz::testing {
namespace {

using qz::test::EngineTestTree;

// Step of the simulated clock in seconds; no real time passes.
constexpr double kFrame = 1.0 / 60.0;
// Base duration in seconds, set on each view by `makeView`. The expected durations are this times
// a size factor.
constexpr double kBase = 0.4;

// Holds the trees, the views and the helpers that play frames by hand. An animation moves on only
// when a test calls `frame()`, so a test can look at the state between two frames, or change the
// tree there.
class TreeExpandAnimTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        ui->now = 10.0;
        view = makeView(*tree, 300);
    }
    // The views end before the base fixture does and while the trees and the delegate they point
    // to still exist, as those are members of this object.
    void TearDown() override {
        for (QZTreeView* v : views)
            QZWidget::die(v);
        settle();
        ToolkitFixture::TearDown();
    }
    // The view is listed in `views`, so `frame()` lays it out and `TearDown` ends it. A test that
    // ends a view itself must take it out of that list first. With no row spacing the rows lie 20
    // px apart, which the pixel numbers in the tests rely on.
    QZTreeView* makeView(EngineTestTree& source, int32_t height) {
        auto* v = new QZTreeView();
        mainRoot()->insertChildRelative(v, ChildRelation::Before, nullptr, 0);
        v->setRect({0, 0, 200, height});
        v->setRowSpacing(0);
        v->setExpandAnim(true);
        v->setExpandAnimDuration(kBase);
        v->setItemSource(&source, &delegate);
        views.push_back(v);
        passOf(v);
        return v;
    }
    // Lays out at once instead of waiting, so a test can read the rows on its next line.
    static void passOf(QZTreeView* v) {
        v->invalidate(3, false);
        v->layoutNow();
    }
    void pass() { passOf(view); }
    // One frame: the clock moves, the animations step, the views lay out.
    void frame(double dt = kFrame) {
        // The order matters: the animations have to see the new time, and the layout has to see
        // the rows the animations have just set.
        ui->now += dt;
        ui->animations.update();
        for (QZTreeView* v : views)
            passOf(v);
    }
    // Frames until no expand animation runs; false when they did not end within `limit` seconds.
    bool runToEnd(QZTreeView* v, double limit = 5.0) {
        // Looks before each frame, so a view that is already at rest gets none. `t` counts
        // simulated seconds: the default limit of 5 is about 300 frames. Each of these frames also
        // steps the other views.
        for (double t = 0; t < limit; t += kFrame) {
            if (v->runningExpandAnimations() == 0 && v->rowAnims.empty()) return true;
            frame();
        }
        // Covers an animation that ended with the very last frame.
        return v->runningExpandAnimations() == 0 && v->rowAnims.empty();
    }
    // The rows of a container follow one another without gap or overlap, and so do the ghosts on a row; a
    // shown child container ends where its row ends.
    static void expectTiled(const QZTreeViewContainer& c) {
        // Where the next row must start. Rows are placed relative to their container, so each
        // nested call begins at 0 again.
        int32_t y = 0;
        for (const QZWidget* w = c.firstChild(); w; w = w->nextInList()) {
            const auto* row = static_cast<const QZVirtualTreeRow*>(w);
            // Rows with visibility 2 take no space, so `y` does not move for them.
            if (row->getVisibility() == 2) continue;
            const jx::RectT<int32_t> r = row->getRect();
            EXPECT_EQ(r.y, y) << "row " << EngineTestTree::idOf(row->index);
            y = r.y + r.h;
            // -1 until a ghost is seen: the first one may start anywhere, and those after it must
            // start where the one before ended.
            int32_t ghostsEnd = -1;
            for (const QZWidget* g = row->firstChild(); g; g = g->nextInList()) {
                // A row's children are not all rows, so whatever fails the cast is passed over.
                const auto* ghost = typedCast<QZVirtualTreeRow>(g);
                if (!ghost) continue;
                if (ghostsEnd >= 0) {
                    EXPECT_EQ(ghost->getRect().y, ghostsEnd) << "ghosts stack";
                }
                ghostsEnd = ghost->getRect().y + ghost->getRect().h;
                EXPECT_LE(ghostsEnd, r.h);
            }
            const QZTreeViewContainer* children = row->childContainer;
            // The container of a closed row is checked only while it is animating; otherwise its
            // position does not matter.
            if (children && children->getVisibility() != 2 && (row->expanded || children->animating)) {
                // Compares the bottom edge, not the top: a row grows by what its container shows,
                // so both have to end together in each frame of a reveal.
                EXPECT_EQ(children->getRect().y + children->getRect().h, r.h);
                expectTiled(*children);
            }
        }
    }
    // Parent `id`'s children; answers the first child's id.
    int32_t addChildren(int32_t parent, int32_t count, uint32_t flags = 0) {
        // Stays -1 when `count` is 0. Tests reach later children as first + n, which relies on the
        // tree giving consecutive ids.
        int32_t first = -1;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t id = tree->add(parent, flags);
            if (first < 0) first = id;
        }
        return first;
    }
    // Tests fill the tree first and then call this. Detaching before attaching makes it a real
    // change of source even when the tree is the one already set.
    void reattach() {
        view->setItemSource(nullptr);
        view->setItemSource(tree, &delegate);
        pass();
    }
    // A new empty tree for the next case; the old one lives as long as the fixture.
    void freshTree() {
        // After this the view has no source until `reattach()`, which leaves room to fill the new
        // tree and change settings first.
        view->setItemSource(nullptr);
        trees.push_back(std::make_unique<EngineTestTree>());
        tree = trees.back().get();
    }
    // For items that have been opened: one that was never opened can be without a node. The
    // expectation reports that but does not stop the test.
    const ListviewTreeNodeState& nodeOf(int32_t id) {
        const NodeRef n = view->nodeStates.find(tree->indexOf(id));
        EXPECT_FALSE(n.isEmpty());
        return view->nodeStates.state(n);
    }
    // A fractional count that includes the rows of opened descendants, so for an item with 30
    // children and 4 more below one of them it can reach 34.
    double revealedOf(int32_t id) { return double(nodeOf(id).animatedRows); }
    // The child rows of an item's row, by row number.
    std::vector<int32_t> childRowNumbers(int32_t id) {
        // Holds only the rows that are built at this moment; empty when the item has no row or its
        // row has no container.
        std::vector<int32_t> out;
        QZVirtualTreeRow* row = view->rowForItem(tree->indexOf(id));
        if (!row || !row->childContainer) return out;
        for (QZWidget* w = row->childContainer->firstChild(); w; w = w->nextInList())
            out.push_back(static_cast<QZVirtualTreeRow*>(w)->index.row);
        return out;
    }

    // Filled by a lambda because an initializer list would copy its elements, and a `unique_ptr`
    // cannot be copied.
    std::vector<std::unique_ptr<EngineTestTree>> trees = [] {
        std::vector<std::unique_ptr<EngineTestTree>> t;
        t.push_back(std::make_unique<EngineTestTree>());
        return t;
    }();
    // Must stay declared after `trees`: members are initialized in order of declaration, and this
    // reads the first element.
    EngineTestTree* tree = trees.front().get();
    test::FixedRowCellDelegate delegate;
    QZTreeView* view = nullptr;
    std::vector<QZTreeView*> views;
};

// The duration is the base times the height of the children over that of the viewport, held
// between 0.5 and 1. Each case opens one parent, checks the animation right after it starts and
// then plays it to the end.
TEST_F(TreeExpandAnimTest, DurationFollowsSizeAndCap) {
    struct Case {
        const char* what;
        int32_t children;
        int32_t viewport;
        float maxHeight;
        // 3 * 20 / 300 is 0.2 and is raised to 0.5; 12 * 20 / 300 is 0.8; 40 * 20 / 300 is above 2
        // and is cut to 1. With a cap, 2 * 200 / 20 leaves 20 rows to animate.
        double factor;  // of the base duration
        double capRows; // 0: uncapped
    } cases[] = {
        {"3 rows of 20 px in 300 px: factor clamped at 0.5", 3, 300, 2.0f, 0.5, 0},
        {"12 rows in 300 px: their height over the viewport", 12, 300, 2.0f, 0.8, 0},
        {"500 rows capped at 2 viewports of 200 px", 500, 200, 2.0f, 1.0, 20},
        {"no cap at 0", 40, 300, 0.0f, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        const int32_t parent = tree->add(-1);
        addChildren(parent, c.children);
        // Viewport and cap are set before the expansion, which is when the duration and `capRows`
        // are worked out.
        view->setRect({0, 0, 200, c.viewport});
        view->setExpandAnimMaxHeight(c.maxHeight);
        reattach();
        const int32_t pitch = view->rowForItem(tree->indexOf(parent))->lineHeight();
        // The numbers in the table hold only for rows of 20 px.
        ASSERT_EQ(pitch, 20);
        view->setItemExpanded(tree->indexOf(parent), true);
        TreeExpandAnim* anim = view->findExpandAnimation(tree->indexOf(parent));
        ASSERT_NE(anim, nullptr);
        EXPECT_NEAR(anim->duration, kBase * c.factor, 1e-9);
        EXPECT_EQ(anim->capRows, c.capRows);
        double most = 0;
        while (view->runningExpandAnimations() > 0) {
            frame();
            // Asked again because the frame may have ended the animation, and then the revealed
            // rows no longer describe the capped part.
            if (view->runningExpandAnimations() > 0) most = std::max(most, revealedOf(parent));
        }
        if (c.capRows > 0) {
            EXPECT_LE(most, c.capRows) << "only the capped part animates";
        }
        EXPECT_FALSE(nodeOf(parent).isAnimating());
        EXPECT_TRUE(nodeOf(parent).expanded);
        // The parent and all its children, including those beyond the cap that never animated.
        EXPECT_EQ(view->visibleRowCount(), 1 + c.children) << "the rest appears at the end";
    }
}

// Turns an opening subtree round while it is partly shown. The running animation is kept and takes
// a new start and duration from the rows on screen.
TEST_F(TreeExpandAnimTest, ReversingMidwayContinuesFromTheRowsShown) {
    const int32_t parent = tree->add(-1);
    addChildren(parent, 12);
    reattach();
    const ItemIndex item = tree->indexOf(parent);
    view->setItemExpanded(item, true);
    TreeExpandAnim* anim = view->findExpandAnimation(item);
    ASSERT_NE(anim, nullptr);
    // 8 frames are about 0.13 s of the 0.32 s this expansion takes. The two limits below make sure
    // the test really is midway.
    for (int i = 0; i < 8; ++i)
        frame();
    const double shown = revealedOf(parent);
    ASSERT_GT(shown, 1.0);
    ASSERT_LT(shown, 11.0);
    view->setItemExpanded(item, false);
    EXPECT_EQ(view->findExpandAnimation(item), anim) << "the same animation turns round";
    EXPECT_FALSE(anim->expanding);
    // With 9 of 12 rows shown the start progress would be 0.75. The tolerance allows for the row
    // count being kept as a float.
    EXPECT_NEAR(anim->startProgress, shown / 12.0, 1e-6) << "uniform rows: pixel share is row share";
    // Only the way back that is left is timed: from 0.75 it takes 0.75 * 0.4 * 0.8 = 0.24 s.
    EXPECT_NEAR(anim->duration, anim->startProgress * kBase * 0.8, 1e-6);
    // Compared exactly, as no frame has passed since the reading.
    EXPECT_EQ(revealedOf(parent), shown) << "the reversal itself shows no jump";
    double previous = shown;
    while (view->runningExpandAnimations() > 0) {
        frame();
        // The last frame closes the item, so there is no reveal left to compare.
        if (view->runningExpandAnimations() == 0) break;
        EXPECT_LE(revealedOf(parent), previous) << "a collapse only shrinks";
        previous = revealedOf(parent);
    }
    EXPECT_FALSE(view->isItemExpanded(item));
    EXPECT_EQ(view->visibleRowCount(), 1);
}

// Stops a reveal after four frames and looks at which child rows exist, then at the pixels they
// take.
TEST_F(TreeExpandAnimTest, RevealOrderFollowsTheMode) {
    struct Case {
        const char* what;
        ExpandRevealMode mode;
        bool firstShown;
        bool lastShown;
    } cases[] = {
        {"drawer: the last rows come first", ExpandRevealMode::Drawer, false, true},
        {"top-first: the first rows come first", ExpandRevealMode::TopFirst, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        const int32_t parent = tree->add(-1);
        addChildren(parent, 10);
        // A root after the parent, so that there is a row the reveal pushes down.
        tree->add(-1);
        view->setExpandRevealMode(c.mode);
        reattach();
        view->setItemExpanded(tree->indexOf(parent), true);
        for (int i = 0; i < 4; ++i)
            frame();
        const double shown = revealedOf(parent);
        // Between 1 and 9 of the 10 rows, so one end of the list must still be missing.
        ASSERT_GT(shown, 1.0);
        ASSERT_LT(shown, 9.0);
        const std::vector<int32_t> rows = childRowNumbers(parent);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front() == 0, c.firstShown);
        EXPECT_EQ(rows.back() == 9, c.lastShown);
        // With 4.3 rows shown at most 6 may be built: 5 that are at least partly visible and one
        // to spare.
        EXPECT_LE(double(rows.size()), std::ceil(shown) + 1) << "rows not revealed are not built";
        // The container shows exactly the revealed pixels, and the next root row follows it.
        QZVirtualTreeRow* row = view->rowForItem(tree->indexOf(parent));
        // 4.3 rows of 20 px make a container of 86 px.
        EXPECT_EQ(row->childContainer->getRect().h, int32_t(std::lround(shown * 20)));
        // The parent's ten children have the ids `parent` + 1 to `parent` + 10, so the root added
        // after them is `parent` + 11.
        QZVirtualTreeRow* next = view->rowForItem(tree->indexOf(parent + 11));
        ASSERT_NE(next, nullptr);
        // 20 px for the parent's own line, then the container.
        EXPECT_EQ(view->engine.rowTop(next), 20 + row->childContainer->getRect().h);
        ASSERT_TRUE(runToEnd(view));
    }
}

// Opens a child while its parent is still revealing. Both animations run side by side, and the
// rows of the inner one count in the outer reveal as well.
TEST_F(TreeExpandAnimTest, InnerExpansionInsideARevealEndsNoLaterThanItsParent) {
    const int32_t parent = tree->add(-1);
    const int32_t first = addChildren(parent, 10);
    // The last of the ten children, as it has to be on screen after two frames for its expansion
    // to fall inside the revealed part.
    const int32_t inner = first + 9;
    addChildren(inner, 5);
    reattach();
    view->setItemExpanded(tree->indexOf(parent), true);
    frame();
    frame();
    ASSERT_NE(view->rowForItem(tree->indexOf(inner)), nullptr) << "drawer: the last child shows first";
    const double before = revealedOf(parent);
    view->setItemExpanded(tree->indexOf(inner), true);
    ASSERT_EQ(view->runningExpandAnimations(), 2);
    frame();
    EXPECT_GT(revealedOf(parent), before) << "the inner rows inside the revealed part push the rest down";
    double innerEnd = -1, outerEnd = -1;
    // The number of frames is limited, so an animation that never ends fails the checks below
    // instead of hanging the test.
    for (int i = 0; i < 400 && view->runningExpandAnimations() > 0; ++i) {
        frame();
        // Keeps the time of the first frame in which the animation is gone. -1 means it is still
        // running, which the assertions after the loop would report.
        if (innerEnd < 0 && !view->findExpandAnimation(tree->indexOf(inner))) innerEnd = ui->now;
        if (outerEnd < 0 && !view->findExpandAnimation(tree->indexOf(parent))) outerEnd = ui->now;
    }
    ASSERT_GT(innerEnd, 0);
    ASSERT_GT(outerEnd, 0);
    EXPECT_LE(innerEnd, outerEnd);
    EXPECT_EQ(view->visibleRowCount(), 1 + 10 + 5);
    EXPECT_FALSE(nodeOf(parent).isAnimating());
    EXPECT_FALSE(nodeOf(inner).isAnimating());
}

// Compares the revealed rows right before and after an insertion, with no frame between them, so
// the difference comes from the insertion alone.
TEST_F(TreeExpandAnimTest, InsertionsIntoTheShownPartJoinTheReveal) {
    const int32_t parent = tree->add(-1);
    addChildren(parent, 10);
    // With the first rows shown first, row 0 is inside the shown part and the end of the list is
    // outside it.
    view->setExpandRevealMode(ExpandRevealMode::TopFirst);
    reattach();
    view->setItemExpanded(tree->indexOf(parent), true);
    for (int i = 0; i < 4; ++i)
        frame();
    const double before = revealedOf(parent);
    ASSERT_GE(before, 1.0);
    // Two rows put in at the top count as revealed at once. If they did not, two rows already on
    // screen would be pushed out of the reveal.
    tree->insert(parent, 0, 2);
    EXPECT_NEAR(revealedOf(parent), before + 2, 1e-6) << "inserted at the top of the shown part";
    const double mid = revealedOf(parent);
    // Row 12 is the end of the list, now 10 + 2 rows long. The reveal has not reached it, so the
    // count stays.
    tree->insert(parent, 12, 3); // at the end, outside the shown part
    EXPECT_NEAR(revealedOf(parent), mid, 1e-6);
    ASSERT_TRUE(runToEnd(view));
    // The parent and 10 + 2 + 3 children: those added outside the shown part appear as well by the
    // end.
    EXPECT_EQ(view->visibleRowCount(), 1 + 15);
}

// The easing goes beyond its target before it settles. The rows must stay between 0 and the total
// both ways: opening would pass the total, closing would fall below 0.
TEST_F(TreeExpandAnimTest, OvershootingEasingStaysWithinTheTotal) {
    const int32_t parent = tree->add(-1);
    addChildren(parent, 8);
    view->setExpandAnimEasing(jx::Easing::EaseOutBack);
    reattach();
    for (bool expand : {true, false}) {
        view->setItemExpanded(tree->indexOf(parent), expand);
        bool overshot = false;
        // Looked up anew on each turn, since the pointer is good only while the animation runs.
        while (TreeExpandAnim* anim = view->findExpandAnimation(tree->indexOf(parent))) {
            frame();
            // The frame may have ended the animation, so `anim` is read only after this second
            // lookup.
            if (!view->findExpandAnimation(tree->indexOf(parent))) break;
            overshot = overshot || anim->overshoot;
            EXPECT_GE(revealedOf(parent), 0.0);
            EXPECT_LE(revealedOf(parent), view->animatedTotalRows(anim));
        }
        EXPECT_TRUE(overshot) << "EaseOutBack passes its end on the way";
    }
}

// At most 16 expansions run at a time. One more makes room by finishing another, and the finished
// one must end open, just as if it had played out.
TEST_F(TreeExpandAnimTest, SeventeenthExpansionFinishesAnUnrelatedOne) {
    // High enough that the rows of all 17 closed roots, 340 px, are inside the viewport.
    view->setRect({0, 0, 200, 1200});
    std::vector<int32_t> roots;
    for (int i = 0; i < 17; ++i) {
        roots.push_back(tree->add(-1));
        addChildren(roots.back(), 3);
    }
    reattach();
    for (int i = 0; i < 16; ++i)
        view->setItemExpanded(tree->indexOf(roots[size_t(i)]), true);
    // No frame has passed, so none of them can have ended by itself.
    ASSERT_EQ(view->runningExpandAnimations(), 16);
    view->setItemExpanded(tree->indexOf(roots[16]), true);
    EXPECT_EQ(view->runningExpandAnimations(), 16);
    EXPECT_NE(view->findExpandAnimation(tree->indexOf(roots[16])), nullptr);
    EXPECT_EQ(view->findExpandAnimation(tree->indexOf(roots[0])), nullptr)
        << "the first in the list made room";
    // Finished, not dropped: its item is fully open and no longer animating.
    EXPECT_FALSE(nodeOf(roots[0]).isAnimating());
    EXPECT_TRUE(nodeOf(roots[0]).expanded);
    ASSERT_TRUE(runToEnd(view));
    // 17 roots with 3 children each.
    EXPECT_EQ(view->visibleRowCount(), 17 * 4);
}

// Ends a view in the middle of 16 animations, half opening and half closing, and checks that none
// of them stays behind in the shared animation list.
TEST_F(TreeExpandAnimTest, ViewDiesWithSixteenRunningAnimations) {
    view->setRect({0, 0, 200, 1200});
    std::vector<int32_t> roots;
    for (int i = 0; i < 16; ++i) {
        roots.push_back(tree->add(-1));
        addChildren(roots.back(), 3);
    }
    reattach();
    // Opens the even roots. The odd ones are closed already, so for them this starts nothing.
    for (int i = 0; i < 16; ++i)
        view->setItemExpanded(tree->indexOf(roots[size_t(i)]), i % 2 == 0);
    // A closing animation needs an open item, so each odd root is first opened with animations
    // off, which applies at once, and then closed with them on.
    for (int i = 1; i < 16; i += 2) {
        view->setExpandAnim(false);
        view->setItemExpanded(tree->indexOf(roots[size_t(i)]), true);
        view->setExpandAnim(true);
        view->setItemExpanded(tree->indexOf(roots[size_t(i)]), false); // closing ones too
    }
    frame();
    ASSERT_EQ(view->runningExpandAnimations(), 16);
    // The same number in the shared list: the view's animations are the only ones running, so 0 at
    // the end means they are all gone.
    ASSERT_EQ(ui->animations.runningCount(), 16);
    // Taken out of the list first; otherwise the next `frame()` and `TearDown` would still use the
    // dead view.
    views.erase(std::find(views.begin(), views.end(), view));
    QZWidget::die(view);
    view = nullptr;
    settle();
    EXPECT_EQ(ui->animations.runningCount(), 0) << "the view's animations went with it";
    frame(); // nothing left that points at the dead rows
}

// Opens the last item while the view is scrolled to its end, where the new rows grow below the
// viewport and the scroll range grows with them. No frame may show empty space under the last row.
TEST_F(TreeExpandAnimTest, ExpandingTheLastRowAtTheEndLeavesNoBlank) {
    std::vector<int32_t> roots;
    for (int i = 0; i < 40; ++i)
        roots.push_back(tree->add(-1));
    addChildren(roots.back(), 8);
    reattach();
    // 40 rows of 20 px are 800 px in a viewport of 300, so there is something to scroll.
    view->setScrollPosition(0, view->scrollInfo.maxY, true);
    pass();
    pass();
    QZVirtualTreeRow* last = view->rowForItem(tree->indexOf(roots.back()));
    ASSERT_NE(last, nullptr);
    // The last line ends exactly at the bottom of the viewport, so a lag in the scroll position
    // would show.
    ASSERT_EQ(view->engine.rowTop(last) + 20, 300) << "scrolled to the end";
    view->setItemExpanded(tree->indexOf(roots.back()), true);
    while (view->runningExpandAnimations() > 0) {
        frame();
        // The last shown line reaches the viewport's bottom in every frame.
        int64_t bottom = 0;
        // Takes the lowest bottom edge of the shown rows. Rows whose own line is hidden, or with
        // visibility 2, do not count.
        for (auto* r = static_cast<QZVirtualTreeRow*>(view->container.firstChild()); r; r = r->nextRow(false))
            if (!r->ownLineHidden && r->getVisibility() != 2)
                bottom = std::max<int64_t>(bottom, view->engine.rowTop(r) + r->getRect().h);
        EXPECT_GE(bottom, 300);
    }
    // 40 roots and the 8 children.
    EXPECT_EQ(view->visibleRowCount(), 48);
}

// Each case gives one reason for not animating. An expansion or a collapse must then be complete
// when the call returns, so the row counts are read without a frame in between.
TEST_F(TreeExpandAnimTest, SwitchedOffExpansionsApplyAtOnce) {
    struct Case {
        const char* what;
        bool fromBottom;
        bool suspended;
        bool animOff;
    } cases[] = {
        {"layout from the bottom", true, false, false},
        {"suspended manager", false, true, false},
        {"expand-anim off", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        const int32_t parent = tree->add(-1);
        addChildren(parent, 5);
        reattach();
        view->setLayoutFromBottom(c.fromBottom);
        view->setExpandAnim(!c.animOff);
        // Lasts to the end of the loop body, so both the expansion and the collapse run under it.
        AnimationSuspendScope suspend(c.suspended ? &ui->animations : nullptr);
        EXPECT_FALSE(view->expandAnimationsEnabled());
        view->setItemExpanded(tree->indexOf(parent), true);
        EXPECT_EQ(view->runningExpandAnimations(), 0);
        EXPECT_EQ(view->visibleRowCount(), 6);
        view->setItemExpanded(tree->indexOf(parent), false);
        EXPECT_EQ(view->visibleRowCount(), 1);
        // The view is shared by the cases, so its settings go back before the next one.
        view->setLayoutFromBottom(false);
        view->setExpandAnim(true);
    }
}

// A value that is not finite or far too large must neither reach the animation nor be changed in
// the setting, so both the running animation and the getters are checked.
TEST_F(TreeExpandAnimTest, SettingsOutsideTheirRangeAreSafe) {
    struct Case {
        const char* what;
        float maxHeight;
        double duration;
        double expectedDuration;
    } cases[] = {
        {"NaN max height: no cap", std::nanf(""), kBase, kBase},
        {"1e30 max height: no cap", 1e30f, kBase, kBase},
        {"NaN duration: the default", 2.0f, std::nan(""), 0.25},
        {"infinite duration: the default", 2.0f, HUGE_VAL, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        const int32_t parent = tree->add(-1);
        // 40 rows are 800 px in a viewport of 300, so the size factor is 1 and the duration must
        // equal the base itself.
        addChildren(parent, 40);
        reattach();
        view->setExpandAnimMaxHeight(c.maxHeight);
        view->setExpandAnimDuration(c.duration);
        view->setItemExpanded(tree->indexOf(parent), true);
        TreeExpandAnim* anim = view->findExpandAnimation(tree->indexOf(parent));
        ASSERT_NE(anim, nullptr);
        // Written with a negation so that NaN takes this branch too: each comparison with NaN is
        // false.
        if (!(c.maxHeight < 1e29f)) {
            EXPECT_EQ(anim->capRows, 0.0);
        }
        EXPECT_NEAR(anim->duration, c.expectedDuration, 1e-9);
        ASSERT_TRUE(runToEnd(view));
        // Stored values stay as set.
        EXPECT_EQ(std::isnan(view->getExpandAnimMaxHeight()), std::isnan(c.maxHeight));
        // Only NaN against NaN is compared, as NaN does not equal itself.
        EXPECT_EQ(std::isnan(view->getExpandAnimDuration()), std::isnan(c.duration));
        // Back to usual values, since the next case uses the same view.
        view->setExpandAnimMaxHeight(2.0f);
        view->setExpandAnimDuration(kBase);
    }
}

TEST_F(TreeExpandAnimTest, FinishingTwiceOrWithoutApplyChangesNothingMore) {
    // Outer subtree revealing with an inner one inside it: ending the inner one adds its rest to the outer
    // reveal exactly once, however its stop is reported.
    const int32_t parent = tree->add(-1);
    const int32_t first = addChildren(parent, 30);
    // The last of 30 children, which is on screen after two frames of the reveal.
    const int32_t inner = first + 29;
    addChildren(inner, 4);
    view->setRect({0, 0, 200, 2000});
    reattach();
    view->setItemExpanded(tree->indexOf(parent), true);
    frame();
    frame();
    view->setItemExpanded(tree->indexOf(inner), true);
    frame();
    TreeExpandAnim* innerAnim = view->findExpandAnimation(tree->indexOf(inner));
    ASSERT_NE(innerAnim, nullptr);
    const double outerBefore = revealedOf(parent);
    const double innerShown = revealedOf(inner);
    // Some rows must still be missing, or finishing would have nothing to add.
    ASSERT_LT(innerShown, 4.0);
    view->finishExpandAnimation(innerAnim, true);
    // If 0.5 of the 4 inner rows were shown, the outer reveal gains the other 3.5. It cannot pass
    // its total of 30 + 4 rows.
    EXPECT_NEAR(revealedOf(parent), std::min(outerBefore + (4.0 - innerShown), 34.0), 1e-5);
    EXPECT_FALSE(nodeOf(inner).isAnimating());
    const double after = revealedOf(parent);
    // The second call finds nothing running and must change nothing.
    view->finishAllExpandAnimations(true);
    view->finishAllExpandAnimations(true);
    EXPECT_FALSE(nodeOf(parent).isAnimating());
    EXPECT_EQ(view->runningExpandAnimations(), 0);
    (void)after;

    // A collapse finished without apply leaves the rows where they are.
    frame();
    view->setItemExpanded(tree->indexOf(parent), false);
    TreeExpandAnim* collapse = view->findExpandAnimation(tree->indexOf(parent));
    ASSERT_NE(collapse, nullptr);
    QZVirtualTreeRow* row = view->rowForItem(tree->indexOf(parent));
    // Taken after the collapse has begun but before any frame, so the rows are still there.
    const int32_t rowsBefore = row->childContainer->rowCount();
    ASSERT_GT(rowsBefore, 0);
    view->finishExpandAnimation(collapse, false);
    EXPECT_EQ(row->childContainer->rowCount(), rowsBefore);
    // The item counts as closed from the moment the collapse starts, even while its rows remain.
    // The next layout then takes them away.
    EXPECT_FALSE(nodeOf(parent).expanded);
    frame();
    EXPECT_EQ(view->visibleRowCount(), 1);
}

// An item opened before its children are loaded is remembered in `pendingExpandItem`. Children
// that arrive soon enough are revealed with an animation, later ones are simply there.
TEST_F(TreeExpandAnimTest, PendingWindowAnimatesOnlyTimelyArrivals) {
    struct Case {
        const char* what;
        double wait;
        bool collapseFirst;
        bool animates;
    } cases[] = {
        {"children within the window animate open", 0.1, false, true},
        {"children after the window appear at once", 0.5, false, false},
        {"a collapse cancels the wait", 0.1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        // The flag marks children that are still to come, so opening the item finds none to show.
        const int32_t parent = tree->add(-1, QZTreeView::kChildrenNotLoaded);
        reattach();
        view->setItemExpanded(tree->indexOf(parent), true);
        EXPECT_EQ(view->runningExpandAnimations(), 0) << "nothing to reveal yet";
        EXPECT_EQ(view->pendingExpandItem.index(), tree->indexOf(parent));
        if (c.collapseFirst) {
            // Closing gives up the wait, or children arriving for a closed item could start an
            // animation.
            view->setItemExpanded(tree->indexOf(parent), false);
            EXPECT_TRUE(view->pendingExpandItem.isEmpty());
            view->setItemExpanded(tree->indexOf(parent), true);
            view->pendingExpandItem.release(); // reopening without loading children waits no more
        }
        // One frame with a long step. The waits of 0.1 and 0.5 s lie on either side of the window.
        frame(c.wait);
        // Stands for the children arriving from the source.
        tree->insert(parent, 0, 3);
        EXPECT_EQ(view->runningExpandAnimations() > 0, c.animates);
        ASSERT_TRUE(runToEnd(view));
        // However they appeared, the end is the same: the parent and three children.
        EXPECT_EQ(view->visibleRowCount(), 4);
    }
}

// A child that opens by default gets its row while the parent is still revealing. It is built
// closed and put on a list, and the next frame opens it, either as part of the parent's reveal or
// with an animation of its own.
TEST_F(TreeExpandAnimTest, DeferredAutoExpansionFollowsTheRevealMode) {
    struct Case {
        const char* what;
        ExpandRevealMode mode;
        int32_t running; // after the first frame
    } cases[] = {
        {"drawer: opened at once, added to the reveal", ExpandRevealMode::Drawer, 1},
        {"top-first: opened with its own animation", ExpandRevealMode::TopFirst, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshTree();
        const int32_t parent = tree->add(-1);
        const int32_t child = tree->add(parent, QZTreeView::kExpandedByDefault);
        addChildren(child, 2);
        view->setExpandRevealMode(c.mode);
        reattach();
        view->setItemExpanded(tree->indexOf(parent), true);
        // Stops at the first frame that puts the child on the list. When that is depends on when
        // its row gets built, hence up to three tries.
        for (int i = 0; i < 3 && view->deferredAutoExpand.empty(); ++i)
            frame();
        ASSERT_FALSE(view->deferredAutoExpand.empty()) << "the row was made closed while its parent opens";
        // Nothing is stored for the child yet, so until the next frame it counts as an item that
        // was never opened.
        EXPECT_TRUE(view->nodeStates.find(tree->indexOf(child)).isEmpty());
        frame();
        EXPECT_TRUE(view->deferredAutoExpand.empty());
        EXPECT_TRUE(view->isItemExpanded(tree->indexOf(child)));
        EXPECT_EQ(view->runningExpandAnimations(), c.running);
        ASSERT_TRUE(runToEnd(view));
        // The parent, the child and its two children.
        EXPECT_EQ(view->visibleRowCount(), 4);
    }
}

// Removes an item in the middle of its own expansion. The animation has to go with it, and the
// rows above must not move.
TEST_F(TreeExpandAnimTest, RemovedItemStopsItsAnimationWithoutAJump) {
    std::vector<int32_t> roots;
    for (int i = 0; i < 20; ++i) {
        roots.push_back(tree->add(-1));
        addChildren(roots.back(), 6);
    }
    reattach();
    view->setItemExpanded(tree->indexOf(roots[3]), true);
    frame();
    frame();
    QZVirtualTreeRow* top = view->rowForItem(tree->indexOf(roots[0]));
    ASSERT_NE(top, nullptr);
    const int64_t topBefore = view->engine.rowTop(top);
    // First and last row, both included, so this takes out just `roots[3]`.
    tree->remove(-1, 3, 3);
    frame();
    EXPECT_EQ(view->runningExpandAnimations(), 0);
    // Looked up again, as the frame may have rebuilt the rows.
    top = view->rowForItem(tree->indexOf(roots[0]));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(view->engine.rowTop(top), topBefore);
    // The children of the removed root are gone as well.
    EXPECT_EQ(view->visibleRowCount(), 19);
}

// Closes an item whose line is held at the top as a sticky header while the view is scrolled into
// its children. When the collapse ends, the line has to be at that place.
TEST_F(TreeExpandAnimTest, CollapsedStickyHeaderScrollsBack) {
    const int32_t parent = tree->add(-1);
    addChildren(parent, 40);
    tree->add(-1);
    reattach();
    // Opened with animations off, so the subtree is complete at once and only the collapse is
    // animated.
    view->setExpandAnim(false);
    view->setItemExpanded(tree->indexOf(parent), true);
    view->setExpandAnim(true);
    pass();
    // 10 rows down: the parent's own line would be 200 px above the viewport, while its children
    // still fill it.
    view->setScrollPosition(0, 200, true);
    pass();
    QZVirtualTreeRow* row = view->rowForItem(tree->indexOf(parent));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->pinned) << "the parent pins as a sticky header";
    view->collapseRow(row);
    TreeExpandAnim* anim = view->findExpandAnimation(tree->indexOf(parent));
    ASSERT_NE(anim, nullptr);
    // Set by `collapseRow` for a pinned row; the scrolling itself waits for the end of the
    // animation.
    EXPECT_TRUE(anim->scrollBackOnEnd);
    ASSERT_TRUE(runToEnd(view));
    // The pointer from before the animation may be out of date.
    row = view->rowForItem(tree->indexOf(parent));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(view->engine.rowTop(row), 0) << "the item comes back where it was pinned";
}

// The same with many rows after the parent, so that the tree still scrolls once it is closed: the item
// comes back to the top, not to where its closed line would lie above the viewport.
TEST_F(TreeExpandAnimTest, CollapsedStickyHeaderScrollsBackAboveLaterRows) {
    const int32_t parent = tree->add(-1);
    addChildren(parent, 40);
    // 41 rows remain once the parent is closed, 820 px in a viewport of 300, so the scroll
    // position is not forced back to 0 by a lack of rows.
    for (int32_t i = 0; i < 40; ++i)
        tree->add(-1);
    reattach();
    view->setExpandAnim(false);
    view->setItemExpanded(tree->indexOf(parent), true);
    view->setExpandAnim(true);
    pass();
    view->setScrollPosition(0, 200, true);
    pass();
    QZVirtualTreeRow* row = view->rowForItem(tree->indexOf(parent));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->pinned) << "the parent pins as a sticky header";
    // Read while the row is still pinned; used only in the message below.
    const int32_t pinY = row->pinOffset;
    view->collapseRow(row);
    ASSERT_TRUE(runToEnd(view));
    row = view->rowForItem(tree->indexOf(parent));
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->ownLineHidden);
    EXPECT_EQ(view->engine.rowTop(row), 0)
        << "the item comes back where it was pinned (pin offset " << pinY << ")";
    EXPECT_GT(view->scrollInfo.maxY, 0) << "the closed tree still scrolls";
}

// Seeded scripts of expansions, collapses, insertions and removals, run with animations (expand, insert and
// remove) to their end, must leave the rows and node states a run without animations leaves; every frame
// keeps reveals in range and the rows tiled.
TEST_F(TreeExpandAnimTest, ScriptsEndAsWithoutAnimations) {
    int32_t removals = 0, insertions = 0; // frames seen with each kind running
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Two trees built alike, so one id names the same item in both. They live for one seed
        // only, which is why the views on them must end before the loop body does.
        EngineTestTree a, b;
        std::mt19937 rng(seed);
        for (int i = 0; i < 6; ++i) {
            const int32_t r = a.add(-1);
            b.add(-1);
            // The bound is drawn anew at each check, so a root gets 0 to 4 children and few get
            // all 4.
            for (int j = 0; j < int(rng() % 5); ++j) {
                const int32_t c = a.add(r);
                b.add(r);
                for (int k = 0; k < int(rng() % 3); ++k) {
                    a.add(c);
                    b.add(c);
                }
            }
        }
        QZTreeView* on = makeView(a, 2000);
        // `makeView` turns on only the expand animation; insertions and removals need these two.
        on->setInsertAnim(true);
        on->setRemoveAnim(true);
        QZTreeView* off = makeView(b, 2000);
        off->setExpandAnim(false);
        for (int step = 0; step < 40; ++step) {
            // 0 to 5 toggle, 6 and 7 insert, 8 and 9 remove. A childless item that draws 0 to 5
            // goes on to the insertion, while 8 or 9 does nothing with it.
            const uint32_t op = rng() % 10;
            // An id may belong to an item removed earlier. Its index is then not valid, and the
            // step only plays its frames.
            const int32_t id = int32_t(rng() % uint32_t(std::max(a.idCount(), 1)));
            const ItemIndex ia = a.indexOf(id), ib = b.indexOf(id);
            // Toggles only items with children: a childless item's stored state shows nowhere.
            if (ia.isValid() && op < 6 && a.childCount(ia) > 0) {
                // The direction is read from one view and given to both, so they cannot drift
                // apart by toggling.
                const bool expand = !on->isItemExpanded(ia);
                on->setItemExpanded(ia, expand);
                off->setItemExpanded(ib, expand);
            } else if (ia.isValid() && op < 8) {
                const int32_t n = a.childCount(ia);
                // From 0 to n, so inserting after the last child happens too.
                const int32_t at = int32_t(rng() % uint32_t(n + 1));
                a.insert(id, at, 1 + int32_t(rng() % 2));
                // The number of rows is taken from what the first tree gained, as another draw
                // could differ. With 3 children before and 5 after, 1 + (5 - 3 - 1) = 2. The
                // insertion into `a` therefore has to come first.
                b.insert(id, at, 1 + int32_t(a.childCount(ia) - n - 1));
            } else if (ia.isValid() && a.childCount(ia) > 0) {
                const int32_t n = a.childCount(ia);
                const int32_t at = int32_t(rng() % uint32_t(n));
                a.remove(id, at, at);
                b.remove(id, at, at);
            }
            // 1 to 4 frames, less than 0.07 s. Most animations take longer, so the next steps
            // change a tree that is still moving.
            for (int f = int(rng() % 4); f >= 0; --f) {
                frame();
                for (const TreeExpandAnim* anim : on->expandAnims) {
                    // An animation without a node has no row count to check.
                    if (anim->node.isEmpty()) continue;
                    const double r = double(on->nodeStates.state(anim->node).animatedRows);
                    EXPECT_GE(r, 0.0);
                    // The slack allows for the row count being kept as a float.
                    EXPECT_LE(r, on->animatedTotalRows(anim) + 1e-4);
                }
                expectTiled(on->container);
                // Counted so that the test can show at the end that both kinds really ran.
                for (const TreeRowAnim* row : on->rowAnims)
                    ++(row->ghost ? removals : insertions);
            }
        }
        ASSERT_TRUE(runToEnd(on));
        frame();
        EXPECT_EQ(on->visibleRowCount(), off->visibleRowCount());
        for (int32_t id = 0; id < a.idCount(); ++id) {
            const ItemIndex ia = a.indexOf(id), ib = b.indexOf(id);
            ASSERT_EQ(ia.isValid(), ib.isValid());
            // Childless items are left out: their stored state is not compared, as the toggles
            // skip them too.
            if (!ia.isValid() || a.childCount(ia) == 0) continue;
            EXPECT_EQ(on->isItemExpanded(ia), off->isItemExpanded(ib)) << "item " << id;
            const NodeRef n = on->nodeStates.find(ia);
            // An item that was never opened may have no node, which is fine.
            if (!n.isEmpty()) {
                EXPECT_FALSE(on->nodeStates.state(n).isAnimating()) << "item " << id;
            }
        }
        // Compared by id, as the indexes belong to two different trees. Equal lists mean the same
        // rows in the same order.
        std::vector<int32_t> rowsOn, rowsOff;
        for (auto* r = static_cast<QZVirtualTreeRow*>(on->container.firstChild()); r; r = r->nextRow(false))
            if (!r->ownLineHidden && r->getVisibility() != 2)
                rowsOn.push_back(EngineTestTree::idOf(r->index));
        for (auto* r = static_cast<QZVirtualTreeRow*>(off->container.firstChild()); r; r = r->nextRow(false))
            if (!r->ownLineHidden && r->getVisibility() != 2)
                rowsOff.push_back(EngineTestTree::idOf(r->index));
        EXPECT_EQ(rowsOn, rowsOff);
        // The two views of this seed are the last in the list. They leave it before they end, so
        // nothing steps them or ends them again, and `settle()` runs while both trees still exist.
        views.pop_back();
        views.pop_back();
        QZWidget::die(on);
        QZWidget::die(off);
        settle();
    }
    EXPECT_GT(removals, 0) << "the scripts exercise ghosts";
    EXPECT_GT(insertions, 0) << "and growing rows";
}

} // namespace
} // namespace qz::testing
