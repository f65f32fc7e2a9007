// The layout animation against a small box layout that keeps the box layout's contract (parameter record,
// measuring with weights, placing children by the animation's current sizes, starting, showing, hiding and
// pausing): presence and sizes against an independent numpy reading, and whole show and hide scenarios.
#include "qz/core/WidgetAnimationLayout.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/WidgetAnimation.h"

#include "ToolkitFixture.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

// A box layout reduced to what its layout animation relies on.
class TestBoxLayout : public QZWidget, public LayoutAnimationHost {
    QZOBJECT(TestBoxLayout, QZWidget)
    QZOBJECT_INTERFACE(LayoutAnimationHost)

public:
    // Both constructor arguments of the animation are this box, so a running animation is aborted
    // before the box goes away.
    ~TestBoxLayout() override { endLayoutAnimation(); }

    // Hands out a copy of params with available filled in from the current padding rectangle: its
    // width on axis 0, its height otherwise. The unpadded 300 x 20 box of the fixture gives 300 on
    // axis 0. params.available itself stays untouched.
    BoxLayoutParams getLayoutParams() override {
        BoxLayoutParams p = params;
        const jx::RectT<int32_t> pad = getPaddingRect();
        p.available = p.axis == 0 ? pad.w : pad.h;
        return p;
    }
    WidgetAnimationLayout* getLayoutAnimation() override { return animation; }
    // The animation reaches the box's pointer through the host interface. When the envelope runs
    // out by itself, this is how animation becomes null, since endLayoutAnimation is not involved
    // then.
    void setLayoutAnimation(WidgetAnimationLayout* a) override { animation = a; }

    // Starts the one envelope that all item animations of this box share; while it runs, a further
    // call changes nothing. The 5.0 is the envelope's duration in seconds, and its clock begins
    // with the first update, not with this call.
    void startLayoutAnimation() {
        if (animation) return;
        animation = new WidgetAnimationLayout(this, this);
        currentAnimationManager().startAnimation(animation, jx::Easing::Linear, 5.0, AnimationTiming::AtFirstUpdate);
    }
    void endLayoutAnimation() {
        if (!animation) return;
        WidgetAnimationLayout* a = animation;
        // The pointer is cleared before the abort, so whatever the abort calls back finds a box
        // without animation, and a nested call of endLayoutAnimation returns at once.
        animation = nullptr;
        currentAnimationManager().abortAnimation(a, true);
    }
    // With the manager suspended the child is simply made visible, after dropping any item
    // animation it had. Otherwise the show continues from the child's present size, unless the
    // child was gone or no envelope was running: both cases force a start from zero, whatever the
    // caller passed.
    void showChildAnimated(QZWidget* child, bool restartFromZero, jx::Easing easing, double duration) {
        if (currentAnimationManager().isSuspended()) {
            cancelItem(child);
            child->setVisibility(0);
            return;
        }
        if (child->isGone()) {
            child->setVisibility(0);
            restartFromZero = true;
        }
        if (!animation) {
            startLayoutAnimation();
            restartFromZero = true;
        }
        animation->startItemAnimation(child, duration, easing, false, restartFromZero, LayoutEndAction::Gone);
    }
    // Animates only when the manager is not suspended and the child is still shown. Otherwise the
    // end action is carried out straight away, without waiting for any frame.
    void hideChildAnimated(QZWidget* child, int32_t endAction, jx::Easing easing, double duration) {
        if (!currentAnimationManager().isSuspended() && !child->isGone()) {
            startLayoutAnimation();
            animation->startItemAnimation(child, duration, easing, true, false, endAction);
            return;
        }
        // The running item goes first, so it can't apply its own end action later. Remove leaves
        // the visibility alone and schedules the removal; Delete makes the child gone and
        // schedules the deletion; the other actions just make it gone.
        cancelItem(child);
        if (endAction != LayoutEndAction::Remove) child->setVisibility(2);
        if (endAction == LayoutEndAction::Remove) currentWidgetAnimationManager().scheduleWidgetRemove(child);
        if (endAction == LayoutEndAction::Delete) currentWidgetAnimationManager().scheduleWidgetDelete(child);
    }
    void pause(bool on) {
        if (animation) animation->setPaused(on);
    }

    void insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) override {
        QZWidget::insertChildRelative(child, relation, reference, info);
        // A child that joins while the envelope runs needs an item, or onLayout would find no
        // index and give it size zero. The index test keeps a child that already has an item from
        // getting a second one.
        if (animation && animation->getItemIndex(child) < 0) animation->addItem(child, params.dragResize == 1 ? 1.0 : 0.0);
    }
    void removeChild(QZWidget* child, uint32_t info) override {
        // The item is given up while the child is still linked into the box; its slot can then be
        // taken by the next child that is added.
        if (animation) animation->removeItem(child);
        QZWidget::removeChild(child, info);
    }

    // Places the children one after another along the axis.
    void onLayout(const LayoutArea&, bool, bool) override {
        const BoxLayoutParams p = getLayoutParams();
        // Must come before the loop, which reads the currentSizes that this call brings up to date
        // for the present time and parameters.
        if (animation) animation->layout(p);
        double position = 0.0;
        for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
            double size = 0.0;
            if (animation) {
                const int32_t index = animation->getItemIndex(child);
                // An item's current size includes the spacing, and the spacing is added back when
                // position advances. A fully hidden item with current size 0 therefore moves the
                // next child by nothing, so the gap closes together with the child.
                if (index >= 0) size = animation->currentSizes[size_t(index)] - p.spacing;
            } else if (!child->isGone()) {
                size = child->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize)).prefWidth;
            }
            // Both edges are rounded, not the width, so neighbours meet without gap or overlap
            // when the spacing is 0. Three sizes of 33.4 end at 33, 67 and 100, which gives widths
            // 33, 34 and 33. The maximum with 0 catches the negative size of a hidden item.
            const int32_t start = int32_t(std::lround(position));
            const int32_t extent = std::max(int32_t(std::lround(position + size)) - start, 0);
            child->setRect({start, 0, extent, rect.h});
            position += size + p.spacing;
        }
    }

    BoxLayoutParams params{};
    WidgetAnimationLayout* animation = nullptr;

private:
    // Drops the child's item and ends the whole envelope once no other item is active. As long as
    // another child is still moving, the envelope stays.
    void cancelItem(QZWidget* child) {
        if (!animation) return;
        animation->cancelItem(child);
        if (animation->activeItemCount() == 0) endLayoutAnimation();
    }
};

// A child with a fixed preferred width of 100, which is the width the tests expect at rest. When
// it is destroyed it sets the flag it was given, so a test can notice the deletion without
// touching the freed widget. The flag must outlive the leaf.
class Leaf : public QZWidget {
public:
    explicit Leaf(bool* deleted = nullptr) : deleted(deleted) {}
    ~Leaf() override {
        if (deleted) *deleted = true;
    }
    PreferredSize getPreferredSize(uint32_t) override { return {0, 100, 200, 0, 20, 20, 0}; }
    bool* deleted;
};

// Each row of the table holds the easing number, the item's fields, a time t and the presence and
// size expected at t. Presence is compared to 1e-9 and size to 1e-7, and a failure prints the row.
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
        fields >> easing >> r.start >> r.duration >> hide >> r.fromPresence >> r.startSize >> r.targetSize >>
            r.anchorSize >> r.anchorProgress >> t >> presence >> size;
        // A row with a missing or unreadable column stops the test here instead of comparing
        // leftover zeros.
        ASSERT_TRUE(fields) << line;
        r.hide = hide != 0;
        r.easing = jx::easingFunction(jx::Easing(easing));
        EXPECT_NEAR(r.presenceAt(t), presence, 1e-9) << line;
        EXPECT_NEAR(r.sizeAt(t), size, 1e-7) << line;
        ++count;
    }
    // An empty or cut-off table would pass the loop without checking much, so more than 352 rows
    // are required.
    EXPECT_GT(count, 44 * 8);
}

class LayoutAnimationTest : public ToolkitFixture {
protected:
    // Builds a 300 x 20 box with three leaves in a row; inserting Before a null reference appends,
    // so leaves[i] is the i-th child. The closing frame runs the first layout, and the tests start
    // from leaves of width 100 at x 0, 100 and 200.
    void SetUp() override {
        ToolkitFixture::SetUp();
        mainRoot()->rect = {0, 0, 1000, 100};
        box = new TestBoxLayout;
        box->rect = {0, 0, 300, 20};
        mainRoot()->insertChildRelative(box, ChildRelation::Before, nullptr, 0);
        for (bool* flag : {&deleted[0], &deleted[1], &deleted[2]}) {
            auto* leaf = new Leaf(flag);
            leaf->setGravity(0);
            box->insertChildRelative(leaf, ChildRelation::Before, nullptr, 0);
            leaves.push_back(leaf);
        }
        backend.now = 1.0;
        frame();
    }
    // Advances the clock before the tick, so the animations and the layout of this frame already
    // see the new time.
    void frame(double dt = 0.0) {
        backend.now += dt;
        toolkit->frameTick();
    }
    // Widths in child order, with -1 for a gone child to tell it from a visible one shrunk to 0.
    std::vector<int32_t> widths() const {
        std::vector<int32_t> out;
        for (QZWidget* w = box->firstChild(); w; w = w->nextInList())
            out.push_back(w->isGone() ? -1 : w->rect.w);
        return out;
    }
    TestBoxLayout* box = nullptr;
    std::vector<QZWidget*> leaves;
    bool deleted[3] = {};
};

TEST_F(LayoutAnimationTest, AHideShrinksToNothingAndTheWidgetIsDeletedWhenTheSiblingsArrive) {
    EXPECT_EQ(widths(), (std::vector<int32_t>{100, 100, 100}));
    box->hideChildAnimated(leaves[1], LayoutEndAction::Delete, jx::Easing::Linear, 0.2);
    int32_t last = 100;
    // The hide takes 0.2 seconds, and 20 frames of 0.05 give it a full second before the test
    // gives up.
    for (int i = 0; i < 20 && !deleted[1]; ++i) {
        frame(0.05);
        // The frame may just have deleted the leaf, so the flag is checked again before leaves[1]
        // is used.
        if (deleted[1]) break;
        EXPECT_LE(leaves[1]->rect.w, last);
        last = leaves[1]->rect.w;
        EXPECT_EQ(leaves[2]->rect.x, leaves[1]->rect.x + leaves[1]->rect.w);
    }
    ASSERT_TRUE(deleted[1]);
    EXPECT_EQ(box->getChildCount(), 2);
    EXPECT_EQ(leaves[2]->rect.x, 100); // in its new place in the frame the hidden one went
    EXPECT_EQ(widths(), (std::vector<int32_t>{100, 100}));
}

// The show passes restartFromZero as false, yet the child starts at zero because showChildAnimated
// sees that it is gone. Visibility changes at once; only the size is animated.
TEST_F(LayoutAnimationTest, AGoneChildIsShownFromNothing) {
    leaves[0]->setVisibility(2);
    frame(0.05);
    box->showChildAnimated(leaves[0], false, jx::Easing::Linear, 0.4);
    EXPECT_EQ(leaves[0]->getVisibility(), 0u);
    std::vector<int32_t> seen;
    for (int i = 0; i < 10; ++i) {
        frame(0.05);
        seen.push_back(leaves[0]->rect.w);
    }
    // After one frame at most 0.05 of 0.4 seconds has run, which is 12.5 of 100 pixels. Ten frames
    // cover 0.5 seconds, so the last width is the full one.
    EXPECT_LT(seen.front(), 20);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
}

TEST_F(LayoutAnimationTest, AHideHalfwayThroughAShowShrinksFromThePresentSize) {
    // A hide of zero duration needs frames to take effect; three of them bring the leaf to gone
    // before the show begins.
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.0);
    for (int i = 0; i < 3; ++i)
        frame(0.05);
    ASSERT_TRUE(leaves[0]->isGone());
    box->showChildAnimated(leaves[0], false, jx::Easing::Linear, 0.4);
    for (int i = 0; i < 4; ++i)
        frame(0.05);
    const int32_t present = leaves[0]->rect.w;
    // Four frames are 0.2 of 0.4 seconds, so the leaf is about half shown. The wide bounds allow
    // for the frame in which the item's clock starts.
    ASSERT_GT(present, 20);
    ASSERT_LT(present, 80);
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.4);
    int32_t last = present;
    for (int i = 0; i < 12 && !leaves[0]->isGone(); ++i) {
        frame(0.05);
        // A hide that began at full size instead of the present one would make the leaf jump wider
        // here.
        EXPECT_LE(leaves[0]->rect.w, last) << "frame " << i;
        last = leaves[0]->rect.w;
    }
    EXPECT_TRUE(leaves[0]->isGone());
}

TEST_F(LayoutAnimationTest, ASecondAnimationStartingMidwayCausesNoJump) {
    box->hideChildAnimated(leaves[2], LayoutEndAction::Gone, jx::Easing::Linear, 0.0);
    for (int i = 0; i < 3; ++i)
        frame(0.02);
    box->showChildAnimated(leaves[2], false, jx::Easing::SmoothStep, 1.0);
    std::vector<int32_t> before = {leaves[0]->rect.x, leaves[1]->rect.x, leaves[2]->rect.x, leaves[2]->rect.w};
    int32_t largest = 0;
    for (int i = 0; i < 100; ++i) {
        // Frame 25 is half a second into the one-second show, where SmoothStep is steepest. The
        // hide then runs until about 1.5 seconds, well inside the 2 seconds that the loop covers.
        if (i == 25) box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::SmoothStep, 1.0);
        frame(0.02);
        const std::vector<int32_t> now = {leaves[0]->rect.x, leaves[1]->rect.x, leaves[2]->rect.x, leaves[2]->rect.w};
        for (size_t k = 0; k < now.size(); ++k)
            largest = std::max(largest, std::abs(now[k] - before[k]));
        before = now;
    }
    // At most a SmoothStep's steepest slope (1.5) times 100 px per second, for two moves at once.
    EXPECT_LE(largest, 8);
    // One move makes at most 3 pixels in a 0.02 second frame, two moves make 6, and the bound of 8
    // leaves room for rounding.
    EXPECT_TRUE(leaves[0]->isGone());
    EXPECT_EQ(leaves[2]->rect.w, 100);
}

// EaseOutBack passes its end value before returning to it, and onLayout sets no upper limit on a
// child's size. The width must exceed 100 on the way and be exactly 100 after 0.8 seconds, when
// the 0.5 second show is over.
TEST_F(LayoutAnimationTest, BackEasingOvershootsAndSettles) {
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.0);
    for (int i = 0; i < 3; ++i)
        frame(0.02);
    box->showChildAnimated(leaves[0], false, jx::Easing::EaseOutBack, 0.5);
    int32_t largest = 0;
    for (int i = 0; i < 40; ++i) {
        frame(0.02);
        largest = std::max(largest, leaves[0]->rect.w);
    }
    EXPECT_GT(largest, 100);
    EXPECT_EQ(leaves[0]->rect.w, 100);
}

TEST_F(LayoutAnimationTest, TheEnvelopeEndsFiveSecondsAfterTheLastItem) {
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.2);
    WidgetAnimationLayout* animation = box->animation;
    ASSERT_NE(animation, nullptr);
    frame(0.05); // the envelope's clock starts here
    const double started = ui->now;
    // The limit of 10 seconds keeps the loop finite if the envelope should not end.
    while (box->animation && ui->now - started < 10.0)
        frame(0.1);
    EXPECT_EQ(box->animation, nullptr);
    // The item's 0.2 seconds and the envelope's 5 make 5.2; the tolerance covers the frame step of
    // 0.1.
    EXPECT_NEAR(ui->now - started, 5.2, 0.15);
}

// Before the animation a child's attachedValue holds its weight as a double. While it runs the
// same field holds the item's index, and the weight is read and set through the animation. At the
// end the weights go back to the children, including the change to 1.5 made in between.
TEST_F(LayoutAnimationTest, WeightsLiveInTheItemsWhileTheAnimationRuns) {
    box->params.dragResize = 1;
    for (QZWidget* leaf : leaves)
        leaf->attachedValue.setDouble(1.0);
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 0.1);
    EXPECT_EQ(leaves[2]->attachedValue.getInt(), 2); // the layout value holds the item index
    EXPECT_EQ(box->animation->getItemWeight(leaves[2]), 1.0);
    box->animation->setItemWeight(leaves[2], 1.5);
    for (int i = 0; i < 80 && box->animation; ++i)
        frame(0.1);
    EXPECT_EQ(box->animation, nullptr);
    EXPECT_EQ(leaves[1]->attachedValue.getDouble(), 1.0);
    EXPECT_EQ(leaves[2]->attachedValue.getDouble(), 1.5);
}

// The pause lasts 8 seconds, longer than the 5 second envelope, and neither the envelope nor the
// item may advance in it. One frame after resuming, 0.1 of the 1 second hide has run, which is 10
// pixels less.
TEST_F(LayoutAnimationTest, AfterAPauseItemsResumeWhereTheyStood) {
    box->hideChildAnimated(leaves[0], LayoutEndAction::Gone, jx::Easing::Linear, 1.0);
    for (int i = 0; i < 5; ++i)
        frame(0.1);
    const int32_t stood = leaves[0]->rect.w;
    ASSERT_GT(stood, 10);
    ASSERT_LT(stood, 90);
    box->pause(true);
    for (int i = 0; i < 80; ++i)
        frame(0.1); // longer than the envelope
    ASSERT_NE(box->animation, nullptr);
    EXPECT_EQ(leaves[0]->rect.w, stood);
    box->pause(false);
    frame(0.1);
    EXPECT_NEAR(leaves[0]->rect.w, stood - 10, 2);
}

// Follows the item slots without a single frame: children get slots in their order, a removed
// child answers -1, and its slot is reused before a new one is made.
TEST_F(LayoutAnimationTest, ItemBookkeeping) {
    box->startLayoutAnimation();
    WidgetAnimationLayout* a = box->animation;
    EXPECT_EQ(a->getItemIndex(leaves[1]), 1);
    auto* extra = new Leaf;
    box->insertChildRelative(extra, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(a->getItemIndex(extra), 3);
    box->removeChild(leaves[1], 0);
    EXPECT_EQ(a->getItemIndex(leaves[1]), -1);
    auto* reused = new Leaf;
    box->insertChildRelative(reused, ChildRelation::Before, nullptr, 0);
    EXPECT_EQ(a->getItemIndex(reused), 1); // the freed slot, last freed first
    // removeChild leaves the widget to the caller, so the test deletes it itself.
    delete leaves[1];

    a->startItemAnimation(reused, 1.0, jx::Easing::Linear, true, false, LayoutEndAction::Gone);
    bool hide = false;
    double presence = 0.0;
    EXPECT_TRUE(a->getItemHidingAndPresence(reused, &hide, &presence));
    EXPECT_TRUE(hide);
    // A hide starts from the fully shown state, and without a frame no time has passed, so
    // presence is still 1.
    EXPECT_EQ(presence, 1.0);
    EXPECT_EQ(a->activeItemCount(), 1);
    // The first argument takes over the slot of the second: extra moves from 3 to 1 and reused is
    // left with index -1. The hide that ran in the slot is dropped, so extra starts idle with no
    // target size.
    a->replaceItem(extra, reused);
    EXPECT_EQ(a->getItemIndex(extra), 1);
    EXPECT_EQ(reused->attachedValue.getInt(), -1);
    EXPECT_EQ(a->activeItemCount(), 0);
    const LayoutItemState idle = a->getItemState(extra);
    EXPECT_FALSE(idle.animating);
    EXPECT_EQ(idle.targetSize, kLayoutUnset);
    // The result tells whether the weight changed, so setting 2.0 again answers false.
    EXPECT_TRUE(a->setItemWeight(extra, 2.0));
    EXPECT_FALSE(a->setItemWeight(extra, 2.0));
    EXPECT_EQ(a->getItemWeight(extra), 2.0);
}

} // namespace
} // namespace qz::testing
