// qz::FileSourceLoader: the file browser's background lister. Workers list folders into new nodes; on the
// application thread `synchronize` moves them into the item source's tree in batches of at most 512 and
// merges refresh listings into folders already listed.
#pragma once

#include "qz/base/FilePath.h"
#include "qz/base/SubPool.h"
#include "qz/widgets/filebrowser/ItemSourceFileBrowser.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

namespace qz {

// Threads: the application thread makes every submission, runs synchronize, the merges and the
// cancellations, and alone touches the tree, `source` and the SubPools. Workers touch only their task,
// the nodes they made, FileNodePool, `syncPosted`, `generation` and the task's `cancelled`. `mutex`
// guards changes to the two task lists; the application thread reads them without it.
class FileSourceLoader {
public:
    using FileVisibility = ItemSourceFileBrowser::FileVisibility;

    // One listing. The worker hands `folders` and `files` over under `mutex` and then sets `finished`.
    struct Task {
        Task() = default;
        // Destroys the result nodes the tree has not taken.
        ~Task();
        Task(const Task&) = delete;
        Task& operator=(const Task&) = delete;

        FilePath path;
        std::vector<ItemNodeFileBrowser*> folders;
        std::vector<ItemNodeFileBrowser*> files;
        uint64_t foldersTaken = 0;
        uint64_t filesTaken = 0;
        std::mutex mutex;
        // The folder a first listing fills; null once cancelled (and for refresh listings).
        ItemNodeFileBrowser* node = nullptr;
        FileVisibility visibility;
        // The loader's generation at submission; results of an older tree are dropped.
        uint32_t generation = 0;
        std::atomic<bool> finished{false};
        std::atomic<bool> cancelled{false};
    };
    using TaskList = std::list<std::shared_ptr<Task>>;

    static constexpr uint32_t kSyncBudget = 512;

    // `threads`: the worker pool both SubPools run on.
    FileSourceLoader(ItemSourceFileBrowser* owner, async::ThreadPool* threads);
    // Application thread: every job hands its reference back there, so the last one goes there too.
    ~FileSourceLoader();
    FileSourceLoader(const FileSourceLoader&) = delete;
    FileSourceLoader& operator=(const FileSourceLoader&) = delete;

    // Marks the node Listing and lists `path` on a worker; synchronize moves the nodes under `node`.
    void addLoadTask(ItemNodeFileBrowser* node, const FilePath& path, const FileVisibility& visibility);
    // Lists a listed folder again and merges the result; a request while one runs asks for one more.
    void submitReconcile(ItemNodeFileBrowser* node);
    // Scans the folder on `peekPool` for one visible entry; the answer reaches the item source's
    // applyPeekResult unless the tree was reset (generation changed) or the source died meanwhile.
    void submitPeek(const std::shared_ptr<FileSourceLoader>& self, const jx::ImmutableString& path,
                    const FileVisibility& visibility);
    // Deletes the path recursively on `pool`; the outcome reaches applyDeleteResult while the source lives.
    void submitDelete(const std::shared_ptr<FileSourceLoader>& self, const jx::ImmutableString& path);
    // Moves (rename, else copy and delete) or copies on `pool`; the outcome reaches applyTransferResult
    // while the source lives. Never cancelled by a reset.
    void submitTransfer(const std::shared_ptr<FileSourceLoader>& self, const jx::ImmutableString& source,
                        const jx::ImmutableString& destination, bool move, bool overwrite, bool renameFailed);
    // Worker: whether the folder holds an entry `visibility` shows, listing only up to the first one;
    // false as soon as `generation` leaves `expected`.
    static bool peekDirectory(const FilePath& path, const FileVisibility& visibility,
                              const std::atomic<uint32_t>& generation, uint32_t expected);
    // Worker: lists the task's folder into new nodes, sorted, and hands them over.
    static void threadTask(std::shared_ptr<FileSourceLoader> loader, std::shared_ptr<Task> task);
    // Application thread: merges finished refresh listings, then moves up to 512 nodes of finished first
    // listings into the tree.
    void synchronize();
    // Void every queued refresh listing.
    void cancelReconciles();
    // Void every first listing; their folders become exactly Unlisted.
    void cancelLoads();
    // Voids the first listings of `top` and of every folder below it, which are about to be destroyed.
    void cancelLoadsUnder(const ItemNodeFileBrowser* top);

    // Refresh listings, the first step of synchronize: every finished one is merged and erased.
    void applyReconciles();
    void mergeReconcile(Task& task);
    // Merges one fresh, natural-order vector into the node's array of the same kind: kept entries keep
    // their node, changed ones are updated, vanished ones removed and new ones inserted.
    void mergeChildren(ItemNodeFileBrowser* node, jx::PointerArray& children,
                       std::vector<ItemNodeFileBrowser*>& fresh, bool isFolders);

    std::mutex mutex;
    TaskList loadTasks;
    TaskList reconcileTasks;
    std::atomic<bool> syncPosted{false};
    std::atomic<uint32_t> generation{0};
    ItemSourceFileBrowser* source;
    async::SubPool pool;
    async::SubPool peekPool;

private:
    // Posts a synchronize call holding `self` when none is queued.
    static void postSynchronize(std::shared_ptr<FileSourceLoader>&& self);
    void erase(TaskList& list, TaskList::iterator at);
};

// Lists one folder as the loader's workers do: the entries `visibility` lets through as new pool nodes,
// each vector in natural order (names equal but for case in byte order). Stops early, giving the nodes
// back, when `cancelled` becomes set.
void listFolderNodes(const FilePath& path, const ItemSourceFileBrowser::FileVisibility& visibility,
                     const std::atomic<bool>& cancelled, std::vector<ItemNodeFileBrowser*>& folders,
                     std::vector<ItemNodeFileBrowser*>& files);

} // namespace qz
