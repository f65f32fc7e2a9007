// jx::Signal and jx::Slot: call order, and a walk that survives slots connected, disconnected or
// destroyed (and the signal destroyed) by the callbacks it calls.
#include "jx/Signal.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// A receiver owning its slot; `action` runs inside the callback to change the world under the walk.
struct Receiver {
    Receiver(std::string name, Log* log) : name(std::move(name)), log(log) {
        slot.setCallback(this, &Receiver::onSignal);
    }

    void onSignal(int value) {
        log->push_back(name + std::to_string(value));
        if (!action) return;
        // The action may destroy this receiver, and with it `action`: run a copy.
        jx::Function<void()> run = action;
        run();
    }

    std::string name;
    Log* log;
    jx::Function<void()> action;
    jx::Slot<int> slot;
};

class SignalWalk : public ::testing::Test {
protected:
    // Receivers A, B, C connected in that order, plus D, not connected.
    void SetUp() override {
        for (const char* name : {"A", "B", "C", "D"})
            receivers.push_back(std::make_unique<Receiver>(name, &log));
        for (int i = 0; i < 3; ++i)
            receivers[i]->slot.connect(&signal);
    }

    // Back to the state SetUp makes, for the next case of a table.
    void restart() {
        receivers.clear();
        SetUp();
    }

    Receiver& r(char name) { return *receivers[name - 'A']; }

    Log emit(int value) {
        log.clear();
        signal.emit(value);
        return log;
    }

    Log log;
    jx::Signal<int> signal;
    std::vector<std::unique_ptr<Receiver>> receivers;
};

TEST_F(SignalWalk, CallsSlotsInConnectionOrder) {
    EXPECT_EQ(emit(1), (Log{"A1", "B1", "C1"}));
    r('B').slot.connect(&signal); // already connected there: stays in place
    EXPECT_EQ(emit(2), (Log{"A2", "B2", "C2"}));
    r('B').slot.disconnect();
    EXPECT_EQ(emit(3), (Log{"A3", "C3"}));
    r('B').slot.connect(&signal);
    EXPECT_EQ(emit(4), (Log{"A4", "C4", "B4"}));
}

TEST_F(SignalWalk, ConnectingElsewhereLeavesTheFirstSignal) {
    jx::Signal<int> other;
    r('A').slot.connect(&other);
    EXPECT_EQ(r('A').slot.getSignal(), &other);
    EXPECT_EQ(emit(1), (Log{"B1", "C1"}));
    log.clear();
    other.emit(2);
    EXPECT_EQ(log, (Log{"A2"}));
    r('A').slot.connect(nullptr);
    EXPECT_FALSE(r('A').slot.isConnected());
    EXPECT_TRUE(other.isEmpty());
}

TEST_F(SignalWalk, SlotWithoutCallbackIsSkippedButStaysConnected) {
    jx::Slot<int> bare;
    bare.connect(&signal);
    r('D').slot.connect(&signal);
    EXPECT_FALSE(bare.hasCallback());
    EXPECT_EQ(emit(1), (Log{"A1", "B1", "C1", "D1"}));
    EXPECT_TRUE(bare.isConnected());
}

TEST_F(SignalWalk, SetCallbackKeepsTheConnection) {
    struct Other {
        Log* log;
        void hear(int value) { log->push_back("other" + std::to_string(value)); }
    } other{&log};
    r('B').slot.setCallback(&other, &Other::hear);
    EXPECT_TRUE(r('B').slot.isConnected());
    EXPECT_EQ(emit(1), (Log{"A1", "other1", "C1"}));
}

TEST_F(SignalWalk, DisconnectDuringEmission) {
    struct Case {
        char actor;
        char target;
        Log expected;
    };
    const Case cases[] = {
        {'A', 'B', {"A1", "C1"}},       // the next slot
        {'A', 'C', {"A1", "B1"}},       // the last slot, further on
        {'A', 'A', {"A1", "B1", "C1"}}, // itself
        {'B', 'A', {"A1", "B1", "C1"}}, // one already called
        {'C', 'C', {"A1", "B1", "C1"}}, // the last slot itself
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.actor) + " disconnects " + c.target);
        restart();
        Receiver* target = &r(c.target);
        r(c.actor).action = [target] { target->slot.disconnect(); };
        EXPECT_EQ(emit(1), c.expected);
        EXPECT_FALSE(target->slot.isConnected());
        r(c.actor).action = nullptr;
        Log remaining;
        for (char name : {'A', 'B', 'C'}) {
            if (name != c.target) remaining.push_back(std::string(1, name) + "2");
        }
        EXPECT_EQ(emit(2), remaining);
    }
}

TEST_F(SignalWalk, ReceiverDestroyedDuringEmission) {
    struct Case {
        char actor;
        char target;
        Log expected;
    };
    const Case cases[] = {
        {'A', 'B', {"A1", "C1"}},       {'A', 'C', {"A1", "B1"}},
        {'B', 'B', {"A1", "B1", "C1"}}, // a receiver destroying itself
        {'C', 'C', {"A1", "B1", "C1"}}, {'C', 'A', {"A1", "B1", "C1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.actor) + " destroys " + c.target);
        restart();
        auto* owner = &receivers[c.target - 'A'];
        r(c.actor).action = [owner] { owner->reset(); };
        EXPECT_EQ(emit(1), c.expected);
        EXPECT_EQ(*owner, nullptr);
        // The list is still whole: every survivor is called once, and a newcomer lands last.
        r('D').slot.connect(&signal);
        Log expected;
        for (char name : {'A', 'B', 'C', 'D'}) {
            if (name == c.target) continue;
            expected.push_back(std::string(1, name) + "2");
        }
        for (auto& receiver : receivers) {
            if (receiver) receiver->action = nullptr;
        }
        EXPECT_EQ(emit(2), expected);
    }
}

TEST_F(SignalWalk, SlotConnectedDuringEmission) {
    // Appended while a later slot is still to come: called in the same emission.
    r('A').action = [this] { r('D').slot.connect(&signal); };
    EXPECT_EQ(emit(1), (Log{"A1", "B1", "C1", "D1"}));

    // Appended by the last slot: left for the next emission.
    r('D').slot.disconnect();
    r('A').action = nullptr;
    r('C').action = [this] { r('D').slot.connect(&signal); };
    EXPECT_EQ(emit(2), (Log{"A2", "B2", "C2"}));
    r('C').action = nullptr;
    EXPECT_EQ(emit(3), (Log{"A3", "B3", "C3", "D3"}));
}

TEST_F(SignalWalk, SlotMovedToTheEndDuringEmissionIsCalledOnce) {
    // B, next in line, is reconnected behind C: it is called after C, not twice and not skipped.
    r('A').action = [this] {
        r('B').slot.disconnect();
        r('B').slot.connect(&signal);
    };
    EXPECT_EQ(emit(1), (Log{"A1", "C1", "B1"}));
}

TEST_F(SignalWalk, NestedEmissionsBothFinish) {
    int depth = 0;
    r('A').action = [this, &depth] {
        if (depth++ > 0) return;
        signal.emit(2);
    };
    EXPECT_EQ(emit(1), (Log{"A1", "A2", "B2", "C2", "B1", "C1"}));
}

TEST_F(SignalWalk, DisconnectInsideNestedEmissionReachesTheOuterWalk) {
    int depth = 0;
    r('A').action = [this, &depth] {
        if (depth++ > 0) return;
        signal.emit(2);
    };
    // B removes C during the inner walk; the outer walk, which had not reached C yet, skips it too.
    r('B').action = [this] { r('C').slot.disconnect(); };
    EXPECT_EQ(emit(1), (Log{"A1", "A2", "B2", "B1"}));
}

TEST_F(SignalWalk, ReferenceArgumentIsShared) {
    struct Adder {
        jx::Slot<int&> slot;
        void add(int& total) { total += 5; }
    } adders[3];
    jx::Signal<int&> sum;
    for (Adder& adder : adders) {
        adder.slot.setCallback(&adder, &Adder::add);
        adder.slot.connect(&sum);
    }
    int total = 1;
    sum.emit(total);
    EXPECT_EQ(total, 16);
}

TEST_F(SignalWalk, ThrowingCallbackLeavesTheSignalUsable) {
    r('B').action = [] { throw std::runtime_error("boom"); };
    EXPECT_THROW(emit(1), std::runtime_error);
    EXPECT_EQ(log, (Log{"A1", "B1"}));
    r('B').action = nullptr;
    // A stale iterator from the aborted walk would be written to here.
    receivers[0].reset();
    EXPECT_EQ(emit(2), (Log{"B2", "C2"}));
}

TEST(Signal, WorksWithoutArguments) {
    struct Ticker {
        int ticks = 0;
        jx::Slot<> slot;
        void tick() { ++ticks; }
    } ticker;
    jx::Signal<> frame;
    ticker.slot.setCallback(&ticker, &Ticker::tick);
    ticker.slot.connect(&frame);
    frame.emit();
    frame.emit();
    EXPECT_EQ(ticker.ticks, 2);
}

TEST(Signal, DestroyedSignalLeavesSlotsDisconnectedWithCallbacks) {
    Log log;
    Receiver a("A", &log);
    Receiver b("B", &log);
    {
        jx::Signal<int> doomed;
        a.slot.connect(&doomed);
        b.slot.connect(&doomed);
    }
    for (Receiver* receiver : {&a, &b}) {
        EXPECT_FALSE(receiver->slot.isConnected());
        EXPECT_TRUE(receiver->slot.hasCallback());
    }
    jx::Signal<int> next;
    b.slot.connect(&next);
    a.slot.connect(&next);
    next.emit(7);
    EXPECT_EQ(log, (Log{"B7", "A7"}));
}

// A signal that a callback may destroy, with receivers A and B connected in that order.
class SignalDestruction : public ::testing::Test {
protected:
    SignalDestruction() {
        a.slot.connect(signal.get());
        b.slot.connect(signal.get());
    }

    Log log;
    std::unique_ptr<jx::Signal<int>> signal = std::make_unique<jx::Signal<int>>();
    Receiver a{"A", &log};
    Receiver b{"B", &log};
};

TEST_F(SignalDestruction, DestroyedByItsOwnCallback) {
    a.action = [this] { signal.reset(); };
    signal->emit(1);
    EXPECT_EQ(log, (Log{"A1"}));
    EXPECT_FALSE(a.slot.isConnected());
    EXPECT_FALSE(b.slot.isConnected());
}

TEST_F(SignalDestruction, DestroyedInsideNestedEmission) {
    b.action = [this] { signal.reset(); };
    a.action = [this] {
        a.action = nullptr;
        signal->emit(2);
    };
    signal->emit(1);
    // Inner walk: A2, B2 (destroys the signal); the outer walk stops where it was.
    EXPECT_EQ(log, (Log{"A1", "A2", "B2"}));
}

} // namespace
