// Two-finger pinch decoding into the kinetic scroller.
#include "qz/audio/widgets/TouchGestureDecoder.h"

#include "qz/base/ThreadState.h"
#include "qz/core/KineticScrollPool.h"
#include "qz/core/QZWidget.h"
#include "qz/core/TouchSlotTable.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetScrolling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qz {
namespace {

// The live touch-pointer record of a slot number, or null.
const TouchSlot* touchRecord(uint16_t id) {
    // Both helpers look up the UI context at each call and give null without one, so callers test
    // the result before using it.
    UIContext* ui = currentUIContext();
    return ui ? ui->touchSlots.get(id) : nullptr;
}

KineticScrollState* widgetScroller(QZWidget* w) {
    UIContext* ui = currentUIContext();
    return ui ? ui->kineticScroll.acquire(w) : nullptr;
}

} // namespace

void TouchGestureDecoder::attach(QZWidget* target) {
    // Attaching the current widget again returns early, so a pinch in progress keeps its touches
    // and state.
    if (target == widget) return;
    if (widget) {
        // The slots and activeCount are reset together, since the count must equal the number of
        // occupied slots.
        for (Touch& t : touches)
            t = Touch{};
        activeCount = 0;
    }
    widget = target;
    state = kIdle;
}

// Passing kFreeSlot finds the first empty slot, which is how touchDown() places a new finger.
int32_t TouchGestureDecoder::slotOf(uint16_t id) const {
    for (int32_t i = 0; i < kMaxTouches; ++i)
        if (touches[i].touchId == id) return i;
    return -1;
}

bool TouchGestureDecoder::firstTwo(int32_t& i, int32_t& j) const {
    i = j = -1;
    for (int32_t k = 0; k < kMaxTouches; ++k) {
        // A lifted finger leaves a hole: with slots 0 and 2 occupied the result is i = 0, j = 2,
        // so activeCount cannot stand in for the indices.
        if (touches[k].touchId == kFreeSlot) continue;
        if (i < 0)
            i = k;
        else if (j < 0)
            j = k;
    }
    return j >= 0;
}

jx::Vec2T<int32_t> TouchGestureDecoder::centre() const {
    int32_t i, j;
    if (!widget || activeCount < 2 || !firstTwo(i, j)) return {0, 0};
    const jx::Vec2T<int32_t> mid{(touches[i].position.x + touches[j].position.x) / 2,
                                 (touches[i].position.y + touches[j].position.y) / 2};
    return widget->convertFromRoot(mid);
}

bool TouchGestureDecoder::decode(const WidgetEvent& event) {
    if (!widget) return false;
    switch (event.type) {
    case EventType::TouchDown:
        return touchDown(event);
    case EventType::TouchMove:
        return touchMove(event);
    case EventType::TouchUp:
    case EventType::TouchCancel:
        return touchUp(event);
    default:
        return false;
    }
}

bool TouchGestureDecoder::touchDown(const WidgetEvent& event) {
    if (!isSelfOrAncestor(widget, event.target) || activeCount >= kMaxTouches) return false;
    const uint16_t id = uint16_t(event.touchId);
    // An id that is still tracked reuses its slot and is not counted twice.
    int32_t slot = slotOf(id);
    if (slot < 0) slot = slotOf(kFreeSlot);
    if (slot < 0) return false;
    const TouchSlot* record = touchRecord(id);
    if (!record) return false;
    if (touches[slot].touchId != id) ++activeCount;
    touches[slot] = {record->currentRootPoint, id};
    setTouchPointerWidget(id, widget);
    // Only a count of exactly two starts a pinch; a third or fourth finger is stored but leaves
    // the running pinch as it is.
    if (activeCount != 2) return false;

    state = kPinching;
    const jx::Vec2T<int32_t> c = centre();
    KineticScrollState* scroller = findActiveKineticScroller(widget);
    // A scroller found active on another widget is stopped first, and the pinch then drives this
    // widget's own.
    if (scroller && scroller->widget != widget) {
        stopKineticScroll(scroller->widget, true);
        scroller = nullptr;
    }
    if (!scroller) scroller = widgetScroller(widget);
    if (scroller) scroller->gestureBegin(c);
    if (onPinchBegin && *onPinchBegin) (*onPinchBegin)(c);
    return true;
}

bool TouchGestureDecoder::touchMove(const WidgetEvent& event) {
    if (event.target != widget) return false;
    const int32_t slot = slotOf(uint16_t(event.touchId));
    if (slot >= 0) {
        // During a pinch the stored positions must stay those of the last step, because
        // pinchStep() measures against them; otherwise they follow the finger.
        if (state == kPinching) {
            pinchStep();
            return true;
        }
        if (const TouchSlot* record = touchRecord(touches[slot].touchId))
            touches[slot].position = record->currentRootPoint;
    }
    return state != kIdle;
}

bool TouchGestureDecoder::touchUp(const WidgetEvent& event) {
    const int32_t slot = slotOf(uint16_t(event.touchId));
    if (slot < 0) return false;
    touches[slot] = Touch{};
    --activeCount;
    // Going from three fingers to two keeps the pinch alive with whichever two slots firstTwo()
    // now finds.
    if (activeCount >= 2) return true;
    if (activeCount == 0) {
        state = kIdle;
        return false;
    }
    if (state == kPinching) {
        // One finger is still down, so the state is not idle yet and touchMove() keeps consuming
        // its moves until it lifts.
        state = kPinchEnded;
        if (onPinchEnd && *onPinchEnd) (*onPinchEnd)();
        if (KineticScrollState* scroller = findKineticScroller(widget)) scroller->gestureEnd(kReleaseFactor);
    }
    return false;
}

void TouchGestureDecoder::pinchStep() {
    int32_t i, j;
    if (!firstTwo(i, j)) return;
    const TouchSlot* a = touchRecord(touches[i].touchId);
    const TouchSlot* b = touchRecord(touches[j].touchId);
    if (!a || !b) return;
    // Distances below 100 px at 96 dpi count as 100, so fingers close together do not jerk the zoom.
    const int64_t m = int64_t(std::lround(widget->getScaleFactor() * 96.0)) * 100 / 96;
    const auto spread = [m](int32_t u, int32_t v) {
        // The difference is taken in 64 bits so that distant coordinates cannot overflow.
        return double(std::max<int64_t>(std::llabs(int64_t(u) - v), m));
    };
    const double dxn = spread(a->currentRootPoint.x, b->currentRootPoint.x);
    const double dyn = spread(a->currentRootPoint.y, b->currentRootPoint.y);
    const double dxo = spread(touches[i].position.x, touches[j].position.x);
    const double dyo = spread(touches[i].position.y, touches[j].position.y);
    const jx::Vec2T<double> scales{dxn / dxo, dyn / dyo};
    // The factors are relative to the last step. At scale 1, fingers going from 200 to 300 px
    // apart on x and level on y give scales (1.5, 1), as y counts as 100 both times, and s =
    // sqrt(100000) / sqrt(50000), about 1.41.
    const double s = std::sqrt(dxn * dxn + dyn * dyn) / std::sqrt(dxo * dxo + dyo * dyo);
    // centre() reads the stored positions, so it must run once before they are overwritten and
    // once after; the difference is the pan.
    const jx::Vec2T<int32_t> before = centre();
    touches[i].position = a->currentRootPoint;
    touches[j].position = b->currentRootPoint;
    const jx::Vec2T<int32_t> after = centre();
    if (KineticScrollState* scroller = widgetScroller(widget)) scroller->gestureUpdate(s, scales, after);
    if (onPinch && *onPinch) (*onPinch)(s, after, {after.x - before.x, after.y - before.y});
}

} // namespace qz
