// Touch-pad gestures from the window thread's reports to the widgets: a pan drags the scroll container
// under the fingers and flings it on release, falls back to wheel input where nothing takes the drag, and
// a pinch zooms the zoomable widget under the fingers.
#include "BackendTestSupport.h"
#include "GestureTestWidgets.h"

#include "qz/core/KineticScrollPool.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/platform/WindowEvents.h"
#include "qz/platform/WindowInput.h"
#include "qz/widgets/QZScrollContainer.h"

#include <vector>

namespace qz::testing {
namespace {

using detached::TouchPadEvent;
namespace TouchPadPhase = detached::TouchPadPhase;

constexpr int32_t kModePan = 1, kModeZoom = 2, kModeWheel = 3;

// A scroll container that keeps touch-pad pans to wheel input through its scroll options.
class TpWheelOnlyContainer : public QZScrollContainer {
public:
    ScrollOptions getScrollOptions() const override {
        ScrollOptions options = QZScrollContainer::getScrollOptions();
        options.firstFlag = 1;
        return options;
    }
};

// Records the wheel input it is given.
class TpWheelRecorder : public QZWidget {
public:
    bool onEvent(const WidgetEvent& event) override {
        if (event.type == EventType::Wheel) wheels.push_back({event.deltaX, event.deltaY});
        return QZWidget::onEvent(event);
    }
    std::vector<jx::Vec2T<float>> wheels;
};

// A zoomable widget whose axes zoom each on their own.
class TpUnlinkedZoomable : public GestureZoomable {
public:
    ZoomInfo getZoom() const override { return {{0.25, 8.0, zoom.x, 0.25, 8.0, zoom.y}, false}; }
};

// A zoomable widget held 30 pixels before the start of its horizontal range.
class TpOverscrolledZoomable : public GestureZoomable {
public:
    ScrollInfo getScrollInfo() const override { return {0, 100, -30, 0, 100, 0}; }
};

class TouchPadGestures : public ClockedBackendFixture {
protected:
    // One frame a sixtieth of a second after the last, with whatever was pushed before it.
    void frame() {
        seconds += 1.0 / 60.0;
        stepNow();
    }
    void pad(int32_t phase, int32_t x, int32_t y, int32_t dx = 0, int32_t dy = 0, float zoom = 0.0f) {
        auto* e = fake.make<TouchPadEvent>(0);
        e->phase = phase;
        e->x = x;
        e->y = y;
        e->dx = dx;
        e->dy = dy;
        e->zoom = zoom;
        fake.push(e);
    }
    // A 400 × 300 container filling the window around tall content, laid out.
    template <class Container = QZScrollContainer>
    Container* addContainer() {
        auto* container = new Container;
        container->root.insertChildRelative(new GestureTallContent({400, 3000}), ChildRelation::Before,
                                            nullptr, 0);
        main->root->insertChildRelative(container, ChildRelation::Before, nullptr, 0);
        container->setRect({0, 0, 400, 300});
        settle();
        return container;
    }
    KineticScrollState* scrollerOf(QZWidget* widget) {
        return ui->kineticScroll.get(ui->kineticScroll.find(widget));
    }
};

TEST_F(TouchPadGestures, PanDragsTheScrollContainerUnderTheFingersAndFlingsOnRelease) {
    QZScrollContainer* container = addContainer();
    ASSERT_GT(container->getScrollInfo().maxY, 1000) << "the content scrolls";
    ASSERT_EQ(container->getScrollInfo().y, 0);

    pad(TouchPadPhase::PanBegin, 200, 150);
    frame();
    EXPECT_EQ(ui->gestureMode, kModePan);
    EXPECT_EQ(ui->gestureTarget.get(), container);
    EXPECT_EQ(ui->gestureActive, 1);
    ASSERT_NE(scrollerOf(container), nullptr);
    EXPECT_EQ(scrollerOf(container)->mode, KineticScrollState::Dragging);

    // Fingers moving up by 20 pixels a frame pull the content along at once, without a drag threshold.
    for (int i = 1; i <= 6; ++i) {
        pad(TouchPadPhase::PanUpdate, 0, 0, 0, -20);
        frame();
        EXPECT_EQ(container->getScrollInfo().y, 20 * i) << "update " << i;
        EXPECT_EQ(ui->gestureMode, kModePan);
    }

    pad(TouchPadPhase::PanEnd, 0, 0);
    frame();
    EXPECT_EQ(ui->gestureMode, 0);
    EXPECT_EQ(ui->gestureTarget.get(), nullptr);
    EXPECT_EQ(ui->gestureActive, 0);
    ASSERT_NE(scrollerOf(container), nullptr);
    EXPECT_EQ(scrollerOf(container)->mode, KineticScrollState::Flinging);
    // The fling carries the content on in the pan's direction and comes to rest.
    int64_t last = container->getScrollInfo().y;
    frame();
    EXPECT_GT(container->getScrollInfo().y, last) << "the fling moves on after the fingers left";
    for (int i = 0; i < 600 && scrollerOf(container); ++i) {
        last = container->getScrollInfo().y;
        frame();
        EXPECT_GE(container->getScrollInfo().y, last);
    }
    EXPECT_EQ(scrollerOf(container), nullptr) << "the fling ended and freed its state";
    EXPECT_GT(container->getScrollInfo().y, 120);
}

TEST_F(TouchPadGestures, PansThatNothingDragsScrollThroughWheelInput) {
    struct Case {
        const char* name;
        bool scrolls;   // the widget under the fingers is a scroll container
        bool wheelOnly; // whose scroll options keep pans to wheel input
    };
    const Case cases[] = {
        {"a widget that cannot scroll", false, false},
        {"a container whose options refuse the drag", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QZWidget* target = nullptr;
        auto* recorder = new TpWheelRecorder;
        main->root->insertChildRelative(recorder, ChildRelation::Before, nullptr, 0);
        recorder->setRect({0, 0, 400, 300});
        if (c.scrolls)
            target = c.wheelOnly ? addContainer<TpWheelOnlyContainer>() : addContainer();
        else
            settle();

        pad(TouchPadPhase::PanBegin, 200, 150);
        pad(TouchPadPhase::PanUpdate, 0, 0, 0, -150);
        frame();
        EXPECT_EQ(ui->gestureMode, kModeWheel);
        EXPECT_EQ(ui->gestureTarget.get(), nullptr);
        if (target) {
            // The wheel input scrolls the container, animated, rather than dragging it.
            ASSERT_NE(scrollerOf(target), nullptr);
            EXPECT_EQ(scrollerOf(target)->mode, KineticScrollState::AnimatedScroll);
        } else {
            // Half the window's height up: six wheel steps down.
            ASSERT_EQ(recorder->wheels.size(), 1u);
            EXPECT_FLOAT_EQ(recorder->wheels[0].x, 0.0f);
            EXPECT_FLOAT_EQ(recorder->wheels[0].y, 6.0f);
        }
        pad(TouchPadPhase::PanEnd, 0, 0);
        frame();
        EXPECT_EQ(ui->gestureMode, kModeWheel) << "a pan end leaves a wheel pan as it is";
        pad(TouchPadPhase::ZoomUpdate, 0, 0, 0, 0, 2.0f);
        frame();
        EXPECT_EQ(ui->gestureMode, kModeWheel) << "a zoom update without a zoom is ignored";
        toolkit->addGestureCancel(main, {0, 0});
        frame();
        EXPECT_EQ(ui->gestureMode, 0);
        if (target) QZWidget::die(target);
        QZWidget::die(recorder);
        settle();
    }
}

TEST_F(TouchPadGestures, AModifierMidPanHandsTheRestToTheWheelAndLeavesNoDragBehind) {
    QZScrollContainer* container = addContainer();
    pad(TouchPadPhase::PanBegin, 200, 150);
    pad(TouchPadPhase::PanUpdate, 0, 0, 0, -30);
    frame();
    ASSERT_EQ(ui->gestureMode, kModePan);
    ASSERT_TRUE(container->getFlags() & WidgetFlags::KineticDrag);

    auto* modified = fake.make<TouchPadEvent>(0);
    modified->phase = TouchPadPhase::PanUpdate;
    modified->dy = -30;
    modified->modifiers = detached::PlatformModifiers::LeftCtrl;
    fake.push(modified);
    frame();
    EXPECT_EQ(ui->gestureMode, kModeWheel);
    EXPECT_EQ(ui->gestureTarget.get(), nullptr);
    EXPECT_FALSE(container->getFlags() & WidgetFlags::KineticDrag) << "the drag is over for the widget too";
    const KineticScrollState* scroller = scrollerOf(container);
    EXPECT_TRUE(!scroller || scroller->mode != KineticScrollState::Dragging);
}

TEST_F(TouchPadGestures, ATargetThatDiesMidPanTurnsTheRestIntoWheelInput) {
    auto* recorder = new TpWheelRecorder;
    main->root->insertChildRelative(recorder, ChildRelation::Before, nullptr, 0);
    recorder->setRect({0, 0, 400, 300});
    QZScrollContainer* container = addContainer();
    pad(TouchPadPhase::PanBegin, 200, 150);
    pad(TouchPadPhase::PanUpdate, 0, 0, 0, -30);
    frame();
    ASSERT_EQ(ui->gestureMode, kModePan);
    EXPECT_EQ(container->getScrollInfo().y, 30);

    QZWidget::die(container);
    frame();
    EXPECT_EQ(ui->gestureTarget.get(), nullptr) << "the weak reference cleared itself";
    // A whole window's width to the left: twelve wheel steps to the right.
    pad(TouchPadPhase::PanUpdate, 0, 0, -400, 0);
    frame();
    EXPECT_EQ(ui->gestureMode, kModeWheel);
    ASSERT_EQ(recorder->wheels.size(), 1u);
    EXPECT_FLOAT_EQ(recorder->wheels[0].x, 12.0f);
    pad(TouchPadPhase::PanEnd, 0, 0);
    frame();
    EXPECT_EQ(ui->gestureMode, kModeWheel);
}

TEST_F(TouchPadGestures, PinchZoomsTheZoomableWidgetAboutWhereItBegan) {
    auto* zoomable = new GestureZoomable;
    main->root->insertChildRelative(zoomable, ChildRelation::Before, nullptr, 0);
    zoomable->setRect({100, 50, 200, 200});
    auto* inside = new QZWidget;
    zoomable->insertChildRelative(inside, ChildRelation::Before, nullptr, 0);
    inside->setRect({0, 0, 200, 200});
    settle();

    pad(TouchPadPhase::ZoomBegin, 150, 90);
    frame();
    ASSERT_EQ(ui->gestureMode, kModeZoom);
    EXPECT_EQ(ui->gestureTarget.get(), zoomable) << "the zoomable ancestor of the widget under the fingers";
    EXPECT_EQ(ui->gestureStartPosition, (jx::Vec2T<int32_t>{50, 40})) << "in the target's coordinates";
    ASSERT_NE(scrollerOf(zoomable), nullptr);
    EXPECT_EQ(scrollerOf(zoomable)->mode, KineticScrollState::Gesture);

    // Two updates in one frame merge: 1.5 × 2 = 3.
    pad(TouchPadPhase::ZoomUpdate, 7, 9, 0, 0, 1.5f);
    pad(TouchPadPhase::ZoomUpdate, 3, 4, 0, 0, 2.0f);
    frame();
    EXPECT_DOUBLE_EQ(zoomable->zoom.x, 3.0);
    EXPECT_DOUBLE_EQ(zoomable->zoom.y, 3.0);
    ASSERT_FALSE(zoomable->anchors.empty());
    EXPECT_EQ(zoomable->anchors.back(), (jx::Vec2T<int32_t>{50, 40}));
    pad(TouchPadPhase::ZoomUpdate, 0, 0, 0, 0, 0.5f);
    frame();
    EXPECT_DOUBLE_EQ(zoomable->zoom.x, 1.5);

    pad(TouchPadPhase::ZoomEnd, 0, 0);
    frame();
    EXPECT_EQ(ui->gestureMode, 0);
    EXPECT_EQ(ui->gestureTarget.get(), nullptr);
    EXPECT_EQ(ui->gestureActive, 0);

    // Nothing zoomable under the fingers: no zoom starts, and its updates are ignored.
    pad(TouchPadPhase::ZoomBegin, 20, 20);
    pad(TouchPadPhase::ZoomUpdate, 0, 0, 0, 0, 2.0f);
    frame();
    EXPECT_EQ(ui->gestureMode, 0);
    EXPECT_DOUBLE_EQ(zoomable->zoom.x, 1.5);
}

// A pinch carries one scale: a widget whose axes zoom on their own zooms both by it (the update's position
// is no scale of either axis).
TEST_F(TouchPadGestures, PinchScalesBothAxesOfAnUnlinkedZoomable) {
    auto* zoomable = new TpUnlinkedZoomable;
    main->root->insertChildRelative(zoomable, ChildRelation::Before, nullptr, 0);
    zoomable->setRect({100, 50, 200, 200});
    settle();
    pad(TouchPadPhase::ZoomBegin, 150, 90);
    frame();
    ASSERT_EQ(ui->gestureMode, kModeZoom);
    pad(TouchPadPhase::ZoomUpdate, 0, 0, 0, 0, 2.0f);
    frame();
    EXPECT_DOUBLE_EQ(zoomable->zoom.x, 2.0);
    EXPECT_DOUBLE_EQ(zoomable->zoom.y, 2.0);
}

// The end of a pinch lets the scroller spring back from an overscroll 1.4 times as fast as a drag's
// release does.
TEST_F(TouchPadGestures, PinchEndSpringsBackFasterThanADragRelease) {
    auto* zoomable = new TpOverscrolledZoomable;
    main->root->insertChildRelative(zoomable, ChildRelation::Before, nullptr, 0);
    zoomable->setRect({100, 50, 200, 200});
    settle();
    pad(TouchPadPhase::ZoomBegin, 150, 90);
    pad(TouchPadPhase::ZoomUpdate, 0, 0, 0, 0, 1.5f);
    frame();
    pad(TouchPadPhase::ZoomEnd, 0, 0);
    frame();
    EXPECT_EQ(ui->gestureMode, 0);
    KineticScrollState* scroller = scrollerOf(zoomable);
    ASSERT_NE(scroller, nullptr);
    EXPECT_TRUE(scroller->x.overscrolled);
    EXPECT_DOUBLE_EQ(scroller->x.spring.timeScale, 1.4);
}

} // namespace
} // namespace qz::testing
