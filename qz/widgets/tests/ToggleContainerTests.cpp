// The toggle container's effects and drawer animations on the headless clock (inside a box layout of the
// drawer's axis and outside one), its clip read back from the paint commands, and the expander built on it.
#include "qz/widgets/QZExpander.h"
#include "qz/widgets/QZToggleContainer.h"

#include "PaintedControlsFixture.h"

#include "qz/core/UIContext.h"

#include "jx/Easing.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/PaintProps.h"
#include "qz/graphics/render/CommandPrinter.h"
#include "qz/graphics/render/Context.h"
#include "qz/graphics/render/DrawList.h"

#include <cmath>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;
using Toggle = QZToggleContainer::Toggle;

// Content of a fixed preferred size.
class FixedBlock : public QZWidget {
public:
    // The block has no rect until a parent lays it out; w and h are just the size it asks for.
    FixedBlock(int32_t w, int32_t h) : w(w), h(h) {}
    // Minimum, preferred and maximum are the same value on both axes and the available size is
    // ignored, so a change in the block's rect comes from the container and not from the block's
    // own wishes.
    PreferredSize getPreferredSize(uint32_t) override { return {w, w, w, h, h, h, 0}; }
    int32_t w, h;
};

// Step of the hand-driven clock in seconds. The default drawer time of 0.35 s is 21 of these
// steps.
constexpr double kFrame = 1.0 / 60.0;

// Runs a container against a clock that moves when frame() is called, so a test can look at the
// state between two updates. Clips are compared as printed command text: scissors() prints what
// the container paints, scissorOf() prints a hand-made clip, and the two strings must be equal.
class ToggleContainerTest : public PaintedControlsFixture {
protected:
    // A container with a 120 × 100 block, in a vertical box layout 200 × 300 below a 30-pixel header (a
    // layout whose every child animates stretches them to fill it) or (box false) directly in the panel at
    // its preferred size.
    QZToggleContainer* makeContainer(Toggle effect, bool box) {
        // The block goes in before the container is placed, and the effect is set after it, while
        // the container is open. The closing settle() leaves a finished layout, from which the
        // tests measure their first frame.
        auto* tc = new QZToggleContainer;
        block = new FixedBlock(120, 100);
        tc->insertChildRelative(block, ChildRelation::Before, nullptr, 0);
        QZWidget* parent = panel;
        if (box) {
            layout = place(new QZBoxLayout(1), "box", {0, 0, 200, 300});
            // With preferred sizes and no spacing the container gets the block's 100 px below the
            // header, the height the column tests start from.
            layout->setDistribution(LayoutDistribution::Preferred);
            layout->setSpacing(0);
            parent = layout;
            layout->insertChildRelative(new FixedBlock(200, 30), ChildRelation::Before, nullptr, 0);
            tc->setGravity(GravityBits::Left | GravityBits::Right);
        }
        place(tc, "tc", {0, 0, 120, 100}, parent);
        tc->setToggle(effect);
        settle();
        // Drops whatever building the tree recorded, so take() in a test returns just the events
        // that the test caused.
        trace.clear();
        return tc;
    }
    // The clock moves before the tick, so animations updated in this tick already see the new
    // time.
    void frame() {
        backend.now += kFrame;
        toolkit->frameTick();
    }
    // The scissor rectangles the container's child painting intersects.
    std::vector<std::string> scissors(QZToggleContainer* tc) {
        list.clear();
        // The clip passed in is the container's own size at this moment, so the result belongs to
        // the current animation frame and has to be read again after the next one.
        tc->paintChildrenOffset(&list, PaintProps{}, {0, 0, tc->getRect().w, tc->getRect().h}, nullptr);
        std::vector<std::string> out;
        const std::string text = pmw::printCommands(*graphics, handle);
        size_t at = 0;
        // Cuts the text from each match to the end of its line. Moving on by one character is
        // enough to keep find from returning the same match again; a last line without a newline
        // is taken up to the end of the text.
        while ((at = text.find("IntersectScissor", at)) != std::string::npos) {
            out.push_back(text.substr(at, text.find('\n', at) - at));
            at += 1;
        }
        return out;
    }
    // Sends the rectangle through the same draw list calls and printer as the real painting, so
    // the tests don't depend on how a scissor is written out. The rectangle must produce a scissor
    // command, as substr throws when the search finds none.
    std::string scissorOf(Rect r) {
        expected.clear();
        expected.intersectClipI(r);
        const std::string text = drawnByHand();
        const size_t at = text.find("IntersectScissor");
        return text.substr(at, text.find('\n', at) - at);
    }

    // The block of the latest makeContainer or makeExpander call; the widget tree holds it as a
    // child.
    FixedBlock* block = nullptr;
    // Set when makeContainer is called with box true; a call with box false leaves it as it was.
    QZBoxLayout* layout = nullptr;
};

// Closes the drawer and checks each frame on the way. The block keeps its full height while the
// container shrinks around it, and the child offset makes up the difference.
TEST_F(ToggleContainerTest, DrawerTopInAColumnShrinksWithTheContentFollowingTheBottomEdge) {
    QZToggleContainer* tc = makeContainer(Toggle::DrawerTop, true);
    ASSERT_TRUE(tc->isLayoutAnimated());
    EXPECT_EQ(tc->getRect().h, 100);
    tc->setValue(0);
    EXPECT_EQ(take(), "tc:Changed");
    int32_t last = 100;
    int frames = 0;
    bool clipped = false;
    // The limit of 60 frames, one second, turns an animation that doesn't finish into a failed
    // check below instead of an endless loop.
    while (!tc->isGone() && frames < 60) {
        frame();
        ++frames;
        const int32_t h = tc->getRect().h;
        EXPECT_LE(h, last);
        last = h;
        EXPECT_EQ(block->getRect().h, 100) << "frame " << frames;
        // At a height of 60 the offset is 60 - 100 = -40, which puts the block's bottom edge on
        // the container's bottom edge. The min keeps the offset at 0 if the container is taller
        // than the block.
        EXPECT_EQ(tc->getChildOffset().y, std::min(h - 100, 0)) << "frame " << frames;
        if (h > 0 && h < 100) {
            // The clip is tight along the drawer's axis and reaches 10000 px past both sides
            // across it, so the content is cut in height but may still paint beyond the
            // container's left and right edges.
            EXPECT_EQ(scissors(tc),
                      std::vector<std::string>{scissorOf({-10000, 0, tc->getRect().w + 20000, h})});
            clipped = true;
        }
    }
    // Without this the test would pass even if no frame had a height strictly between 0 and 100
    // and the clip had not been compared at all.
    EXPECT_TRUE(clipped);
    EXPECT_TRUE(tc->isGone());
    // 0.35 s is 21 frames; two frames of tolerance cover the update that starts the animation and
    // the one that ends it.
    EXPECT_NEAR(frames * kFrame, 0.35, 2 * kFrame);
}

TEST_F(ToggleContainerTest, DrawerBottomInAColumnCutsTheContentFromBelow) {
    QZToggleContainer* tc = makeContainer(Toggle::DrawerBottom, true);
    tc->setValue(0);
    // Eight frames are about 0.13 s, well inside the 0.35 s animation, so the height is partial.
    for (int i = 0; i < 8; ++i)
        frame();
    const int32_t h = tc->getRect().h;
    ASSERT_GT(h, 0);
    ASSERT_LT(h, 100);
    // Unlike the top drawer the content stays put: its top edge remains at 0 and the shrinking
    // clip takes it away from below.
    EXPECT_EQ(tc->getChildOffset().y, 0);
    EXPECT_EQ(block->getRect(), (Rect{0, 0, tc->getRect().w, 100}));
    EXPECT_EQ(scissors(tc), std::vector<std::string>{scissorOf({-10000, 0, tc->getRect().w + 20000, h})});
}

TEST_F(ToggleContainerTest, DrawerLeftOutsideABoxFollowsTheEasedRevealAndEndsInvisible) {
    QZToggleContainer* tc = makeContainer(Toggle::DrawerLeft, false);
    ASSERT_FALSE(tc->isLayoutAnimated());
    // With no limit on the available size the preferred width shows the reveal factor alone.
    const uint32_t any = packAvailable(kUnrestrictedSize, kUnrestrictedSize);
    EXPECT_EQ(tc->getPreferredSize(any).prefWidth, 120);
    tc->setValue(0);
    frame(); // the animation starts at its first update
    const double start = backend.now;
    const jx::EasingFn ease = jx::easingFunction(jx::Easing::EaseOutQuint);
    // Computes the expected curve independently from the same clock and easing. On the first pass
    // p is 0 and f is 1, so the drawer is still fully open.
    while (backend.now - start < 0.35) {
        const double p = (backend.now - start) / 0.35;
        const double f = 1.0 - ease(p);
        EXPECT_NEAR(tc->getRevealFactor(), f, 1e-6) << p;
        // The factor is narrowed to float before rounding so that halves fall the same way as in
        // the container. With f = 0.5 the width is 60 and the offset in the next check is 60 - 120
        // = -60.
        EXPECT_EQ(tc->getPreferredSize(any).prefWidth, int32_t(std::lround(120 * float(f)))) << p;
        EXPECT_EQ(tc->getChildOffset().x, std::min(int32_t(std::lround(120 * float(f))) - 120, 0)) << p;
        EXPECT_EQ(tc->getVisibility(), 0u);
        frame();
    }
    frame();
    // Compared exactly: the end value must be 0 itself, not a value close to it.
    EXPECT_EQ(tc->getRevealFactor(), 0.0);
    EXPECT_EQ(tc->getPreferredSize(any).prefWidth, 0);
    EXPECT_EQ(tc->getVisibility(), 1u) << "a drawer closed by its animation ends invisible, not gone";
    EXPECT_TRUE(tc->getFlags() & WidgetFlags::IgnoreInput);
}

// Without a duration and easing of its own the container takes the UI context's defaults record's.
TEST_F(ToggleContainerTest, WithoutItsOwnTimesTheDefaultsRecordsApply) {
    // A copy, because the record belongs to the UI context and is changed in place below.
    const UIDefaults saved = ui->defaults();
    ui->defaults().toggleDuration = 0.2;
    ui->defaults().toggleEasing = int32_t(jx::Easing::Linear);
    QZToggleContainer* tc = makeContainer(Toggle::DrawerLeft, false);
    tc->setValue(0);
    frame();
    const double start = backend.now;
    while (backend.now - start < 0.2) {
        // With linear easing the factor falls evenly: 0.05 s after the start it is 1 - 0.05 / 0.2
        // = 0.75.
        EXPECT_NEAR(tc->getRevealFactor(), 1.0 - (backend.now - start) / 0.2, 1e-6);
        frame();
    }
    frame();
    EXPECT_EQ(tc->getRevealFactor(), 0.0) << "done after 0.2 s";
    // The checks above are EXPECTs, which go on after a failure, so this line is reached. An
    // ASSERT in between would return early and leave the changed defaults in the context.
    ui->defaults() = saved;
}

TEST_F(ToggleContainerTest, ASecondToggleReversesFromTheCurrentFactorWithoutAJump) {
    QZToggleContainer* tc = makeContainer(Toggle::DrawerLeft, false);
    tc->setValue(0);
    // The first frame starts the animation and five more advance it by 0.083 s, so p is about 0.24
    // and the factor about 0.26, safely between the two ends checked below.
    for (int i = 0; i < 6; ++i)
        frame();
    const double before = tc->getRevealFactor();
    ASSERT_GT(before, 0.0);
    ASSERT_LT(before, 1.0);
    tc->setValue(1);
    // setValue alone must not move the factor; movement begins with the updates that follow.
    EXPECT_EQ(tc->getRevealFactor(), before);
    frame();
    EXPECT_NEAR(tc->getRevealFactor(), before, 1e-6) << "the reverse animation starts where the first stood";
    double last = tc->getRevealFactor();
    for (int i = 0; i < 40; ++i) {
        frame();
        EXPECT_GE(tc->getRevealFactor(), last);
        // A reversal that restarted from an end would show as a large step between two frames,
        // which the check for growth alone would let through.
        EXPECT_LT(tc->getRevealFactor() - last, 0.5);
        last = tc->getRevealFactor();
    }
    EXPECT_EQ(tc->getRevealFactor(), 1.0);
    EXPECT_EQ(tc->getVisibility(), 0u);
    EXPECT_EQ(take(), "tc:Changed tc:Changed");
}

// The container starts open, so both calls ask for the state it already has. The 7 is stored as 1,
// which is why getValue doesn't return it.
TEST_F(ToggleContainerTest, TheSameValueSendsNothing) {
    QZToggleContainer* tc = makeContainer(Toggle::DrawerTop, true);
    tc->setValue(1);
    tc->setValue(7); // any non-zero value is open
    EXPECT_EQ(take(), "");
    EXPECT_EQ(tc->getValue(), 1);
}

TEST_F(ToggleContainerTest, AnOvershootingEasingMakesTheContentLargerForAWhile) {
    QZToggleContainer* tc = makeContainer(Toggle::DrawerLeft, false);
    tc->setAnimationEasing(jx::Easing::EaseOutBack);
    {
        // Closing under suspension puts the factor at 0 without frames, so the opening that
        // follows runs the whole easing curve.
        AnimationSuspendScope suspended(true);
        tc->setValue(0);
    }
    tc->setValue(1);
    int32_t widest = 0;
    for (int i = 0; i < 40; ++i) {
        frame();
        widest = std::max(widest, block->getRect().w);
    }
    // The easing passes 1 before it settles, and the block is stretched with it instead of being
    // held at its preferred 120 px. It must be back at 120 once the 40 frames are over.
    EXPECT_GT(widest, 120);
    EXPECT_EQ(block->getRect().w, 120);
    EXPECT_EQ(tc->getRevealFactor(), 1.0);
}

// Covers both ways of closing. Outside a box an animated close ends invisible, whereas the jump
// under suspension ends gone.
TEST_F(ToggleContainerTest, UnderSuspensionAClosedContainerIsGoneAtOnce) {
    for (bool box : {true, false}) {
        resetPanel();
        QZToggleContainer* tc = makeContainer(box ? Toggle::DrawerTop : Toggle::DrawerLeft, box);
        {
            AnimationSuspendScope suspended(true);
            tc->setValue(0);
        }
        EXPECT_TRUE(tc->isGone()) << box;
        EXPECT_EQ(tc->getRevealFactor(), 0.0) << box;
        tc->setValue(1);
        // The scope has ended, so this opening may animate, yet the container has to take part in
        // layout again from the call itself.
        EXPECT_FALSE(tc->isGone()) << box;
    }
}

// After closing, the effect's own property has changed while visibility, reveal factor and the
// block's rect stay as in an open container; opening again restores the property.
TEST_F(ToggleContainerTest, TheOtherEffectsChangeOnlyTheirOwnProperty) {
    struct Case {
        Toggle effect;
        // The expected value of the Disabled bit after closing, compared under a mask so that
        // other state bits don't matter.
        uint32_t disabled;
        float opacity;
    };
    const Case cases[] = {
        {Toggle::Nothing, 0, 1.0f},
        {Toggle::Enabled, StateBits::Disabled, 1.0f},
        {Toggle::Opacity, 0, 0.0f},
    };
    for (const Case& c : cases) {
        resetPanel();
        QZToggleContainer* tc = makeContainer(c.effect, false);
        tc->setValue(0);
        EXPECT_EQ(tc->state & StateBits::Disabled, c.disabled) << int(c.effect);
        EXPECT_EQ(tc->opacity, c.opacity) << int(c.effect);
        EXPECT_EQ(tc->getVisibility(), 0u) << int(c.effect);
        EXPECT_EQ(tc->getRevealFactor(), 1.0);
        EXPECT_EQ(block->getRect(), tc->getPaddingRect());
        tc->setValue(1);
        EXPECT_EQ(tc->state & StateBits::Disabled, 0u);
        EXPECT_EQ(tc->opacity, 1.0f);
    }
}

TEST_F(ToggleContainerTest, LeavingADrawerShowsAGoneContainerAgain) {
    QZToggleContainer* tc = makeContainer(Toggle::DrawerTop, true);
    {
        AnimationSuspendScope suspended(true);
        tc->setValue(0);
    }
    ASSERT_TRUE(tc->isGone());
    // The value is still 0 when the effect changes, so the new effect applies its own closed look,
    // opacity 0, while the mark of the old drawer is taken back.
    tc->setToggle(Toggle::Opacity);
    EXPECT_FALSE(tc->isGone());
    EXPECT_EQ(tc->opacity, 0.0f);
    EXPECT_FALSE(tc->isLayoutAnimated());
}

// Derives from the container tests to reuse frame() and block; the container under test here is
// the one inside the expander.
class ExpanderTest : public ToggleContainerTest {
protected:
    QZExpander* makeExpander() {
        auto* e = place(new QZExpander, "exp", {0, 0, 200, 300});
        e->setText("Section");
        block = new FixedBlock(120, 100);
        // Added through the expander and not its container, so the tests also cover the forwarding
        // of children.
        e->addChildRelative(block, ChildRelation::Before, nullptr, 0);
        settle();
        trace.clear();
        return e;
    }
};

TEST_F(ExpanderTest, AHeaderClickClosesTheSectionWithOneChangedAtTheExpander) {
    QZExpander* e = makeExpander();
    EXPECT_EQ(e->getValue(), 1);
    EXPECT_EQ(e->getHeader().getValue(), 1);
    EXPECT_EQ(block->getParent(), &e->getContainer()) << "children land in the container";
    // The script clicks in panel coordinates, so the header's rect is converted and its centre is
    // used.
    const Rect h = e->getHeader().getRectInAncestor(panel, false);
    ASSERT_GT(h.h, 0);
    const std::string clicks = runScript({click(h.x + h.w / 2, h.y + h.h / 2)});
    // The header and the expander both change value, but the trace may hold a single event, sent
    // by the expander.
    EXPECT_EQ(clicks, "exp:Changed");
    EXPECT_EQ(e->getValue(), 0);
    EXPECT_EQ(e->getHeader().getValue(), 0);
    EXPECT_TRUE(e->getContainer().isLayoutAnimated());
    frame();
    EXPECT_FALSE(e->getContainer().isGone());
    // Thirty frames are 0.5 s, more than the 0.35 s the drawer takes.
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_TRUE(e->getContainer().isGone());
}

TEST_F(ExpanderTest, SetValueWhileInflatingClosesWithoutAnimation) {
    QZExpander* e = makeExpander();
    {
        AnimationSuspendScope inflating(true);
        e->setValue(0);
    }
    EXPECT_TRUE(e->getContainer().isGone());
    EXPECT_EQ(e->getHeader().getValue(), 0);
    EXPECT_EQ(take(), "exp:Changed");
}

// When reverse order and move content differ, the drawer is the one at the start of the axis, top
// or left; when they are equal it is the one at the end, bottom or right. For axis 1, (false,
// true) gives the top and (true, true) the bottom.
TEST_F(ExpanderTest, AxisOrderAndMoveContentChooseTheDrawer) {
    struct Case {
        int32_t axis;
        bool reverse;
        bool move;
        Toggle effect;
    };
    const Case cases[] = {
        {1, false, true, Toggle::DrawerTop},     {1, true, true, Toggle::DrawerBottom},
        {1, false, false, Toggle::DrawerBottom}, {1, true, false, Toggle::DrawerTop},
        {0, false, true, Toggle::DrawerLeft},    {0, false, false, Toggle::DrawerRight},
        {0, true, true, Toggle::DrawerRight},
    };
    for (const Case& c : cases) {
        resetPanel();
        QZExpander* e = makeExpander();
        // The setters run after the expander is built, so the drawer must be chosen anew when they
        // change something.
        e->setAxis(c.axis);
        e->setReverseOrder(c.reverse);
        e->setMoveContent(c.move);
        EXPECT_EQ(e->getContainer().getToggle(), c.effect) << c.axis << c.reverse << c.move;
        EXPECT_EQ(e->getHeader().getAxis(), 1 - c.axis);
        EXPECT_TRUE(e->getContainer().isLayoutAnimated());
    }
}

} // namespace
} // namespace qz::testing
