// The input entry points driven by scripted input on the headless backend's clock: one table of pointer,
// key and touch scripts and the event traces they must give, then the entries' smaller services.
#include "InputFixture.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/TouchSlotTable.h"
#include "qz/core/UIContext.h"

#include <functional>
#include <memory>

namespace qz::testing {
namespace {

using Point = jx::Vec2T<int32_t>;

// The widgets every script runs on, under one container of the main root:
//   btn (50, 50, 100 x 40) and other (200, 50, 100 x 40), both focusable;
//   list (0, 150, 200 x 100), scrollable vertically, holding row (0, 0, 200 x 30).
struct Scene {
    QZWidget* container = nullptr;
    RecordingWidget* btn = nullptr;
    RecordingWidget* other = nullptr;
    RecordingWidget* list = nullptr;
    RecordingWidget* row = nullptr;
};

// The steps are closures built before any scene exists. They copy their numbers but reach the
// widgets through this->scene when they run, so one table can serve scenes that are built and
// deleted row by row.
class Input : public InputFixture {
protected:
    using Step = std::function<void()>;
    // One row of the table: setup adjusts a freshly built scene, the steps then run in order, and
    // expected is the whole trace joined with single spaces, so an extra event fails the row just
    // as a missing one does.
    struct Case {
        const char* name;
        std::function<void(Scene&)> setup;
        std::vector<Step> steps;
        const char* expected;
    };

    // Rectangles are relative to the parent while the steps take root coordinates. The row lies at
    // (0, 0) in a list at (0, 150), so a press at (10, 160) hits the row at its own (10, 10).
    void build() {
        scene.container = add(root, "container", {0, 0, 400, 300}, false);
        scene.btn = add(scene.container, "btn", {50, 50, 100, 40});
        scene.other = add(scene.container, "other", {200, 50, 100, 40});
        scene.list = add(scene.container, "list", {0, 150, 200, 100}, false);
        scene.list->scroll = {0, 0, 0, 0, 500, 0};
        scene.row = add(scene.list, "row", {0, 0, 200, 30});
        // MouseMove is not in a recording widget's default set. TouchMove stays out, which is why
        // a touch drag shows up in the traces as MouseMove entries alone.
        for (RecordingWidget* w : {scene.btn, scene.other, scene.list, scene.row})
            w->recorded.insert(EventType::MouseMove);
    }
    // Puts back what the rows share: the widgets, pointer flags, key-click state, settings and
    // clock. A value left over here would leak into the next row. The trace is cleared last so
    // that nothing recorded during the deletion survives.
    void tearDownScene() {
        delete scene.container;
        scene = {};
        ui->pointerFlags = 0;
        ui->keyClickState = KeyClickState::Released;
        toolkit->settings = ToolkitSettings{};
        // Rows press the same spots, so without the jump a first touch could count as a second tap
        // of the row before.
        backend.now += 10.0; // past every tap interval
        trace.clear();
    }

    // Steps.
    Step down(int32_t x, int32_t y) {
        return [=, this] { root->dispatchPointerAt({x, y}, 1, 1, 0, false); };
    }
    Step move(int32_t x, int32_t y) {
        return [=, this] { root->invokePointerMove({x, y}, 0, false); };
    }
    Step up(int32_t x, int32_t y) {
        return [=, this] { root->invokePointerUp({x, y}, 1, 0, false); };
    }
    Step touchDown(int32_t x, int32_t y, uint64_t id) {
        return [=, this] { root->invokeTouchDown({x, y}, id, 0); };
    }
    Step touchMove(int32_t x, int32_t y, uint64_t id) {
        return [=, this] {
            // Looked up before the call, because the call itself may change the table. The entry
            // needs both a false answer and an id that had no slot; a known touch whose event was
            // merely not consumed adds nothing.
            const bool known = ui->touchSlots.find(id) != TouchSlotTable::kNone;
            if (!root->invokeTouchMove({x, y}, id, 0) && !known) trace.push_back("move:unknown");
        };
    }
    Step touchUp(int32_t x, int32_t y, uint64_t id) {
        return [=, this] {
            // The lookup has to come before the lift, which may free the slot; asked afterwards, a
            // normal lift could look like an unknown id.
            const bool known = ui->touchSlots.find(id) != TouchSlotTable::kNone;
            if (!root->invokeTouchUp({x, y}, id, 0) && !known) trace.push_back("up:unknown");
        };
    }
    Step key(uint32_t code, bool isDown, uint32_t modifiers = 0) {
        // The root is passed as the target, yet the traces show the focused widget receiving the
        // key: after the focus moves from btn to other, the key up is recorded by other.
        return [=, this] { root->invokeKey(root, int32_t(code), 0, modifiers, isDown, 0, 0, 0); };
    }
    // Takes a pointer to a Scene member rather than a widget, since the widget pointers are still
    // null when the table is built. The member is read when the step runs.
    Step focus(RecordingWidget* Scene::*which) {
        return [=, this] { QZWidget::setFocus(scene.*which, FocusReason::None, false); };
    }
    // Waits on the fake clock and runs a frame, which delivers due delayed messages.
    Step wait(double seconds) {
        // The clock jumps in one go and a single frame follows, so a message that fell due during
        // the wait arrives at its end. Two waits of 0.5 and 0.31 reach 0.81 s, just past the 0.8 s
        // long click.
        return [=, this] {
            backend.now += seconds;
            toolkit->frameTick();
        };
    }
    // Moves the clock without running a frame, so no delayed message is delivered by this step.
    // The tap rows use it to set the gap between touches.
    Step advance(double seconds) {
        return [=, this] { backend.now += seconds; };
    }
    // "name:pressed" / "name:hovered" / "name:-" from the effective state.
    Step look(RecordingWidget* Scene::*which) {
        // Both bits give "btn:pressed+hovered", the pressed bit alone "btn:pressed", the hovered
        // bit alone "btn:+hovered", and neither gives "btn:-".
        return [=, this] {
            const uint32_t s = QZWidget::getEffectiveState(scene.*which, 0);
            std::string entry = (scene.*which)->name + ":";
            if (s & StateBits::Pressed) entry += "pressed";
            if (s & StateBits::Hovered) entry += "+hovered";
            if (!(s & (StateBits::Pressed | StateBits::Hovered))) entry += "-";
            trace.push_back(entry);
        };
    }
    Step captured() {
        return [=, this] {
            QZWidget* c = QZWidget::getCapturedWidget();
            // The cast holds only while the captured widget is a RecordingWidget, so use this step
            // in scripts that press widgets made by add().
            trace.push_back(std::string("captured=") + (c ? static_cast<RecordingWidget*>(c)->name : "none"));
        };
    }

    Scene scene;
};

// Runs each row on its own scene and compares the whole trace. The rows pin down the order of
// events as well as their presence, for example that a primary touch gives MouseDown before
// TouchDown but TouchUp before MouseUp.
TEST_F(Input, ScriptedInputGivesTheseTraces) {
    const auto none = [](Scene&) {};
    using S = Scene;
    // The points are chosen around the edges. btn covers x 50 to 149 and y 50 to 89, so a release
    // at x 150 is one pixel off and still clicks, while one at y 95 is too far. The touch drag
    // travels from y 160 to 130, which is 30 px and past the threshold of 20, so it ends without a
    // Click.
    const Case cases[] = {
        // Pointer.
        {"press, 3 px move, release",
         none,
         {down(60, 60), move(63, 60), up(63, 60)},
         "btn:MouseDown btn:MouseMove btn:MouseUp btn:Click"},
        {"off the widget and back still clicks",
         none,
         {down(60, 60), move(350, 250), move(62, 60), up(62, 60)},
         "btn:MouseDown btn:MouseMove btn:MouseMove btn:MouseUp btn:Click"},
        {"release elsewhere does not click",
         none,
         {down(60, 60), move(60, 95), up(60, 95)},
         "btn:MouseDown btn:MouseMove btn:MouseUp"},
        {"release 1 px off the widget still clicks",
         none,
         {down(149, 60), up(150, 60)},
         "btn:MouseDown btn:MouseUp btn:Click"},
        {"touch drag over a scrollable parent scrolls",
         none,
         {touchDown(10, 160, 1), touchMove(10, 140, 1), touchMove(10, 130, 1), touchUp(10, 130, 1)},
         "row:MouseDown row:TouchDown row:MouseMove row:MouseMove row:TouchUp row:MouseUp"},
        {"mouse drag scrolls when the settings allow it",
         [this](S&) { toolkit->settings.mouseDragScroll = 1; },
         {down(10, 160), move(10, 150), move(10, 145), up(10, 145)},
         "row:MouseDown row:MouseMove row:MouseMove row:MouseUp"},
        {"mouse drag without the setting still clicks on the widget",
         none,
         {down(10, 160), move(10, 150), up(10, 150)},
         "row:MouseDown row:MouseMove row:MouseUp row:Click"},
        {"touch held 0.8 s: long click, context menu, no click",
         [](S& s) { s.btn->consumed.insert(EventType::ContextMenu); },
         {touchDown(60, 60, 1), wait(0.5), wait(0.31), touchUp(60, 60, 1)},
         "btn:MouseDown btn:TouchDown btn:LongClick@10,10 btn:ContextMenu@10,10 btn:TouchUp btn:MouseUp"},
        {"a consumed long click has no context menu",
         [](S& s) { s.btn->consumed.insert(EventType::LongClick); },
         {touchDown(60, 60, 1), wait(0.81), touchUp(60, 60, 1)},
         "btn:MouseDown btn:TouchDown btn:LongClick@10,10 btn:TouchUp btn:MouseUp"},
        {"a touch lifted before 0.8 s clicks",
         none,
         {touchDown(60, 60, 1), wait(0.7), touchUp(60, 60, 1), wait(0.5)},
         "btn:MouseDown btn:TouchDown btn:TouchUp btn:MouseUp btn:Click"},
        // Keys.
        {"space on a key-click button",
         [](S& s) { s.btn->changeFlags(WidgetFlags::KeyClick, 0); },
         {focus(&S::btn), key(KeyCode::Space, true), look(&S::btn), key(KeyCode::Space, false),
          look(&S::btn)},
         "btn:KeyDown btn:pressed+hovered btn:Click btn:KeyUp btn:KeyPressed btn:-"},
        {"space with ctrl held",
         [](S& s) { s.btn->changeFlags(WidgetFlags::KeyClick, 0); },
         {focus(&S::btn), key(KeyCode::Space, true, KeyModifier::Ctrl), look(&S::btn),
          key(KeyCode::Space, false, KeyModifier::Ctrl)},
         "btn:KeyDown btn:- btn:KeyUp btn:KeyPressed"},
        {"enter repeats while held but clicks once",
         [](S& s) { s.btn->changeFlags(WidgetFlags::KeyClick, 0); },
         {focus(&S::btn), key(KeyCode::Enter, true), key(KeyCode::Enter, true), key(KeyCode::Enter, false)},
         "btn:KeyDown btn:KeyDown btn:Click btn:KeyUp btn:KeyPressed"},
        {"key up after the focus moved",
         none,
         {focus(&S::btn), key(KeyCode::LetterA, true), focus(&S::other), key(KeyCode::LetterA, false)},
         "btn:KeyDown other:KeyUp"},
        // Touch.
        {"a second finger presses and clicks its own widget",
         none,
         {touchDown(60, 60, 1), touchDown(210, 60, 2), look(&S::other), touchUp(212, 61, 2), look(&S::other),
          captured(), touchUp(60, 60, 1), captured()},
         "btn:MouseDown btn:TouchDown other:TouchDown other:pressed other:TouchUp other:Click other:- "
         "captured=btn "
         "btn:TouchUp btn:MouseUp btn:Click captured=none"},
        {"taps within 1.0 s and 20 px count up, then restart",
         [](S& s) {
             // Replaces the default set instead of adding to it, so the trace holds just the touch
             // downs and their counts. The touches at (60, 60), (70, 70) and (65, 62) follow 0.4 s
             // apart and count 1, 2, 3; after a gap of 1.0 s the same spot starts again at 1.
             s.btn->recorded = {EventType::TouchDown};
             s.btn->withCount = true;
         },
         {touchDown(60, 60, 1), touchUp(60, 60, 1), advance(0.4), touchDown(70, 70, 1), touchUp(70, 70, 1),
          advance(0.4), touchDown(65, 62, 1), touchUp(65, 62, 1), advance(1.0), touchDown(65, 62, 1),
          touchUp(65, 62, 1)},
         "btn:TouchDown#1 btn:TouchDown#2 btn:TouchDown#3 btn:TouchDown#1"},
        {"a deleted widget leaves the table",
         none,
         {touchDown(60, 60, 1), [this] { delete scene.btn; }, touchMove(61, 60, 1), touchUp(61, 60, 1)},
         "btn:MouseDown btn:TouchDown move:unknown up:unknown"},
        {"an unknown id answers false",
         none,
         {touchMove(60, 60, 99), touchUp(60, 60, 99)},
         "move:unknown up:unknown"},
        {"moving a touch to a disabled widget empties its slot",
         [](S& s) { s.other->state |= StateBits::Disabled; },
         {touchDown(60, 60, 1),
          [this] {
              // Called directly on the slot of touch 1, with a disabled widget as the new owner.
              // The steps after it check that btn loses its pressed look and the capture along
              // with the slot.
              setTouchPointerWidget(ui->touchSlots.find(1), scene.other);
              const TouchSlot* slot = ui->touchSlots.get(ui->touchSlots.find(1));
              // "slot:empty" needs a slot that still exists but has no widget. A slot that was
              // freed altogether would give "slot:kept" and fail the row.
              trace.push_back(slot && !slot->widget ? "slot:empty" : "slot:kept");
          },
          look(&S::btn), captured()},
         "btn:MouseDown btn:TouchDown slot:empty btn:- captured=none"},
    };
    for (const Case& c : cases) {
        build();
        // Set before the row's setup runs, so a setup can still change it. Positions are local to
        // the widget: a touch at (60, 60) on btn, whose corner is (50, 50), is recorded as @10,10.
        for (RecordingWidget* w : {scene.btn, scene.other, scene.row}) {
            w->positioned = {EventType::LongClick, EventType::ContextMenu};
        }
        c.setup(scene);
        for (const Step& step : c.steps)
            step();
        // An expectation rather than an assertion, so a failing row still reaches tearDownScene()
        // and the rows after it start from a clean scene.
        EXPECT_EQ(joined(), c.expected) << c.name;
        tearDownScene();
    }
}

// Follows one drag through the scroller's stages: none below the threshold, Dragging once it is
// passed, Flinging after the lift. The finger moves up while the recorded deltas are positive.
TEST_F(Input, TouchDragScrollsTheListAndReducesTheFirstStep) {
    build();
    root->invokeTouchDown({10, 160}, 1, 0);
    root->invokeTouchMove({10, 150}, 1, 0); // 10 px: below the touch threshold of 20
    EXPECT_EQ(ui->kineticScroll.find(scene.list), KineticScrollPool::kNone);
    // The press was at y 160 and the last move at y 150, so the travel is 22 but this step is -12.
    // Taking 11 off its size leaves -1, which is stored with the opposite sign as the 1.0 expected
    // below.
    root->invokeTouchMove({10, 138}, 1, 0); // travel 22: scrolls; the step of -12 is reduced by 11
    KineticScrollState* scroller = ui->kineticScroll.get(ui->kineticScroll.find(scene.list));
    // An assertion, because the lines below read through the pointer.
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->mode, KineticScrollState::Dragging);
    ASSERT_EQ(scroller->y.sampleCount, 1u);
    EXPECT_EQ(scroller->y.samples[0].delta, 1.0);
    // From y 138 to 128 is a step of -10, recorded in full as 10.0 now that the drag has begun.
    root->invokeTouchMove({10, 128}, 1, 0);
    ASSERT_EQ(scroller->y.sampleCount, 2u);
    EXPECT_EQ(scroller->y.samples[1].delta, 10.0) << "later steps are whole";
    // The mark sits on the row that was pressed, whereas the scroller belongs to the list around
    // it.
    EXPECT_TRUE(scene.row->getFlags() & WidgetFlags::KineticDrag);
    EXPECT_TRUE(QZWidget::isPointerDragged());
    EXPECT_FALSE(ui->longClickTimer.isArmed()) << "a drag cancels the long click";
    root->invokeTouchUp({10, 128}, 1, 0);
    // The pointer fetched during the drag is read again after the lift: the scroller stays in the
    // pool while it flings.
    EXPECT_EQ(scroller->mode, KineticScrollState::Flinging) << "losing the capture flings";
    EXPECT_FALSE(scroller->y.fling.finished) << "with the speed of the drag";
    tearDownScene();
}

// Sixteen touches fill the table. The next one must be turned away without a trace: a false
// answer, no event and no TouchHeld mark on the widget under it.
TEST_F(Input, SeventeenthTouchIsRefused) {
    build();
    for (uint64_t id = 1; id <= 16; ++id)
        root->invokeTouchDown({60, 60}, id, 0);
    ASSERT_EQ(ui->touchSlots.liveCount(), 16);
    // Drops the events of the sixteen accepted touches, so the empty check below speaks for the
    // refused one alone.
    trace.clear();
    EXPECT_FALSE(root->invokeTouchDown({210, 60}, 17, 0));
    EXPECT_TRUE(trace.empty()) << joined();
    EXPECT_FALSE(scene.other->getFlags() & WidgetFlags::TouchHeld);
    for (uint64_t id = 1; id <= 16; ++id)
        root->invokeTouchCancel(id);
    EXPECT_EQ(ui->touchSlots.liveCount(), 0);
    EXPECT_EQ(QZWidget::getCapturedWidget(), nullptr) << "cancelling the primary touch released the capture";
    tearDownScene();
}

TEST_F(Input, KeyRecordsOnlyValidCodesAndTabNavigates) {
    build();
    QZWidget::setFocus(scene.btn, FocusReason::None, false);
    // The values lie on both sides of the range, near and far: -1 and 110 are its nearest outside
    // neighbours. Four codes with a down and an up make the eight entries expected below.
    for (int32_t code : {-1, -100000, 110, 5000}) {
        root->invokeKey(root, code, 0, 0, true, 0, 0, 0);
        root->invokeKey(root, code, 0, 0, false, 0, 0, 0);
    }
    EXPECT_EQ(joined(),
              "btn:KeyDown btn:KeyUp btn:KeyDown btn:KeyUp btn:KeyDown btn:KeyUp btn:KeyDown btn:KeyUp")
        << "codes outside 0..109 are delivered without a KeyPressed";
    trace.clear();
    // Cleared first, so that finding the flag set afterwards proves the Tab key set it.
    QZWidget::setShowFocus(false);
    EXPECT_TRUE(root->invokeKey(root, KeyCode::Tab, 0, 0, true, 0, 0, 0));
    EXPECT_EQ(QZWidget::getFocusedWidget(), scene.other);
    EXPECT_TRUE(ui->pointerFlags & PointerFlags::ShowFocus) << "a keyboard move shows the focus";
    EXPECT_FALSE(root->invokeKey(root, KeyCode::Tab, 0, 0, false, 0, 0, 0)) << "key ups never navigate";
    EXPECT_EQ(QZWidget::getFocusedWidget(), scene.other);
    // A consumed key and a navigating key both answer true, so the answer cannot tell them apart.
    // The unmoved focus does.
    scene.other->consumed.insert(EventType::KeyDown);
    EXPECT_TRUE(root->invokeKey(root, KeyCode::Tab, 0, 0, true, 0, 0, 0));
    EXPECT_EQ(QZWidget::getFocusedWidget(), scene.other) << "a consumed key does not navigate";
    tearDownScene();
}

// Accepts activation and counts how often it is activated, which lets the test tell a press that
// activates from one that does not.
class Window : public QZBaseActivatingWidget {
    QZOBJECT(Window, QZBaseActivatingWidget)

public:
    bool acceptsActivation() const override { return true; }
    void onActivated() override { ++activations; }
    int activations = 0;
};

// One press is checked for its side effects on capture, hover, focus display and activation, then
// repeated with activation on press switched off.
TEST_F(Input, PointerDownFocusesActivatesAndHoversWithoutShowingFocus) {
    auto* window = new Window;
    window->rect = {0, 0, 300, 300};
    add(root, "front", {400, 400, 10, 10}, false);
    root->insertChildRelative(window, ChildRelation::After, nullptr, 0); // behind it: not activated yet
    RecordingWidget* plain = add(window, "plain", {10, 10, 50, 50}, false);
    // Turned on beforehand so the test can see the press turn it off.
    QZWidget::setShowFocus(true);
    root->dispatchPointerAt({20, 20}, 1, 1, 0, false);
    EXPECT_EQ(QZWidget::getCapturedWidget(), plain);
    EXPECT_EQ(QZWidget::getHoveredWidget(), plain);
    EXPECT_FALSE(ui->pointerFlags & PointerFlags::ShowFocus);
    EXPECT_EQ(ui->captureButton, 1);
    EXPECT_EQ(window->activations, 1) << "activated by the press";
    EXPECT_EQ(QZBaseActivatingWidget::getActive(), window);
    root->invokePointerUp({20, 20}, 1, 0, false);
    // Both the pressed widget and its window get the flag before the second press.
    window->changeFlags(WidgetFlags::NoActivateOnPress, 0);
    plain->changeFlags(WidgetFlags::NoActivateOnPress, 0);
    // The first press left the window active. Without this call getActive() would still return it,
    // and the second press would prove nothing.
    QZBaseActivatingWidget::deactivate(window, DeactivateFlags::WholeChain);
    root->dispatchPointerAt({20, 20}, 1, 1, 0, false);
    EXPECT_EQ(window->activations, 1) << "the captured widget does not activate on press";
    EXPECT_EQ(QZBaseActivatingWidget::getActive(), nullptr);
    root->invokePointerUp({20, 20}, 1, 0, false);
    delete window;
}

// The wheel is turned with no pointer move before it, so the hover found afterwards comes from the
// wheel event itself.
TEST_F(Input, WheelHoversAndCarriesItsAmounts) {
    build();
    scene.btn->recorded.insert(EventType::Wheel);
    scene.btn->positioned.insert(EventType::Wheel);
    EXPECT_FALSE(root->invokeWheel({60, 60}, 0.0f, -120.0f, 0));
    EXPECT_EQ(joined(), "btn:Wheel@10,10");
    EXPECT_FLOAT_EQ(scene.btn->lastEvent.deltaY, -120.0f);
    EXPECT_EQ(scene.btn->lastEvent.source, 1);
    EXPECT_EQ(QZWidget::getHoveredWidget(), scene.btn);
    EXPECT_FALSE(QZWidget::getEffectiveState(scene.btn, 0) & StateBits::Hovered)
        << "reason 1 suppresses the hover look";
    root->invokeWheel({60, 60}, 1.0f, -120.0f, 0);
    // The two vertical amounts add up, -120 and -120 to -240, although each event carries just its
    // own.
    EXPECT_FLOAT_EQ(ui->wheelAccumulated.y, -240.0f);
    EXPECT_EQ(ui->lastWheelPoint, (Point{60, 60}));
    tearDownScene();
}

TEST_F(Input, TouchEventHelpersAnswerForTheirSlot) {
    build();
    root->invokeTouchDown({60, 60}, 1, 0);
    root->invokeTouchDown({210, 60}, 2, 0);
    WidgetEvent first(EventType::TouchMove), second(EventType::TouchMove), mouse(EventType::MouseMove);
    // touchId holds the slot index that find() returns, not the id passed to invokeTouchDown. The
    // mouse event keeps its default and stands for an event without a touch.
    first.touchId = ui->touchSlots.find(1);
    second.touchId = ui->touchSlots.find(2);
    EXPECT_FALSE(QZWidget::isNonPrimaryTouch(first));
    EXPECT_TRUE(QZWidget::isNonPrimaryTouch(second));
    EXPECT_FALSE(QZWidget::isNonPrimaryTouch(mouse));
    // The second finger belongs to other while the pointer capture stays with btn, so the answer
    // for one widget depends on which event asks.
    EXPECT_TRUE(QZWidget::isPointerCapturedBy(scene.other, second));
    EXPECT_FALSE(QZWidget::isPointerCapturedBy(scene.other, mouse));
    EXPECT_TRUE(QZWidget::isPointerCapturedBy(scene.btn, mouse));
    root->invokeTouchMove({215, 63}, 2, 0);
    EXPECT_EQ(QZWidget::getPointerDelta(second), (Point{0, 0})) << "the move event consumed the delta";
    // Writing the point directly moves the touch without an event that would consume the delta.
    // The move above ended at (215, 63), so (220, 70) leaves (5, 7).
    ui->touchSlots.get(second.touchId)->currentRootPoint = {220, 70};
    EXPECT_EQ(QZWidget::getPointerDelta(second), (Point{5, 7}));
    QZWidget::resetPointerDelta(second);
    EXPECT_EQ(QZWidget::getPointerDelta(second), (Point{0, 0}));
    root->invokeTouchCancel(2);
    root->invokeTouchCancel(1);
    tearDownScene();
}

// The trace is not cleared between the steps, so the last check repeats the earlier string to show
// that the third character reached nobody.
TEST_F(Input, CharactersGoToTheFocusedWidgetElseTheTarget) {
    build();
    for (RecordingWidget* w : {scene.btn, scene.other})
        w->recorded.insert(EventType::KeyChar);
    scene.other->consumed.insert(EventType::KeyChar);
    // Nothing has the focus yet, so btn gets the character as the target. The answer is false
    // because btn does not consume it.
    EXPECT_FALSE(root->invokeChar(scene.btn, 'a', 0, 0));
    QZWidget::setFocus(scene.other, FocusReason::None, false);
    // btn is still passed as the target, but the focused widget takes precedence and its
    // consumption makes the answer true.
    EXPECT_TRUE(root->invokeChar(scene.btn, 'b', 1, KeyModifier::Shift));
    EXPECT_EQ(joined(), "btn:KeyChar other:KeyChar");
    EXPECT_EQ(scene.other->lastEvent.keyValues[0], 'b');
    EXPECT_EQ(scene.other->lastEvent.keyFlags, 1);
    EXPECT_EQ(scene.other->lastEvent.modifiers, KeyModifier::Shift);
    QZWidget::setFocus(nullptr, FocusReason::None, false);
    EXPECT_FALSE(root->invokeChar(nullptr, 'c', 0, 0)) << "nobody to take it";
    EXPECT_EQ(joined(), "btn:KeyChar other:KeyChar");
    tearDownScene();
}

TEST_F(Input, ATapThatStopsAFlingDoesNotClick) {
    build();
    KineticScrollState* scroller = ui->kineticScroll.acquire(scene.list);
    ASSERT_NE(scroller, nullptr);
    // The fling is started by hand, so the press meets a moving list without a drag having to be
    // played first.
    scroller->startFling(0.0, 2000.0);
    root->invokeTouchDown({10, 160}, 1, 0);
    // The scroller went back to the pool, so the pointer from acquire() must not be used from here
    // on.
    EXPECT_EQ(ui->kineticScroll.find(scene.list), KineticScrollPool::kNone)
        << "the fling was stopped and released";
    EXPECT_FALSE(scene.list->getFlags2() & WidgetFlags2::HasKineticScroller);
    root->invokeTouchUp({10, 160}, 1, 0);
    EXPECT_EQ(joined(), "row:MouseDown row:TouchDown row:TouchUp row:MouseUp");
    trace.clear();
    // A press while nothing flings clicks as usual.
    root->invokeTouchDown({10, 160}, 1, 0);
    root->invokeTouchUp({10, 160}, 1, 0);
    EXPECT_EQ(joined(), "row:MouseDown row:TouchDown row:TouchUp row:MouseUp row:Click");
    tearDownScene();
}

TEST_F(Input, LongClickNeedsThePointerStillOnTheWidget) {
    build();
    root->invokeTouchDown({60, 60}, 1, 0);
    ui->pointerPosition = {500, 500}; // the widget moved away under the finger
    // Called directly instead of waiting 0.8 s, which keeps the changed pointer position the
    // single reason for the missing event.
    QZWidget::fireLongClick(scene.btn, true);
    EXPECT_EQ(joined(), "btn:MouseDown btn:TouchDown");
    EXPECT_FALSE(ui->longClickTimer.isArmed());
    QZWidget::fireLongClick(scene.other, true);
    EXPECT_EQ(joined(), "btn:MouseDown btn:TouchDown") << "only the captured widget gets a long click";
    root->invokeTouchCancel(1);
    EXPECT_EQ(QZWidget::getCapturedWidget(), nullptr);
    tearDownScene();
}

TEST_F(Input, KeyDownEventsNavigateAndCaptureIsReleasedPerRoot) {
    build();
    QZWidget::setFocus(scene.btn, FocusReason::None, false);
    // Built by hand and given straight to the helper, so navigation is tested apart from invokeKey
    // and its delivery to widgets.
    WidgetEvent tab(EventType::KeyDown);
    tab.target = scene.btn;
    tab.specialKey = KeyCode::Tab;
    EXPECT_TRUE(QZWidget::keyDownToFocusNavigation(tab));
    EXPECT_EQ(QZWidget::getFocusedWidget(), scene.other);
    tab.type = EventType::KeyUp;
    EXPECT_FALSE(QZWidget::keyDownToFocusNavigation(tab));
    tab.type = EventType::KeyDown;
    tab.modifiers = KeyModifier::Shift;
    QZWidget::setShowFocus(false);
    EXPECT_TRUE(QZWidget::keyDownToFocusNavigation(tab));
    EXPECT_NE(QZWidget::getFocusedWidget(), scene.other) << "Shift+Tab moves the focus too";
    EXPECT_TRUE(ui->pointerFlags & PointerFlags::ShowFocus);

    // It is never inserted anywhere, so it is the root of its own tree and has to be deleted here.
    auto* elsewhere = new QZWidget;
    QZWidget::setCapturedWidget(scene.row, 1, false);
    elsewhere->releaseCaptureInRoot();
    EXPECT_EQ(QZWidget::getCapturedWidget(), scene.row) << "another tree leaves the capture alone";
    // btn does not hold the capture, row does. Sharing a root is enough for the release.
    scene.btn->releaseCaptureInRoot();
    EXPECT_EQ(QZWidget::getCapturedWidget(), nullptr);
    delete elsewhere;
    tearDownScene();
}

} // namespace
} // namespace qz::testing
