// The edit ring: filling, overflow with collapsing performs, draining in order; and the core's UI tick
// that hands the queued edits and restart requests to the host's handler.
#include "plugin/EditRing.h"
#include "plugin/PluginCore.h"

#include "CoreTestSupport.h"
#include "plugin/vst3/testing/HostObjects.h"
#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

using Call = testhost::ComponentHandler::Call;
using CallKind = testhost::ComponentHandler::Kind;
using HostCallOf = testhost::ComponentHandler::Call;

qza::EditMessage editMsg(uint16_t index, uint8_t kind, float value) {
    qza::EditMessage m;
    m.paramIndex = index;
    m.kind = kind;
    m.value = value;
    return m;
}

// Takes only what pop hands over and does not call flushOverflow itself, so a test that wants the
// waiting messages must flush them into the ring first.
std::vector<qza::EditMessage> drainRing(qza::EditRing& ring) {
    std::vector<qza::EditMessage> out;
    qza::EditMessage m;
    while (ring.pop(&m))
        out.push_back(m);
    return out;
}

constexpr uint8_t kEditBegin = qza::EditMessage::kBegin;
constexpr uint8_t kEditPerform = qza::EditMessage::kPerform;
constexpr uint8_t kEditEnd = qza::EditMessage::kEnd;

} // namespace

// The parameter index cycles through 0 to 6, so no two neighbouring performs belong to the same
// parameter and none could be merged. The size therefore has to reach the full capacity before the
// next push, for parameter 9, lands in the overflow.
TEST(EditRing, FillsExactlyThenOverflows) {
    auto ring = std::make_unique<qza::EditRing>();
    for (uint32_t i = 0; i < qza::EditRing::kCapacity; ++i)
        ring->push(editMsg(static_cast<uint16_t>(i % 7), kEditPerform, float(i)));
    EXPECT_EQ(ring->size(), qza::EditRing::kCapacity);
    EXPECT_EQ(ring->overflowSize(), 0u);
    ring->push(editMsg(9, kEditPerform, 1.0f));
    EXPECT_EQ(ring->size(), qza::EditRing::kCapacity);
    EXPECT_EQ(ring->overflowSize(), 1u);
}

// With the ring full, each row pushes a sequence and checks what waits in the overflow.
TEST(EditRing, OverflowCollapsesOnlyConsecutivePerformsOfOneParameter) {
    // `pushed` is sent once the ring is full; `waiting` is what must be left in the overflow
    // afterwards, in order.
    struct Case {
        const char* name;
        std::vector<qza::EditMessage> pushed;
        std::vector<qza::EditMessage> waiting;
    };
    std::vector<qza::EditMessage> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(editMsg(3, kEditPerform, float(i)));
    std::vector<qza::EditMessage> interrupted = hundred;
    // Lands between the values 49 and 50. The first fifty performs then collapse to 49, parameter
    // 4 waits on its own, and the rest collapse to 99, which makes three waiting messages.
    interrupted.insert(interrupted.begin() + 50, editMsg(4, kEditPerform, -1.0f));
    const Case cases[] = {
        {"100 performs of one parameter", hundred, {editMsg(3, kEditPerform, 99.0f)}},
        {"another parameter in between",
         interrupted,
         {editMsg(3, kEditPerform, 49.0f), editMsg(4, kEditPerform, -1.0f), editMsg(3, kEditPerform, 99.0f)}},
        {"begin and end are never merged",
         {editMsg(3, kEditBegin, 0), editMsg(3, kEditBegin, 0), editMsg(3, kEditEnd, 0),
          editMsg(3, kEditEnd, 0)},
         {editMsg(3, kEditBegin, 0), editMsg(3, kEditBegin, 0), editMsg(3, kEditEnd, 0),
          editMsg(3, kEditEnd, 0)}},
        {"a perform after an end starts anew",
         {editMsg(3, kEditPerform, 1), editMsg(3, kEditEnd, 0), editMsg(3, kEditPerform, 2)},
         {editMsg(3, kEditPerform, 1), editMsg(3, kEditEnd, 0), editMsg(3, kEditPerform, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a fresh ring filled to the brim. The filler consists of begins for
        // parameter 0, which none of the rows use, so a pushed perform has nothing in it to merge
        // with.
        auto ring = std::make_unique<qza::EditRing>();
        for (uint32_t i = 0; i < qza::EditRing::kCapacity; ++i)
            ring->push(editMsg(0, kEditBegin, 0.0f));
        for (const auto& m : c.pushed)
            ring->push(m);
        ASSERT_EQ(ring->overflowSize(), c.waiting.size());
        // Drain the filler, then let the overflow through.
        for (uint32_t i = 0; i < qza::EditRing::kCapacity; ++i) {
            qza::EditMessage m;
            ASSERT_TRUE(ring->pop(&m));
        }
        // Comes after the filler is popped, because waiting messages can only move into the ring
        // once it has room.
        ring->flushOverflow();
        const auto got = drainRing(*ring);
        // Must stop the test on a mismatch: the loop below indexes `waiting` by the size of `got`.
        ASSERT_EQ(got.size(), c.waiting.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].paramIndex, c.waiting[i].paramIndex) << i;
            EXPECT_EQ(got[i].kind, c.waiting[i].kind) << i;
            EXPECT_EQ(got[i].value, c.waiting[i].value) << i;
        }
    }
}

TEST(EditRing, FreedSpaceTakesOverflowMessagesBeforeTheNewOne) {
    auto ring = std::make_unique<qza::EditRing>();
    for (uint32_t i = 0; i < qza::EditRing::kCapacity; ++i)
        ring->push(editMsg(0, kEditPerform, float(i)));
    // Two begins, which never collapse, so both stay in the overflow as separate messages.
    ring->push(editMsg(1, kEditBegin, 0.0f));
    ring->push(editMsg(2, kEditBegin, 0.0f));
    qza::EditMessage m;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ring->pop(&m));
    ring->push(editMsg(3, kEditEnd, 0.0f)); // three free slots: both waiting ones, then this one
    EXPECT_EQ(ring->overflowSize(), 0u);
    const auto got = drainRing(*ring);
    ASSERT_EQ(got.size(), qza::EditRing::kCapacity);
    // Popping three leaves capacity - 3 fillers; two waiting messages and the new one fill the
    // ring again. The last filler, whose value is capacity - 1, is therefore fourth from the end,
    // followed by parameters 1, 2 and 3.
    EXPECT_EQ(got[got.size() - 4].value, float(qza::EditRing::kCapacity - 1));
    EXPECT_EQ(got[got.size() - 3].paramIndex, 1);
    EXPECT_EQ(got[got.size() - 2].paramIndex, 2);
    EXPECT_EQ(got[got.size() - 1].paramIndex, 3);
}

// Five rounds of 700 push 3500 messages through one ring, emptying it after each round. Every
// round expects all 700 back without a flush, so each batch has to fit in the ring. The value is a
// running number that carries on across rounds and exposes a lost or reordered message.
TEST(EditRing, CountersRunPastTheCapacityInOrder) {
    auto ring = std::make_unique<qza::EditRing>();
    uint32_t next = 0;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 700; ++i)
            ring->push(editMsg(0, kEditEnd, float(next + i)));
        const auto got = drainRing(*ring);
        ASSERT_EQ(got.size(), 700u);
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i].value, float(next + i));
        next += 700;
    }
}

// Gives each test its own initialized core and an empty recording handler. A failed initialization
// in SetUp keeps the test body from running.
class UiTickTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core.initialize(valdora::getDescriptor(), coretest::makeRecording)); }
    qza::PluginCore core;
    testhost::ComponentHandler handler;
};

TEST_F(UiTickTest, EditsReachTheHandlerAsNormalizedValuesInOrder) {
    core.beginEdit(0);
    // The Threshold runs from -40 to 0 dB, so -10 becomes 30 / 40 = 0.75. The 5 below is clamped
    // to 0 dB and becomes 1.0.
    core.performEdit(0, -10.0f);
    core.performEdit(0, 5.0f); // clamped to the range
    core.endEdit(0);
    core.beginEdit(1);
    // Ratio has two steps, that is plain values 0, 1 and 2: 1.4 rounds to 1, which is 0.5
    // normalized.
    core.performEdit(1, 1.4f); // stepped: rounded to the step
    core.endEdit(1);
    core.performEdit(99, 1.0f); // outside the table
    core.uiTick(&handler);
    const std::vector<Call> expected = {
        {CallKind::Begin, 0, 0.0}, {CallKind::Perform, 0, 0.75}, {CallKind::Perform, 0, 1.0},
        {CallKind::End, 0, 0.0},   {CallKind::Begin, 1, 0.0},    {CallKind::Perform, 1, 0.5},
        {CallKind::End, 1, 0.0},
    };
    EXPECT_EQ(handler.calls, expected);
    // The edits also reach the store, already rounded or clamped, so the store and the host agree
    // on the value.
    EXPECT_EQ(core.store().plain(1), 1.0f);
    EXPECT_EQ(core.store().normalized(0), 1.0f);
    EXPECT_EQ(core.editRing().size(), 0u);
}

TEST_F(UiTickTest, WithoutAHandlerEditsStayQueued) {
    core.beginEdit(4);
    core.performEdit(4, 7.5f);
    core.endEdit(4);
    core.uiTick(nullptr);
    // Begin, perform and end all remain; a tick with no handler must not consume them, or the host
    // would miss the gesture.
    EXPECT_EQ(core.editRing().size(), 3u);
    core.uiTick(&handler);
    ASSERT_EQ(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls[1], (Call{CallKind::Perform, 4, 0.5}));
}

TEST_F(UiTickTest, RestartBitZeroAsksOnceAndOnlyWithAHandler) {
    struct Case {
        const char* name;
        uint32_t bits;
        bool withHandler;
        size_t restarts;
    };
    const Case cases[] = {
        {"bit 0", qza::PluginCore::kRestartLatency, true, 1},
        {"bit 0 with others", 0x7, true, 1},
        {"other bits only", 0x6, true, 0},
        {"no handler", qza::PluginCore::kRestartLatency, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler is shared by all rows, so calls from the previous row have to go first.
        handler.calls.clear();
        core.requestRestart(c.bits);
        // The request is taken even when the handler is null. In the "no handler" row the second
        // tick does have one and still reports nothing, unlike queued edits, which wait for a
        // handler.
        core.uiTick(c.withHandler ? &handler : nullptr);
        core.uiTick(&handler); // the word was taken by the first tick
        const std::vector<Call> once(c.restarts, Call{CallKind::Restart, 8, 0.0});
        EXPECT_EQ(handler.calls, once);
    }
}

TEST_F(UiTickTest, EveryTickGivesTheProcessorItsIdleCall) {
    struct IdleCounter : coretest::RecordingProcessor {
        void idle(qza::PluginCore&) override { ++idles; }
        int idles = 0;
    };
    qza::PluginCore counted;
    ASSERT_TRUE(counted.initialize(valdora::getDescriptor(),
                                   [] { return std::unique_ptr<qza::Processor>(new IdleCounter); }));
    // A null handler holds back the edits but not the idle call, so this tick counts too.
    counted.uiTick(nullptr);
    counted.uiTick(&handler);
    EXPECT_EQ(static_cast<IdleCounter*>(counted.processor())->idles, 2);
    // Never initialized, so it has no processor to call; the tick has to cope with that and leave
    // the handler untouched.
    qza::PluginCore empty;
    empty.uiTick(&handler); // no processor, nothing queued
    EXPECT_TRUE(handler.calls.empty());
}

TEST(EditRingAllocation, PushesWithRoomAllocateNothing) {
    // Created outside the measured lambda, so the ring's own allocation is not counted. Inside,
    // the pushes fill the ring exactly and never reach the overflow; the last one reuses a slot
    // freed by the drain.
    auto ring = std::make_unique<qza::EditRing>();
    const uint64_t allocations = qz::test::allocationsDuring([&] {
        for (uint32_t i = 0; i < qza::EditRing::kCapacity; ++i)
            ring->push(editMsg(static_cast<uint16_t>(i & 3), kEditPerform, float(i)));
        qza::EditMessage m;
        while (ring->pop(&m)) {
        }
        ring->push(editMsg(1, kEditBegin, 0.0f));
    });
    EXPECT_EQ(allocations, 0u);
}

// The editor pushes random gestures while the host's UI thread ticks: everything arrives in order and
// balanced; only performs that the overflow collapsed are missing, and each gesture's last value arrives.
TEST(EditRingThreads, RandomGesturesArriveInOrderWhileTheHostTicks) {
    qza::PluginCore core;
    ASSERT_TRUE(core.initialize(valdora::getDescriptor(), coretest::makeRecording));
    testhost::ComponentHandler handler;
    struct Gesture {
        uint32_t id;
        std::vector<double> performs; // normalized, as sent
    };
    std::vector<Gesture> sent;
    std::atomic<bool> producerDone{false};

    std::thread host([&] {
        for (;;) {
            // Read before the tick, not after. Once it reads true, every push has already
            // happened, so the tick that follows sees them all. Checked after the tick, the flag
            // could hide edits pushed in between, and the loop would end without delivering them.
            const bool last = producerDone.load(std::memory_order_acquire);
            core.uiTick(&handler);
            if (last) break;
            std::this_thread::yield();
        }
    });
    {
        // The fixed seed repeats the same gestures on each run; only the interleaving of the
        // threads varies.
        std::mt19937 random(4242);
        const int32_t continuous[] = {0, 4, 6,
                                      7}; // the continuous parameters: Threshold, Makeup, SC Filter, Mix
        for (int g = 0; g < 3000; ++g) {
            const int32_t index = continuous[random() % 4];
            const qza::ParamSpec& spec = *core.store().spec(index);
            // The host is told ids, while the edit calls take table indexes, and the two differ at
            // the end of the table: index 6 has id 7 and index 7 has id 8.
            Gesture gesture{static_cast<uint32_t>(spec.id), {}};
            core.beginEdit(index);
            // Between 1 and 20, never zero, so the check of the last value can rely on
            // `performs.back()`.
            const int performs = 1 + int(random() % 20);
            for (int k = 0; k < performs; ++k) {
                const float t = float(random() % 1000) / 999.0f;
                const float plain = spec.minValue + t * (spec.maxValue - spec.minValue);
                core.performEdit(index, plain);
                // Goes through the store's own clamping and conversion so that the value matches
                // what the host receives exactly; the comparison below uses no tolerance.
                gesture.performs.push_back(
                    core.store().plainToNormalized(index, core.store().clampAndQuantize(index, plain)));
            }
            core.endEdit(index);
            sent.push_back(std::move(gesture));
        }
        // What still waits in the overflow goes in as the host frees room.
        while (core.editRing().overflowSize() > 0) {
            // No further push will carry the waiting messages along, so this thread flushes them
            // itself. It must finish before the flag is set, because the host thread stops after
            // one more tick.
            core.editRing().flushOverflow();
            std::this_thread::yield();
        }
        producerDone.store(true, std::memory_order_release);
    }
    // The handler's calls are written by the host thread and may be read here only after the join.
    host.join();

    size_t at = 0;
    for (size_t g = 0; g < sent.size(); ++g) {
        SCOPED_TRACE(g);
        const Gesture& gesture = sent[g];
        ASSERT_LT(at, handler.calls.size());
        ASSERT_EQ(handler.calls[at], (HostCallOf{CallKind::Begin, gesture.id, 0.0}));
        ++at;
        size_t next = 0; // received performs must be a subsequence of the sent ones
        // Lies outside the normalized range, so a gesture whose performs all went missing fails
        // the comparison with the last value.
        double lastValue = -1.0;
        while (at < handler.calls.size() && handler.calls[at].kind == CallKind::Perform) {
            ASSERT_EQ(handler.calls[at].id, gesture.id);
            // Skips sent values that were collapsed. With 0.1, 0.4, 0.9 sent and 0.4, 0.9
            // received, the first search passes over 0.1 and the second matches at once. `next`
            // never moves back, so a value arriving out of order runs off the end.
            while (next < gesture.performs.size() && gesture.performs[next] != handler.calls[at].value)
                ++next;
            ASSERT_LT(next, gesture.performs.size()) << "a perform that was not sent, or out of order";
            ++next;
            lastValue = handler.calls[at].value;
            ++at;
        }
        EXPECT_EQ(lastValue, gesture.performs.back());
        ASSERT_LT(at, handler.calls.size());
        ASSERT_EQ(handler.calls[at], (HostCallOf{CallKind::End, gesture.id, 0.0}));
        ++at;
    }
    // Nothing may follow the end of the last gesture.
    EXPECT_EQ(at, handler.calls.size());
}
