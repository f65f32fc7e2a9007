// The touch slot table: taking and freeing slots, the primary touch, the touch-held flag, moving a touch to
// another widget, forgetting deleted widgets, and tap counting on the fake clock.
#include "InputFixture.h"
#include "qz/core/TouchSlotTable.h"
#include "qz/core/UIContext.h"

namespace qz::testing {
namespace {

using TouchSlots = InputFixture;

// The primary touch is chosen only when a slot is taken from an empty table. Freeing the first
// slot therefore leaves no primary, and touch 200, taken while 15 others are still live, does not
// become one. Touch 300 comes after everything was freed and does.
TEST_F(TouchSlots, SixteenSlotsAndTheFirstIsPrimary) {
    TouchSlotTable& table = ui->touchSlots;
    QZWidget* a = add(root, "a", {0, 0, 10, 10});
    uint16_t handles[16];
    for (int i = 0; i < 16; ++i) {
        handles[i] = table.acquire(100 + i, a);
        ASSERT_NE(handles[i], TouchSlotTable::kNone) << i;
        EXPECT_EQ(table.find(100 + i), handles[i]);
    }
    EXPECT_EQ(table.acquire(999, a), TouchSlotTable::kNone) << "a 17th touch gets no slot";
    EXPECT_EQ(table.find(999), TouchSlotTable::kNone);
    EXPECT_EQ(table.primarySlot(), handles[0]);
    table.release(handles[0]);
    EXPECT_EQ(table.primarySlot(), TouchSlotTable::kNone) << "no primary until the table is empty";
    EXPECT_EQ(table.find(100), TouchSlotTable::kNone);
    EXPECT_NE(table.acquire(200, a), TouchSlotTable::kNone);
    EXPECT_EQ(table.primarySlot(), TouchSlotTable::kNone);
    // Frees by slot index instead of by the stored handles, which works because handles run from 0
    // to 15. The slot of touch 200 is covered too, so the count must reach 0.
    for (uint16_t i = 0; i < 16; ++i)
        table.release(i);
    EXPECT_EQ(table.liveCount(), 0);
    EXPECT_FALSE(a->getFlags() & WidgetFlags::TouchHeld);
    const uint16_t next = table.acquire(300, a);
    EXPECT_EQ(table.primarySlot(), next);
    // 16 is the first index past the end. Both calls must be ignored, so touch 300 stays counted.
    table.release(16); // outside the table
    table.release(0xFFFF);
    EXPECT_EQ(table.liveCount(), 1);
}

TEST_F(TouchSlots, TouchHeldFlagLastsWhileAnySlotHoldsTheWidget) {
    TouchSlotTable& table = ui->touchSlots;
    QZWidget* a = add(root, "a", {0, 0, 10, 10});
    const uint16_t one = table.acquire(1, a);
    const uint16_t two = table.acquire(2, a);
    // Only the slot that raised the flag is marked as its owner, yet freeing that slot must not
    // clear the flag while another slot still holds the widget.
    EXPECT_TRUE(table.get(one)->ownsPressedFlag);
    EXPECT_FALSE(table.get(two)->ownsPressedFlag);
    table.release(one);
    EXPECT_TRUE(a->getFlags() & WidgetFlags::TouchHeld);
    table.release(two);
    EXPECT_FALSE(a->getFlags() & WidgetFlags::TouchHeld);
}

TEST_F(TouchSlots, DeletedWidgetLeavesTheTable) {
    TouchSlotTable& table = ui->touchSlots;
    QZWidget* a = add(root, "a", {0, 0, 10, 10});
    QZWidget* b = add(root, "b", {20, 0, 10, 10});
    table.acquire(1, a);
    const uint16_t kept = table.acquire(2, b);
    table.acquire(3, a);
    // No slot is released by hand here. The deletion alone must empty both slots of this widget
    // and leave the slot of the other one under its old handle.
    delete a;
    EXPECT_EQ(table.find(1), TouchSlotTable::kNone);
    EXPECT_EQ(table.find(3), TouchSlotTable::kNone);
    EXPECT_EQ(table.find(2), kept);
    EXPECT_EQ(table.primarySlot(), TouchSlotTable::kNone) << "the primary touch was on the deleted widget";
    EXPECT_FALSE(root->invokeTouchMove({5, 5}, 1, 0)) << "a later move of that finger finds no slot";
}

TEST_F(TouchSlots, MovingATouchKeepsItsTravelAndADisabledWidgetEmptiesTheSlot) {
    TouchSlotTable& table = ui->touchSlots;
    RecordingWidget* a = add(root, "a", {0, 0, 50, 50});
    RecordingWidget* b = add(root, "b", {100, 20, 50, 50});
    RecordingWidget* off = add(root, "off", {200, 0, 50, 50});
    off->state |= StateBits::Disabled;
    a->hooks = b->hooks = true;
    const uint16_t h = table.acquire(7, a);
    TouchSlot* slot = table.get(h);
    // The first widget lies at the root's origin, so its local points equal root points. Moving to
    // the widget at (100, 20) gives 10 - 100 = -90 and 10 - 20 = -10 for the start, and -87 and -6
    // for the current point. The travel of (3, 4) is the same before and after.
    slot->startPoint = {10, 10};
    slot->currentPoint = {13, 14};
    setTouchPointerWidget(h, b);
    EXPECT_EQ(slot->widget, b);
    EXPECT_EQ(slot->startPoint, (jx::Vec2T<int32_t>{-90, -10}));
    EXPECT_EQ(slot->startRootPoint, (jx::Vec2T<int32_t>{10, 10}));
    EXPECT_EQ(slot->currentPoint, (jx::Vec2T<int32_t>{-87, -6}));
    EXPECT_EQ(slot->currentRootPoint, (jx::Vec2T<int32_t>{13, 14}));
    EXPECT_FALSE(a->getFlags() & WidgetFlags::TouchHeld);
    EXPECT_TRUE(b->getFlags() & WidgetFlags::TouchHeld);
    EXPECT_EQ(joined(), "a:release b:capture");
    trace.clear();
    // The old widget still gets its release hook, but no capture follows, because the slot now has
    // no widget.
    setTouchPointerWidget(h, off);
    EXPECT_EQ(slot->widget, nullptr) << "a disabled widget counts as none";
    EXPECT_FALSE(b->getFlags() & WidgetFlags::TouchHeld);
    EXPECT_FALSE(off->getFlags() & WidgetFlags::TouchHeld);
    EXPECT_EQ(joined(), "b:release");
}

TEST_F(TouchSlots, TapsCountUpWithinTimeAndDistance) {
    TouchSlotTable& table = ui->touchSlots;
    QZWidget* a = add(root, "a", {0, 0, 100, 100});
    QZWidget* b = add(root, "b", {100, 0, 100, 100});
    struct Tap {
        double time;
        int32_t x, y;
        QZWidget* widget;
        int32_t count;
    };
    // Each tap is measured against the one before it, not the first: the third comes 1.2 s and 28
    // px after the first but still counts 3. The step from (42, 42) to (54, 58) is 12 by 16,
    // exactly 20 px.
    const Tap taps[] = {
        {10.0, 10, 10, a, 1}, {10.5, 20, 20, a, 2}, {11.2, 30, 30, a, 3}, // within 1.0 s and 20 px each
        {12.2, 30, 30, a, 1},                                             // 1.0 s later: again 1
        {12.3, 42, 42, a, 2}, {12.4, 54, 58, a, 3},                       // exactly 20 px still counts
        {12.5, 66, 75, a, 1},                                             // 20.8 px away: 1
        {12.6, 66, 75, b, 1}, {12.7, 66, 75, a, 1},                       // another widget restarts
    };
    for (const Tap& t : taps) {
        backend.now = t.time;
        EXPECT_EQ(table.countClick({t.x, t.y}, t.widget), t.count) << t.time;
    }
    a->scale = 2.0f; // 40 px at 192 DPI
    backend.now = 12.8;
    // The last tap was at (66, 75) on the same widget with count 1. 39 px is inside the doubled
    // limit, so this is 2; at scale 1 it would restart.
    EXPECT_EQ(table.countClick({66 + 39, 75}, a), 2);
    delete a;
    EXPECT_EQ(table.lastClickWidget(), nullptr) << "the counted widget is forgotten when deleted";
}

} // namespace
} // namespace qz::testing
