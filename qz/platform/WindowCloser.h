// qz::WindowCloser: runs deferred window-close sequences of a UI context. This holds what the UI context
// calls; the close sequence itself comes with the window code.
#pragma once

#include "qz/core/MessageHandler.h"
#include "qz/core/WidgetListener.h"

namespace qz {

class UIContext;
struct Viewport;

// Application thread only.
class WindowCloser : public MessageHandler, public WidgetListener {
public:
    explicit WindowCloser(UIContext* context) : MessageHandler(context) {}
    // Cancels a running sequence and starts closing the viewport (every window in turn for the main one).
    void requestClose(Viewport* viewport) { lastRequest_ = viewport; }
    // Stops a close sequence of a window.
    void cancel(QZWidget*) { lastRequest_ = nullptr; }
    Viewport* lastRequest() const noexcept { return lastRequest_; }
    void onMessageReceived(Message&) override {}

private:
    Viewport* lastRequest_ = nullptr;
};

} // namespace qz
