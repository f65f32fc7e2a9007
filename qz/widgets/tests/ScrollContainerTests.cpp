// Scroll containers: the bar decision, centring, resize-scroll, the page while pulled past an edge, the
// auto-hide fade, preferred sizes by adapt-to-content, wheel routing, keys, zoom about a point and the clip.
#include "qz/widgets/QZGridScrollContainer.h"
#include "qz/widgets/QZScrollContainer.h"
#include "qz/widgets/TextureViewer.h"

#include "BoxLayoutTestSupport.h"
#include "jx/Hash.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/graphics/render/DrawList.h"

#include <cmath>
#include <memory>
#include <random>

namespace qz::testing {
namespace {

using Rect = jx::RectT<int32_t>;

// Drives scroll containers through setters, events and a hand-set clock, then compares scroll
// positions, child rectangles, preferred sizes and pending scroll targets with numbers worked out
// beforehand. Most tests build a container around content of known size, set its axis options and
// lay it out again before checking, because the options are set after the first layout. Key and
// wheel scrolling is read from the kinetic scroll pool of the UI context, as its target is known
// before a frame moves the content. The pool, the defaults record and the frame clock are shared
// through the fixture, so tests that change defaults put them back.
ScrollAxisOptions axis(ScrollbarMode scrollbar, AlignContent align = AlignContent::Start,
                       AdaptContent adapt = AdaptContent::Grow) {
    ScrollAxisOptions o;
    o.scrollbar = scrollbar;
    o.align = align;
    o.adaptContent = adapt;
    return o;
}

// Tests own the containers they get from make() and delete them by hand. The child pointer names
// the content of the latest make() call, so a test that builds a container per case has to check
// it before building the next one.
class ScrollContainerTest : public BoxLayoutFixture {
protected:
    // A container of the given size around a child of fixed constraints, laid out.
    QZScrollContainer* make(Rect r, PreferredSize content, QZWidget* into = nullptr) {
        auto* c = new QZScrollContainer();
        (into ? into : parent.get())->insertChildRelative(c, ChildRelation::Before, nullptr, 0);
        // PreferredSize lists minimum, preferred and maximum width, then the same three for the
        // height. Content of {0, 0, 10000, 1000, 1000, 1000} therefore takes whatever width it
        // gets and is 1000 high.
        child = new SizedChild(content);
        c->root.insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        c->setRect(r);
        relayout(c);
        return c;
    }
    static void relayout(QZScrollContainerBase* c) {
        // The mark is set by hand before the direct call, so the pass does not depend on the
        // preceding option or field change having marked the container.
        c->layoutDirty = 1;
        c->layoutContent({c->rect.w, c->rect.h});
    }
    static int32_t barThickness(QZScrollContainerBase* c, int32_t axisIndex) {
        const PreferredSize p = (axisIndex == 0 ? c->barLayoutX : c->barLayoutY)
                                    .getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        return axisIndex == 0 ? p.prefHeight : p.prefWidth;
    }
    SizedChild* child = nullptr;
};

// Auto bars depend on each other, because a bar on one axis takes room from the other. Content of
// 201 x 95 overflows in x; the x bar leaves 100 - 10 = 90 of height, so y needs a bar too. At 195
// x 101 the y bar leaves 190 of width and brings x, while content 150 wide still fits. With y
// fixed to On, a width of 195 is compared with the full 200 and gets no x bar.
TEST_F(ScrollContainerTest, BarDecisionCascadesAndComparesTheFullWidthForOneAuto) {
    struct Case {
        const char* name;
        ScrollbarMode x, y;
        int32_t cw, ch;
        bool showX, showY;
    };
    // View 200 x 100, bars 10 thick.
    const Case cases[] = {
        {"fits", ScrollbarMode::Auto, ScrollbarMode::Auto, 200, 100, false, false},
        {"just wider: x, then y for the lost height, all in one pass", ScrollbarMode::Auto,
         ScrollbarMode::Auto, 201, 95, true, true},
        {"taller: y, which narrows the view and brings x", ScrollbarMode::Auto, ScrollbarMode::Auto, 195, 101,
         true, true},
        {"taller only", ScrollbarMode::Auto, ScrollbarMode::Auto, 150, 101, false, true},
        {"x auto, y on: the full width counts", ScrollbarMode::Auto, ScrollbarMode::On, 195, 50, false, true},
        {"x auto, y on, wider than the full width", ScrollbarMode::Auto, ScrollbarMode::On, 201, 50, true,
         true},
        {"y auto, x off", ScrollbarMode::Off, ScrollbarMode::Auto, 500, 100, false, false},
        {"both on", ScrollbarMode::On, ScrollbarMode::On, 1, 1, true, true},
        {"both off", ScrollbarMode::Off, ScrollbarMode::Off, 999, 999, false, false},
    };
    for (const Case& c : cases) {
        const jx::Vec2T<bool> shown =
            QZScrollContainerBase::decideBars(axis(c.x), axis(c.y), c.cw, c.ch, 200, 100, 10, 10);
        EXPECT_EQ(shown.x, c.showX) << c.name;
        EXPECT_EQ(shown.y, c.showY) << c.name;
    }
    // The content is 1 too high, so a y bar is due. An ordinary one would cut the width to 190 and
    // force an x bar for content 200 wide; an overlay bar leaves the full 200, which just fits.
    ScrollAxisOptions overlay = axis(ScrollbarMode::Auto);
    overlay.overlay = 1;
    EXPECT_FALSE(QZScrollContainerBase::decideBars(overlay, overlay, 200, 101, 200, 100, 10, 10).x)
        << "an overlay bar takes no room";
}

TEST_F(ScrollContainerTest, HideFullThumbFollowsModeOn) {
    QZScrollContainer c;
    EXPECT_FALSE(c.scrollBarX.hasOption(QZScrollBar::kHideFullThumb))
        << "a fresh container shows full thumbs";
    EXPECT_FALSE(c.scrollBarY.hasOption(QZScrollBar::kHideFullThumb));
    struct Step {
        ScrollbarMode mode;
        bool hidden;
    };
    // One container goes through all the steps, so their order matters: Off after On shows that
    // the option is cleared again, and the last On that it can be set a second time.
    for (const Step s : {Step{ScrollbarMode::Auto, false}, Step{ScrollbarMode::On, true},
                         Step{ScrollbarMode::Off, false}, Step{ScrollbarMode::On, true}}) {
        c.setScrollAxis(axis(s.mode));
        EXPECT_EQ(c.scrollBarX.hasOption(QZScrollBar::kHideFullThumb), s.hidden) << int(s.mode);
        EXPECT_EQ(c.scrollBarY.hasOption(QZScrollBar::kHideFullThumb), s.hidden) << int(s.mode);
    }
}

TEST_F(ScrollContainerTest, ContentSmallerThanTheViewIsAligned) {
    struct Case {
        AlignContent align;
        int32_t x;
    };
    // The view has 300 - 101 = 199 px to spare. Start leaves it all on the right and End puts it
    // all on the left; Center halves it in integers, so the odd pixel is dropped and x is 99.
    for (const Case c : {Case{AlignContent::Start, 0}, Case{AlignContent::Center, (300 - 101) / 2},
                         Case{AlignContent::End, 199}}) {
        QZScrollContainer* s = make({0, 0, 300, 200}, {101, 101, 101, 50, 50, 50});
        s->setScrollAxis(axis(ScrollbarMode::Off, c.align, AdaptContent::None));
        relayout(s);
        EXPECT_EQ(child->rect.x, c.x) << int(c.align);
        EXPECT_EQ(child->rect.w, 101);
        // Aligned content leaves nothing to scroll: the offset comes from the child's rectangle,
        // not from a scroll position.
        EXPECT_EQ(s->scrollInfo.maxX, 0);
        delete s;
    }
}

TEST_F(ScrollContainerTest, RangeBarsAndThePageWhilePulledPastTheEnd) {
    QZScrollContainer* s = make({0, 0, 200, 100}, {0, 0, 10000, 1000, 1000, 1000});
    s->setScrollAxis(axis(ScrollbarMode::Off));
    relayout(s);
    // The range is content minus view, 1000 - 100 = 900.
    EXPECT_EQ(s->scrollInfo.maxY, 900);
    s->setScrollPosition(0, 900, true);
    EXPECT_EQ(s->scrollBarY.getPage(), 100);
    // Passing false lets the position leave the range of 0 to 900, as a drag does. The page then
    // shrinks by the overshoot: 100 - (940 - 900) = 60.
    s->setScrollPosition(0, 940, false); // dragged 40 past the end
    EXPECT_EQ(s->scrollInfo.y, 940) << "the bars' own updates do not clamp it back";
    EXPECT_EQ(s->scrollBarY.getPage(), 60) << "the page is 40 px shorter than the view";
    relayout(s);
    EXPECT_EQ(s->scrollInfo.y, 940) << "an overscroll in progress survives a relayout";
    // Scrolling does not move the child within its parent. Its rectangle stays at 0 and the root's
    // child offset carries the negated position, overshoot included.
    EXPECT_EQ(child->rect.y, 0);
    EXPECT_EQ(s->root.getChildOffset().y, -940);
    delete s;
}

TEST_F(ScrollContainerTest, ResizeScrollKeepsTheRelativePosition) {
    QZScrollContainer* s = make({0, 0, 200, 100}, {0, 0, 10000, 0, 0, 10000});
    s->setScrollAxis(axis(ScrollbarMode::Off));
    // The fixture's child pointer is stale from here on; the rest of the test works with the local
    // text widget, whose height depends on its width.
    delete child;
    auto* text = new SizedChild({0, 0, 10000, 0, 0, 10000}, 1, 100000); // height = 100000 / width
    s->root.insertChildRelative(text, ChildRelation::Before, nullptr, 0);
    relayout(s);
    ASSERT_EQ(text->rect.h, 500);
    s->setScrollPosition(0, 200, true); // 50 % of 400
    // No relayout follows, so setRect itself has to lay out the content and move the scroll
    // position. Doubling the width halves the height from 500 to 250; half of the new range of 150
    // is 75, where keeping the old 200 would lie past the end.
    s->setRect({0, 0, 400, 100});       // content 250 high: range 150
    EXPECT_EQ(text->rect.h, 250);
    EXPECT_EQ(s->scrollInfo.y, 75);
    delete s;
}

TEST_F(ScrollContainerTest, AnOverlayAutoHideBarFadesAfterEachScroll) {
    QZScrollContainer* s = make({0, 0, 200, 100}, {0, 0, 10000, 1000, 1000, 1000});
    ScrollAxisOptions o = axis(ScrollbarMode::On);
    o.overlay = 1;
    o.autoHide = 1;
    s->setScrollAxis(o);
    relayout(s);
    // With auto-hide the bar starts out invisible even in mode On; the first scroll is what brings
    // it to full opacity.
    EXPECT_EQ(s->barLayoutY.opacity, 0.0f);
    EXPECT_EQ(s->lastChild(), &s->barLayoutY) << "overlay bars paint above the content";
    s->setScrollbarFadeDelay(100);
    toolkit->timing = FrameTiming{}; // the frame clock starts afresh with this test's
    const double start = 1.0;
    backend.now = start;
    settle();
    s->setScrollPosition(0, 50, true);
    EXPECT_EQ(s->barLayoutY.opacity, 1.0f);
    // Frames are 62.5 ms apart. Frame 1 lies within the 100 ms delay; frame 5, at 312.5 ms, is
    // 212.5 ms into the 400 ms fade; frame 9, at 562.5 ms, is past the end at 500 ms. The step of
    // 1/16 s is exact in binary, so the frame times pick up no rounding error.
    for (int frame = 1; frame <= 9; ++frame) { // 0.1 s delay, then 0.4 s of fading
        backend.now = start + frame * 0.0625;
        toolkit->frameTick();
        if (frame == 1) {
            EXPECT_EQ(s->barLayoutY.opacity, 1.0f) << "still waiting";
        }
        if (frame == 5) {
            EXPECT_GT(s->barLayoutY.opacity, 0.0f) << "fading";
            EXPECT_LT(s->barLayoutY.opacity, 1.0f);
        }
    }
    EXPECT_EQ(s->barLayoutY.opacity, 0.0f) << "faded out over 0.4 s after the delay";
    toolkit->timing = FrameTiming{};
    delete s;
}

// Without a delay of its own, an overlay auto-hide bar waits and fades for the times of the UI context's
// defaults record.
TEST_F(ScrollContainerTest, TheBarFadeTakesItsTimesFromTheDefaults) {
    QZScrollContainer* s = make({0, 0, 200, 100}, {0, 0, 10000, 1000, 1000, 1000});
    ScrollAxisOptions o = axis(ScrollbarMode::On);
    o.overlay = 1;
    o.autoHide = 1;
    s->setScrollAxis(o);
    relayout(s);
    // A copy by value, because the next lines write to the live record through the reference that
    // defaults() returns. Restoring the whole record at the end undoes both changes at once.
    const UIDefaults saved = ui->defaults();
    // The two times have different units: the delay is in milliseconds, the duration in seconds.
    // Together they end the fade 0.1 + 0.2 = 0.3 s after the scroll.
    ui->defaults().scrollBarFadeDelayMs = 100;
    ui->defaults().scrollBarFadeDuration = 0.2;
    toolkit->timing = FrameTiming{};
    const double start = 1.0;
    backend.now = start;
    settle();
    s->setScrollPosition(0, 50, true);
    struct Case {
        double at; // seconds after the scroll
        float lowest, highest;
    };
    // The samples fall into the wait (0.05 s), halfway through the fade (0.2 s) and after its end
    // (0.35 s). The middle one has only loose bounds, so the test does not fix the curve of the
    // fade.
    const Case cases[] = {{0.05, 1.0f, 1.0f}, {0.2, 0.01f, 0.99f}, {0.35, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        backend.now = start + c.at;
        toolkit->frameTick();
        EXPECT_GE(s->barLayoutY.opacity, c.lowest) << c.at;
        EXPECT_LE(s->barLayoutY.opacity, c.highest) << c.at;
    }
    ui->defaults() = saved;
    toolkit->timing = FrameTiming{};
    delete s;
}

// A move of either scroll bar moves the content to the bar's value, rounded; a Changed from any other
// widget is not the container's.
TEST_F(ScrollContainerTest, AScrollBarsChangeMovesTheContent) {
    QZScrollContainer* s = make({0, 0, 200, 100}, {1000, 1000, 1000, 1000, 1000, 1000});
    struct Case {
        const char* name;
        bool alongX;
        double value;
        int64_t x, y;
    };
    // The cases share one container and build on each other. Moving one bar must leave the other
    // axis alone, which is why x stays at 124 when y goes back to 20. The fractions 300.4 and
    // 123.6 show rounding to the nearest integer, not truncation.
    const Case cases[] = {
        {"the y bar", false, 300.4, 0, 300},
        {"the x bar", true, 123.6, 124, 300},
        {"the y bar back", false, 20.0, 124, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (c.alongX ? s->scrollBarX : s->scrollBarY).setValueDouble(c.value);
        EXPECT_EQ(s->scrollInfo.x, c.x);
        EXPECT_EQ(s->scrollInfo.y, c.y);
        const jx::Vec2T<int32_t> offset = s->root.getChildOffset();
        EXPECT_EQ(offset.x, -int32_t(c.x));
        EXPECT_EQ(offset.y, -int32_t(c.y));
    }
    WidgetEvent other(EventType::Changed);
    other.target = child;
    EXPECT_FALSE(s->onEvent(other));
    delete s;
}

TEST_F(ScrollContainerTest, PreferredSizeByAdaptToContent) {
    // Content: min 30, pref 300, max 600 wide; default box 50 / 100 / 10000.
    struct Case {
        // The mode is a set of bits: 1 takes the minimum from the content, 2 the preferred size
        // and 4 the maximum; a bit that is not set keeps the default box. Mode 5 = 1 + 4 thus
        // gives 30, 100 and 600.
        int32_t mode;
        int32_t minW, prefW, maxW;
    };
    const Case cases[] = {
        {0, 50, 100, 10000}, {1, 30, 100, 10000}, {2, 50, 300, 10000}, {3, 30, 300, 10000},
        {4, 50, 100, 600},   {5, 30, 100, 600},   {6, 50, 300, 600},   {7, 30, 300, 600},
    };
    for (const Case& c : cases) {
        QZScrollContainer* s = make({0, 0, 200, 100}, {30, 300, 600, 10, 20, 30});
        ScrollAxisOptions x = axis(ScrollbarMode::Off);
        x.adaptToContent = AdaptToContent(c.mode);
        s->setScrollAxisX(x);
        s->setScrollAxisY(axis(ScrollbarMode::Off));
        const PreferredSize p =
            s->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        EXPECT_EQ(p.minWidth, c.minW) << c.mode;
        EXPECT_EQ(p.prefWidth, c.prefW) << c.mode;
        EXPECT_EQ(p.maxWidth, c.maxW) << c.mode;
        // Only the x axis got the adapt mode, so the preferred height stays that of the default
        // box, whatever the content's height of 20.
        EXPECT_EQ(p.prefHeight, 100) << c.mode;
        delete s;
    }
}

// A header widens the measured content and adds its height on top; without content it is what the width
// adapts to, and the heights keep the default box.
TEST_F(ScrollContainerTest, PreferredSizeWithAHeader) {
    struct Case {
        const char* name;
        bool content;
        bool header;
        bool headerShown;
        int32_t minW, prefW, maxW, minH, prefH;
    };
    // Each width is the larger of content and header: 30 over 10, 400 over 300, 600 over 500.
    // Heights add up: 10 + 25 = 35 and 20 + 25 = 45. A header without content gives its own
    // widths, and its 25 goes on top of the default 50 and 100, which makes 75 and 125.
    const Case cases[] = {
        {"content and header", true, true, true, 30, 400, 600, 35, 45},
        {"a hidden header root still widens, adds no height", true, true, false, 30, 400, 600, 10, 20},
        {"a header without content", false, true, true, 10, 400, 500, 75, 125},
        {"content alone", true, false, false, 30, 300, 600, 10, 20},
        {"neither keeps the default box", false, false, false, 50, 100, 10000, 50, 100},
    };
    for (const Case& c : cases) {
        auto* s = new QZScrollContainer();
        parent->insertChildRelative(s, ChildRelation::Before, nullptr, 0);
        if (c.content)
            s->root.insertChildRelative(new SizedChild({30, 300, 600, 10, 20, 30}), ChildRelation::Before,
                                        nullptr, 0);
        if (c.header)
            s->headerRoot.insertChildRelative(new SizedChild({10, 400, 500, 25, 25, 25}),
                                              ChildRelation::Before, nullptr, 0);
        s->setRect({0, 0, 200, 100});
        ScrollAxisOptions all = axis(ScrollbarMode::Off);
        // All three bits are set, so minimum, preferred and maximum size follow the content on
        // both axes.
        all.adaptToContent = AdaptToContent(7);
        s->setScrollAxisX(all);
        s->setScrollAxisY(all);
        relayout(s);
        // Hidden here means an opacity of 0 while the header's child stays in place. That is why
        // its width of 400 still counts though its height does not.
        if (c.header && !c.headerShown) s->headerRoot.opacity = 0.0f;
        const PreferredSize p =
            s->getPreferredContentSize(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        EXPECT_EQ(p.minWidth, c.minW) << c.name;
        EXPECT_EQ(p.prefWidth, c.prefW) << c.name;
        EXPECT_EQ(p.maxWidth, c.maxW) << c.name;
        EXPECT_EQ(p.minHeight, c.minH) << c.name;
        EXPECT_EQ(p.prefHeight, c.prefH) << c.name;
        delete s;
    }
}

class WheelTest : public ScrollContainerTest {
protected:
    // Only builds the event; the test decides whether it goes straight to one container's
    // onEvent() or through dispatchEvent(). A positive delta scrolls towards the end of the
    // content, which is what the tests with dy = 1 rely on.
    WidgetEvent wheel(QZWidget* target, float dx, float dy, uint32_t modifiers = 0) {
        WidgetEvent e(EventType::Wheel);
        e.target = target;
        e.deltaX = dx;
        e.deltaY = dy;
        e.modifiers = modifiers;
        return e;
    }
};

TEST_F(WheelTest, ShiftFlipAndFlipAuto) {
    struct Case {
        const char* name;
        QZScrollContainerBase::WheelScrolling mode;
        uint32_t modifiers;
        bool onlyX; // the content scrolls only horizontally
        bool handled;
        bool movesX;
    };
    using W = QZScrollContainerBase::WheelScrolling;
    // Shift and Flip each swap the axis, so together they cancel out and the wheel scrolls y
    // again. In the onlyX cases the content is 50 high in a view of 100, which leaves no vertical
    // range: On then declines the wheel, while FlipAuto turns to x.
    const Case cases[] = {
        {"plain wheel scrolls y", W::On, 0, false, true, false},
        {"shift scrolls x", W::On, KeyModifier::Shift, false, true, true},
        {"flip scrolls x", W::Flip, 0, false, true, true},
        {"flip with shift scrolls y", W::Flip, KeyModifier::Shift, false, true, false},
        {"only x: a vertical wheel cannot scroll", W::On, 0, true, false, false},
        {"flip-auto tries the other axis", W::FlipAuto, 0, true, true, true},
        {"off", W::Off, 0, false, false, false},
        {"alt is not a wheel scroll", W::On, KeyModifier::Alt, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZScrollContainer* s =
            make({0, 0, 200, 100}, {1000, 1000, 1000, c.onlyX ? 50 : 1000, c.onlyX ? 50 : 1000, 1000});
        s->setScrollAxis(axis(ScrollbarMode::Off));
        relayout(s);
        s->setWheelScroll(c.mode);
        EXPECT_EQ(s->onEvent(wheel(s, 0.0f, 1.0f, c.modifiers)), c.handled);
        // The lookup may find no entry when the wheel was declined, so the state is read only in
        // the handled cases. Comparing both targets with movesX makes sure that exactly one axis
        // was given a scroll.
        KineticScrollState* state = ui->kineticScroll.get(ui->kineticScroll.find(s));
        if (c.handled) {
            ASSERT_NE(state, nullptr);
            EXPECT_EQ(state->x.target > 0, c.movesX);
            EXPECT_EQ(state->y.target > 0, !c.movesX);
        }
        delete s;
    }
}

TEST_F(WheelTest, AWheelAtTheEndGoesToTheOuterContainer) {
    // The outer container hangs under the main root, not under the fixture's parent, so the root
    // needs a size of its own before settle() lays the tree out.
    mainRoot()->rect = {0, 0, 1000, 1000};
    auto* outer = new QZScrollContainer();
    mainRoot()->insertChildRelative(outer, ChildRelation::Before, nullptr, 0);
    auto* column = new QZBoxLayout(1);
    outer->root.insertChildRelative(column, ChildRelation::Before, nullptr, 0);
    auto* spacer = new SizedChild({10, 10, 10, 500, 500, 500});
    column->insertChildRelative(spacer, ChildRelation::Before, nullptr, 0);
    QZScrollContainer* inner = make({0, 0, 200, 100}, {0, 0, 10000, 1000, 1000, 1000}, column);
    outer->setScrollAxis(axis(ScrollbarMode::Off));
    inner->setScrollAxis(axis(ScrollbarMode::Off));
    outer->setRect({0, 0, 300, 300});
    settle();
    ASSERT_GT(outer->scrollInfo.maxY, 0);
    // The inner range is known only after settle(), so this must come later. At the end of its
    // range the inner container has no way left for a positive delta.
    inner->setScrollPosition(0, inner->scrollInfo.maxY, true);
    WidgetEvent e = wheel(inner, 0.0f, 1.0f);
    // The direct call checks the inner container's own answer; dispatchEvent() then starts at the
    // same widget and must reach the outer one. The last check also shows that a declined wheel
    // leaves no pool entry behind for the inner container.
    EXPECT_FALSE(inner->onEvent(e)) << "at its end the inner container leaves it";
    dispatchEvent(inner, e);
    EXPECT_NE(ui->kineticScroll.find(outer), KineticScrollPool::kNone) << "the outer one took it";
    EXPECT_EQ(ui->kineticScroll.find(inner), KineticScrollPool::kNone);
    delete outer;
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// Builds on WheelTest because zooming is also driven by the wheel with Ctrl. canvas() picks the
// kind of content: a render-scale container can be zoomed by the grid, a plain widget of the same
// size cannot.
class ZoomTest : public WheelTest {
protected:
    // A grid canvas of 200 x 100 around a render-scale content of 1000 x 1000.
    QZGridScrollContainer* canvas(bool scaled = true) {
        auto* g = new QZGridScrollContainer();
        parent->insertChildRelative(g, ChildRelation::Before, nullptr, 0);
        QZWidget* content = scaled ? static_cast<QZWidget*>(new QZRenderScaleContainer()) : new QZWidget();
        content->setLayoutParams({1000, 1000, 1000, 1000, 1000, 1000});
        g->root.insertChildRelative(content, ChildRelation::Before, nullptr, 0);
        g->setScrollAxis(axis(ScrollbarMode::Off));
        g->setRect({0, 0, 200, 100});
        relayout(g);
        return g;
    }
};

TEST_F(ZoomTest, GridZoomIsClampedAndNeedsRenderScaleContent) {
    struct Case {
        double asked, stored;
    };
    // The grid holds its zoom between 0.05 and 20, so 30 and 0.01 end up at the limits and 2.5
    // passes unchanged. The zoom lives in the content's render scale, a float, hence the
    // comparison after conversion to float.
    for (const Case c : {Case{30.0, 20.0}, Case{0.01, 0.05}, Case{2.5, 2.5}}) {
        QZGridScrollContainer* g = canvas();
        g->setZoom({c.asked, c.asked}, {0, 0}, true);
        EXPECT_FLOAT_EQ(g->getScaledContent()->getRenderScale(), float(c.stored)) << c.asked;
        EXPECT_EQ(g->getScaledContent()->getScale(), 1.0) << "the scale field is not touched";
        delete g;
    }
    QZGridScrollContainer* plain = canvas(false);
    EXPECT_FALSE(plain->getZoom().zoomable());
    EXPECT_FALSE(plain->onEvent(wheel(plain, 0.0f, 1.0f, KeyModifier::Ctrl)))
        << "control + wheel goes to the parent";
    delete plain;
}

TEST_F(ZoomTest, GridLeavesControlArrowsToItsParent) {
    struct Case {
        uint32_t code;
        uint32_t modifiers;
        bool handled;
    };
    const Case cases[] = {
        {KeyCode::Left, KeyModifier::Ctrl, false},
        {KeyCode::Right, KeyModifier::Ctrl, false},
        {KeyCode::Up, KeyModifier::Ctrl, false},
        {KeyCode::Down, KeyModifier::Ctrl, false},
        {KeyCode::Left, 0, true},
        {KeyCode::Down, 0, true},
    };
    for (const Case& c : cases) {
        QZGridScrollContainer* g = canvas();
        // Starts away from the edges, so that the plain Left and Down keys have room to scroll.
        // From position 0, Left would be declined for lack of range and the case would prove
        // nothing about the modifier.
        g->setScrollPosition(300, 400, true);
        WidgetEvent e(EventType::KeyDown);
        e.target = g;
        e.specialKey = c.code;
        e.modifiers = c.modifiers;
        EXPECT_EQ(g->onEvent(e), c.handled) << c.code << " " << c.modifiers;
        // A declined key must not leave a pool entry either, so the entry has to exist exactly
        // when the key was handled.
        EXPECT_EQ(ui->kineticScroll.find(g) != KineticScrollPool::kNone, c.handled) << c.code;
        // Dropped by hand, so that the next case does not depend on the deletion to clear the
        // pool.
        ui->kineticScroll.removeWidget(g);
        delete g;
    }
}

TEST_F(ZoomTest, GridAnnouncesEachZoomChangeToItself) {
    for (bool scaled : {true, false}) {
        QZGridScrollContainer* g = canvas(scaled);
        int zooms = 0;
        // The handler returns false, so counting does not mark the event as handled. It captures
        // the counter by reference, which is fine because the grid is deleted in the same loop
        // pass.
        g->eventHandlers.push_back({[&zooms](QZWidget*, const WidgetEvent& e) {
            if (e.type == EventType::Custom && e.id == jx::hashId("zoom")) ++zooms;
            return false;
        }});
        g->setZoom({2.0, 2.0}, {0, 0}, true);
        EXPECT_EQ(zooms, scaled ? 1 : 0) << scaled;
        g->setZoom({2.0, 2.0}, {0, 0}, true);
        EXPECT_EQ(zooms, scaled ? 1 : 0) << "an unchanged zoom is not announced";
        g->setZoom({3.0, 3.0}, {0, 0}, true);
        EXPECT_EQ(zooms, scaled ? 2 : 0) << scaled;
        delete g;
    }
}

TEST_F(ZoomTest, ControlWheelIsTakenEvenWithThePoolFull) {
    QZGridScrollContainer* g = canvas();
    std::vector<std::unique_ptr<QZWidget>> others;
    for (int i = 0; i < KineticScrollPool::kCapacity; ++i) {
        others.push_back(std::make_unique<QZWidget>());
        // Every acquire has to succeed, which also proves that no other widget, the grid included,
        // held one of the slots. After the loop the pool has no room for the grid.
        ASSERT_NE(ui->kineticScroll.acquire(others.back().get()), nullptr);
    }
    // With no slot free there is nothing to hold a zoom animation, yet the event still counts as
    // handled and does not go on to the parent.
    EXPECT_TRUE(g->onEvent(wheel(g, 0.0f, -1.0f, KeyModifier::Ctrl)));
    // The entries are removed while their widgets are still alive; this also frees the slot that
    // the second wheel needs.
    for (auto& w : others)
        ui->kineticScroll.removeWidget(w.get());
    EXPECT_TRUE(g->onEvent(wheel(g, 0.0f, -1.0f, KeyModifier::Ctrl)));
    KineticScrollState* state = ui->kineticScroll.get(ui->kineticScroll.find(g));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->mode, KineticScrollState::Zooming);
    // The target is 2 and not 4, so the first wheel, which found no slot, left no zoom behind for
    // this one to double.
    EXPECT_NEAR(state->zoomTargetX, 2.0, 1e-9) << "one unit doubles the zoom";
    delete g;
}

TEST_F(ZoomTest, ZoomAboutTheViewCentreKeepsThatPoint) {
    QZGridScrollContainer* g = canvas();
    g->setScrollPosition(300, 400, true);
    const jx::Vec2T<int32_t> centre{100, 50};
    // The content point under the centre, in design units.
    const double px = (300 + 100) / 1.0, py = (400 + 50) / 1.0;
    g->setZoom({2.0, 2.0}, centre, true);
    ASSERT_EQ(g->getScaledContent()->getRenderScale(), 2.0f);
    // The content's layout size follows its render scale through the preferred size only when the content
    // says so; here its extent stays 1000, so the position is read back in the same units.
    const ScrollInfo s = g->getScrollInfo();
    // Range plus view is the whole extent, so the checks compare fractions of it: (300 + 100) /
    // 1000 = 0.4 across and 0.45 down. A position of 300 in 1000 and one of 700 in 2000 both give
    // 0.4. The tolerance of 0.002 is 2 units in 1000, room for the integer scroll positions.
    const double range = double(s.maxX) + 200;
    EXPECT_NEAR((double(s.x) + 100) / range, px / 1000.0, 0.002);
    EXPECT_NEAR((double(s.y) + 50) / (double(s.maxY) + 100), py / 1000.0, 0.002);
    delete g;
}

TEST_F(ZoomTest, GridStepSpansTwelveToTwentyFourPixelsAtAnyZoom) {
    std::mt19937 rng(139);
    // Drawn from the logarithm, so each doubling of the zoom is equally likely. A plain draw from
    // 0.05 to 20 would put about 95 % of the samples above 1 and hardly test the zoomed-out side.
    // The fixed seed repeats the same samples on each run.
    std::uniform_real_distribution<double> zoom(std::log2(0.05), std::log2(20.0)); // the canvas' range
    for (int i = 0; i < 200; ++i) {
        const double z = std::exp2(zoom(rng));
        for (double spacing : {12.0, 18.0}) {
            // At zoom 4, 100 px show 25 units and a step t covers 4t px, so for a spacing of 12 it
            // must lie from 3 up to, but not including, 6 units. A spacing of 18 asks for 18 to 36
            // px in the same way.
            const double t =
                GridLineStyle::stepFor(100.0 / z, 100.0, spacing); // 100 px showing 100 / z units
            const double onScreen = t * z;
            EXPECT_GE(onScreen, spacing - 1e-9) << z;
            EXPECT_LT(onScreen, 2 * spacing) << z;
        }
    }
}

// Zero is raised to the smallest scale that is kept, because a transform with scale 0 has no
// inverse. Unlike the grid's zoom, which leaves the scale field at 1, setScale() writes the field
// and the transform together.
TEST_F(ZoomTest, RenderScaleStoresAtLeastAMillionth) {
    QZRenderScaleContainer c;
    c.setScale(0.0);
    EXPECT_EQ(c.getScale(), 0.000001);
    EXPECT_FLOAT_EQ(c.getRenderScale(), 0.000001f) << "the transform is that uniform scale";
    c.setScale(3.5);
    EXPECT_FLOAT_EQ(c.getRenderScale(), 3.5f);
}

TEST_F(ZoomTest, ATextureRegionAtZoomThreeIsSizedAndScrolls) {
    auto* t = new TextureScrollContainer();
    parent->insertChildRelative(t, ChildRelation::Before, nullptr, 0);
    t->setScrollAxis(axis(ScrollbarMode::Off));
    t->viewer.setRegion({0, 0, 64, 32});
    t->setRect({0, 0, 100, 50});
    relayout(t);
    // Nothing lays the container out after this, so setZoom has to resize the viewer and the range
    // by itself: 64 x 32 becomes 192 x 96, which leaves 192 - 100 = 92 and 96 - 50 = 46 to scroll.
    t->setZoom({3.0, 3.0}, {0, 0}, true);
    EXPECT_EQ(t->viewer.scaledSize, (jx::Vec2T<int32_t>{192, 96}));
    EXPECT_EQ(t->viewer.rect.w, 192);
    EXPECT_EQ(t->viewer.rect.h, 96);
    EXPECT_EQ(t->scrollInfo.maxX, 92);
    EXPECT_EQ(t->scrollInfo.maxY, 46);
    t->setZoom({500.0, 500.0}, {0, 0}, true);
    EXPECT_EQ(t->viewer.zoom, 100.0) << "clamped by the container's zoom";
    delete t;
}

// An arrow key scrolls by the wheel's step at the container's DPI: 40 pixels at 96 DPI, scaled with the
// widget and with the defaults record's step.
TEST_F(ZoomTest, ArrowKeysStepTheWheelStepAtTheWidgetsDpi) {
    struct Case {
        float scale;
        int32_t wheelStep;
        uint32_t code;
        int64_t x, y; // the scroll target
    };
    // The target is step times scale: 40 * 1.5 = 60, and both 40 * 1.25 and 50 * 1 give 50. The
    // largest, 80, is far below the ranges of 800 and 900, so no target is cut short by the end of
    // the content.
    const Case cases[] = {
        {1.0f, 40, KeyCode::Down, 0, 40},  {1.5f, 40, KeyCode::Down, 0, 60},
        {2.0f, 40, KeyCode::Down, 0, 80},  {1.25f, 40, KeyCode::Down, 0, 50},
        {1.0f, 50, KeyCode::Down, 0, 50},  {1.0f, 40, KeyCode::Right, 40, 0},
        {2.0f, 40, KeyCode::Right, 80, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.scale << " " << c.wheelStep << " " << c.code);
        QZScrollContainer* s = make({0, 0, 200, 100}, {1000, 1000, 1000, 1000, 1000, 1000});
        s->setScrollAxis(axis(ScrollbarMode::Off));
        s->scale = c.scale;
        relayout(s);
        ui->defaults().scrollStep = c.wheelStep;
        WidgetEvent e(EventType::KeyDown);
        e.target = s;
        e.specialKey = c.code;
        EXPECT_TRUE(s->onEvent(e));
        KineticScrollState* state = ui->kineticScroll.get(ui->kineticScroll.find(s));
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->x.target, double(c.x));
        EXPECT_EQ(state->y.target, double(c.y));
        // The record outlives the container, so the step goes back to the value of a freshly built
        // record before the next case.
        ui->defaults().scrollStep = UIDefaults{}.scrollStep;
        delete s;
    }
}

TEST_F(ZoomTest, ArrowKeysOffUnderArrowNavigationPagingStaysOn) {
    QZScrollContainer* s = make({0, 0, 200, 100}, {0, 0, 10000, 1000, 1000, 1000});
    s->setScrollAxis(axis(ScrollbarMode::Off));
    relayout(s);
    auto key = [&](uint32_t code) {
        WidgetEvent e(EventType::KeyDown);
        e.target = s;
        e.specialKey = code;
        return s->onEvent(e);
    };
    struct Case {
        bool navigation;
        uint32_t code;
        bool handled;
    };
    // Arrow navigation takes only the arrow keys away from scrolling; PageDown and End still work.
    // The last case turns navigation off again, so its refusal comes from the position and not
    // from the setting.
    const Case cases[] = {
        {false, KeyCode::Down, true}, {true, KeyCode::Down, false}, {true, KeyCode::PageDown, true},
        {true, KeyCode::End, true},   {false, KeyCode::Up, false}, // at the top already
    };
    for (const Case& c : cases) {
        // Drops the scroll started by the previous case. No frame runs in between, so the position
        // is still 0; with the target of the End case left in place, Up would have somewhere to go
        // and the last case would no longer test the top.
        ui->kineticScroll.removeWidget(s);
        ui->defaults().arrowKeyNavigation = c.navigation ? 1 : 0;
        EXPECT_EQ(key(c.code), c.handled) << c.navigation << " " << c.code;
    }
    ui->defaults().arrowKeyNavigation = 0;
    delete s;
}

} // namespace
} // namespace qz::testing
