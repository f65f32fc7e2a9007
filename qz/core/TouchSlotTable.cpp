// The touch points of a UI context and the tap counter.
#include "qz/core/TouchSlotTable.h"

#include "qz/base/ThreadState.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"

namespace qz {

namespace {

// Lets the kinetic scroller of the widget's nearest scrolling ancestor fling when a drag of it ran (unlike
// releaseKineticDrag, which looks past idle scrollers to the first active one).
void releaseTouchKineticDrag(QZWidget* widget) {
    // Without the flag no drag is marked on this widget, and the scrollers above it are left
    // alone.
    if (!(widget->getFlags() & WidgetFlags::KineticDrag)) return;
    if (UIContext* context = currentUIContext()) {
        for (QZWidget* w = widget; w; w = w->getParent()) {
            KineticScrollState* scroller = context->kineticScroll.get(context->kineticScroll.find(w));
            if (!scroller) continue;
            if (scroller->mode == KineticScrollState::Dragging) scroller->release(0.8);
            break;
        }
    }
    widget->changeFlags(0, WidgetFlags::KineticDrag);
}

} // namespace

// Does not look for a slot that already has this pointer id; find would return just one of them.
uint16_t TouchSlotTable::acquire(uint64_t pointerId, QZWidget* widget) {
    const uint16_t handle = pool_.allocate();
    if (handle == kNone) return kNone;
    TouchSlot& slot = slots_[handle];
    slot = TouchSlot{};
    slot.handle = handle;
    slot.pointerId = pointerId;
    slot.widget = widget;
    if (widget) {
        // Read before the flag is set: with two fingers on one button, the first slot owns the
        // flag and the second does not.
        slot.ownsPressedFlag = !(widget->getFlags() & WidgetFlags::TouchHeld);
        widget->changeFlags(WidgetFlags::TouchHeld, 0);
    }
    // Only a touch that starts alone becomes primary. If fingers A and B are down and A lifts, a
    // new finger C makes the count 2 and there is no primary until all are up.
    if (pool_.count() == 1) primarySlot_ = handle;
    return handle;
}

uint16_t TouchSlotTable::find(uint64_t pointerId) const noexcept {
    for (uint16_t i = 0; i < pool_.count(); ++i) {
        const uint16_t handle = pool_.handleAt(i);
        if (slots_[handle].pointerId == pointerId) return handle;
    }
    return kNone;
}

void TouchSlotTable::clearSlot(uint16_t handle) {
    slots_[handle] = TouchSlot{};
    pool_.release(handle);
    if (primarySlot_ == handle) primarySlot_ = kNone;
}

void TouchSlotTable::release(uint16_t handle) {
    if (!isLive(handle)) return;
    // Going through setTouchPointerWidget lets the widget drop its pressed state and hear of the
    // lost capture, which clearSlot alone would not do.
    if (slots_[handle].widget) setTouchPointerWidget(handle, nullptr);
    // Moving the touch off its widget may have run hooks that freed the slot already.
    if (isLive(handle)) clearSlot(handle);
}

void TouchSlotTable::removeWidget(QZWidget* widget) {
    if (!widget) return;
    // Runs backwards because clearSlot takes handles out of the live list being walked.
    for (uint16_t i = pool_.count(); i-- > 0;) {
        const uint16_t handle = pool_.handleAt(i);
        if (slots_[handle].widget == widget) clearSlot(handle);
    }
    widget->changeFlags(0, WidgetFlags::TouchHeld);
}

int32_t TouchSlotTable::countClick(jx::Vec2T<int32_t> rootPoint, QZWidget* widget) {
    const UIDefaults& defaults = currentDefaults();
    const double now = currentTimeSeconds();
    // With an interval of 0.5 and the last tap at 10.0, a tap at 10.4 may continue the count and
    // one at 10.5 starts again at 1.
    if (now >= lastClickTime_ + defaults.multiClickInterval || widget != lastClickWidget_) {
        clickCount_ = 1;
    } else {
        // A distance of 4 with a ratio target of 144 gives a radius of 6, so a tap (4, 4) away
        // counts on, as 32 is not above 36.
        const int64_t r = widget ? widget->getDpiRatio().to * int64_t(defaults.multiClickDistance) / 96
                                 : defaults.multiClickDistance;
        const int64_t dx = int64_t(rootPoint.x) - lastClickPoint_.x;
        const int64_t dy = int64_t(rootPoint.y) - lastClickPoint_.y;
        clickCount_ = dx * dx + dy * dy <= r * r ? clickCount_ + 1 : 1;
    }
    // Time and point are renewed on each tap, so the next one is measured against this tap, not
    // the first of the series.
    lastClickTime_ = now;
    lastClickPoint_ = rootPoint;
    if (widget != lastClickWidget_) {
        clickWatch_.forget();
        // Set before watch, which clears it again when the listener cannot be added.
        lastClickWidget_ = widget;
        clickWatch_.watch(widget);
    }
    return clickCount_;
}

void TouchSlotTable::ClickWatch::watch(QZWidget* widget) {
    if (!widget) return;
    if (widget->addListener(this)) {
        watched_ = widget;
    } else {
        // Without a delete notice the pointer could dangle, so the widget is not remembered and
        // the next tap on it counts as 1.
        table_->lastClickWidget_ = nullptr;
    }
}

void TouchSlotTable::ClickWatch::forget() {
    if (watched_) watched_->removeListener(this);
    watched_ = nullptr;
}

void TouchSlotTable::ClickWatch::onWidgetDelete(QZWidget* widget) {
    if (widget != watched_) return;
    watched_ = nullptr;
    // Keeps a new widget at the same address from continuing the old one's tap count.
    table_->lastClickWidget_ = nullptr;
}

void setTouchPointerWidget(uint16_t handle, QZWidget* widget) {
    UIContext* context = currentUIContext();
    if (!context) return;
    TouchSlotTable& table = context->touchSlots;
    if (!table.isLive(handle)) return;
    // Done before the comparison with the old widget, so moving to a disabled widget takes the
    // touch off its present one.
    if (widget && (widget->state & StateBits::Disabled)) widget = nullptr;
    TouchSlot& slot = table.slots_[handle];
    QZWidget* old = slot.widget;
    if (old == widget) return;
    // The hooks called below may delete the old widget; test this guard before using it again.
    WidgetSafePtrT<QZWidget> oldGuard(old);
    if (old) {
        int live = 0;
        // Counts this slot too, as it still points at the old widget; the held flag goes only when
        // no other finger remains there.
        for (uint16_t i = 0; i < table.pool_.count(); ++i) {
            if (table.slots_[table.pool_.handleAt(i)].widget == old) ++live;
        }
        if (slot.ownsPressedFlag) releaseTouchKineticDrag(old);
        // Set before the hooks run, so code they call already sees the touch on its new widget.
        slot.widget = widget;
        if (live <= 1) old->changeFlags(0, WidgetFlags::TouchHeld);
        old->refreshPressedState();
        if (oldGuard) old->onCaptureChanged(false);
    }
    // The hooks may have released this slot, and writing to it then would fill a free one.
    if (!table.isLive(handle)) return;
    slot.widget = widget;
    if (widget) {
        slot.ownsPressedFlag = !(widget->getFlags() & WidgetFlags::TouchHeld);
        widget->changeFlags(WidgetFlags::TouchHeld, 0);
        if (oldGuard) {
            // Keeps the distance already moved. From start (10, 10) and current (15, 12) the
            // travel is (5, 2); if the start converts to (30, 10), the current point becomes (35,
            // 12).
            const jx::Vec2T<int32_t> travel{slot.currentPoint.x - slot.startPoint.x,
                                            slot.currentPoint.y - slot.startPoint.y};
            slot.startPoint = QZWidget::convertToWidget(old, slot.startPoint, widget);
            slot.startRootPoint = widget->convertToRoot(slot.startPoint);
            slot.currentPoint = {slot.startPoint.x + travel.x, slot.startPoint.y + travel.y};
            slot.currentRootPoint = {slot.startRootPoint.x + travel.x, slot.startRootPoint.y + travel.y};
        } else {
            slot.startPoint = slot.currentPoint = {};
            slot.startRootPoint = slot.currentRootPoint = {};
        }
        // A further finger on a widget already held brings no second capture notice.
        if (slot.ownsPressedFlag) {
            widget->refreshPressedState();
            widget->onCaptureChanged(true);
        }
    }
    // Only the primary touch carries the pointer capture along, and only if the old widget
    // survived the hooks and still holds it.
    if (handle == table.primarySlot() && oldGuard && old == context->captured)
        QZWidget::setCapturedWidget(widget, 1, true);
}

} // namespace qz
