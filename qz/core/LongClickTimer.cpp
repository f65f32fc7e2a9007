// The long-click timer: a delayed message to itself.
#include "qz/core/LongClickTimer.h"

#include "jx/Hash.h"
#include "qz/core/UIContext.h"

namespace qz {

namespace {
const uint32_t kLongClickMessage = jx::hashId("LongClickTimer");
}

void LongClickTimer::start(QZWidget* widget, bool touch) {
    // Cancelling first leaves at most one message pending, so a new press restarts the delay
    // instead of adding a second click. With a null widget the call only disarms the timer.
    cancel();
    if (!widget) return;
    widget_.set(widget);
    touch_ = touch;
    postMessageDelayed(kLongClickMessage, nullptr, currentDefaults().longClickDelay);
}

void LongClickTimer::cancel() {
    deleteMessage(kLongClickMessage);
    widget_.reset();
}

void LongClickTimer::onMessageReceived(Message&) {
    QZWidget* widget = widget_.get();
    if (widget) QZWidget::fireLongClick(widget, touch_);
}

} // namespace qz
