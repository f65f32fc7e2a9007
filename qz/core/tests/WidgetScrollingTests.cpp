// The scroll helpers with scrollers that record what they are asked: dominant-axis deltas, clamping,
// suspension, rectangles and widgets brought into view, chains of nested scrollers, stopping kinetic
// scrolls, and the reveal after a keyboard focus change.
#include "qz/core/WidgetScrolling.h"

#include "qz/core/FocusNavigation.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/ScrollIntoView.h"

#include "ToolkitFixture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;
using Delta = jx::Vec2T<int64_t>;

// A scrollable widget that keeps its position inside its range and records every move.
class Scroller : public QZWidget {
public:
    ScrollInfo getScrollInfo() const override { return info; }
    void setScrollPosition(int64_t x, int64_t y, bool) override {
        // std::clamp is undefined when the upper bound is below the lower one, so the maximum is
        // first raised to at least the minimum; an inverted range pins the position at its
        // minimum.
        info.x = std::clamp(x, info.minX, std::max(info.minX, info.maxX));
        info.y = std::clamp(y, info.minY, std::max(info.minY, info.maxY));
        // The request is stored as it came, before clamping: asking for y 220 with a maximum of
        // 100 leaves info.y at 100 but is recorded as 220.
        moves.push_back({x, y});
    }
    jx::Vec2T<int32_t> getChildOffset() const override {
        return {static_cast<int32_t>(-info.x), static_cast<int32_t>(-info.y)};
    }
    ScrollOptions getScrollOptions() const override { return options; }
    bool takeScrollIntoView(QZWidget*, jx::Vec2T<int32_t> delta) override {
        if (takes) taken.push_back(delta);
        return takes;
    }
    ScrollInfo info{};
    ScrollOptions options{};
    std::vector<Delta> moves;
    bool takes = false;
    std::vector<jx::Vec2T<int32_t>> taken;
};

class WidgetScrollingTest : public ToolkitFixture {
protected:
    // The widgets nest as root, outer, inner, and inner's view is 100 high. The fifth number of
    // each scroller's range is its y maximum, 1000 for outer and 100 for inner; the other limits
    // are 0, so nothing moves sideways until a test widens maxX.
    void SetUp() override {
        ToolkitFixture::SetUp();
        mainRoot()->rect = {0, 0, 400, 300};
        outer = addScroller(mainRoot(), {0, 0, 200, 200}, {0, 0, 0, 0, 1000, 0});
        inner = addScroller(outer, {0, 0, 100, 100}, {0, 0, 0, 0, 100, 0});
    }
    Scroller* addScroller(QZWidget* parent, Rect rect, ScrollInfo info) {
        auto* s = new Scroller();
        s->rect = rect;
        s->info = info;
        parent->insertChildRelative(s, ChildRelation::Before, nullptr, 0);
        return s;
    }
    // Null means the widget has no kinetic state. Looking it up anew avoids reading a kept pointer
    // after a call that may have freed the state.
    KineticScrollState* stateOf(QZWidget* w) { return ui->kineticScroll.get(ui->kineticScroll.find(w)); }
    Scroller* outer = nullptr;
    Scroller* inner = nullptr;
};

// The target is the start plus the whole delta, then clamped; the third argument does not scale
// it. With the axis lock, {3, -10} from y 50 loses its x part and aims at y 40. Without it, 50 +
// 80 = 130 is cut to 100. At y 100 a further 5 changes nothing, so the answer is false and no
// state appears.
TEST_F(WidgetScrollingTest, ScrollByKeepsTheDominantAxisAndClampsToTheRange) {
    struct Case {
        const char* name;
        bool dominant;
        int64_t startY;
        Delta delta;
        bool answer;
        jx::Vec2T<double> target; // of the animated scroll; none when the answer is false
    };
    const Case cases[] = {
        {"y dominates", true, 50, {3, -10}, true, {0, 40}},
        {"a tie keeps y", true, 50, {10, -10}, true, {0, 40}},
        {"clamped", false, 50, {0, 80}, true, {0, 100}},
        {"at the end", false, 100, {0, 5}, false, {}},
    };
    // Gives x room to move; with maxX at 0, a dropped x component and a clamped one would look the
    // same.
    inner->info.maxX = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A state left by the preceding row would make the null check of the last row fail.
        ui->kineticScroll.removeWidget(inner);
        inner->options.lockDominantAxis = c.dominant ? 1 : 0;
        inner->info.x = 0;
        inner->info.y = c.startY;
        EXPECT_EQ(scrollBy(inner, c.delta, {0.5, 0.25}), c.answer);
        KineticScrollState* state = stateOf(inner);
        if (!c.answer) {
            EXPECT_EQ(state, nullptr);
            continue;
        }
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->mode, KineticScrollState::AnimatedScroll);
        EXPECT_EQ(state->x.target, c.target.x);
        EXPECT_EQ(state->y.target, c.target.y);
    }
}

// While the scope lives, both helpers write the position at once: inner goes from 10 to 70 and
// loses its fling state, and outer moves by 30 without getting one. Afterwards a request for 70
// answers false because inner is already there, and one for 20 starts an animation.
TEST_F(WidgetScrollingTest, SuspendedScrollsJumpAndStopARunningFling) {
    inner->info.y = 10;
    KineticScrollState* fling = ui->kineticScroll.acquire(inner);
    fling->mode = KineticScrollState::Flinging;
    {
        AnimationSuspendScope suspended(&ui->animations);
        EXPECT_TRUE(scrollToPosition(inner, {0, 70}));
        EXPECT_TRUE(scrollBy(outer, {0, 30}, {1.0, 1.0}));
    }
    EXPECT_EQ(inner->info.y, 70);
    EXPECT_EQ(stateOf(inner), nullptr);
    EXPECT_EQ(outer->info.y, 30);
    EXPECT_EQ(stateOf(outer), nullptr);

    EXPECT_FALSE(scrollToPosition(inner, {0, 70}));
    EXPECT_TRUE(scrollToPosition(inner, {0, 20}));
    ASSERT_NE(stateOf(inner), nullptr);
    EXPECT_EQ(stateOf(inner)->y.target, 20);
    // The frames glide there (the first is still on the way) and free the state once it arrived.
    int frames = 0;
    // The cap of 240 steps of 1/60 s, four seconds, turns an animation that never settles into a
    // failure instead of an endless loop.
    for (; stateOf(inner) && frames < 240; ++frames) {
        ui->kineticScroll.update(1.0 / 60.0);
        if (frames == 0) {
            EXPECT_GT(inner->info.y, 20);
        }
    }
    EXPECT_EQ(inner->info.y, 20);
    EXPECT_GT(frames, 2);
    EXPECT_EQ(stateOf(inner), nullptr);
}

// Rectangles are in content coordinates, and the expected moves are absolute positions although
// they use the Delta type. From y 10 the view covers 10..110, so 20..50 needs no move, while
// 150..170 needs 170 - 100 = 70. The tall one asks for 320 - 100 = 220, past the maximum of 100,
// which the scroller then clamps.
TEST_F(WidgetScrollingTest, ScrollRectIntoViewMovesJustEnough) {
    struct Case {
        const char* name;
        Rect r;
        int64_t startY;
        std::vector<Delta> moves;
    };
    const Case cases[] = {
        {"visible", {0, 20, 10, 30}, 10, {}},
        {"below", {0, 150, 10, 20}, 10, {{0, 70}}},     // its bottom meets the bottom of the view
        {"above", {0, 5, 10, 20}, 40, {{0, 5}}},        // its top meets the top of the view
        {"too tall", {0, 20, 10, 300}, 10, {{0, 220}}}, // its bottom is shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inner->moves.clear();
        inner->info.y = c.startY;
        scrollRectIntoView(inner, c.r, false);
        EXPECT_EQ(inner->moves, c.moves);
    }
}

// A delta of 40 fits into inner's range and stops there. With 300, inner ends at its maximum of
// 100 and outer is expected at 300: it moves by the full delta, not by the 200 left over.
TEST_F(WidgetScrollingTest, ChainHandsOnWhatAScrollerCouldNotAbsorb) {
    struct Case {
        const char* name;
        Delta delta;
        int64_t innerY, outerY;
    };
    const Case cases[] = {
        {"inner takes it", {0, 40}, 40, 0},
        {"larger than the inner range", {0, 300}, 100, 300},
        {"nothing", {0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inner->info.y = 0;
        outer->info.y = 0;
        scrollIntoViewChain(inner, c.delta);
        EXPECT_EQ(inner->info.y, c.innerY);
        EXPECT_EQ(outer->info.y, c.outerY);
    }
    inner->info.y = 0;
    // Now outer claims the request made for its child: its hook sees the full 40, inner stays put,
    // and the returned zero leaves the caller nothing to scroll.
    outer->takes = true;
    EXPECT_EQ(scrollChildIntoView(inner, {0, 40}), (Delta{0, 0}));
    EXPECT_EQ(inner->info.y, 0);
    ASSERT_EQ(outer->taken.size(), 1u);
    EXPECT_EQ(outer->taken[0].y, 40);
}

// From y 0, a child at 150..160 grows to 135..175 and needs 175 - 100 = 75; for Centre the margins
// cancel out, and 155 - 50 gives 105. A child 90 high leaves 10 free, so it grows to 140..250, no
// longer fits, and End shows its bottom at 150. At 200 high there is no margin: Start gives 50 and
// End 250 - 100 = 150. Nearest answers 0 when the child already spans the view, as -20..180 does.
TEST_F(WidgetScrollingTest, ScrollIntoViewDeltaPerMode) {
    auto* child = new QZWidget();
    child->rect = {0, 150, 10, 10};
    inner->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
    struct Case {
        int32_t mode;
        Rect childRect;
        int32_t expectedY;
    };
    // The view is 0..100; the child grows by 15 px on each side, never by more than the free space. Start
    // and end both show the widget; they differ in which edge wins when it does not fit.
    const Case cases[] = {
        {ScrollIntoViewMode::None, {0, 150, 10, 10}, 0},
        {ScrollIntoViewMode::Start, {0, 150, 10, 10}, 75},
        {ScrollIntoViewMode::End, {0, 150, 10, 10}, 75},
        {ScrollIntoViewMode::Nearest, {0, 150, 10, 10}, 75},
        {ScrollIntoViewMode::Centre, {0, 150, 10, 10}, 105},
        {ScrollIntoViewMode::Nearest, {0, 40, 10, 10}, 0},
        {ScrollIntoViewMode::Nearest, {0, -30, 10, 10}, -45},
        {ScrollIntoViewMode::End, {0, 150, 10, 90}, 150},
        {ScrollIntoViewMode::Start, {0, 50, 10, 200}, 50},
        {ScrollIntoViewMode::End, {0, 50, 10, 200}, 150},
        {ScrollIntoViewMode::Nearest, {0, -20, 10, 200}, 0},
        {ScrollIntoViewMode::Centre, {0, 40, 10, 10}, -5},
    };
    for (const Case& c : cases) {
        child->rect = c.childRect;
        EXPECT_EQ(computeScrollIntoViewDelta(inner, child, 0, c.mode).y, c.expectedY) << c.mode;
    }
    child->rect = {0, 150, 10, 10};
    scrollWidgetIntoViewNow(inner, child, 0, ScrollIntoViewMode::Nearest);
    EXPECT_EQ(inner->info.y, 75);

    // With a kinetic scroller the scroller keeps the widget in view; without one it jumps.
    inner->info.y = 0;
    // The mere presence of a state selects tracking: the call notes child and mode in it and
    // leaves the position at 0. The pointer must not be used once the state is removed below.
    KineticScrollState* state = ui->kineticScroll.acquire(inner);
    scrollWidgetIntoView(inner, child, 0, ScrollIntoViewMode::Start);
    EXPECT_EQ(state->tracked.get(), child);
    EXPECT_EQ(state->modeY, ScrollIntoViewMode::Start);
    EXPECT_EQ(inner->info.y, 0);
    ui->kineticScroll.removeWidget(inner);
    scrollWidgetIntoView(inner, child, 0, ScrollIntoViewMode::Start);
    EXPECT_EQ(inner->info.y, 75);
}

// The call starts at a child and finds the state of the scroller above it. It returns the mode
// that was running, even when it frees the state. Only settling and overscroll together keep the
// state, since the position still has to spring back.
TEST_F(WidgetScrollingTest, StopKineticScrollSettlesOrReleases) {
    struct Case {
        const char* name;
        bool settle, overscrolled;
        bool stillThere;
    };
    const Case cases[] = {{"overscrolled fling springs back", true, true, true},
                          {"settled fling", true, false, false},
                          {"released", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KineticScrollState* state = ui->kineticScroll.acquire(inner);
        state->mode = KineticScrollState::Flinging;
        state->y.overscrolled = c.overscrolled;
        auto* child = new QZWidget();
        inner->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        EXPECT_EQ(stopKineticScroll(child, c.settle), KineticScrollState::Flinging);
        EXPECT_EQ(stateOf(inner) != nullptr, c.stillThere);
        // The first row leaves its state alive; removing it also lets the final call find none and
        // return 0.
        ui->kineticScroll.removeWidget(inner);
        delete child;
    }
    EXPECT_EQ(stopKineticScroll(inner, true), 0);
}

// The flag decides, not the mode: the first call finds it, starts the fling and clears it, so the
// second leaves a state in Dragging mode untouched.
TEST_F(WidgetScrollingTest, ReleaseKineticDragFlingsOnlyARunningDrag) {
    // Pulled 20 px past the top: the release springs back at the pointer's time scale.
    inner->info.y = -20;
    KineticScrollState* state = ui->kineticScroll.acquire(inner);
    state->mode = KineticScrollState::Dragging;
    inner->changeFlags(WidgetFlags::KineticDrag, 0);
    releaseKineticDrag(inner);
    EXPECT_EQ(state->mode, KineticScrollState::Flinging);
    EXPECT_TRUE(state->y.overscrolled);
    EXPECT_EQ(state->y.spring.timeScale, 0.8);
    EXPECT_FALSE(inner->getFlags() & WidgetFlags::KineticDrag);
    state->mode = KineticScrollState::Dragging;
    state->y.spring.timeScale = 0.0;
    releaseKineticDrag(inner); // no flag: nothing
    EXPECT_EQ(state->mode, KineticScrollState::Dragging);
    EXPECT_EQ(state->y.spring.timeScale, 0.0);
}

TEST_F(WidgetScrollingTest, KeyboardFocusRevealsTheWidgetAndPointerFocusDoesNot) {
    auto* field = new QZWidget();
    field->changeFlags(WidgetFlags::Focusable, 0);
    field->rect = {0, 150, 100, 20};
    inner->insertChildRelative(field, ChildRelation::Before, nullptr, 0);
    AnimationSuspendScope suspended(&ui->animations); // reveal at once
    ASSERT_TRUE(QZWidget::setFocus(field, FocusReason::Programmatic, false));
    // With animations suspended a reveal would have been recorded by now, so an empty list proves
    // that Programmatic focus asked for none.
    EXPECT_TRUE(inner->moves.empty());
    // Focus is dropped so that the Tab call is a real change; it then needs y 170 - 100 = 70 to
    // show the field's bottom edge.
    QZWidget::setFocus(nullptr, FocusReason::None, false);
    ASSERT_TRUE(QZWidget::setFocus(field, FocusReason::Tab, false));
    EXPECT_EQ(inner->info.y, 70);
}

} // namespace
} // namespace qz::testing
