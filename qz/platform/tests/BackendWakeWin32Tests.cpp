// The backend's loop on its own thread under the Windows waits: closures posted from other threads wake
// the application thread out of a wait that has no time limit, so a job that runs at all was woken for.
#include "qz/base/ThreadQueue.h"
#include "qz/core/ToolkitContext.h"
#include "qz/platform/BackendDetached.h"
#include "qz/platform/testing/FakeWindowThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qz::testing {
namespace {

// Bounds the test's own waits, so that a lost wake-up fails the test instead of hanging it; the loop's
// wait itself has no limit.
constexpr auto kGiveUpAfter = std::chrono::minutes(1);

// What the application thread's loop tells the test: before each step, the wait that step's event wait
// may block for; and which jobs ran.
class WakeLoopLog {
public:
    void beforeStep(int32_t wait) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            nextWait_ = wait;
            ++steps_;
        }
        changed_.notify_all();
    }
    // On the loop's thread, inside a step.
    void jobRan() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++jobsRun_;
            stepOfLastJob_ = steps_;
        }
        changed_.notify_all();
    }
    // Waits until the loop, having finished the step that ran the last job, is about to block, or blocks,
    // in a wait without a time limit: from then on only an event can make it step again. (Until that step
    // ends, a post finds the loop awake and needs no wake-up.)
    bool awaitUnboundedWait() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kGiveUpAfter,
                                 [&] { return steps_ > stepOfLastJob_ && nextWait_ == kNoWait; });
    }
    bool awaitJobsRun(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kGiveUpAfter, [&] { return jobsRun_ >= count; });
    }
    int jobsRun() {
        std::lock_guard<std::mutex> lock(mutex_);
        return jobsRun_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int32_t nextWait_ = 0;
    int64_t steps_ = 0;         // records made, one before each step
    int64_t stepOfLastJob_ = 0; // steps_ when the last job ran, so within the step after that record
    int jobsRun_ = 0;
};

TEST(BackendWake, JobsPostedByFourThreadsWakeTheLoopOutOfItsUnboundedWait) {
    FakeWindowThread fake;
    WakeLoopLog log;
    std::thread application([&] {
        BackendDetached backend(&fake, &fake,
                                [] { return std::unique_ptr<RendererI>(new CountingRenderer); });
        detached::WindowStartInfo info;
        info.generation = fake.takeFirstSlot();
        int token = 0;
        info.nativeWindow = &token;
        backend.start(0, nullptr, info);
        do {
            log.beforeStep(backend.wait);
        } while (backend.step());
        backend.shutdown();
    });

    // One job at a time, each posted while the loop sits in its unbounded wait, by four threads in turn.
    // The fake window thread pushes an event only when asked to wake, so each job must call the wake once.
    constexpr int kThreads = 4;
    constexpr int kJobsEach = 5;
    std::mutex turn;
    std::vector<std::string> failures;
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&, t] {
            for (int j = 0; j < kJobsEach; ++j) {
                std::lock_guard<std::mutex> mine(turn);
                const std::string job = "job " + std::to_string(j) + " of thread " + std::to_string(t);
                if (!log.awaitUnboundedWait()) {
                    failures.push_back(job + ": the loop never settled into its unbounded wait");
                    return;
                }
                const int wakesBefore = fake.wakeRequests();
                const int ranBefore = log.jobsRun();
                async::ThreadQueue::postFromAnyThread([&log] { log.jobRan(); });
                if (!log.awaitJobsRun(ranBefore + 1)) {
                    failures.push_back(job + ": never ran");
                    return;
                }
                if (fake.wakeRequests() != wakesBefore + 1)
                    failures.push_back(job + ": " + std::to_string(fake.wakeRequests() - wakesBefore) +
                                       " wake requests");
            }
        });
    }
    for (std::thread& p : posters)
        p.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(log.jobsRun(), kThreads * kJobsEach);

    // A burst: the four threads post at once into the unbounded wait, and every job runs.
    ASSERT_TRUE(log.awaitUnboundedWait());
    const int ranBeforeBurst = log.jobsRun();
    std::mutex gate;
    std::unique_lock<std::mutex> closed(gate);
    posters.clear();
    for (int t = 0; t < kThreads; ++t) {
        posters.emplace_back([&] {
            { std::lock_guard<std::mutex> open(gate); }
            async::ThreadQueue::postFromAnyThread([&log] { log.jobRan(); });
        });
    }
    closed.unlock();
    for (std::thread& p : posters)
        p.join();
    EXPECT_TRUE(log.awaitJobsRun(ranBeforeBurst + kThreads))
        << log.jobsRun() - ranBeforeBurst << " of the burst ran";

    fake.pushQuit();
    application.join();
}

} // namespace
} // namespace qz::testing
