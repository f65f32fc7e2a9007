// Heap use of the hot paths: merging an unchanged big folder, and a batch of synchronize in the middle of
// a big listing, take at most the one reserve of the child array.
#include "FileBrowserTestSupport.h"

#include "tools/testsupport/AllocationHooks.h"

#include <cstdio>

namespace {

using namespace qz;

class ListingAllocations : public fbtest::FileBrowserTest {
protected:
    ItemSourceFileBrowser& listedRoot() {
        source = std::make_unique<ItemSourceFileBrowser>(watcher, &threads);
        source->visibility = {true, true, true};
        loaderRef = source->loader;
        return *source;
    }
    static std::vector<ItemNodeFileBrowser*> sortedFiles(size_t count) {
        std::vector<ItemNodeFileBrowser*> nodes;
        char name[32];
        for (size_t i = 0; i < count; ++i) {
            std::snprintf(name, sizeof name, "f%06zu.txt", i);
            nodes.push_back(fbtest::makeNode(name, FileStat::kFile, int64_t(i)));
        }
        return nodes;
    }
};

TEST_F(ListingAllocations, MergingAnUnchangedBigFolderTakesAtMostOneReserve) {
    listedRoot();
    ItemNodeFileBrowser& root = source->getRoot();
    root.flags = NodeFlags::HasFiles;
    for (ItemNodeFileBrowser* node : sortedFiles(100000)) {
        root.files.add(node);
        node->parent = &root;
    }
    std::vector<ItemNodeFileBrowser*> fresh = sortedFiles(100000);
    // Warm the thread's scratch arena the way an earlier merge would.
    {
        std::vector<ItemNodeFileBrowser*> warm = sortedFiles(100000);
        source->loader->mergeChildren(&root, root.files, warm, false);
    }
    uint64_t allocations = 0;
    {
        test::ScopedAllocationCounter counter;
        source->loader->mergeChildren(&root, root.files, fresh, false);
        allocations = counter.allocations();
    }
    EXPECT_LE(allocations, 1u);
    EXPECT_EQ(root.files.count(), 100000);
}

// A batch in the middle of a listing re-posts synchronize; the queue holds each posted closure on the
// heap, so the batch may take that closure's allocations (measured by posting one alike) besides the
// reserve.
TEST_F(ListingAllocations, AWarmSynchronizeBatchTakesOneReserveBesidesItsRepost) {
    listedRoot();
    ItemNodeFileBrowser& root = source->getRoot();
    root.flags = NodeFlags::Listing;
    auto task = std::make_shared<FileSourceLoader::Task>();
    task->node = &root;
    task->path = root.path;
    task->files = sortedFiles(4 * FileSourceLoader::kSyncBudget);
    task->generation = source->loader->generation.load();
    task->finished.store(true);
    source->loader->loadTasks.push_back(task);
    source->loader->synchronize();
    async::ThreadQueue::pump(); // the second batch, through the queue as it runs
    ASSERT_EQ(root.files.count(), int32_t(2 * FileSourceLoader::kSyncBudget));
    uint64_t batch = 0, repost = 0;
    {
        test::ScopedAllocationCounter counter;
        source->loader->synchronize();
        batch = counter.allocations();
    }
    {
        test::ScopedAllocationCounter counter;
        std::shared_ptr<FileSourceLoader> held = source->loader;
        async::ThreadQueue::postFromAnyThread([held]() {});
        repost = counter.allocations();
    }
    EXPECT_EQ(root.files.count(), int32_t(3 * FileSourceLoader::kSyncBudget));
    EXPECT_LE(batch, 1 + repost);
    ASSERT_TRUE(settle());
    EXPECT_EQ(root.files.count(), int32_t(4 * FileSourceLoader::kSyncBudget));
}

} // namespace
