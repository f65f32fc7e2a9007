// Delayed messages: posting, delivery and cancelling.
#include "qz/core/MessageHandler.h"

#include "qz/base/ThreadQueue.h"
#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"

namespace qz {

namespace {

using HandlerLink = message_detail::TaggedLink<message_detail::HandlerTag>;
using QueueLink = message_detail::TaggedLink<message_detail::QueueTag>;

// A message has two link bases, told apart by tag, so it can sit in the handler's pending list and
// in a queue list at once.
jx::Link* handlerLink(Message* message) {
    return static_cast<HandlerLink*>(message);
}
jx::Link* queueLink(Message* message) {
    return static_cast<QueueLink*>(message);
}
// Must only be given links from a handler's list: the downcast through the wrong tagged base would
// produce a wrong message address.
Message* fromHandlerLink(jx::Link* link) {
    return static_cast<Message*>(static_cast<HandlerLink*>(link));
}
Message* fromQueueLink(jx::Link* link) {
    return static_cast<Message*>(static_cast<QueueLink*>(link));
}

} // namespace

// The timed list is sorted by fire time, so testing its head is enough: with a head at 5.0, a call
// at 4.9 gets null and one at 5.0 gets the message. Both unlinks happen under one lock, after
// which cancel can no longer reach the message and the caller owns it.
Message* MessageQueue::takeDue(jx::LinkList& list, bool isTimed, double now) {
    std::lock_guard<std::mutex> lock(mutex);
    jx::Link* head = list.first();
    if (!head) return nullptr;
    Message* message = fromQueueLink(head);
    if (isTimed && now < message->fireTime) return nullptr;
    list.remove(head);
    message->handler->pending_.remove(handlerLink(message));
    return message;
}

MessageQueue::~MessageQueue() {
    spares.deleteAll([](jx::Link* link) { delete fromQueueLink(link); });
}

void MessageQueue::deliver(Message* message) {
    // No longer pending while it is received: the handler may post the same id again.
    std::unique_ptr<Message> owned(message);
    // Called without the mutex, which is not recursive, so the handler can post or cancel from
    // inside the callback.
    owned->handler->onMessageReceived(*owned);
    // The payload goes before the lock is taken, because its destructor may post or cancel too.
    owned->data.reset();
    owned->handler = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // With enough spares kept, `owned` deletes the message on return, after the lock is released.
    if (spareCount >= kMaxSpares) return;
    spares.addLast(queueLink(owned.release()));
    ++spareCount;
}

Message* MessageQueue::takeSpare() {
    std::lock_guard<std::mutex> lock(mutex);
    jx::Link* link = spares.first();
    if (!link) return nullptr;
    spares.remove(link);
    --spareCount;
    return fromQueueLink(link);
}

void MessageQueue::processMessages() {
    // The time is read once, so a message posted with a positive delay during delivery waits for a
    // later call. Immediate messages posted during delivery are still handled in this one.
    const double now = currentTimeSeconds();
    while (Message* message = takeDue(timed, true, now))
        deliver(message);
    while (Message* message = takeDue(immediate, false, now))
        deliver(message);
}

double MessageQueue::nextFireTime() {
    std::lock_guard<std::mutex> lock(mutex);
    // Immediate work counts as due at once; an overdue timed message gives a time already past.
    if (!immediate.empty()) return 0.0;
    if (jx::Link* head = timed.first()) return fromQueueLink(head)->fireTime;
    return kNoMessage;
}

MessageHandler::MessageHandler() : queue_(&currentUIContext()->messageQueue) {}

MessageHandler::MessageHandler(UIContext* context) : queue_(&context->messageQueue) {}

MessageHandler::~MessageHandler() {
    // Queued messages hold a raw pointer to their handler, so none may outlive it. The queue must
    // still exist here.
    cancel(0, true);
}

bool MessageHandler::enqueue(uint32_t id, std::unique_ptr<MessageData> data, double fireTime, bool isTimed) {
    std::unique_ptr<Message> message(queue_->takeSpare());
    if (!message) message = std::make_unique<Message>();
    message->id = id;
    message->data = std::move(data);
    message->fireTime = fireTime;
    message->handler = this;
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        if (isTimed) {
            // After every message with an equal or earlier time; walked from the back, where new delays land.
            jx::Link* after = queue_->timed.last();
            // Equal times keep posting order: with 1.0, 2.0, 3.0 queued, a new 2.0 passes 3.0 and
            // lands after the old 2.0. Running off the front means the list is empty or all its
            // times are later.
            while (after && fromQueueLink(after)->fireTime > fireTime)
                after = after->linkPrev();
            if (after) {
                queue_->timed.addAfter(queueLink(message.get()), after);
            } else {
                queue_->timed.addFirst(queueLink(message.get()));
            }
        } else {
            queue_->immediate.addLast(queueLink(message.get()));
        }
        // Joined under the same lock as the queue list, since takeDue removes from both.
        pending_.addLast(handlerLink(message.get()));
    }
    message.release(); // owned by the lists until delivered or cancelled
    // A post from another thread must end the application thread's sleep, or the message would wait
    // for the next unrelated event.
    if (!async::ThreadQueue::isQueueThread()) wakeUpUIThread();
    return true;
}

bool MessageHandler::postMessage(uint32_t id, std::unique_ptr<MessageData> data) {
    return enqueue(id, std::move(data), 0.0, false);
}

bool MessageHandler::postMessageDelayed(uint32_t id, std::unique_ptr<MessageData> data, double delaySeconds) {
    return enqueue(id, std::move(data), currentTimeSeconds() + delaySeconds, true);
}

// Finds the earliest posted pending message with this id. It stays owned by the lists, so the
// pointer holds only until delivery or cancelling.
Message* MessageHandler::getMessageByID(uint32_t id) {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    for (jx::Link* link = pending_.first(); link; link = link->linkNext()) {
        Message* message = fromHandlerLink(link);
        if (message->id == id) return message;
    }
    return nullptr;
}

void MessageHandler::deleteMessage(uint32_t id) {
    cancel(id, false);
}

void MessageHandler::deleteAllMessages() {
    cancel(0, true);
}

void MessageHandler::cancel(uint32_t id, bool all) {
    // Taken out under the lock, deleted after it: a payload's destructor may post or cancel messages.
    jx::LinkList doomed;
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        jx::LinkList::Iterator it(pending_);
        // The iterator steps on before the body runs, so the current link can be unlinked safely.
        while (jx::Link* link = it.getAndStep()) {
            Message* message = fromHandlerLink(link);
            if (!all && message->id != id) continue;
            jx::Link* inQueue = queueLink(message);
            if (inQueue->linkList()) inQueue->linkList()->remove(inQueue);
            pending_.remove(link);
            // The handler link, just freed from pending_, is reused to chain the message here, so
            // collecting allocates nothing.
            doomed.addLast(link);
        }
    }
    doomed.deleteAll([](jx::Link* link) { delete fromHandlerLink(link); });
}

} // namespace qz
