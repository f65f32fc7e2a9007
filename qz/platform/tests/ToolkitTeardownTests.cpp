// The toolkit's teardown, which the plug-in's last terminate and the library's unload both run: the threads
// the toolkit starts beside the backend (the file watcher's worker, the worker pool's workers) have ended
// when it returns, and start again on their next use, as a library kept loaded needs.
#include "qz/platform/HostedWindows.h"

#include "ProcessThreadIds.h"

#include "qz/base/FileSystemWatcher.h"
#include "qz/base/ThreadPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qz::FileSystemWatcher;

constexpr std::chrono::milliseconds kPatience{10000};

// The threads in `after` that `before` did not list.
std::vector<uint64_t> startedBetween(const std::vector<uint64_t>& before,
                                     const std::vector<uint64_t>& after) {
    std::vector<uint64_t> started;
    for (uint64_t id : after)
        if (std::find(before.begin(), before.end(), id) == before.end()) started.push_back(id);
    return started;
}

// Runs one task on the toolkit's pool and answers the system's number of the worker that ran it; 0 when
// it did not run in time.
uint64_t poolWorkerId() {
    std::mutex mutex;
    std::condition_variable ran;
    uint64_t worker = 0;
    const bool queued = qz::asyncPool()->enqueue([&] {
        std::lock_guard<std::mutex> lock(mutex);
        worker = platform_test::currentThreadId();
        ran.notify_all();
    });
    if (!queued) return 0;
    std::unique_lock<std::mutex> lock(mutex);
    ran.wait_for(lock, kPatience, [&worker] { return worker != 0; });
    return worker;
}

class ToolkitTeardown : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        folder = fs::temp_directory_path() / ("qz_teardown_" + std::to_string(seed()));
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    fs::path folder;
};

TEST_F(ToolkitTeardown, EndsTheWatchersWorkerAndThePoolsWorkersAndBothStartAgain) {
    struct Case {
        const char* name;
        bool (*teardown)();
    };
    const Case cases[] = {
        {"the last terminate",
         [] {
             qz::platform::addInstance();
             qz::platform::removeInstance();
             return true;
         }},
        {"the unload", [] { return qz::platform::stopBeforeUnload(); }},
        // Again, after the watcher and the pool were started once more.
        {"the last terminate again",
         [] {
             qz::platform::addInstance();
             qz::platform::removeInstance();
             return true;
         }},
    };
    FileSystemWatcher& watcher = FileSystemWatcher::instance();
    const std::string path = folder.generic_string();
    for (const Case& c : cases) {
        const std::vector<uint64_t> before = platform_test::processThreadIds();
        watcher.addWatch(jx::ImmutableString::fromView(path), false);
        ASSERT_TRUE(watcher.isStarted()) << c.name;
        const std::vector<uint64_t> started = startedBetween(before, platform_test::processThreadIds());
        ASSERT_EQ(started.size(), 1u) << c.name << ": the watcher starts one worker";
        const uint64_t watcherWorker = started.front();
        const uint64_t poolWorker = poolWorkerId();
        ASSERT_NE(poolWorker, 0u) << c.name << ": the pool runs a task";

        EXPECT_TRUE(c.teardown()) << c.name;
        EXPECT_FALSE(watcher.isStarted()) << c.name;
        EXPECT_TRUE(platform_test::waitForThreadEnd(watcherWorker, kPatience))
            << c.name << ": the watcher's worker still runs";
        EXPECT_TRUE(platform_test::waitForThreadEnd(poolWorker, kPatience))
            << c.name << ": the pool's worker still runs";
        EXPECT_EQ(qz::asyncPool()->threadCount(), 0u) << c.name;
        // The record goes too, so that the next case starts from no watch at all.
        watcher.removeWatch(jx::ImmutableString::fromView(path), false);
        EXPECT_TRUE(watcher.records().empty()) << c.name;
    }
}

} // namespace
