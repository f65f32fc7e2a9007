// The toolkit context's input router: coalescing, purging, dispatch during a drain, click counting and
// the frame statistics the frame tick folds.
#include "BackendTestSupport.h"

#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/QZEditField.h"
#include "testsupport/AllocationHooks.h"

#include <algorithm>
#include <climits>

namespace qz::testing {
namespace {

using Moves = std::vector<jx::Vec2T<int32_t>>;

// Starts the backend, settles it and empties the input queue, so the sizes and indexes the tests
// check count only the records they add themselves. The tests feed the router through the add
// calls and then either look at the queued records directly or call drainInput and look at what a
// widget received.
class RouterFixture : public BackendFixture {
protected:
    void SetUp() override {
        BackendFixture::SetUp();
        settle();
        // Has to come last: a record queued during start-up or settling would shift index 0 and
        // could merge with the first input of a test.
        toolkit->inputQueue.clear();
    }
    // Reduces the queue to its types in order, for tests that check which records survive and not
    // what they carry.
    std::vector<InputType> queuedTypes() const {
        std::vector<InputType> types;
        for (const InputRecord& r : toolkit->inputQueue)
            types.push_back(r.type);
        return types;
    }
};

// A new input is folded into the last record when type and viewport match, and each type folds in
// its own way: moves keep the latest position, wheel and pan deltas add up, zoom scales multiply.
// A record of another type in between ends the merging, so order relative to presses is kept.
TEST_F(RouterFixture, ConsecutiveInputsOfOneViewportMerge) {
    Viewport* other = ui->viewports.allocateViewport(50, 50);
    ASSERT_NE(other, nullptr);
    for (int i = 1; i <= 5; ++i)
        toolkit->addMouseMove(main, {i, i}, 0);
    EXPECT_EQ(toolkit->inputQueue.size(), 1u) << "five moves, one record";
    EXPECT_EQ(toolkit->inputQueue[0].position, (jx::Vec2T<int32_t>{5, 5}));

    toolkit->inputQueue.clear();
    toolkit->addMouseMove(main, {1, 1}, 0);
    toolkit->addMouseButton(main, {1, 1}, 1, true, 0);
    toolkit->addMouseMove(main, {2, 2}, 0);
    EXPECT_EQ(toolkit->inputQueue.size(), 3u) << "a press keeps the moves apart";

    toolkit->inputQueue.clear();
    // The deltas add up, {0, 1} + {0.5, 2} = {0.5, 3}, and the modifiers are those of the later
    // call, 2. The third call has the same type but another viewport, so it gets a record of its
    // own.
    toolkit->addMouseWheel(main, {0, 0}, {0.0f, 1.0f}, 0);
    toolkit->addMouseWheel(main, {3, 3}, {0.5f, 2.0f}, 2);
    toolkit->addMouseWheel(other, {3, 3}, {1.0f, 1.0f}, 0);
    ASSERT_EQ(toolkit->inputQueue.size(), 2u) << "another viewport's wheel does not merge";
    EXPECT_FLOAT_EQ(toolkit->inputQueue[0].delta.x, 0.5f);
    EXPECT_FLOAT_EQ(toolkit->inputQueue[0].delta.y, 3.0f);
    EXPECT_EQ(toolkit->inputQueue[0].modifiers, 2u);

    toolkit->inputQueue.clear();
    // Pans merge although their modifiers differ, {1, 2} + {3, 4} = {4, 6}. The scales multiply to
    // 2.0 * 1.5 = 3.0 because each is relative to the one before, while the zoom position is
    // simply the latest.
    toolkit->addPanUpdate(main, {1, 2}, 0);
    toolkit->addPanUpdate(main, {3, 4}, 1);
    toolkit->addZoomUpdate(main, 2.0f, {1, 1});
    toolkit->addZoomUpdate(main, 1.5f, {7, 8});
    ASSERT_EQ(toolkit->inputQueue.size(), 2u);
    EXPECT_EQ(toolkit->inputQueue[0].position, (jx::Vec2T<int32_t>{4, 6}));
    EXPECT_FLOAT_EQ(toolkit->inputQueue[1].scale, 3.0f);
    EXPECT_EQ(toolkit->inputQueue[1].position, (jx::Vec2T<int32_t>{7, 8}));

    // Merged pan deltas saturate instead of wrapping, however many large moves arrive.
    toolkit->inputQueue.clear();
    // INT32_MAX / 64 is 33554431, so 64 pans reach 2147483584, 63 short of the maximum, and the
    // 65th would overflow. INT32_MIN / 64 divides evenly, so y stands exactly at the minimum after
    // 64 and would wrap on the next one.
    for (int i = 0; i < 200; ++i)
        toolkit->addPanUpdate(main, {INT32_MAX / 64, INT32_MIN / 64}, 0);
    ASSERT_EQ(toolkit->inputQueue.size(), 1u);
    EXPECT_EQ(toolkit->inputQueue[0].position, (jx::Vec2T<int32_t>{INT32_MAX, INT32_MIN}));
    // The limit is not sticky: a pan the other way moves off it at once, by its full amount.
    toolkit->addPanUpdate(main, {-5, 5}, 0);
    EXPECT_EQ(toolkit->inputQueue[0].position, (jx::Vec2T<int32_t>{INT32_MAX - 5, INT32_MIN + 5}));
}

// The value field holds the touch id. The search goes back through the whole run of touch moves at
// the end of the queue, not just the last record, so the second move of id 3 updates index 0 in
// place and stays ahead of id 4.
TEST_F(RouterFixture, TouchMoveReplacesItsIdInTheTrailingRun) {
    toolkit->addTouchMove(main, {1, 1}, 3, 0);
    toolkit->addTouchMove(main, {2, 2}, 4, 0);
    toolkit->addTouchMove(main, {9, 9}, 3, 0);
    ASSERT_EQ(toolkit->inputQueue.size(), 2u);
    EXPECT_EQ(toolkit->inputQueue[0].value, 3);
    EXPECT_EQ(toolkit->inputQueue[0].position, (jx::Vec2T<int32_t>{9, 9}));
    EXPECT_EQ(toolkit->inputQueue[1].value, 4);
    // A touch down ends the run: a later move of id 3 is a record of its own.
    toolkit->addTouchDown(main, {0, 0}, 5, 0);
    toolkit->addTouchMove(main, {8, 8}, 3, 0);
    // Two moves from before, the touch down and the new move. Reaching back past the touch down
    // would make a finger appear to move before an event that came first.
    EXPECT_EQ(toolkit->inputQueue.size(), 4u);
}

// The add calls take window coordinates and subtract the insets before queueing: insets[0] comes
// off x and insets[1] off y, so {12, 40} becomes {12 - 2, 40 - 30} = {10, 10}. The step runs
// between setting the insets and giving the input, and the queue is cleared after it so that index
// 0 is the press.
TEST_F(RouterFixture, PositionsAreQueuedInRootCoordinates) {
    main->insets[0] = 2;
    main->insets[1] = 30;
    stepNow();
    toolkit->inputQueue.clear();
    toolkit->addMouseButton(main, {12, 40}, 1, true, 0);
    EXPECT_EQ(toolkit->inputQueue[0].position, (jx::Vec2T<int32_t>{10, 10}));
}

// Records hold plain viewport pointers, so one left behind would point at a viewport that no
// longer exists. The two viewports' inputs are interleaved to show that only the closed one's are
// taken out and the others keep their order.
TEST_F(RouterFixture, DestroyedViewportTakesItsQueuedInputAlong) {
    Viewport* other = ui->viewports.allocateViewport(50, 50);
    toolkit->addMouseMove(main, {1, 1}, 0);
    toolkit->addMouseButton(other, {1, 1}, 1, true, 0);
    toolkit->addKey(other, 70, false, 0, true, 0, 0, 0);
    toolkit->addMouseButton(main, {1, 1}, 1, true, 0);
    ui->viewports.closeViewport(other);
    ui->viewports.update();
    const std::vector<InputType> expected = {InputType::PointerMove, InputType::PointerButton};
    EXPECT_EQ(queuedTypes(), expected);
    for (const InputRecord& r : toolkit->inputQueue)
        EXPECT_EQ(r.viewport, main);
}

// Records its events, and posts a key while it handles a press.
class PostingWidget : public QZWidget {
public:
    bool onEvent(const WidgetEvent& event) override {
        types.push_back(event.type);
        if (event.type == EventType::Wheel) wheels.push_back({event.deltaX, event.deltaY});
        // Returning true reports the shortcut as handled, which keeps the router from also sending
        // the key as KeyDown. Other events are recorded and then passed on to the base class.
        if (event.type == EventType::Shortcut) {
            shortcuts.push_back(event.id);
            return true;
        }
        if (event.type == EventType::KeyDown) keys.push_back(int32_t(event.specialKey));
        if (event.type == EventType::MouseDown) {
            counts.push_back(event.count);
            // Calls back into the router from inside a drain. The viewport member must be set
            // before postKey is switched on, since it is handed over as it stands.
            if (postKey) toolkitContext()->addKey(viewport, 69 + 4, false, 0, true, 0, 0, 0); // E
        }
        return QZWidget::onEvent(event);
    }
    std::vector<uint32_t> types;
    std::vector<int32_t> counts;
    std::vector<jx::Vec2T<float>> wheels;
    std::vector<uint32_t> shortcuts;
    std::vector<int32_t> keys;
    Viewport* viewport = nullptr;
    bool postKey = false;
};

// The press finds the widget by position, but the key it posts goes to the focused widget, so the
// widget needs both a rectangle around {10, 10} and the focus. The release is already queued when
// the press is handled; appending the posted key to the queue would put it after the release.
TEST_F(RouterFixture, InputGivenDuringTheDrainIsDispatchedAtOnce) {
    auto* widget = new PostingWidget;
    widget->viewport = main;
    widget->postKey = true;
    widget->changeFlags(WidgetFlags::Focusable, 0);
    main->root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
    widget->setRect({0, 0, 100, 100});
    QZWidget::setFocus(widget, FocusReason::None, false);
    toolkit->addMouseButton(main, {10, 10}, 1, true, 0);
    toolkit->addMouseButton(main, {10, 10}, 1, false, 0);
    toolkit->drainInput();
    const auto down = std::find(widget->types.begin(), widget->types.end(), EventType::MouseDown);
    const auto key = std::find(widget->types.begin(), widget->types.end(), EventType::KeyDown);
    const auto up = std::find(widget->types.begin(), widget->types.end(), EventType::MouseUp);
    // find returns end() for a missing type, and down < end() would hold without any key event, so
    // the key's presence is asserted before the order is compared.
    ASSERT_NE(key, widget->types.end());
    EXPECT_LT(down, key);
    EXPECT_LT(key, up) << "the posted key comes before the rest of the queue";
    EXPECT_TRUE(toolkit->inputQueue.empty());
}

// Three presses on one spot count 1, 2, 3, and the one at {90, 90} starts again at 1 although it
// hits the same widget: distance matters, not just the target. Each press has its release, so no
// button is left in pressedButtonCount.
TEST_F(RouterFixture, LeftPressesCountClicksOnTheSameRoot) {
    auto* widget = new PostingWidget;
    main->root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
    widget->setRect({0, 0, 100, 100});
    for (int i = 0; i < 3; ++i) {
        toolkit->addMouseButton(main, {10, 10}, 1, true, 0);
        toolkit->addMouseButton(main, {10, 10}, 1, false, 0);
    }
    // Far away: the count restarts.
    toolkit->addMouseButton(main, {90, 90}, 1, true, 0);
    toolkit->addMouseButton(main, {90, 90}, 1, false, 0);
    toolkit->drainInput();
    const std::vector<int32_t> expected = {1, 2, 3, 1};
    EXPECT_EQ(widget->counts, expected);
    EXPECT_EQ(ui->pressedButtonCount, 0);
}

// A sample is a time in nanoseconds and a running count of lists, and a frame is the difference
// between two samples. The first sample therefore only sets the starting point, even when its
// values are not zero. The limits are strict and nested, so 17 ms is counted over 2, 8 and 16 ms
// alike.
TEST(FrameStats, SamplesFoldIntoFrames) {
    struct Case {
        const char* name;
        std::vector<FrameSample> samples;
        // Time taken off the frame that the last sample closes. With 3 ms excluded from a 1 ms
        // frame the result is held at 0 instead of going to -2 ms, and the frame still counts as
        // one.
        int64_t excludedBeforeLast;
        int64_t frames, cpuTotal, cpuMax, over2ms, over8ms, over16ms, listsTotal, listsMax;
    };
    const Case cases[] = {
        {"the first sample adds no frame", {{5000000, 3}}, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {"exactly 2 ms is not over 2 ms", {{0, 0}, {2000000, 0}}, 0, 1, 2000000, 2000000, 0, 0, 0, 0, 0},
        {"one nanosecond more is", {{0, 0}, {2000001, 0}}, 0, 1, 2000001, 2000001, 1, 0, 0, 0, 0},
        {"a 17 ms frame counts thrice", {{0, 0}, {17000000, 4}}, 0, 1, 17000000, 17000000, 1, 1, 1, 4, 4},
        {"excluded time larger than the frame counts 0",
         {{0, 0}, {1000000, 0}},
         3000000,
         1,
         0,
         0,
         0,
         0,
         0,
         0,
         0},
        {"lists as deltas with their maximum", {{0, 10}, {1, 13}, {2, 20}}, 0, 2, 2, 1, 0, 0, 0, 10, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolkitContext* toolkit = toolkitContext();
        // The context is shared between cases, so each starts from fresh statistics; otherwise the
        // first sample would be measured against the previous case's last one.
        toolkit->frameStats = FrameStats{};
        for (size_t i = 0; i < c.samples.size(); ++i) {
            // Set just before the closing sample because an update uses the excluded time up and
            // sets it back to 0, as the last check of the loop confirms. Set earlier, it would be
            // taken off a different frame.
            if (i + 1 == c.samples.size()) toolkit->frameStats.excludedThisFrame = c.excludedBeforeLast;
            toolkit->updateFrameStats(c.samples[i]);
        }
        const FrameStats& f = toolkit->frameStats;
        EXPECT_EQ(f.frames, c.frames);
        EXPECT_EQ(f.cpuTotal, c.cpuTotal);
        EXPECT_EQ(f.cpuMax, c.cpuMax);
        EXPECT_EQ(f.over2ms, c.over2ms);
        EXPECT_EQ(f.over8ms, c.over8ms);
        EXPECT_EQ(f.over16ms, c.over16ms);
        EXPECT_EQ(f.listsTotal, c.listsTotal);
        EXPECT_EQ(f.listsMax, c.listsMax);
        EXPECT_EQ(f.excludedThisFrame, 0);
    }
    toolkitContext()->resetFrameStats();
    EXPECT_EQ(toolkitContext()->frameStats.frames, 0);
    EXPECT_GE(toolkitContext()->frameStats.lastStart, 0);
}

// The limit of 64 includes the main viewport, so 63 more can be allocated and the next call
// returns null, which ends the loop.
TEST_F(RouterFixture, SixtyFifthViewportIsNull) {
    int allocated = 1; // the main viewport
    while (ui->viewports.allocateViewport(10, 10))
        ++allocated;
    EXPECT_EQ(allocated, 64);
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

TEST_F(RouterFixture, TenThousandMovesQueueAsOneRecord) {
    for (int i = 0; i < 10000; ++i)
        toolkit->addMouseMove(main, {i % 400, i % 300}, 0);
    EXPECT_EQ(toolkit->inputQueue.size(), 1u);
}

// Measures three things in turn: a step with nothing to do, a drain of 64 records, and filling the
// queue again after that drain. The last one needs the room for 64 records to outlive the drain.
TEST_F(RouterFixture, IdleStepsAndSixtyFourRecordDrainsAllocateNothing) {
    settle();
    // The event is created outside the measured call, so its own allocation is not counted.
    fake.push(new detached::Event(detached::EventKind::Update, 0, fake.generation(0)));
    EXPECT_EQ(test::allocationsDuring([&] { backend->step(); }), 0u) << "an idle step";

    // Moves and wheels alternate because neighbours of one type would merge; 32 rounds of two then
    // give exactly 64 records.
    for (int i = 0; i < 32; ++i) {
        toolkit->addMouseMove(main, {i, i}, 0);
        toolkit->addMouseWheel(main, {i, i}, {0.0f, 0.0f}, 0);
    }
    ASSERT_EQ(toolkit->inputQueue.size(), 64u);
    EXPECT_EQ(test::allocationsDuring([&] { toolkit->drainInput(); }), 0u) << "a drain of 64 records";
    EXPECT_EQ(test::allocationsDuring([&] {
                  for (int i = 0; i < 32; ++i) {
                      toolkit->addMouseMove(main, {i, i}, 0);
                      toolkit->addMouseWheel(main, {i, i}, {0.0f, 0.0f}, 0);
                  }
              }),
              0u)
        << "the first 64 records are queued without allocating";
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// A pan over the full width or height is worth 12 wheel units with the sign turned round: 400 of
// 400 pixels gives -12, and {-100, 150} gives 100 / 400 * 12 = 3 and -150 / 300 * 12 = -6.
TEST_F(RouterFixture, TouchPadPansScrollThroughWheelInput) {
    struct Case {
        const char* name;
        uint32_t modifiers;
        jx::Vec2T<int32_t> pan;
        jx::Vec2T<float> wheel;
    };
    // The main window is 400 × 300 pixels.
    const Case cases[] = {
        {"a modified pan across the width", KeyModifier::Ctrl, {400, 0}, {-12.0f, 0.0f}},
        {"a plain pan over a widget that cannot scroll", 0, {-100, 150}, {3.0f, -6.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = new PostingWidget;
        main->root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        widget->setRect({0, 0, 400, 300});
        // Held on purpose when the pan begins, so the pressed count can only be 0 afterwards if
        // the pan begin drops it.
        toolkit->addMouseButton(main, {10, 10}, 1, true, 0);
        toolkit->addPanBegin(main, {20, 20}, c.modifiers);
        toolkit->addPanUpdate(main, {c.pan.x / 2, c.pan.y / 2}, c.modifiers);
        // The second part is the total minus the first, so the two always add up to the whole pan.
        // Both updates merge in the queue, which is why the widget hears a single wheel event.
        toolkit->addPanUpdate(main, {c.pan.x - c.pan.x / 2, c.pan.y - c.pan.y / 2}, c.modifiers);
        toolkit->addZoomUpdate(main, 2.0f, {0, 0}); // no zoom runs: ignored
        toolkit->drainInput();
        EXPECT_EQ(ui->pressedButtonCount, 0) << "the pan begin forgets the pressed button";
        ASSERT_EQ(widget->wheels.size(), 1u);
        EXPECT_FLOAT_EQ(widget->wheels[0].x, c.wheel.x);
        EXPECT_FLOAT_EQ(widget->wheels[0].y, c.wheel.y);
        // The gesture stays open after its updates are drained; only the cancel below brings the
        // mode back to 0.
        EXPECT_EQ(ui->gestureMode, 3);
        toolkit->addGestureCancel(main, {0, 0});
        toolkit->drainInput();
        EXPECT_EQ(ui->gestureMode, 0);
        // A widget left over from this case would share its rectangle with the next one.
        QZWidget::die(widget);
        stepNow();
    }
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

// Key codes run from 69 for A to 94 for Z, so 93 is Y. Shift turns ctrl+y from redo into undo, a
// key that is no letter can still match through its character, and ctrl together with alt makes no
// shortcut.
TEST_F(RouterFixture, KeyPressesBecomeShortcutsOfTheFocusedWidget) {
    // Identifiers: FNV-1a of the names, worked out with Python.
    constexpr uint32_t kRedo = 0xf3e699c9, kUndo = 0xf1d0feaf, kPaste = 0xded516e8, kClose = 0x27cb3b23,
                       kSelectAll = 0xa61c1a5c, kPageUp = 0x194f0e6d;
    struct Case {
        const char* name;
        int32_t key;
        uint32_t modifiers;
        int32_t character;
        std::vector<uint32_t> shortcuts;
    };
    const uint32_t ctrl = KeyModifier::Ctrl, shift = KeyModifier::Shift, alt = KeyModifier::Alt;
    const Case cases[] = {
        {"ctrl+y", 93, ctrl, 0, {kRedo}},
        {"ctrl+shift+y", 93, ctrl | shift, 0, {kUndo}},
        {"ctrl+insert", 19, ctrl, 0, {kPaste}},
        {"escape", 10, 0, 0, {kClose}},
        {"ctrl+a by its character", 12, ctrl, 'a', {kSelectAll}},
        {"ctrl+page up", 23, ctrl, 0, {kPageUp}},
        {"ctrl+alt+z", 94, ctrl | alt, 0, {}},
        {"plain z", 94, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* widget = new PostingWidget;
        widget->changeFlags(WidgetFlags::Focusable, 0);
        main->root->insertChildRelative(widget, ChildRelation::Before, nullptr, 0);
        ASSERT_TRUE(QZWidget::setFocus(widget, FocusReason::None, false));
        toolkit->addKey(main, c.key, false, c.modifiers, true, 0, c.character, 0);
        // The release keeps the key from staying held into the next case.
        toolkit->addKey(main, c.key, false, c.modifiers, false, 0, c.character, 0);
        toolkit->drainInput();
        EXPECT_EQ(widget->shortcuts, c.shortcuts);
        // A handled shortcut ends the key's dispatch; otherwise the key goes on as a key.
        EXPECT_EQ(widget->keys.empty(), !c.shortcuts.empty());
        QZWidget::die(widget);
        stepNow();
    }
}

// A real widget handles the commands that keys become: ctrl+a and ctrl+c through the router select and
// copy an edit field's text, ctrl+x and ctrl+v move it.
TEST_F(RouterFixture, ShortcutKeysReachTheFocusedEditField) {
    constexpr int32_t kKeyA = 69, kKeyC = 71, kKeyV = 90, kKeyX = 92;
    auto* field = new QZEditField;
    main->root->insertChildRelative(field, ChildRelation::Before, nullptr, 0);
    field->setRect({0, 0, 200, 30});
    field->setText(jx::ImmutableString::fromLiteral("hello"));
    ASSERT_TRUE(QZWidget::setFocus(field, FocusReason::None, false));
    // Emptied first, so the "hello" read back below can only come from ctrl+c.
    setClipboardText(jx::ImmutableString());
    // Gives no character, so the shortcut has to be found from the key code alone. It drains
    // before returning, so the field can be checked right after each press.
    const auto press = [&](int32_t key) {
        toolkit->addKey(main, key, false, KeyModifier::Ctrl, true, 0, 0, 0);
        toolkit->addKey(main, key, false, KeyModifier::Ctrl, false, 0, 0, 0);
        toolkit->drainInput();
    };
    press(kKeyA);
    press(kKeyC);
    EXPECT_EQ(getClipboardText().view(), "hello");
    EXPECT_EQ(field->getText().view(), "hello");
    setClipboardText(jx::ImmutableString::fromLiteral("moved"));
    // With everything selected again, the paste replaces "hello"; otherwise it would insert beside
    // it.
    press(kKeyA);
    press(kKeyV);
    EXPECT_EQ(field->getText().view(), "moved");
    press(kKeyA);
    press(kKeyX);
    EXPECT_EQ(getClipboardText().view(), "moved");
    EXPECT_EQ(field->getText().view(), "");
    QZWidget::die(field);
    stepNow();
}

// Keys 1 and 2 are the two alts. The router tracks them itself and corrects the caller's word:
// step one adds Alt to a word of 0, and step four drops it from a word that still has it, since
// neither alt is down any more.
TEST_F(RouterFixture, ModifierKeysKeepTheirBitWhileTheTwinIsDown) {
    struct Step {
        int32_t key;
        bool down;
        uint32_t modifiers; // as the caller gave them
        uint32_t last;      // lastModifiers after the step
    };
    const Step steps[] = {
        {1, true, 0, KeyModifier::Alt},                 // left alt down
        {2, true, KeyModifier::Alt, KeyModifier::Alt},  // right alt down
        {1, false, KeyModifier::Alt, KeyModifier::Alt}, // left up, right still down
        {2, false, KeyModifier::Alt, 0},                // right up
        {5, true, KeyModifier::Ctrl, KeyModifier::Ctrl | KeyModifier::Shift},
    };
    // The steps form one sequence: each depends on the keys the earlier ones left down, so they
    // can't be reordered or run alone.
    for (const Step& step : steps) {
        toolkit->addKey(main, step.key, false, step.modifiers, step.down, 0, 0, 0);
        toolkit->drainInput();
        EXPECT_EQ(toolkit->lastModifiers, step.last) << "key " << step.key << (step.down ? " down" : " up");
    }
}

} // namespace
} // namespace qz::testing
