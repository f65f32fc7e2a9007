// Delayed messages: delivery order, cancelling, next fire time, posts from inside delivery, payloads.
#include "ToolkitFixture.h"
#include "qz/core/MessageHandler.h"
#include "testsupport/AllocationHooks.h"

#include <string>
#include <thread>
#include <vector>

namespace qz::testing {
namespace {

// Counts its own destruction in an int that the test owns, which shows exactly when the queue
// frees a payload. That int must outlive the payload.
class Payload : public MessageData {
    QZOBJECT(Payload, MessageData)

public:
    Payload(int value, int* destroyed) : value(value), destroyed(destroyed) {}
    ~Payload() override { ++*destroyed; }
    int value;
    int* destroyed;
};

// Records "<id>" per delivery; an optional reaction runs inside the delivery.
class Recorder : public MessageHandler {
public:
    explicit Recorder(UIContext* context) : MessageHandler(context) {}
    // A message without payload is recorded as its bare id, one with a Payload as "id:value", such
    // as "9:42". The entry is stored before the reaction runs, so messages that a reaction posts
    // are recorded after it.
    void onMessageReceived(Message& message) override {
        std::string entry = std::to_string(message.id);
        if (auto* payload = typedCast<Payload>(message.data.get()))
            entry += ":" + std::to_string(payload->value);
        received.push_back(entry);
        if (reaction) reaction(message);
    }
    std::vector<std::string> received;
    jx::Function<void(Message&)> reaction;
};

class Messages : public ToolkitFixture {
protected:
    // Runs the queue directly at the present backend.now, without the other work of a frame.
    void deliver() { ui->messageQueue.processMessages(); }
};

TEST_F(Messages, TimedBeforeImmediateAndEqualTimesInPostingOrder) {
    Recorder handler(ui);
    backend.now = 10.0;
    handler.postMessage(1);
    handler.postMessageDelayed(2, nullptr, 0.5);
    handler.postMessageDelayed(3, nullptr, 0.2);
    handler.postMessageDelayed(4, nullptr, 0.5);
    handler.postMessageDelayed(5, nullptr, 0.0);
    deliver();
    EXPECT_EQ(handler.received, (std::vector<std::string>{"5", "1"}));
    backend.now = 10.5;
    deliver();
    EXPECT_EQ(handler.received, (std::vector<std::string>{"5", "1", "3", "2", "4"}));
}

// With the clock at 1.0 the delays of 3 and 2 give 4.0 and 3.0, so the message posted second
// decides. An immediate message turns the answer into 0.0, and an empty queue answers kNoMessage.
TEST_F(Messages, NextFireTimeIsZeroWhileImmediateIsPendingElseEarliestElseNone) {
    Recorder handler(ui);
    backend.now = 1.0;
    EXPECT_EQ(ui->messageQueue.nextFireTime(), MessageQueue::kNoMessage);
    handler.postMessageDelayed(1, nullptr, 3.0);
    handler.postMessageDelayed(2, nullptr, 2.0);
    EXPECT_DOUBLE_EQ(ui->messageQueue.nextFireTime(), 3.0);
    handler.postMessage(3);
    EXPECT_EQ(ui->messageQueue.nextFireTime(), 0.0);
    handler.deleteAllMessages();
    EXPECT_EQ(ui->messageQueue.nextFireTime(), MessageQueue::kNoMessage);
}

// Cancelling covers immediate and delayed messages alike and frees both payloads at once, before
// any delivery. It is limited to the handler it is called on: message 8 and the other handler's
// message 7 still arrive.
TEST_F(Messages, DeleteMessageCancelsEveryPendingOneWithThatIdAndFreesPayloads) {
    Recorder handler(ui);
    Recorder other(ui);
    int destroyed = 0;
    handler.postMessage(7, std::make_unique<Payload>(1, &destroyed));
    handler.postMessageDelayed(7, std::make_unique<Payload>(2, &destroyed), 1.0);
    handler.postMessage(8);
    other.postMessage(7);
    EXPECT_NE(handler.getMessageByID(7), nullptr);
    handler.deleteMessage(7);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(handler.getMessageByID(7), nullptr);
    backend.now = 5.0;
    deliver();
    EXPECT_EQ(handler.received, (std::vector<std::string>{"8"}));
    EXPECT_EQ(other.received, (std::vector<std::string>{"7"}));
}

// The order of posting decides here, not the order of delivery: the message delayed by 2 seconds
// is found, although the immediate one would be delivered sooner.
TEST_F(Messages, GetMessageByIdAnswersTheEarliestPosted) {
    Recorder handler(ui);
    int destroyed = 0;
    handler.postMessageDelayed(4, std::make_unique<Payload>(1, &destroyed), 2.0);
    handler.postMessage(4, std::make_unique<Payload>(2, &destroyed));
    Message* found = handler.getMessageByID(4);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(typedCast<Payload>(found->data.get())->value, 1);
}

TEST_F(Messages, DeliveredPayloadIsFreedAfterTheReceiverRan) {
    Recorder handler(ui);
    int destroyed = 0;
    // While the receiver runs the payload must still exist; the count becomes 1 by the time
    // deliver returns.
    handler.reaction = [&destroyed](Message&) { EXPECT_EQ(destroyed, 0); };
    handler.postMessage(9, std::make_unique<Payload>(42, &destroyed));
    deliver();
    EXPECT_EQ(handler.received, (std::vector<std::string>{"9:42"}));
    EXPECT_EQ(destroyed, 1);
}

// Message 1 posts 2 with delay 0 and 3 as immediate. With the clock still, 2 is due at 20.0, the
// time read at the start, and arrives in the same pass. With the clock moved it is due at 20.1 and
// waits, while the immediate 3 is delivered either way.
TEST_F(Messages, PostsFromInsideDeliveryFollowTheClockReadAtTheStart) {
    struct Case {
        const char* name;
        double clockStep; // how far the clock moves during the delivery
        std::vector<std::string> first;
    };
    const Case cases[] = {
        {"clock still", 0.0, {"1", "2", "3"}},
        {"clock moved", 0.1, {"1", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder handler(ui);
        backend.now = 20.0;
        handler.reaction = [&](Message& message) {
            // Messages 2 and 3 come through the same reaction; without this return they would post
            // again.
            if (message.id != 1) return;
            backend.now += c.clockStep;
            handler.postMessageDelayed(2, nullptr, 0.0);
            handler.postMessage(3);
            // The delivered message is no longer pending: the same id may be posted again.
            EXPECT_EQ(handler.getMessageByID(1), nullptr);
        };
        handler.postMessageDelayed(1, nullptr, 0.0);
        deliver();
        EXPECT_EQ(handler.received, c.first);
        // The second pass brings the 2 that had to wait; with the clock still nothing is left for
        // it. Both cases end with three deliveries.
        deliver();
        EXPECT_EQ(handler.received.size(), 3u);
    }
}

// Posts itself the same delayed message from every delivery, as a caret blink does.
class MessageReposter : public MessageHandler {
public:
    explicit MessageReposter(UIContext* context) : MessageHandler(context) {}
    void onMessageReceived(Message& message) override {
        ++deliveries;
        postMessageDelayed(message.id, nullptr, 0.5);
    }
    int deliveries = 0;
};

// The first delivery, at 1.5, may allocate and is left out of the count. The second, at 2.0,
// delivers and reposts with the counter active and must not touch the heap. The repost is due at
// 2.5, and the halves are exact in binary, so plain equality works.
TEST_F(Messages, ARepostFromDeliveryReusesTheDeliveredMessage) {
    MessageReposter blink(ui);
    backend.now = 1.0;
    blink.postMessageDelayed(7, nullptr, 0.5);
    backend.now += 0.5;
    deliver();
    backend.now += 0.5;
    test::ScopedAllocationCounter counter;
    deliver();
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(blink.deliveries, 2);
    ASSERT_NE(blink.getMessageByID(7), nullptr);
    EXPECT_EQ(ui->messageQueue.nextFireTime(), backend.now + 0.5);
}

// The first handler's message carried payload 5. If any of that stayed with a message object kept
// for reuse, the second handler would record "2:5" instead of "2".
TEST_F(Messages, AKeptMessageCarriesNothingOfItsLastPost) {
    int destroyed = 0;
    {
        Recorder first(ui);
        first.postMessage(1, std::make_unique<Payload>(5, &destroyed));
        deliver();
    }
    EXPECT_EQ(destroyed, 1) << "the payload went with its delivery";
    Recorder second(ui);
    second.postMessage(2);
    deliver();
    EXPECT_EQ(second.received, (std::vector<std::string>{"2"}));
}

// Destroying a handler withdraws its immediate and delayed messages and frees their payloads. The
// closing deliver would otherwise call a handler that no longer exists.
TEST_F(Messages, DestroyedHandlerLeavesNothingInTheQueue) {
    int destroyed = 0;
    {
        Recorder handler(ui);
        handler.postMessage(1, std::make_unique<Payload>(1, &destroyed));
        handler.postMessageDelayed(2, std::make_unique<Payload>(2, &destroyed), 1.0);
    }
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(ui->messageQueue.nextFireTime(), MessageQueue::kNoMessage);
    deliver();
}

} // namespace
} // namespace qz::testing

namespace qz::testing {
namespace {

TEST_F(Messages, LogRecordsFromAnyThreadReachTheMemorySinkInTheNextFrame) {
    ui->logger.setLevel(LogLevel::Debug);
    std::thread worker(
        [this] { ui->logger.logAt(LogLevel::Info, {}, jx::ImmutableString::fromLiteral("from a worker")); });
    // Joining before the second record fixes the order of the two, so the positions checked below
    // are certain.
    worker.join();
    ui->logger.logAt(LogLevel::Info, {}, jx::ImmutableString::fromLiteral("from the loop"));
    // Logging by itself stores nothing in the memory sink, not even from the loop's own thread;
    // the records arrive with the frame.
    EXPECT_EQ(ui->memorySink.count(), 0u);
    toolkit->frameTick();
    ASSERT_EQ(ui->memorySink.count(), 2u);
    EXPECT_EQ(ui->memorySink.recordAt(0).message.view(), "from a worker");
    EXPECT_EQ(ui->memorySink.recordAt(1).message.view(), "from the loop");
}

// Clearing the memory sink withdraws the drain message its records posted: the next record posts the one
// drain message again, and nothing drains what was cleared.
TEST_F(Messages, ClearingTheMemorySinkWithdrawsItsDrainMessage) {
    ui->logger.setLevel(LogLevel::Debug);
    ui->logger.logAt(LogLevel::Info, {}, jx::ImmutableString::fromLiteral("before the clear"));
    ASSERT_NE(ui->memorySink.getMessageByID(UILogSink::kDrainMessage), nullptr) << "a drain is posted";
    ui->memorySink.clear();
    EXPECT_EQ(ui->memorySink.getMessageByID(UILogSink::kDrainMessage), nullptr);
    ui->logger.logAt(LogLevel::Info, {}, jx::ImmutableString::fromLiteral("after the clear"));
    EXPECT_NE(ui->memorySink.getMessageByID(UILogSink::kDrainMessage), nullptr) << "posted again";
    toolkit->frameTick();
    // A count of 2 would mean that the cleared record was still drained.
    ASSERT_EQ(ui->memorySink.count(), 1u);
    EXPECT_EQ(ui->memorySink.recordAt(0).message.view(), "after the clear");
}

} // namespace
} // namespace qz::testing
