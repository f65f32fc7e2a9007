// qz::MessageHandler: delayed messages. An object posts itself a message identified by a hashed name,
// now or after a delay in seconds, cancels its pending messages, and receives them on the thread that
// drains its queue. Least form until the toolkit runtime lands: one queue per thread, timed by a clock
// the thread sets (the runtime's frame step and backend clock take over both).
#pragma once

#include "qz/core/TypedObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

class MessageHandler;

// A message's payload; the queue only deletes it.
class MessageData : public TypedObject {
    QZOBJECT(MessageData, TypedObject)
};

class Message {
public:
    uint32_t id = 0;
    std::unique_ptr<MessageData> data;
    double fireTime = 0.0; // clock seconds; 0 for an immediate message
    MessageHandler* handler = nullptr;
};

// The messages of one thread, in fire-time order (equal times keep posting order).
class MessageQueue {
public:
    static constexpr double kNoMessage = 2147483647.0;

    // Delivers every message due at the current time, including those posted meanwhile that are due.
    void processMessages();
    // The earliest fire time, or kNoMessage.
    double nextFireTime() const;

private:
    friend class MessageHandler;
    std::vector<std::unique_ptr<Message>> pending_;
};

// The calling thread's queue, and the clock its fire times are measured on.
MessageQueue& threadMessageQueue();
double currentTimeSeconds();
void setCurrentTimeSeconds(double seconds);

class MessageHandler {
public:
    // Binds to the calling thread's queue.
    MessageHandler();
    // Cancels every pending message, so none outlives its handler.
    virtual ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    bool postMessage(uint32_t id, std::unique_ptr<MessageData> data = nullptr);
    // Queues a message that fires at the clock's time plus `delaySeconds`.
    bool postMessageDelayed(uint32_t id, std::unique_ptr<MessageData> data, double delaySeconds);
    // The earliest pending message with that id, or null.
    Message* getMessageByID(uint32_t id);
    void deleteMessage(uint32_t id);
    void deleteAllMessages();

    virtual void onMessageReceived(Message& message) = 0;

    MessageQueue* queue() const noexcept { return queue_; }

private:
    void cancel(uint32_t id, bool all);
    MessageQueue* queue_;
};

} // namespace qz
