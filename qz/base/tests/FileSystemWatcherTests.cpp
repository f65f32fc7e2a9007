// The file watcher's counted watch records (against a recording backend), its coalesced deliveries and its
// listener handling.
#include "qz/base/FileSystemWatcher.h"

#include "AsyncTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::FileSystemWatcher;
using qz::FileSystemWatcherBackend;
using qz::async::ThreadQueue;

// Records every call as text, e.g. "add C:/data 1".
class RecordingBackend final : public FileSystemWatcherBackend {
public:
    // Both pointers are borrowed from the fixture. The flag is read at each start(), so a test can
    // change the outcome between two starts.
    explicit RecordingBackend(std::vector<std::string>* log, bool* startSucceeds)
        : log(log), startSucceeds(startSucceeds) {}
    bool start() override {
        log->push_back(*startSucceeds ? "start" : "start failed");
        return *startSucceeds;
    }
    void stop() override { log->push_back("stop"); }
    void addWatch(const jx::ImmutableString& path, bool recursive) override {
        log->push_back("add " + std::string(path.view()) + (recursive ? " 1" : " 0"));
    }
    void removeWatch(const jx::ImmutableString& path) override {
        log->push_back("remove " + std::string(path.view()));
    }
    void removeAllWatches() override { log->push_back("remove all"); }

private:
    std::vector<std::string>* log;
    bool* startSucceeds;
};

class WatcherRecords : public ::testing::Test {
protected:
    WatcherRecords()
        : watcher(FileSystemWatcher::BackendFactory(
              [this](FileSystemWatcher&) -> std::unique_ptr<FileSystemWatcherBackend> {
                  return std::make_unique<RecordingBackend>(&log, &startSucceeds);
              })) {}

    // Members are built in this order and destroyed in reverse, so the log and the flag exist
    // before the watcher can run its factory, and still exist for whatever the backend logs while
    // the watcher is destroyed.
    std::vector<std::string> log;
    bool startSucceeds = true;
    FileSystemWatcher watcher;
};

// The expected calls follow from two counts per path, all uses and recursive uses. After the one
// start, the backend is called when the total leaves or reaches zero, or when the recursive count
// does so while other uses remain.
TEST_F(WatcherRecords, CountsUsesAndSwitchesTheRecursiveModeOnlyAtZero) {
    // A removal also says whether the use was recursive, because that decides if the recursive
    // count goes down with the total.
    struct Step {
        bool add;
        const char* path;
        bool recursive;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> calls;
    };
    // In the second case the counts (uses, recursive uses) run 1,0 then 2,1 then 1,0 then 0,0. The
    // middle steps change the mode by adding the same path again, with no removal in between. The
    // last case ends with one recursive use still open, so no removal is expected.
    const Case cases[] = {
        {"trailing slash is the same directory",
         {{true, "C:/data/", false},
          {true, "C:/data", false},
          {false, "C:/data/", false},
          {false, "C:/data", false}},
         {"start", "add C:/data 0", "remove C:/data"}},
        {"recursive use re-arms and its removal re-arms flat",
         {{true, "C:/data", false},
          {true, "C:/data", true},
          {false, "C:/data", true},
          {false, "C:/data", false}},
         {"start", "add C:/data 0", "add C:/data 1", "add C:/data 0", "remove C:/data"}},
        {"second recursive use changes nothing",
         {{true, "/srv", true}, {true, "/srv", true}, {false, "/srv", true}, {false, "/srv", true}},
         {"start", "add /srv 1", "remove /srv"}},
        {"removing an unknown path does nothing",
         {{false, "/nowhere", false}, {true, "/", false}, {false, "/", false}},
         {"start", "add / 0", "remove /"}},
        {"flat removal of a recursive watch keeps the subtree",
         {{true, "/a", true}, {true, "/a", false}, {false, "/a", false}},
         {"start", "add /a 1"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own watcher, so counts do not carry over. The log is shared, and
        // clearing it here also drops whatever the previous case's watcher logged while being
        // destroyed.
        log.clear();
        FileSystemWatcher fresh(FileSystemWatcher::BackendFactory(
            [this](FileSystemWatcher&) -> std::unique_ptr<FileSystemWatcherBackend> {
                return std::make_unique<RecordingBackend>(&log, &startSucceeds);
            }));
        for (const Step& step : c.steps) {
            if (step.add) {
                fresh.addWatch(step.path, step.recursive);
            } else {
                fresh.removeWatch(step.path, step.recursive);
            }
        }
        // Taken while the watcher is still alive, so calls made by its destruction are not part of
        // the comparison.
        std::vector<std::string> calls(log.begin(), log.end());
        EXPECT_EQ(calls, c.calls) << c.name;
    }
}

// Both spellings must land in one record, stored without the trailing slash. The flat use counts
// in uses alone, the recursive one in both numbers.
TEST_F(WatcherRecords, RecordsTwoUsesOfOnePath) {
    watcher.addWatch("C:/data/", false);
    watcher.addWatch("C:/data", true);
    ASSERT_EQ(watcher.records().size(), 1u);
    EXPECT_EQ(watcher.records()[0].path, "C:/data");
    EXPECT_EQ(watcher.records()[0].uses, 2);
    EXPECT_EQ(watcher.records()[0].recursiveUses, 1);
}

// A failed start does not lose the watch: the backend is still told about "/one" and the record
// stays. The next addWatch tries the start again and, once it succeeds, adds the recorded paths
// again before the new one, which is why "/one" appears twice in the log.
TEST_F(WatcherRecords, FailedStartKeepsRecordsAndALaterWatchArmsThemAll) {
    startSucceeds = false;
    watcher.addWatch("/one", true);
    EXPECT_FALSE(watcher.isStarted());
    startSucceeds = true;
    watcher.addWatch("/two", false);
    EXPECT_TRUE(watcher.isStarted());
    EXPECT_EQ(log,
              (std::vector<std::string>{"start failed", "add /one 1", "start", "add /one 1", "add /two 0"}));
}

// Shutdown stops the backend without removing paths one by one, and the records outlive it. The
// restart therefore adds "/one" again ahead of "/two".
TEST_F(WatcherRecords, ShutdownStopsAndTheNextWatchRestarts) {
    watcher.addWatch("/one", false);
    watcher.shutdown();
    EXPECT_FALSE(watcher.isStarted());
    watcher.addWatch("/two", false);
    EXPECT_EQ(log,
              (std::vector<std::string>{"start", "add /one 0", "stop", "start", "add /one 0", "add /two 0"}));
}

TEST(WatcherBackend, CommandPathsUseForwardSlashesWithoutOneTrailingSeparator) {
    struct Case {
        const char* given;
        const char* expected;
    };
    // Backslashes become forward slashes and a single trailing separator is dropped, so
    // "C:/data//" keeps one of its two. A path that is nothing but a separator stays, since
    // dropping it would turn the root into an empty path.
    const Case cases[] = {
        {"C:\\data\\", "C:/data"},
        {"C:/data/", "C:/data"},
        {"C:/data//", "C:/data/"},
        {"/", "/"},
        {"\\", "/"},
        {"", ""},
        {"a\\b\\c", "a/b/c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystemWatcherBackend::commandPath(c.given), c.expected) << c.given;
}

// Unlike a failed start, an empty factory leaves no record behind: there is no backend that a
// later call could start.
TEST(WatcherBackend, WithoutABackendWatchCallsDoNothing) {
    FileSystemWatcher watcher{FileSystemWatcher::BackendFactory()};
    watcher.addWatch("/one", true);
    watcher.removeWatch("/one", true);
    EXPECT_TRUE(watcher.records().empty());
    EXPECT_FALSE(watcher.isStarted());
}

// ---- Deliveries ----

struct Delivery {
    std::vector<std::string> paths;
};

struct DeliveryRecorder {
    std::vector<Delivery> deliveries;
    // Copies the paths into strings, so the checks made after pump() do not depend on the array
    // passed to the callback.
    static void onChange(void* user, const jx::ImmutableString* paths, size_t count) {
        Delivery delivery;
        for (size_t i = 0; i < count; ++i)
            delivery.paths.emplace_back(paths[i].view());
        static_cast<DeliveryRecorder*>(user)->deliveries.push_back(std::move(delivery));
    }
};

class WatcherDeliveries : public async_test::QueueThreadTest {
protected:
    // With no backend, reports come from the tests' own reportChange() and reportPath() calls;
    // listeners and deliveries work without one.
    FileSystemWatcher watcher{FileSystemWatcher::BackendFactory()};
};

// Four threads make 400 reports, but just two distinct directories: threads 0 and 2 report "/a", 1
// and 3 report "/b". One delivery must carry each directory once.
TEST_F(WatcherDeliveries, ManyReportsFromManyThreadsCoalesceIntoOneDelivery) {
    DeliveryRecorder recorder;
    watcher.addListener(&DeliveryRecorder::onChange, &recorder);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([this, t] {
            for (int i = 0; i < 100; ++i)
                watcher.reportChange(t % 2 == 0 ? "/a" : "/b");
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    // The reports have only queued work so far; the listener runs inside pump().
    EXPECT_TRUE(ThreadQueue::inboxPending());

    ThreadQueue::pump();
    ASSERT_EQ(recorder.deliveries.size(), 1u);
    std::vector<std::string> paths = recorder.deliveries[0].paths;
    // Which directory was reported first depends on thread timing, so the order is removed before
    // comparing.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/a", "/b"}));

    ThreadQueue::pump();
    EXPECT_EQ(recorder.deliveries.size(), 1u) << "a second delivery for the same burst";
    // A report after the delivery must queue a new one. If the pending state were not reset by the
    // first delivery, this change would be lost.
    watcher.reportChange("/a");
    ThreadQueue::pump();
    EXPECT_EQ(recorder.deliveries.size(), 2u);
}

// Removes another listener from inside its own callback, while the watcher is still going through
// the delivery. The victim's key is filled in after registration, because addListener() is what
// hands it out.
struct RemovingListener {
    FileSystemWatcher* watcher;
    uint32_t victim;
    int calls = 0;
    static void onChange(void* user, const jx::ImmutableString*, size_t) {
        auto* self = static_cast<RemovingListener*>(user);
        ++self->calls;
        self->watcher->removeListener(self->victim);
    }
};

// Listeners are called in the order they were added, so the remover (key 2) runs before the victim
// (key 3) and the removal must already count in the current delivery. The listener with key 1
// shows that those ahead of the remover are still called once.
TEST_F(WatcherDeliveries, ListenerRemovedByAnEarlierListenerOfTheSameDeliveryIsNotCalled) {
    RemovingListener remover{&watcher, 0};
    DeliveryRecorder before;
    DeliveryRecorder victim;
    const uint32_t beforeKey = watcher.addListener(&DeliveryRecorder::onChange, &before);
    const uint32_t removerKey = watcher.addListener(&RemovingListener::onChange, &remover);
    remover.victim = watcher.addListener(&DeliveryRecorder::onChange, &victim);
    EXPECT_EQ(beforeKey, 1u);
    EXPECT_EQ(removerKey, 2u);
    EXPECT_EQ(remover.victim, 3u);

    watcher.reportChange("/dir");
    ThreadQueue::pump();
    EXPECT_EQ(before.deliveries.size(), 1u);
    EXPECT_EQ(remover.calls, 1);
    EXPECT_TRUE(victim.deliveries.empty());
}

TEST_F(WatcherDeliveries, ChangeHandlerRunsFirstAndPathsReachPathListenersOnlyWhenAskedFor) {
    std::vector<std::string> order;
    // All three instances push their tag into one shared vector, which gives the call order across
    // the different kinds of listener. Each keeps its own paths.
    struct Tagged {
        std::vector<std::string>* order;
        const char* tag;
        std::vector<std::string> paths;
        static void onChange(void* user, const jx::ImmutableString* paths, size_t count) {
            auto* self = static_cast<Tagged*>(user);
            self->order->push_back(self->tag);
            for (size_t i = 0; i < count; ++i)
                self->paths.emplace_back(paths[i].view());
        }
    };
    Tagged handler{&order, "handler", {}};
    Tagged listener{&order, "listener", {}};
    Tagged pathListener{&order, "paths", {}};
    // The listener is registered before the handler, so the expected order cannot come from
    // registration order.
    watcher.addListener(&Tagged::onChange, &listener);
    watcher.setChangeHandler(&Tagged::onChange, &handler);
    watcher.addPathListener(&Tagged::onChange, &pathListener);

    watcher.reportPath("/dir/ignored.txt"); // per-file reporting is off
    ThreadQueue::pump();
    EXPECT_TRUE(order.empty());

    watcher.setReportPaths(true);
    // Joining before pump() puts all three reports into the same round of deliveries.
    std::thread([this] {
        watcher.reportPath("/dir/a.txt");
        watcher.reportPath("/dir/a.txt");
        watcher.reportChange("/dir");
    }).join();
    ThreadQueue::pump();
    // Path listeners come first, then the handler, then the ordinary listeners. The file reported
    // twice arrives once, and file paths and directories stay apart: neither list contains the
    // other's entry.
    EXPECT_EQ(order, (std::vector<std::string>{"paths", "handler", "listener"}));
    EXPECT_EQ(pathListener.paths, (std::vector<std::string>{"/dir/a.txt"}));
    EXPECT_EQ(listener.paths, (std::vector<std::string>{"/dir"}));
}

// The recorder lives outside the inner block, so it can be checked after the watcher is gone. The
// queued delivery still runs in pump() and must not reach the listener through the destroyed
// watcher.
TEST(WatcherLifetime, DeliveryQueuedBeforeTheWatcherWentFindsItDisabled) {
    async_test::QueueThreadTest::drain();
    ThreadQueue::markThread();
    DeliveryRecorder recorder;
    {
        FileSystemWatcher watcher{FileSystemWatcher::BackendFactory()};
        watcher.addListener(&DeliveryRecorder::onChange, &recorder);
        watcher.reportChange("/late");
        // Shows that a delivery really is waiting; without it, the empty recorder at the end would
        // prove nothing.
        EXPECT_TRUE(ThreadQueue::inboxPending());
    }
    ThreadQueue::pump();
    EXPECT_TRUE(recorder.deliveries.empty());
}

} // namespace
