// The layout animation of a box layout (its items' presence and sizes against an independent numpy
// reading, and whole show and hide scenarios), and the box layout's side of it: suspension, item
// bookkeeping, weights and frames that tile the layout.
#include "qz/core/WidgetAnimationLayout.h"
#include "qz/widgets/QZBoxLayout.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/WidgetAnimation.h"

#include "qz/core/tests/ToolkitFixture.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// Drives a box layout frame by frame on a hand-set clock and reads back where its children stand.
// The fixture puts three leaves into the box, each 100 wide at rest and each reporting its own
// destruction through a flag; a test then asks the box to show or hide a leaf and steps the clock.
// A step first moves the time on and then ticks the toolkit, so positions are read after the frame
// that used the new time. The one test outside the fixture feeds numbers from a case table
// straight into the item formulas, with no widgets involved.
class Leaf : public QZWidget {
public:
    // The flag is borrowed and must outlive the leaf, since the destructor writes to it. Null, the
    // default, is for leaves whose end is not watched.
    explicit Leaf(bool* deleted = nullptr) : deleted(deleted) {}
    ~Leaf() override {
        if (deleted) *deleted = true;
    }
    // At rest a leaf comes out 100 wide, so three of them fill the 300 wide box exactly and a
    // width read in pixels is also a percentage of full presence.
    PreferredSize getPreferredSize(uint32_t) override { return {0, 100, 200, 0, 20, 20, 0}; }
    bool* deleted;
};

// Each line of the table is one complete case: the item's state, a time, and the presence and size
// expected at that time. The item is built anew per line, so nothing carries over from one case to
// the next.
TEST(LayoutItemAnimation, PresenceAndSizeMatchTheNumpyReading) {
    std::ifstream in(QZ_LAYOUT_ANIMATION_CASES);
    ASSERT_TRUE(in) << "the case table was not generated";
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        uint32_t easing = 0;
        int hide = 0;
        LayoutItemAnimation r;
        double t = 0, presence = 0, size = 0;
        // The column order is the contract with the table's generator. Easing and hide are read as
        // numbers and converted below; a missing or malformed column puts the stream into its
        // failed state, and the assertion then stops the test and prints the line.
        fields >> easing >> r.start >> r.duration >> hide >> r.fromPresence >> r.startSize >> r.targetSize >>
            r.anchorSize >> r.anchorProgress >> t >> presence >> size;
        ASSERT_TRUE(fields) << line;
        r.hide = hide != 0;
        r.easing = jx::easingFunction(jx::Easing(easing));
        // Both bounds are absolute. Sizes run to larger numbers than presence, so their bound is a
        // hundred times wider.
        EXPECT_NEAR(r.presenceAt(t), presence, 1e-9) << line;
        EXPECT_NEAR(r.sizeAt(t), size, 1e-7) << line;
        ++count;
    }
    // An empty or cut-off table would otherwise pass without comparing much: at least 353 lines
    // have to be read.
    EXPECT_GT(count, 44 * 8);
}

// After set-up the box is laid out and at rest, and leaves[i] reports its deletion in deleted[i].
// A test that lets a leaf be deleted has to look at the flag before it touches the pointer again.
class LayoutAnimationTest : public ToolkitFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because the main root and the toolkit used below belong to
        // it.
        ToolkitFixture::SetUp();
        mainRoot()->rect = {0, 0, 1000, 100};
        box = new QZBoxLayout(0);
        // Without spacing a child's x is the sum of the widths before it, which is what the
        // position checks compare against.
        box->setSpacing(0);
        box->setDistribution(LayoutDistribution::Preferred);
        mainRoot()->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        box->setGravity(GravityBits::Default);
        box->setRect({0, 0, 300, 20});
        for (bool* flag : {&deleted[0], &deleted[1], &deleted[2]}) {
            auto* leaf = new Leaf(flag);
            leaf->setGravity(0);
            // Before with no reference child appends, so the box's list order matches the order of
            // leaves.
            box->insertChildRelative(leaf, ChildRelation::Before, nullptr, 0);
            leaves.push_back(leaf);
        }
        // One frame at a fixed time lays the box out, so a test begins with widths of 100, 100,
        // 100.
        backend.now = 1.0;
        frame();
    }
    // The clock moves before the tick, so the frame already sees the later time. With dt 0 the
    // frame runs again at the same instant.
    void frame(double dt = 0.0) {
        backend.now += dt;
        toolkit->frameTick();
    }
    std::vector<int32_t> widths() const {
        std::vector<int32_t> out;
        // A gone child is reported as -1, which keeps it apart from a child that still shows but
        // has shrunk to width 0; its rect is stale and would mislead.
        for (QZWidget* w = box->firstChild(); w; w = w->nextInList())
            out.push_back(w->isGone() ? -1 : w->rect.w);
        return out;
    }
    QZBoxLayout* box = nullptr;
    // Plain pointers to the box's children. They are not cleared when the layout deletes or a test
    // removes a leaf.
    std::vector<QZWidget*> leaves;
    bool deleted[3] = {};
};

TEST_F(LayoutAnimationTest, AHideShrinksToNothingAndTheWidgetIsDeletedWhenTheSiblingsArrive) {
    EXPECT_EQ(widths(), (std::vector<int32_t>{100, 100, 100}));
    box->hideChildAnimated(leaves[1], LayoutEndAction::Delete, jx::Easing::Linear, 0.2);
    int32_t last = 100;
    // The hide takes 0.2 s, four of these frames; the bound of 20 turns a hide that does not end
    // into a failure instead of an endless loop.
    for (int i = 0; i < 20 && !deleted[1]; ++i) {
        frame(0.05);
        // The frame just run may have deleted the leaf, so this has to come before its rect is
        // read.
        if (deleted[1]) break;
        EXPECT_LE(leaves[1]->rect.w, last);
        last = leaves[1]->rect.w;
        // The right neighbour stays attached to the shrinking leaf's right edge, leaving neither a
        // gap nor an overlap on the way.
        EXPECT_EQ(leaves[2]->rect.x, leaves[1]->rect.x + leaves[1]->rect.w);
    }
    ASSERT_TRUE(deleted[1]);
    EXPECT_EQ(box->getChildCount(), 2);
    EXPECT_EQ(leaves[2]->rect.x, 100); // in its new place in the frame the hidden one went
    EXPECT_EQ(widths(), (std::vector<int32_t>{100, 100}));
}

TEST_F(LayoutAnimationTest, AGoneChildIsShownFromNothing) {
    // Visibility 2 makes the leaf gone, and the frame after it lets the box settle without the
    // leaf before the show begins.
    leaves[0]->setVisibility(2);
    frame(0.05);
    box->showChildAnimated(leaves[0], false, jx::Easing::Linear, 0.4);
    // The show makes the widget visible at once, before a frame has run; what grows over time is
    // its size.
    EXPECT_EQ(leaves[0]->getVisibility(), 0u);
    std::vector<int32_t> seen;
    for (int i = 0; i < 10; ++i) {
        frame(0.05);
        seen.push_back(leaves[0]->rect.w);
    }
    // One 0.05 s step of a 0.4 s linear show is worth at most 12.5 of the 100 pixels, so a value
    // of 20 or more would mean that the leaf did not start from nothing.
    EXPECT_LT(seen.front(), 20);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

TEST_F(LayoutAnimationTest, AHideHalfwayThroughAShowShrinksFromThePresentSize) {
    // A duration of 0 hides without a visible transition, but the leaf still becomes gone through
    // the frames that follow, hence the three ticks.
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.0);
    for (int i = 0; i < 3; ++i)
        frame(0.05);
    ASSERT_TRUE(leaves[0]->isGone());
    box->showChildAnimated(leaves[0], false, jx::Easing::Linear, 0.4);
    for (int i = 0; i < 4; ++i)
        frame(0.05);
    const int32_t present = leaves[0]->rect.w;
    // Four frames of 0.05 s bring the 0.4 s show to somewhere between 37 and 50 pixels. The wide
    // band merely makes sure that the hide really interrupts a show in progress.
    ASSERT_GT(present, 20);
    ASSERT_LT(present, 80);
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.4);
    // Starting from the present width means that a hide which first jumps back to 100 fails in its
    // first frame.
    int32_t last = present;
    for (int i = 0; i < 12 && !leaves[0]->isGone(); ++i) {
        frame(0.05);
        EXPECT_LE(leaves[0]->rect.w, last) << "frame " << i;
        last = leaves[0]->rect.w;
    }
    EXPECT_TRUE(leaves[0]->isGone());
}

TEST_F(LayoutAnimationTest, ASecondAnimationStartingMidwayCausesNoJump) {
    box->hideChildAnimated(leaves[2], LayoutEndAction::Gone, jx::Easing::Linear, 0.0);
    // These frames carry out the hide of no duration, so the third leaf is gone when its show
    // starts.
    for (int i = 0; i < 3; ++i)
        frame(0.02);
    // A gone child keeps the rect it had when it went, so its values count only while it shows.
    auto shown = [&](int i) { return leaves[size_t(i)]->isGone() ? -1 : 1; };
    box->showChildAnimated(leaves[2], false, jx::Easing::SmoothStep, 1.0);
    frame(0.02);
    // The baseline is taken one frame into the show, when the leaf is visible and its rect counts.
    std::vector<int32_t> before = {leaves[0]->rect.x, leaves[1]->rect.x, leaves[2]->rect.x,
                                   leaves[2]->rect.w};
    EXPECT_LT(leaves[2]->rect.w, 5) << "the shown child starts from nothing";
    int32_t largest = 0;
    for (int i = 0; i < 100; ++i) {
        // Half a second, 25 frames of 0.02 s, into the one-second show the first leaf begins to
        // leave, so for the next half second one child grows while another shrinks.
        if (i == 25) box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::SmoothStep, 1.0);
        // Sampled before the frame and compared with the state after it: a leaf that turns gone or
        // visible in between has no meaningful step.
        const int wasShown[3] = {shown(0), shown(1), shown(2)};
        frame(0.02);
        const std::vector<int32_t> now = {leaves[0]->rect.x, leaves[1]->rect.x, leaves[2]->rect.x,
                                          leaves[2]->rect.w};
        // Which leaf each compared value belongs to: three x positions, then the width of the last
        // leaf, whose index therefore appears twice.
        const int owner[4] = {0, 1, 2, 2};
        for (size_t k = 0; k < now.size(); ++k) {
            if (wasShown[owner[k]] < 0 || shown(owner[k]) < 0) continue;
            // In pixels per frame the steepest slope is 1.5 * 100 * 0.02 = 3 for one move and 6
            // for two at once; the limit of 8 leaves 2 pixels for rounding.
            largest = std::max(largest, std::abs(now[k] - before[k]));
        }
        before = now;
    }
    // At most a SmoothStep's steepest slope (1.5) times 100 px per second, for two moves at once.
    EXPECT_LE(largest, 8);
    EXPECT_TRUE(leaves[0]->isGone());
    EXPECT_EQ(leaves[2]->rect.w, 100);
}

TEST_F(LayoutAnimationTest, BackEasingOvershootsAndSettles) {
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.0);
    for (int i = 0; i < 3; ++i)
        frame(0.02);
    // This easing runs past 1 before it returns, so the width must pass 100 on the way. A layout
    // that capped the item at its target would fail here.
    box->showChildAnimated(leaves[0], false, jx::Easing::EaseOutBack, 0.5);
    int32_t largest = 0;
    for (int i = 0; i < 40; ++i) {
        frame(0.02);
        // The peak lies somewhere in the middle of the 40 frames, so the largest width is
        // collected and the settled one is read at the end.
        largest = std::max(largest, leaves[0]->rect.w);
    }
    EXPECT_GT(largest, 100);
    EXPECT_EQ(leaves[0]->rect.w, 100);
}

// Frames of 0.125 s keep the clock exact in binary, so the frame in which the item's 0.25 s run out is
// known: the second after the clock starts. Its update finishes the item and the same frame's layout pass,
// finding nothing animating any more, closes the layout animation.
TEST_F(LayoutAnimationTest, TheAnimationEndsInTheFrameItsLastItemEnds) {
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.25);
    // The animation object exists as soon as the hide is requested, before a frame has run.
    ASSERT_NE(box->anim, nullptr);
    frame(0.125); // the animation's clock starts here
    EXPECT_EQ(widths(), (std::vector<int32_t>{100, 100, 100}));
    frame(0.125);
    ASSERT_NE(box->anim, nullptr);
    EXPECT_EQ(widths(), (std::vector<int32_t>{50, 100, 100})) << "halfway along a linear hide";
    frame(0.125);
    // The box drops its pointer when the animation closes, so code that runs frames has to read
    // anim again instead of keeping a copy.
    EXPECT_EQ(box->anim, nullptr);
    EXPECT_EQ(widths(), (std::vector<int32_t>{-1, 100, 100}));
}

// The attached value has two uses: at rest it holds the weight as a double, while an animation
// runs it holds the item index as an integer. The weights move into the items at the start and
// back to the widgets at the end.
TEST_F(LayoutAnimationTest, WeightsLiveInTheItemsWhileTheAnimationRuns) {
    box->setGapDragMode(1);
    for (QZWidget* leaf : leaves)
        leaf->attachedValue.setDouble(1.0);
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.1);
    EXPECT_EQ(leaves[2]->attachedValue.getInt(), 2); // the layout value holds the item index
    EXPECT_EQ(box->anim->getItemWeight(leaves[2]), 1.0);
    // Changed in the item while the animation runs, so the 1.5 read at the end shows that the
    // item's value is written back and not the widget's earlier 1.0.
    box->anim->setItemWeight(leaves[2], 1.5);
    for (int i = 0; i < 80 && box->anim; ++i)
        frame(0.1);
    EXPECT_EQ(box->anim, nullptr);
    EXPECT_EQ(leaves[1]->attachedValue.getDouble(), 1.0);
    EXPECT_EQ(leaves[2]->attachedValue.getDouble(), 1.5);
}

TEST_F(LayoutAnimationTest, AfterAPauseItemsResumeWhereTheyStood) {
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 1.0);
    for (int i = 0; i < 5; ++i)
        frame(0.1);
    // About 60 pixels are left after 0.4 s of the one-second hide, clear of both ends, so further
    // shrinking as well as a restart would show.
    const int32_t stood = leaves[0]->rect.w;
    ASSERT_GT(stood, 10);
    ASSERT_LT(stood, 90);
    box->setAnimationPaused(true);
    for (int i = 0; i < 80; ++i)
        frame(0.1); // longer than the envelope
    ASSERT_NE(box->anim, nullptr);
    EXPECT_EQ(leaves[0]->rect.w, stood);
    box->setAnimationPaused(false);
    frame(0.1);
    // One frame of 0.1 s is a tenth of the hide, so 10 pixels go. Had the eight paused seconds
    // counted, the leaf would be gone by now.
    EXPECT_NEAR(leaves[0]->rect.w, stood - 10, 2);
}

TEST_F(LayoutAnimationTest, ItemBookkeeping) {
    // Started without a show or hide, so the items exist but none of them moves. No frame runs in
    // this test, so the pointer taken below stays usable.
    box->startLayoutAnimation();
    WidgetAnimationLayout* a = box->anim;
    EXPECT_EQ(a->getItemIndex(leaves[1]), 1);
    auto* extra = new Leaf;
    box->insertChildRelative(extra, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(a->getItemIndex(extra), 3);
    box->removeChild(leaves[1], 0);
    EXPECT_EQ(a->getItemIndex(leaves[1]), -1);
    auto* reused = new Leaf;
    box->insertChildRelative(reused, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(a->getItemIndex(reused), 1); // the freed slot, last freed first
    // Removing the leaf detached it without deleting it, so the test has to free it.
    delete leaves[1];

    a->startItemAnimation(reused, 1.0, jx::Easing::Linear, true, false, LayoutEndAction::Gone);
    // Both start at the opposite of what is expected, so the checks fail if the call leaves them
    // unwritten.
    bool hide = false;
    double presence = 0.0;
    EXPECT_TRUE(a->getItemHidingAndPresence(reused, &hide, &presence));
    EXPECT_TRUE(hide);
    EXPECT_EQ(presence, 1.0);
    EXPECT_EQ(a->activeItemCount(), 1);
    // The new widget takes over the slot of the old one: extra moves to index 1, reused loses its
    // item, and the hide that was running in the slot is dropped.
    a->replaceItem(extra, reused);
    EXPECT_EQ(a->getItemIndex(extra), 1);
    EXPECT_EQ(reused->attachedValue.getInt(), -1);
    EXPECT_EQ(a->activeItemCount(), 0);
    const LayoutItemState idle = a->getItemState(extra);
    EXPECT_FALSE(idle.animating);
    EXPECT_EQ(idle.targetSize, kLayoutUnset);
    // The result tells whether the weight changed, so setting 2.0 a second time gives false.
    EXPECT_TRUE(a->setItemWeight(extra, 2.0));
    EXPECT_FALSE(a->setItemWeight(extra, 2.0));
    EXPECT_EQ(a->getItemWeight(extra), 2.0);
}

struct SuspendedCase {
    const char* name;
    int32_t mode;
    bool hide;
    // Expected as soon as the call returns; the two fields after it are expected after the next
    // frame.
    bool gone;
    bool removed;
    bool deleted;
};

TEST_F(LayoutAnimationTest, WhileSuspendedShowAndHideApplyAtOnce) {
    const SuspendedCase cases[] = {
        {"hide to gone", LayoutEndAction::Gone, true, true, false, false},
        {"hide and remove after the frame", LayoutEndAction::Remove, true, false, true, false},
        {"hide and delete after the frame", LayoutEndAction::Delete, true, true, true, true},
        {"show", LayoutEndAction::Gone, false, false, false, false},
    };
    for (const SuspendedCase& c : cases) {
        // The flag is shared with the first leaf, which stays alive through the loop, so here it
        // reports the new leaf alone.
        auto* leaf = new Leaf(&deleted[0]);
        deleted[0] = false;
        box->insertChildRelative(leaf, ChildRelation::Before, nullptr, 0);
        if (!c.hide) leaf->setVisibility(2);
        // The suspension spans just the request. The frame further down runs resumed and carries
        // out what the request left pending.
        currentAnimationManager().suspend();
        if (c.hide) {
            box->hideChildAnimated(leaf, c.mode, jx::Easing::Linear, 0.3);
        } else {
            box->showChildAnimated(leaf, false, jx::Easing::Linear, 0.3);
        }
        currentAnimationManager().resume();
        EXPECT_EQ(box->anim, nullptr) << c.name;
        EXPECT_EQ(leaf->isGone(), c.gone) << c.name;
        // Removal and deletion wait for the frame, so a caller may still use the widget right
        // after asking for the hide.
        EXPECT_EQ(leaf->getParent(), box) << c.name << ": nothing leaves before the frame";
        frame(0.02);
        EXPECT_EQ(deleted[0], c.deleted) << c.name;
        // A deleted leaf must not be touched again. A removed one has no parent and now belongs to
        // the test, while one still in the box is detached before it is deleted.
        if (!c.deleted) {
            EXPECT_EQ(leaf->getParent() == nullptr, c.removed) << c.name;
            if (c.removed)
                delete leaf;
            else
                box->removeChild(leaf, 0), delete leaf;
        }
    }
}

TEST_F(LayoutAnimationTest, EveryFrameTilesTheLayoutWithoutOverlap) {
    // Two hides with different easings and lengths overlap, so the widths round differently from
    // frame to frame. Thirty frames of 0.03 s cover 0.9 s, past the end of the longer hide.
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::SmoothStep, 0.3);
    box->hideChildAnimated(leaves[2], LayoutEndAction::Gone, jx::Easing::Linear, 0.5);
    for (int i = 0; i < 30; ++i) {
        frame(0.03);
        int32_t x = 0;
        for (QZWidget* w = box->firstChild(); w; w = w->nextInList()) {
            if (w->isGone()) continue;
            EXPECT_EQ(w->rect.x, x) << "frame " << i;
            EXPECT_GE(w->rect.w, 0);
            // The next visible child has to begin exactly where this one ends.
            x = w->rect.x + w->rect.w;
        }
    }
    box->showChildAnimated(leaves[0], false, jx::Easing::Linear, 0.2);
    frame(0.03);
    // 0.03 s of a 0.2 s linear show is at most 15 pixels.
    EXPECT_LT(leaves[0]->rect.w, 30) << "a shown gone child starts near nothing";
}

} // namespace
} // namespace qz::testing
