// qz::LongClickTimer: the UI context's long-click timer. A press arms it for the pressed widget; when the
// long-click delay of the defaults passes without a cancel, the widget gets its long click.
#pragma once

#include "qz/core/MessageHandler.h"
#include "qz/core/WidgetSafePtr.h"

namespace qz {

// Application thread only.
class LongClickTimer : public MessageHandler {
public:
    explicit LongClickTimer(UIContext* context) : MessageHandler(context) {}
    // Arms the timer for the widget (a running one is cancelled first).
    void start(QZWidget* widget, bool touch);
    // Deletes the pending message and stops watching the widget.
    void cancel();
    bool isArmed() const noexcept { return static_cast<bool>(widget_); }
    QZWidget* widget() const noexcept { return widget_.get(); }
    // Calls QZWidget::fireLongClick for the watched widget, when it still lives.
    void onMessageReceived(Message& message) override;

private:
    WidgetSafePtrT<QZWidget> widget_;
    bool touch_ = false;
};

} // namespace qz
