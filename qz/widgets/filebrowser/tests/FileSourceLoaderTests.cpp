// The loader on real folders: listings in batches of 512, one synchronize for several listings, watching
// once, cancellation and resets during listings, and folders destroyed while their listing runs.
#include "FileBrowserTestSupport.h"

#include <algorithm>

namespace {

using namespace qz;

// Adds waits that leave the thread's queue alone. Finished results then stay with their tasks
// until the test pumps or calls synchronize itself, so the test decides in which state they meet
// the tree.
class FileLoader : public fbtest::FileBrowserTest {
protected:
    // Waits (without pumping) until every queued first listing has handed its results over.
    bool listingsFinished() {
        return pumplessWait([&] {
            // The lock is taken anew for each poll and dropped before the sleep, so a worker that
            // needs the mutex can get on. An empty task list counts as finished at once.
            std::lock_guard<std::mutex> lock(source->loader->mutex);
            for (const auto& task : source->loader->loadTasks)
                if (!task->finished.load()) return false;
            return true;
        });
    }
    template <typename Predicate>
    static bool pumplessWait(Predicate done) {
        // A listing that never ends makes this return false after 30 seconds, and the caller's
        // ASSERT_TRUE then stops the test instead of letting it hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::string rootNames() { return fbtest::childNames(*source, &source->getRoot()); }
};

TEST_F(FileLoader, ListsAFolderSortedWithFoldersFirstAndWatchesIt) {
    // The expected order ignores case and compares digit runs by value: a2 comes before B2, and B2
    // before b10 since 2 < 10. a2 and a02 have equal values, and the one without the leading zero
    // goes first.
    for (const char* name : {"b10", "B2", "a", "a02", "a2"})
        writeFile(name, 3);
    makeDir("sub");
    makeDir("Zed");
    open();
    source->loadChildren(source->rootIndex());
    // Listing replaces Unlisted inside loadChildren itself, before any result has been applied.
    EXPECT_EQ(source->getRoot().flags, NodeFlags::Listing);
    ASSERT_TRUE(settle());
    EXPECT_EQ(rootNames(), "sub,Zed,a,a2,a02,B2,b10");
    EXPECT_EQ(source->getRoot().flags, NodeFlags::HasFolders | NodeFlags::HasFiles);
    const ItemNodeFileBrowser* sub = source->getRoot().folderAt(0);
    EXPECT_EQ(sub->path.view(), pathOf("sub") + "/");
    EXPECT_EQ(uint64_t(sub->stat.size), ~uint64_t(0));
    EXPECT_EQ(sub->flags, NodeFlags::Unlisted);
    EXPECT_EQ(source->getRoot().fileAt(0)->flags, NodeFlags::Empty);
    // Only the listed folder is watched. sub and Zed are in the tree but unlisted, so they add no
    // entry to the log.
    EXPECT_EQ(watchLog, (std::vector<std::string>{"add " + dir.generic_string()}));
    ASSERT_EQ(source->watchedPaths.size(), 1u);
}

TEST_F(FileLoader, FillsABigFolderInBudgetsOf512) {
    for (int i = 0; i < 100; ++i)
        makeDir("d" + std::to_string(i));
    for (int i = 0; i < 1200; ++i)
        writeFile("f" + std::to_string(i), 1);
    open();
    std::vector<std::string> trace;
    qz::testing::RecordingViewer viewer("v", &trace);
    viewer.setSource(source.get(), nullptr, false);
    source->loadChildren(source->rootIndex());
    // Nothing is pumped here, so a posted synchronize cannot take a batch before the loop below
    // counts it.
    ASSERT_TRUE(listingsFinished());
    struct Pass {
        int32_t folders;
        int32_t files;
        bool listing;
    };
    // 1300 entries at 512 a pass: 100 folders and 412 files, then 512 files (412 + 512 = 924),
    // then the last 276. Listing must stay set until the pass that takes the last entry.
    const Pass passes[] = {{100, 412, true}, {100, 924, true}, {100, 1200, false}};
    for (const Pass& pass : passes) {
        source->loader->synchronize();
        EXPECT_EQ(source->getRoot().folders.count(), pass.folders);
        EXPECT_EQ(source->getRoot().files.count(), pass.files);
        EXPECT_EQ((source->getRoot().flags & NodeFlags::Listing) != 0, pass.listing);
    }
    // Folders and files sit in separate arrays, so the first pass announces two ranges. File rows
    // start after the 100 folders: the second pass begins at row 100 + 412 = 512, the third at 100
    // + 924 = 1024.
    EXPECT_EQ(trace,
              (std::vector<std::string>{"v:InsertBegin(root[0:100])", "v:InsertEnd(root[0:100])",
                                        "v:InsertBegin(root[100:412])", "v:InsertEnd(root[100:412])",
                                        "v:InsertBegin(root[512:512])", "v:InsertEnd(root[512:512])",
                                        "v:InsertBegin(root[1024:276])", "v:InsertEnd(root[1024:276])"}));
    // The viewer is a local while the source lives on in the fixture, so it has to be detached
    // before it goes out of scope.
    viewer.setSource(nullptr, nullptr, false);
}

TEST_F(FileLoader, HiddenOnlyFolderEndsEmptyAndWatched) {
    writeFile(".one", 1);
    makeDir(".two");
    // The third field turns hidden entries off, which drops both dot names. The root must still
    // leave the Listing state, end as Empty and be watched like a folder with visible entries.
    open({true, true, false});
    source->loadChildren(source->rootIndex());
    ASSERT_TRUE(settle());
    EXPECT_EQ(source->getRoot().flags, NodeFlags::Empty);
    EXPECT_EQ(source->getRoot().childCount(), 0);
    EXPECT_EQ(source->watchedPaths.size(), 1u);
}

TEST_F(FileLoader, OneSynchronizeTakesTwoFinishedListings) {
    makeDir("a");
    makeDir("b");
    writeFile("a/x", 1);
    writeFile("b/y", 1);
    open();
    source->loadChildren(source->rootIndex());
    ASSERT_TRUE(settle());
    ItemNodeFileBrowser* a = source->getRoot().folderAt(0);
    ItemNodeFileBrowser* b = source->getRoot().folderAt(1);
    source->loadChildren(source->indexOfNode(a));
    source->loadChildren(source->indexOfNode(b));
    ASSERT_TRUE(listingsFinished());
    // Both results are in but the tree is untouched, with one synchronize waiting in the queue.
    // The single pump has to apply both listings; settle would not show whether one was enough.
    EXPECT_TRUE(source->loader->syncPosted.load());
    async::ThreadQueue::pump();
    EXPECT_EQ(a->childCount(), 1);
    EXPECT_EQ(b->childCount(), 1);
    EXPECT_TRUE(source->loader->loadTasks.empty());
}

TEST_F(FileLoader, AFolderListedAgainIsWatchedOnce) {
    makeDir("a");
    open();
    source->loadChildren(source->rootIndex());
    ASSERT_TRUE(settle());
    ItemNodeFileBrowser* a = source->getRoot().folderAt(0);
    for (int round = 0; round < 2; ++round) {
        // Going back to Unlisted makes the folder look never listed, so the second round lists it
        // again while its path is already in watchedPaths. The final count of 2 is the root and
        // this folder.
        a->flags = NodeFlags::Unlisted;
        source->loadChildren(source->indexOfNode(a));
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(std::count(watchLog.begin(), watchLog.end(), "add " + pathOf("a")), 1);
    EXPECT_EQ(source->watchedPaths.size(), 2u);
}

TEST_F(FileLoader, ResetsDuringAListingDropIt) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so the path that only the
        // last case needs comes in as a parameter.
        void (*reset)(ItemSourceFileBrowser&, const std::string&);
    };
    const Case cases[] = {
        {"reload", [](ItemSourceFileBrowser& s, const std::string&) { s.reload(); }},
        {"cancel loads", [](ItemSourceFileBrowser& s, const std::string&) { s.loader->cancelLoads(); }},
        {"new root",
         [](ItemSourceFileBrowser& s, const std::string& other) { s.setRootPath(FilePath(other)); }},
    };
    for (int i = 0; i < 300; ++i)
        writeFile("f" + std::to_string(i), 1);
    makeDir("other");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        source->loadChildren(source->rootIndex());
        c.reset(*source, pathOf("other"));
        // Checked before anything is pumped: each reset has to put the root back to Unlisted by
        // itself, whether or not the worker has finished.
        EXPECT_EQ(source->getRoot().flags, NodeFlags::Unlisted);
        // Whatever the workers still deliver must not reach the tree: settle returns once the dropped
        // listing's job has ended and handed its slot back, after what it posted has run.
        ASSERT_TRUE(settle());
        async::ThreadQueue::pump();
        EXPECT_EQ(source->getRoot().childCount(), 0);
        EXPECT_EQ(source->getRoot().flags, NodeFlags::Unlisted);
        EXPECT_TRUE(source->watchedPaths.empty());
    }
}

// A folder destroyed while its first listing runs must never be written by synchronize (the sanitizer
// build reports the write): removing it voids its listing at once.
TEST_F(FileLoader, AFolderRemovedWhileItsListingRunsIsNeverWritten) {
    makeDir("doomed/inner");
    for (int i = 0; i < 200; ++i)
        writeFile("doomed/f" + std::to_string(i), 1);
    open();
    source->loadChildren(source->rootIndex());
    ASSERT_TRUE(settle());
    ItemNodeFileBrowser* doomed = source->getRoot().folderAt(0);
    source->loadChildren(source->indexOfNode(doomed));
    ASSERT_TRUE(listingsFinished());
    // The listing is complete but not yet applied, so its task still stands for the folder being
    // removed. The task must be gone when removeItem returns, before the pump inside settle could
    // apply it.
    source->removeItem(source->indexOfNode(doomed), false);
    EXPECT_TRUE(source->loader->loadTasks.empty());
    ASSERT_TRUE(settle());
    EXPECT_EQ(source->getRoot().childCount(), 0);
}

// The same for a folder that a merge of its parent removes, with both listings handed over before the
// one synchronize that merges first and fills in second.
TEST_F(FileLoader, AFolderMergedAwayWhileItsListingRunsIsNeverWritten) {
    makeDir("doomed");
    writeFile("doomed/f", 1);
    writeFile("kept", 1);
    open();
    source->loadChildren(source->rootIndex());
    ASSERT_TRUE(settle());
    ItemNodeFileBrowser* doomed = source->getRoot().folderAt(0);
    std::filesystem::remove_all(dir / "doomed");
    const jx::ImmutableString changed[] = {jx::ImmutableString::fromView(dir.generic_string())};
    source->onPathsChanged(changed);
    // Waiting without a pump keeps the finished merge unapplied, so the doomed node is still in
    // the tree and can be given a listing of its own. front() relies on onPathsChanged having
    // queued the task before it returned.
    ASSERT_TRUE(pumplessWait([&] { return source->loader->reconcileTasks.front()->finished.load(); }));
    source->loadChildren(source->indexOfNode(doomed));
    ASSERT_TRUE(listingsFinished());
    async::ThreadQueue::pump();
    ASSERT_TRUE(settle());
    EXPECT_EQ(rootNames(), "kept");
    EXPECT_EQ(source->getRoot().flags, NodeFlags::HasFiles);
}

// The loader's last reference must go on the application thread even when the item source is destroyed
// while its listings run (its destructor asserts the thread).
TEST_F(FileLoader, DestroyingTheSourceDuringListingsLetsTheLoaderDieOnTheApplicationThread) {
    for (int i = 0; i < 50; ++i) {
        makeDir("d" + std::to_string(i));
        for (int k = 0; k < 5; ++k)
            writeFile("d" + std::to_string(i) + "/f" + std::to_string(k), 1);
    }
    uint32_t seed = 76;
    for (int round = 0; round < 1000; ++round) {
        open();
        source->loadChildren(source->rootIndex());
        ASSERT_TRUE(settle());
        ItemNodeFileBrowser& root = source->getRoot();
        // A fixed seed and wrapping 32-bit arithmetic repeat the same sequence in every run. The
        // first round gives 2262792341, so stopAt is 18 and bit 16 is set: 18 folders are listed
        // and the queue is pumped once.
        seed = seed * 1103515245u + 12345u;
        // The range is 0 to 50. 0 starts no listing, and 50 is never reached by i, so all 50
        // folders are listed.
        const int32_t stopAt = int32_t((seed >> 8) % 51);
        for (int32_t i = 0; i < root.folders.count(); ++i) {
            if (i == stopAt) break;
            source->loadChildren(source->indexOfNode(root.folderAt(i)));
        }
        // Some rounds apply part of the results before the source goes, the others destroy it with
        // everything still queued.
        if (seed & 0x10000) async::ThreadQueue::pump();
        source.reset();
        // No synchronize or completion may touch the destroyed source.
        ASSERT_TRUE(pumpUntil([&] { return expired(); }));
    }
}

} // namespace
