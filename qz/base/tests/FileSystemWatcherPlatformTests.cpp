// The file watcher with the platform's backend on a temporary tree: creations, changes, renames and
// deletions are reported for the watched directory, subtrees through recursive watches, bursts coalesced.
// Natively this runs the inotify backend, under wine the ReadDirectoryChangesW one.
#include "qz/base/FileSystemWatcher.h"

#include "AsyncTestSupport.h"
#include "RunningUnderWine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using async_test::pumpUntil;
using qz::FileSystemWatcher;
using qz::async::ThreadQueue;

// Every delivery the listener saw, in order.
struct Recorder {
    std::vector<std::vector<std::string>> deliveries;
    bool sawDuplicate = false;

    static void onChange(void* user, const jx::ImmutableString* paths, size_t count) {
        auto* self = static_cast<Recorder*>(user);
        std::vector<std::string> delivery;
        for (size_t i = 0; i < count; ++i)
            delivery.emplace_back(paths[i].view());
        std::set<std::string> unique(delivery.begin(), delivery.end());
        if (unique.size() != delivery.size()) self->sawDuplicate = true;
        self->deliveries.push_back(std::move(delivery));
    }

    bool anyDeliveryFrom(size_t first, const std::string& path) const {
        for (size_t i = first; i < deliveries.size(); ++i)
            if (std::find(deliveries[i].begin(), deliveries[i].end(), path) != deliveries[i].end())
                return true;
        return false;
    }
};

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every changed file's path the path listener saw.
struct PathRecorder {
    std::vector<std::string> paths;

    static void onPaths(void* user, const jx::ImmutableString* paths, size_t count) {
        for (size_t i = 0; i < count; ++i)
            static_cast<PathRecorder*>(user)->paths.emplace_back(paths[i].view());
    }

    bool saw(const std::string& path) const {
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
};

// The host path form the watcher speaks: UTF-8 with '/' separators.
std::string hostPath(const fs::path& path) {
    return path.generic_string();
}

class PlatformWatcher : public async_test::QueueThreadTest {
protected:
    void SetUp() override {
        async_test::QueueThreadTest::SetUp();
        std::random_device seed;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root =
            fs::temp_directory_path() / ("qz_watch_" + std::to_string(seed()) + "_" + std::to_string(stamp));
        fs::create_directories(root);
        watcher = std::make_unique<FileSystemWatcher>(
            FileSystemWatcher::BackendFactory(&qz::createPlatformWatcherBackend));
        watcher->addListener(&Recorder::onChange, &recorder);
    }

    void TearDown() override {
        watcher.reset(); // stops the worker, closing every directory handle
        std::error_code ignored;
        fs::remove_all(root, ignored);
        async_test::QueueThreadTest::TearDown();
    }

    // Watches `dir` and waits until the watch is armed (arming happens later, on the worker): a marker
    // file is written until a delivery shows it. The writes are spaced, so that no report of an earlier
    // marker trails behind the one that was seen.
    void watchAndSettle(const fs::path& dir, bool recursive) {
        watcher->addWatch(hostPath(dir).c_str(), recursive);
        const size_t before = recorder.deliveries.size();
        const auto deadline = std::chrono::steady_clock::now() + async_test::kPatience;
        bool seen = false;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            writeFile(dir / ".armed", "x");
            seen = pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(dir)); },
                             std::chrono::milliseconds(300));
        }
        ASSERT_TRUE(seen) << "watch on " << hostPath(dir) << " never reported";
    }

    // Waits until `dir` is watched with its subtree, with per-file reporting on: a file written into a
    // directory made for the purpose must be reported by its path, which only a subtree watch does. Each
    // attempt makes a fresh directory, since wine follows only directories made after the watch was armed.
    void settleSubtree(const fs::path& dir, const PathRecorder& paths) {
        const auto deadline = std::chrono::steady_clock::now() + async_test::kPatience;
        for (int attempt = 0; std::chrono::steady_clock::now() < deadline; ++attempt) {
            const fs::path probe = dir / (".probe" + std::to_string(attempt));
            fs::create_directory(probe);
            pumpUntil([] { return false; }, std::chrono::milliseconds(50));
            writeFile(probe / "x", "x");
            const std::string expected = hostPath(probe / "x");
            if (pumpUntil([&] { return paths.saw(expected); }, std::chrono::milliseconds(300))) return;
        }
        FAIL() << "the subtree of " << hostPath(dir) << " never reported";
    }

    fs::path root;
    Recorder recorder;
    std::unique_ptr<FileSystemWatcher> watcher;
};

TEST_F(PlatformWatcher, ReportsCreationChangeRenameAndDeletion) {
    struct Case {
        const char* name;
        void (*prepare)(const fs::path& dir);
        void (*act)(const fs::path& dir);
    };
    const Case cases[] = {
        {"creation", [](const fs::path&) {},
         [](const fs::path& dir) { writeFile(dir / "new.txt", "hello"); }},
        {"change", [](const fs::path& dir) { writeFile(dir / "file.txt", "one"); },
         [](const fs::path& dir) { writeFile(dir / "file.txt", "two, longer"); }},
        {"rename", [](const fs::path& dir) { writeFile(dir / "old.txt", "x"); },
         [](const fs::path& dir) { fs::rename(dir / "old.txt", dir / "renamed.txt"); }},
        {"deletion", [](const fs::path& dir) { writeFile(dir / "doomed.txt", "x"); },
         [](const fs::path& dir) { fs::remove(dir / "doomed.txt"); }},
        {"directory creation", [](const fs::path&) {},
         [](const fs::path& dir) { fs::create_directory(dir / "sub"); }},
    };
    // One watched directory per case, so that a late report of one case cannot stand in for another's.
    for (const Case& c : cases) {
        const fs::path dir = root / c.name;
        fs::create_directories(dir);
        c.prepare(dir);
        watchAndSettle(dir, false);
    }
    for (const Case& c : cases) {
        const fs::path dir = root / c.name;
        const size_t before = recorder.deliveries.size();
        c.act(dir);
        EXPECT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(dir)); })) << c.name;
    }
    EXPECT_FALSE(recorder.sawDuplicate);
}

TEST_F(PlatformWatcher, RecursiveWatchReportsChangesDeepInTheTreeAsItsRoot) {
    PathRecorder paths;
    watcher->setReportPaths(true);
    watcher->addPathListener(&PathRecorder::onPaths, &paths);
    const fs::path tree = root / "tree";
    fs::create_directories(tree / "deep" / "deeper");
    // Flat first, then recursive: the second use re-arms the directory with its subtree (on Windows by
    // cancelling the directory's read and issuing a new one once the cancellation completed).
    watchAndSettle(tree, false);
    watcher->addWatch(hostPath(tree).c_str(), true);
    settleSubtree(tree, paths);

    size_t before = recorder.deliveries.size();
    writeFile(tree / "top.txt", "top");
    ASSERT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(tree)); }));

    // Wine's ReadDirectoryChangesW with bWatchSubtree reports nothing inside subdirectories that existed
    // when the read was issued (at any depth); it follows only those made afterwards.
    if (!runningUnderWine()) {
        before = recorder.deliveries.size();
        writeFile(tree / "deep" / "deeper" / "leaf.txt", "leaf");
        ASSERT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(tree)); }));
        EXPECT_TRUE(pumpUntil([&] { return paths.saw(hostPath(tree / "deep" / "deeper" / "leaf.txt")); }));
    }

    // A directory made after the watch was armed is watched too.
    before = recorder.deliveries.size();
    fs::create_directories(tree / "later" / "below");
    ASSERT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(tree)); }));
    // The worker adds the new directories' watches when it reads their creation, which may come after the
    // first delivery: a file written before then is not seen, so wait until the new subtree reports.
    settleSubtree(tree / "later" / "below", paths);
    for (int i = 0; i < 2; ++i) {
        before = recorder.deliveries.size();
        const fs::path inside = tree / "later" / "below" / ("inside" + std::to_string(i) + ".txt");
        writeFile(inside, "x");
        EXPECT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(tree)); })) << i;
        EXPECT_TRUE(pumpUntil([&] { return paths.saw(hostPath(inside)); })) << i;
    }
    for (const auto& delivery : recorder.deliveries)
        for (const std::string& path : delivery)
            EXPECT_EQ(path, hostPath(tree)) << "only the watched root is reported";
}

TEST_F(PlatformWatcher, BurstOfWritesIsOneDeliveryListingTheDirectoryOnce) {
    const fs::path dir = root / "burst";
    const fs::path other = root / "other";
    fs::create_directories(dir);
    fs::create_directories(other);
    watchAndSettle(dir, false);
    watchAndSettle(other, false);
    ThreadQueue::pump();

    const size_t before = recorder.deliveries.size();
    for (int i = 0; i < 200; ++i)
        writeFile(dir / ("f" + std::to_string(i % 20) + ".txt"), std::string(static_cast<size_t>(i), 'x'));
    writeFile(other / "one.txt", "x");
    // Wait, without pumping, until a delivery is queued; everything the worker reports until the pump
    // joins that same delivery.
    ASSERT_TRUE(async_test::waitUntil([] { return ThreadQueue::inboxPending(); }));
    ThreadQueue::pump();
    ASSERT_EQ(recorder.deliveries.size(), before + 1) << "one pump, one delivery";
    const std::vector<std::string>& first = recorder.deliveries[before];
    EXPECT_LE(first.size(), 2u);
    EXPECT_EQ(std::count(first.begin(), first.end(), hostPath(dir)), 1);
    EXPECT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(other)); }));
    EXPECT_FALSE(recorder.sawDuplicate);
}

TEST_F(PlatformWatcher, RemovedWatchAndShutdownStopReporting) {
    const fs::path kept = root / "kept";
    const fs::path dropped = root / "dropped";
    fs::create_directories(kept);
    fs::create_directories(dropped);
    watchAndSettle(kept, false);
    watchAndSettle(dropped, false);

    watcher->removeWatch(hostPath(dropped).c_str(), false);
    EXPECT_EQ(watcher->records().size(), 1u);
    // Commands are handled in order: once a change in `kept` made after the removal is reported, the
    // removal has been carried out, and later writes to `dropped` go unreported.
    size_t before = recorder.deliveries.size();
    writeFile(kept / "a.txt", "x");
    ASSERT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(kept)); }));
    before = recorder.deliveries.size();
    writeFile(dropped / "b.txt", "x");
    writeFile(kept / "c.txt", "x");
    ASSERT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(kept)); }));
    EXPECT_FALSE(recorder.anyDeliveryFrom(before, hostPath(dropped)));

    // Stopping with an active watch returns once the worker cancelled its reads and left; the next
    // watch starts it again with every record.
    watcher->shutdown();
    EXPECT_FALSE(watcher->isStarted());
    watchAndSettle(dropped, false);
    before = recorder.deliveries.size();
    writeFile(kept / "d.txt", "x");
    EXPECT_TRUE(pumpUntil([&] { return recorder.anyDeliveryFrom(before, hostPath(kept)); }));
}

TEST_F(PlatformWatcher, PerFileReportingNamesTheChangedFiles) {
    PathRecorder pathRecorder;
    watcher->setReportPaths(true);
    watcher->addPathListener(&PathRecorder::onPaths, &pathRecorder);
    const fs::path dir = root / "named";
    fs::create_directories(dir);
    watchAndSettle(dir, false);

    writeFile(dir / "report-me.txt", "x");
    const std::string expected = hostPath(dir / "report-me.txt");
    EXPECT_TRUE(pumpUntil([&] { return pathRecorder.saw(expected); })) << expected;
}

TEST_F(PlatformWatcher, MissingDirectoryIsNotWatched) {
    const fs::path absent = root / "absent";
    watcher->addWatch(hostPath(absent).c_str(), false);
    // The worker carries on: a later watch still works.
    const fs::path present = root / "present";
    fs::create_directories(present);
    watchAndSettle(present, false);

    // Nor is it retried once it exists: a later command (which retries the watches that failed) leaves it
    // unwatched, and a change in it is never reported while changes beside it are.
    fs::create_directories(absent);
    const fs::path other = root / "other";
    fs::create_directories(other);
    watchAndSettle(other, false);
    const size_t before = recorder.deliveries.size();
    writeFile(absent / "late.txt", "x");
    writeFile(present / "after.txt", "x");
    writeFile(other / "after.txt", "x");
    ASSERT_TRUE(pumpUntil([&] {
        return recorder.anyDeliveryFrom(before, hostPath(present)) &&
               recorder.anyDeliveryFrom(before, hostPath(other));
    }));
    EXPECT_FALSE(recorder.anyDeliveryFrom(0, hostPath(absent)));
}

} // namespace
