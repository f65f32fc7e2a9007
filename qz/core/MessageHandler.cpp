// The least delayed-message queue: a sorted vector per thread and a clock the thread sets.
#include "qz/core/MessageHandler.h"

#include <algorithm>

namespace qz {

namespace {
thread_local double tClock = 0.0;
}

MessageQueue& threadMessageQueue() {
    thread_local MessageQueue queue;
    return queue;
}

double currentTimeSeconds() { return tClock; }
void setCurrentTimeSeconds(double seconds) { tClock = seconds; }

void MessageQueue::processMessages() {
    const double now = currentTimeSeconds();
    while (!pending_.empty() && pending_.front()->fireTime <= now) {
        std::unique_ptr<Message> message = std::move(pending_.front());
        pending_.erase(pending_.begin());
        message->handler->onMessageReceived(*message);
    }
}

double MessageQueue::nextFireTime() const { return pending_.empty() ? kNoMessage : pending_.front()->fireTime; }

MessageHandler::MessageHandler() : queue_(&threadMessageQueue()) {}

MessageHandler::~MessageHandler() { cancel(0, true); }

bool MessageHandler::postMessage(uint32_t id, std::unique_ptr<MessageData> data) {
    return postMessageDelayed(id, std::move(data), 0.0);
}

bool MessageHandler::postMessageDelayed(uint32_t id, std::unique_ptr<MessageData> data, double delaySeconds) {
    auto message = std::make_unique<Message>();
    message->id = id;
    message->data = std::move(data);
    message->fireTime = currentTimeSeconds() + delaySeconds;
    message->handler = this;
    auto& pending = queue_->pending_;
    const auto at = std::upper_bound(pending.begin(), pending.end(), message->fireTime,
                                     [](double time, const std::unique_ptr<Message>& m) { return time < m->fireTime; });
    pending.insert(at, std::move(message));
    return true;
}

Message* MessageHandler::getMessageByID(uint32_t id) {
    for (const auto& message : queue_->pending_)
        if (message->handler == this && message->id == id)
            return message.get();
    return nullptr;
}

void MessageHandler::deleteMessage(uint32_t id) { cancel(id, false); }
void MessageHandler::deleteAllMessages() { cancel(0, true); }

void MessageHandler::cancel(uint32_t id, bool all) {
    auto& pending = queue_->pending_;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const std::unique_ptr<Message>& m) {
                                     return m->handler == this && (all || m->id == id);
                                 }),
                  pending.end());
}

} // namespace qz
