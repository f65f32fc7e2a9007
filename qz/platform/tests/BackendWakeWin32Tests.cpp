// The backend's loop on its own thread under the Windows waits: closures posted from other threads wake
// the sleeping application thread and run soon.
#include "qz/core/base/ThreadQueue.h"
#include "qz/platform/BackendDetached.h"
#include "qz/platform/testing/FakeWindowThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace qz::testing {
namespace {

using Clock = std::chrono::steady_clock;

TEST(BackendWake, JobsPostedByFourThreadsEachRunWithin100Milliseconds) {
    FakeWindowThread fake;
    std::atomic<bool> running{false};
    std::thread application([&] {
        BackendDetached backend(&fake, &fake, [] { return std::unique_ptr<RendererI>(new CountingRenderer); });
        detached::WindowStartInfo info;
        info.generation = fake.takeFirstSlot();
        int token = 0;
        info.nativeWindow = &token;
        backend.start(0, nullptr, info);
        running = true;
        while (backend.step()) {
        }
        backend.shutdown();
    });
    while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Let the loop settle into its unbounded wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    constexpr int kThreads = 4;
    constexpr int kJobsEach = 5;
    std::vector<std::atomic<int64_t>> latencies(kThreads * kJobsEach);
    for (auto& l : latencies) l = -1;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int j = 0; j < kJobsEach; ++j) {
                std::this_thread::sleep_for(std::chrono::milliseconds(40 + 7 * t));
                const auto posted = Clock::now();
                std::atomic<int64_t>* slot = &latencies[size_t(t * kJobsEach + j)];
                async::ThreadQueue::postFromAnyThread([slot, posted] {
                    *slot = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
                });
            }
        });
    }
    for (std::thread& p : posters) p.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    fake.pushQuit();
    application.join();
    for (size_t i = 0; i < latencies.size(); ++i) {
        EXPECT_GE(latencies[i].load(), 0) << "job " << i << " ran";
        EXPECT_LE(latencies[i].load(), 100000) << "job " << i;
    }
}

} // namespace
} // namespace qz::testing
