// qz::TooltipManager: shows the tooltip of the widget under the pointer after a delay. This holds what the
// UI context calls at start, stop and teardown; placement and the tooltip window come with the windowing code.
#pragma once

#include "qz/core/MessageHandler.h"

namespace qz {

class UIContext;

// Application thread only.
class TooltipManager : public MessageHandler {
public:
    explicit TooltipManager(UIContext* context) : MessageHandler(context) {}
    // Listens to the UI context's global widget-event hook.
    void connect() noexcept { connected_ = true; }
    // Disconnects, hides the tooltip and deletes its messages.
    void stop() {
        connected_ = false;
        deleteAllMessages();
    }
    bool isConnected() const noexcept { return connected_; }
    void onMessageReceived(Message&) override {}

private:
    bool connected_ = false;
};

} // namespace qz
