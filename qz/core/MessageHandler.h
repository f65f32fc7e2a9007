// qz::MessageHandler: delayed messages. An object posts itself a message identified by a hashed name, for
// the next frame or after a delay in seconds, finds or cancels its pending messages, and receives them on
// the application thread. All handlers of one UI context share its qz::MessageQueue, which the frame step
// drains once per frame and whose next fire time bounds the application thread's sleep.
#pragma once

#include "jx/LinkList.h"
#include "qz/base/TypedObject.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace qz {

class MessageHandler;
class UIContext;

// A message's payload; the queue only deletes it.
class MessageData : public TypedObject {
    QZOBJECT(MessageData, TypedObject)
};

namespace message_detail {
struct HandlerTag;
struct QueueTag;
template <typename Tag>
struct TaggedLink : jx::Link {};
} // namespace message_detail

// One posted message: linked in its handler's pending list and in the queue's timed or immediate list.
class Message : public message_detail::TaggedLink<message_detail::HandlerTag>,
                public message_detail::TaggedLink<message_detail::QueueTag> {
public:
    uint32_t id = 0;
    std::unique_ptr<MessageData> data;
    double fireTime = 0.0; // backend seconds; 0 for an immediate message
    MessageHandler* handler = nullptr;
};

// The message lists of one UI context. The mutex guards both lists and every handler's pending list; it
// is never held while a message is delivered.
class MessageQueue {
public:
    // The fire time that means "no message".
    static constexpr double kNoMessage = 2147483647.0;

    MessageQueue() = default;
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Application thread: delivers the due messages, timed ones first, then every immediate one
    // (including those posted meanwhile).
    void processMessages();
    // 0 while an immediate message is pending, else the earliest fire time, else kNoMessage.
    double nextFireTime();

private:
    friend class MessageHandler;

    // Unlinks the head of `list` when it is due; null otherwise. Takes the lock.
    Message* takeDue(jx::LinkList& list, bool timed, double now);
    void deliver(Message* message);
    // A delivered message kept for the next post, so that a handler re-posting itself every few frames
    // (a caret blink) takes nothing from the heap; null when none is kept. Takes the lock.
    Message* takeSpare();

    // Messages kept after delivery, at most this many.
    static constexpr uint32_t kMaxSpares = 16;

    std::mutex mutex;
    jx::LinkList timed;     // sorted by fire time; equal times keep posting order
    jx::LinkList immediate; // posting order
    jx::LinkList spares;    // delivered messages without payload, linked by their queue link
    uint32_t spareCount = 0;
};

// A handler belongs to one UI context's queue. Any thread may post or cancel; messages are delivered on
// the application thread. The destructor cancels every pending message, so none outlives its handler.
class MessageHandler {
public:
    // Binds to the queue of the calling thread's current UI context.
    MessageHandler();
    explicit MessageHandler(UIContext* context);
    virtual ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Queues a message for the next delivery. Always true.
    bool postMessage(uint32_t id, std::unique_ptr<MessageData> data = nullptr);
    // Queues a message that fires at the backend time plus `delaySeconds`. Always true.
    bool postMessageDelayed(uint32_t id, std::unique_ptr<MessageData> data, double delaySeconds);
    // The earliest posted pending message with that id, or null. Valid only while the caller's thread keeps
    // it from being delivered (on the application thread).
    Message* getMessageByID(uint32_t id);
    // Cancels every pending message with that id.
    void deleteMessage(uint32_t id);
    void deleteAllMessages();

    virtual void onMessageReceived(Message& message) = 0;

    MessageQueue* queue() const noexcept { return queue_; }

private:
    friend class MessageQueue;

    bool enqueue(uint32_t id, std::unique_ptr<MessageData> data, double fireTime, bool isTimed);
    // Cancels the pending messages with that id, or all when `all`.
    void cancel(uint32_t id, bool all);

    jx::LinkList pending_; // guarded by the queue's mutex
    MessageQueue* queue_;
};

} // namespace qz
