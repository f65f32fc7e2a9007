// Helpers for tests of the job queue, the pool and the watcher: the test's main thread plays the application
// thread, and waits on conditions (never on elapsed time) with generous limits for loaded machines.
#pragma once

#include "qz/base/ThreadQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace async_test {

using namespace std::chrono_literals;

// How long a condition may take before the test calls it lost. Far beyond anything a loaded two-core
// machine needs; only a real fault reaches it.
inline constexpr std::chrono::seconds kPatience{20};

// Pumps the calling (queue) thread's job queue until `done` holds; false when the patience ran out.
template <typename Predicate>
bool pumpUntil(Predicate done, std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        qz::async::ThreadQueue::pump();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
}

// Waits without pumping until `done` holds; false when the patience ran out.
template <typename Predicate>
bool waitUntil(Predicate done, std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The message a rejection carries: what() of a std::exception, "<unknown>" for anything else and
// "<none>" for no error at all.
inline std::string messageOf(std::exception_ptr error) {
    if (!error) return "<none>";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "<unknown>";
    }
}

// A one-way gate that tasks block on until the test opens it (or the patience runs out).
class Gate {
public:
    void open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            opened = true;
        }
        changed.notify_all();
    }
    bool wait() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kPatience, [this] { return opened; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool opened = false;
};

// Makes the test's thread the queue thread and leaves no posted work behind for the next test.
class QueueThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        qz::async::ThreadQueue::markThread();
        drain();
    }
    void TearDown() override { drain(); }

public:
    static void drain() {
        qz::async::ThreadQueue::pump();
        qz::async::ThreadQueue::runQueued();
    }
};

} // namespace async_test
