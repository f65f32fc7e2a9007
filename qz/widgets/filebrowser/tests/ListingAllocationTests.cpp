// Heap use of the hot paths: merging an unchanged big folder, and a batch of synchronize in the middle of
// a big listing, take at most the one reserve of the child array.
#include "FileBrowserTestSupport.h"

#include "testsupport/AllocationHooks.h"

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

// A batch in the middle of a listing re-posts synchronize, as the application thread's queue runs it.
// Once the queue's buffers and the closure's storage have been through a batch or two, a batch takes the
// child array's reserve and nothing else, the re-posted closure included.
TEST_F(ListingAllocations, AWarmSynchronizeBatchTakesOnlyTheReserve) {
    constexpr int32_t kBatches = 6;
    constexpr int32_t kBudget = int32_t(FileSourceLoader::kSyncBudget);
    listedRoot();
    ItemNodeFileBrowser& root = source->getRoot();
    root.flags = NodeFlags::Listing;
    auto task = std::make_shared<FileSourceLoader::Task>();
    task->node = &root;
    task->path = root.path;
    task->files = sortedFiles(size_t(kBatches * kBudget));
    task->generation = source->loader->generation.load();
    task->finished.store(true);
    source->loader->loadTasks.push_back(task);
    source->loader->synchronize();
    // Two batches through the queue warm both of its closure buffers and the closure's free slots.
    async::ThreadQueue::pump();
    async::ThreadQueue::pump();
    ASSERT_EQ(root.files.count(), 3 * kBudget);
    for (int32_t batch = 4; batch < kBatches; ++batch) {
        const uint64_t allocations = test::allocationsDuring([] { async::ThreadQueue::pump(); });
        ASSERT_EQ(root.files.count(), batch * kBudget) << "one batch per pass of the queue";
        EXPECT_LE(allocations, 1u) << "batch " << batch;
        EXPECT_TRUE(source->loader->syncPosted.load()) << "batch " << batch << " posted the next one";
    }
    async::ThreadQueue::pump();
    EXPECT_EQ(root.files.count(), kBatches * kBudget);
    EXPECT_EQ(root.flags, NodeFlags::HasFiles) << "the last batch completes the listing";
    EXPECT_FALSE(source->loader->syncPosted.load()) << "nothing is left to post";
    EXPECT_TRUE(source->loader->loadTasks.empty());
}

} // namespace
