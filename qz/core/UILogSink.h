// qz::UILogSink: the memory sink of a UI context's logger, which drains its records on the application
// thread through the context's message queue (records may arrive from any thread).
#pragma once

#include "jx/Hash.h"
#include "qz/base/LogSinkMemory.h"
#include "qz/core/MessageHandler.h"

namespace qz {

class UILogSink : public LogSinkMemory, public MessageHandler {
public:
    static constexpr uint32_t kDrainMessage = jx::hashId("log-drain");

    UILogSink(UIContext* context, int32_t level) : LogSinkMemory(context, level), MessageHandler(context) {}

    void onMessageReceived(Message&) override { drain(); }

protected:
    // Any thread: at most one drain message is pending at a time.
    void postDrainMessage() override { postMessage(kDrainMessage); }
    void deleteDrainMessage() override { deleteMessage(kDrainMessage); }
};

} // namespace qz
