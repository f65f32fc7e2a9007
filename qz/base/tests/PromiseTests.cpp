// Promises: settlement from any thread, callbacks only on the queue thread and in order, then/catchError.
#include "qz/base/Promise.h"

#include "AsyncTestSupport.h"

#include "jx/Function.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using async_test::messageOf;
using qz::async::Promise;
using qz::async::PromiseStatus;
using qz::async::ThreadQueue;

// A promise whose resolve and reject the test keeps.
template <typename T>
struct Deferred {
    // Both must be declared before promise. Members are initialized in declaration order, and
    // promise's executor assigns these two while promise is being constructed; declared after it,
    // they would be initialized over the assigned values.
    typename Promise<T>::Resolve resolve;
    typename Promise<T>::Reject reject;
    // The executor writes through this, so it has to run before the constructor returns: the tests
    // call resolve or reject as soon as the Deferred exists.
    Promise<T> promise{[this](typename Promise<T>::Resolve res, typename Promise<T>::Reject rej) {
        resolve = res;
        reject = rej;
    }};
};

// The text travels as the what() of a std::runtime_error, so a test can tell by comparing strings
// which of several errors reached a handler.
std::exception_ptr errorWithText(const char* text) {
    return std::make_exception_ptr(std::runtime_error(text));
}

class Promises : public async_test::QueueThreadTest {};

TEST_F(Promises, ResolvedOnAWorkerRunsCallbacksOnlyInTheNextPumpInAttachmentOrder) {
    Deferred<bool> deferred;
    const std::thread::id queueThread = std::this_thread::get_id();
    std::vector<std::string> calls;
    std::vector<std::thread::id> callThreads;
    for (const char* name : {"first", "second", "third"}) {
        // name is captured by value because the loop variable is gone when the callback runs; the
        // two vectors are captured by reference and outlive the pump. The promise that then()
        // returns is dropped, which must not cancel the callback.
        deferred.promise.then([&, name](bool value) {
            calls.push_back(std::string(name) + (value ? ":true" : ":false"));
            callThreads.push_back(std::this_thread::get_id());
        });
    }

    // Joining before the checks means resolve() has fully returned, so an empty list shows that
    // the worker ran no callback, and the reads below don't race with it.
    std::thread([&deferred] { deferred.resolve(true); }).join();
    EXPECT_TRUE(calls.empty());
    // The settlement itself waits for the queue, not just the callbacks: a resolve() made on
    // another thread leaves the status unchanged until the pump.
    EXPECT_EQ(deferred.promise.status(), PromiseStatus::Pending) << "settled off the queue thread";

    ThreadQueue::pump();
    // Comparing the whole list proves order and count together. It also means callThreads holds
    // three ids, so the loop below can't pass by being empty.
    EXPECT_EQ(calls, (std::vector<std::string>{"first:true", "second:true", "third:true"}));
    for (const std::thread::id& id : callThreads)
        EXPECT_EQ(id, queueThread);
}

TEST_F(Promises, RejectedOnAWorkerDeliversTheSameErrorOnTheQueueThread) {
    Deferred<void> deferred;
    std::string seen;
    bool sawQueueThread = false;
    deferred.promise.catchError([&](std::exception_ptr error) {
        seen = messageOf(error);
        sawQueueThread = ThreadQueue::isQueueThread();
    });
    std::thread([&deferred] { deferred.reject(errorWithText("worker failed")); }).join();
    // The worker has been joined, so an empty string here means the error is still waiting for the
    // queue thread.
    EXPECT_TRUE(seen.empty());
    ThreadQueue::pump();
    EXPECT_EQ(seen, "worker failed");
    EXPECT_TRUE(sawQueueThread);
}

// Makes the calls of each row in order before running the queue, then checks that the first one
// decided status and value and that the later one had no effect.
TEST_F(Promises, FirstSettlementWins) {
    enum Step { ResolveOne, ResolveTwo, Reject };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        PromiseStatus status;
        int value; // when resolved
    };
    const Case cases[] = {
        {"resolve twice", {ResolveOne, ResolveTwo}, PromiseStatus::Resolved, 1},
        {"resolve after reject", {Reject, ResolveOne}, PromiseStatus::Rejected, 0},
        {"reject after resolve", {ResolveTwo, Reject}, PromiseStatus::Resolved, 2},
    };
    for (const Case& c : cases) {
        Deferred<int> deferred;
        int successes = 0;
        int failures = 0;
        int value = 0;
        // Registering both callbacks on the state itself lets one registration count either
        // outcome, with no derived promise in between.
        deferred.promise.state()->addCallbacks(
            [&](int v) {
                ++successes;
                value = v;
            },
            [&](std::exception_ptr) { ++failures; });
        for (Step step : c.steps) {
            if (step == ResolveOne) deferred.resolve(1);
            if (step == ResolveTwo) deferred.resolve(2);
            if (step == Reject) deferred.reject(errorWithText("no"));
        }
        ThreadQueue::runQueued();
        EXPECT_EQ(deferred.promise.status(), c.status) << c.name;
        // The sum catches a second delivery of either kind. For "reject after resolve", successes
        // is 1 with value 2 and failures stays 0; a late rejection that got through would make the
        // sum 2.
        EXPECT_EQ(successes + failures, 1) << c.name;
        if (c.status == PromiseStatus::Resolved) {
            EXPECT_EQ(value, c.value) << c.name;
        }
    }
}

// The promise from catchError() resolves in both rows: a handler that returns normally has dealt
// with the failure, and a success passes by without calling it.
TEST_F(Promises, CatchErrorEndsAFailureAndIgnoresASuccess) {
    struct Case {
        const char* name;
        bool reject;
        int handlerCalls;
    };
    const Case cases[] = {{"rejected", true, 1}, {"resolved", false, 0}};
    for (const Case& c : cases) {
        Deferred<bool> deferred;
        int handlerCalls = 0;
        std::string handled;
        Promise<void> caught = deferred.promise.catchError([&](std::exception_ptr error) {
            ++handlerCalls;
            handled = messageOf(error);
        });
        if (c.reject) {
            deferred.reject(errorWithText("bad header"));
        } else {
            deferred.resolve(true);
        }
        // The handler holds references to this iteration's locals, so the queue has to be run
        // before they go out of scope.
        ThreadQueue::runQueued();
        EXPECT_EQ(handlerCalls, c.handlerCalls) << c.name;
        if (c.reject) {
            EXPECT_EQ(handled, "bad header");
        }
        EXPECT_EQ(caught.status(), PromiseStatus::Resolved) << c.name;
    }
}

// Two errors are in play: "first" reaches the first handler, whose own exception then replaces it.
// The second handler, attached to caught, must see "handler broke".
TEST_F(Promises, ThrowingCatchHandlerRejectsTheNewPromise) {
    Deferred<void> deferred;
    Promise<void> caught =
        deferred.promise.catchError([](std::exception_ptr) { throw std::runtime_error("handler broke"); });
    std::string seen;
    caught.catchError([&seen](std::exception_ptr error) { seen = messageOf(error); });
    deferred.reject(errorWithText("first"));
    ThreadQueue::runQueued();
    EXPECT_EQ(caught.status(), PromiseStatus::Rejected);
    EXPECT_EQ(seen, "handler broke");
}

// A rejected source skips the continuation and hands its error to next unchanged; an exception
// from the continuation becomes next's error instead of escaping into the queue.
TEST_F(Promises, ThenForwardsRejectionsAndCatchesWhatItsContinuationThrows) {
    struct Case {
        const char* name;
        bool rejectSource;
        bool continuationThrows;
        const char* expectedError;
        bool continuationCalled;
    };
    const Case cases[] = {
        {"rejected source", true, false, "source failed", false},
        {"continuation throws", false, true, "continuation failed", true},
        {"plain success", false, false, nullptr, true},
    };
    for (const Case& c : cases) {
        Deferred<bool> deferred;
        bool called = false;
        Promise<void> next = deferred.promise.then([&called, &c](bool) {
            called = true;
            if (c.continuationThrows) throw std::runtime_error("continuation failed");
        });
        std::string seen;
        // The handler sits on next rather than on the source, so seen shows what then() passed on
        // and stays empty after a plain success.
        next.catchError([&seen](std::exception_ptr error) { seen = messageOf(error); });
        if (c.rejectSource) {
            deferred.reject(errorWithText("source failed"));
        } else {
            deferred.resolve(true);
        }
        ThreadQueue::runQueued();
        EXPECT_EQ(called, c.continuationCalled) << c.name;
        // A null expectedError marks the row that must succeed; it also keeps the null pointer out
        // of the string comparison.
        if (c.expectedError) {
            EXPECT_EQ(next.status(), PromiseStatus::Rejected) << c.name;
            EXPECT_EQ(seen, c.expectedError) << c.name;
        } else {
            EXPECT_EQ(next.status(), PromiseStatus::Resolved) << c.name;
            EXPECT_TRUE(seen.empty()) << c.name;
        }
    }
}

TEST_F(Promises, ThenChainsValues) {
    Deferred<int> deferred;
    int result = 0;
    // Each then() yields a promise for its continuation's return value: 5 becomes 15, then 16,
    // which the last link stores. One runQueued() has to carry the value through all three links.
    deferred.promise.then([](int v) { return v * 3; })
        .then([](int v) { return v + 1; })
        .then([&result](int v) { result = v; });
    deferred.resolve(5);
    ThreadQueue::runQueued();
    EXPECT_EQ(result, 16);
}

TEST_F(Promises, CallbacksOnASettledPromiseAreQueuedBehindEarlierJobs) {
    Deferred<int> deferred;
    deferred.resolve(7);
    // Running the queue here finishes the settlement, so the then() below meets a promise that is
    // already resolved and has no pending work.
    ThreadQueue::runQueued();

    std::vector<std::string> order;
    ThreadQueue::post([&order] { order.push_back("earlier job"); });
    // Even with the value at hand, then() must not call back at once: the callback joins the end
    // of the queue, behind the job posted just before.
    deferred.promise.then([&order](int v) { order.push_back("callback " + std::to_string(v)); });
    EXPECT_TRUE(order.empty()) << "ran during the attachment";
    ThreadQueue::runQueued();
    EXPECT_EQ(order, (std::vector<std::string>{"earlier job", "callback 7"}));
}

TEST_F(Promises, ThrowingOrEmptyExecutorRejects) {
    // The constructor turns the executor's exception into a rejection instead of letting it out.
    // The handler is attached afterwards and still receives the error.
    Promise<bool> thrown(
        [](Promise<bool>::Resolve, Promise<bool>::Reject) { throw std::runtime_error("executor failed"); });
    std::string seen;
    thrown.catchError([&seen](std::exception_ptr error) { seen = messageOf(error); });
    ThreadQueue::runQueued();
    EXPECT_EQ(thrown.status(), PromiseStatus::Rejected);
    EXPECT_EQ(seen, "executor failed");

    jx::Function<void(Promise<bool>::Resolve, Promise<bool>::Reject)> empty;
    Promise<bool> fromEmpty(empty);
    // Checked without running the queue: the rejection for an empty function is already in place
    // when the constructor returns.
    EXPECT_EQ(fromEmpty.status(), PromiseStatus::Rejected);
}

TEST_F(Promises, UnsettledStateDestroysItsCallbacksUncalled) {
    // Reports its own destruction through a flag that must outlive it. It is held by shared_ptr
    // because copying a Token by value would set the flag as soon as a temporary died.
    struct Token {
        explicit Token(bool* destroyed) : destroyed(destroyed) {}
        ~Token() { *destroyed = true; }
        bool* destroyed;
    };
    bool destroyed = false;
    bool called = false;
    {
        Deferred<void> deferred;
        auto token = std::make_shared<Token>(&destroyed);
        deferred.promise.then([token, &called] { called = true; });
        // From here the callback holds the last reference, so the flag tells whether the pending
        // promise still keeps its callback alive.
        token.reset();
        EXPECT_FALSE(destroyed);
    }
    // Runs whatever the destruction may have queued, so that a callback posted by a dying promise
    // would show up in called.
    ThreadQueue::runQueued();
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(called);
}

} // namespace
