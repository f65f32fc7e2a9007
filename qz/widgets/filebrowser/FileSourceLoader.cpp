// The loader's first listings: submission, the worker's listing, synchronize and cancellation.
#include "qz/widgets/filebrowser/FileSourceLoader.h"

#include "qz/base/FileSystemIterator.h"
#include "qz/base/ThreadQueue.h"
#include "qz/widgets/filebrowser/FileNodePool.h"
#include "qz/widgets/filebrowser/NaturalOrder.h"
#include "qz/widgets/filebrowser/RecycledStorage.h"

#include <algorithm>
#include <cassert>

namespace qz {

namespace {

// Nodes before `from` already belong to the tree, so only the later ones go back to the pool.
// Clearing the vector afterwards keeps a second call from releasing them twice.
void destroyFrom(std::vector<ItemNodeFileBrowser*>& nodes, uint64_t from) {
    for (size_t i = size_t(from); i < nodes.size(); ++i)
        FileNodePool::destroyAndRelease(nodes[i]);
    nodes.clear();
}

// Sorts by precomputed natural-order keys: one key per node instead of parsing both names per comparison.
void sortByNaturalName(std::vector<ItemNodeFileBrowser*>& nodes) {
    if (nodes.size() < 2) return;
    // The views point into the nodes' own names, so no node may be renamed or released until the
    // order has been computed.
    std::vector<std::string_view> names;
    names.reserve(nodes.size());
    for (const ItemNodeFileBrowser* node : nodes)
        names.push_back(node->name.view());
    std::vector<uint32_t> order;
    // `order` holds old positions in sorted sequence: for b, a10, a2 it is 2, 1, 0, from which the
    // loop below builds a2, a10, b.
    naturalOrderPermutation(names, order);
    std::vector<ItemNodeFileBrowser*> sorted;
    sorted.reserve(nodes.size());
    for (uint32_t at : order)
        sorted.push_back(nodes[at]);
    nodes.swap(sorted);
}

// Called from the constructor's initializers, so the threads are asked for before a SubPool is
// built on them. `threads` must not be null.
async::ThreadPool* grown(async::ThreadPool* threads) {
    threads->ensureThreads(2);
    return threads;
}

// Hands a job's loader reference to the application thread on every way out of the job, so that the
// loader, whose SubPools belong to that thread, is never destroyed on a worker.
class LoaderHandBack {
public:
    explicit LoaderHandBack(std::shared_ptr<FileSourceLoader>& loader) : loader(loader) {}
    ~LoaderHandBack() {
        // `loader` refers to the job's own variable. Once threadTask has moved it into a
        // synchronize call it is null and nothing is posted; otherwise the empty closure carries
        // the reference across and drops it there.
        if (loader) async::ThreadQueue::postFromAnyThread([held = std::move(loader)]() {});
    }
    LoaderHandBack(const LoaderHandBack&) = delete;
    LoaderHandBack& operator=(const LoaderHandBack&) = delete;

private:
    std::shared_ptr<FileSourceLoader>& loader;
};

// The closure that runs synchronize. A big listing posts one per batch, so warm batches recycle its storage.
class SynchronizeCall final : public async::MoveOnlyFunction<void()>::CallableBase,
                              public RecycledStorage<SynchronizeCall> {
public:
    explicit SynchronizeCall(std::shared_ptr<FileSourceLoader>&& loader) : loader(std::move(loader)) {}
    void call() override { loader->synchronize(); }

private:
    std::shared_ptr<FileSourceLoader> loader;
};

} // namespace

// The taken counts mark where the tree's ownership ends. If 512 of 600 folders were moved before a
// cancellation, only the last 88 are destroyed here.
FileSourceLoader::Task::~Task() {
    destroyFrom(folders, foldersTaken);
    destroyFrom(files, filesTaken);
}

// Peeks get a SubPool of their own, so they do not queue behind the listings, deletes and
// transfers that `pool` runs.
FileSourceLoader::FileSourceLoader(ItemSourceFileBrowser* owner, async::ThreadPool* threads)
    : source(owner), pool(grown(threads), 2), peekPool(grown(threads), 1) {}

FileSourceLoader::~FileSourceLoader() {
    // The SubPools' waiting queues belong to the application thread.
    assert(async::ThreadQueue::isQueueThread());
}

// Drops only the list's reference. A worker still busy with the task keeps it alive, and the
// untaken nodes go with the last reference.
void FileSourceLoader::erase(TaskList& list, TaskList::iterator at) {
    std::lock_guard<std::mutex> lock(mutex);
    list.erase(at);
}

void FileSourceLoader::addLoadTask(ItemNodeFileBrowser* node, const FilePath& path,
                                   const FileVisibility& visibility) {
    if (!node || !source) return;
    auto task = std::make_shared<Task>();
    task->path = path;
    task->node = node;
    task->visibility = visibility;
    task->generation = generation.load();
    // Clearing Unlisted makes loadChildren ignore further requests for this folder while the
    // listing runs. Old peek answers go too, since the listing will replace them.
    node->flags = (node->flags & ~(NodeFlags::Unlisted | NodeFlags::PeekMask)) | NodeFlags::Listing;
    {
        std::lock_guard<std::mutex> lock(mutex);
        loadTasks.push_back(task);
    }
    // The job holds its own references to loader and task, so both survive a cancellation that
    // clears the list or a source that is destroyed meanwhile.
    pool.submit([loader = source->loader, task = std::move(task)]() mutable {
        threadTask(std::move(loader), std::move(task));
    });
}

void listFolderNodes(const FilePath& path, const ItemSourceFileBrowser::FileVisibility& visibility,
                     const std::atomic<bool>& cancelled, std::vector<ItemNodeFileBrowser*>& folders,
                     std::vector<ItemNodeFileBrowser*>& files) {
    // Cancellation is tested before each entry, so a huge folder is abandoned part way instead of
    // being read to its end.
    for (MountedDirectoryIterator it(path); it.isValid() && !cancelled.load(); it.next()) {
        const FilePath& entry = it.entryName();
        const bool root = entry.isRoot();
        const FileStat stat = it.stat();
        jx::ImmutableString label;
        it.displayName(label);
        std::string_view name;
        FilePath bare;
        // A drive root keeps its whole text, such as "C:/", as its name; a folder entry loses its
        // trailing slash first.
        if (root) {
            name = entry.getDirectory();
        } else {
            bare = entry;
            bare.removeTrailingSlash();
            name = bare.getFileName();
        }
        // A drive root without a display name is shown as "C:" while its name stays "C:/".
        if (root && label.empty() && name.size() == 3 && name[1] == ':' && name[2] == '/')
            label = jx::ImmutableString::fromView(name.substr(0, 2));
        if (name == "." || name == ".." || !stat.exists()) continue;
        // Roots are exempt from both the system and the hidden test, so a drive carrying those
        // flags is still listed.
        if (!root && (stat.flags & FileStat::kSystem)) continue;
        const bool wanted = (visibility.folders && stat.isDirectory()) || (visibility.files && stat.isFile());
        if (!wanted) continue;
        if ((stat.flags & FileStat::kHidden) && !root && !visibility.hidden) continue;
        ItemNodeFileBrowser* node = FileNodePool::make();
        if (!node) continue;
        node->stat = stat;
        node->name = jx::ImmutableString::fromView(name);
        node->label = std::move(label);
        node->path = entry;
        if (stat.isDirectory()) {
            node->path.addTrailingSlash();
            node->stat.size = -1;
            // Unlisted is what lets loadChildren accept this folder later; a file gets Empty and
            // is never listed.
            node->flags = NodeFlags::Unlisted;
            folders.push_back(node);
        } else {
            node->flags = NodeFlags::Empty;
            files.push_back(node);
        }
    }
    if (cancelled.load()) {
        destroyFrom(folders, 0);
        destroyFrom(files, 0);
        return;
    }
    sortByNaturalName(folders);
    sortByNaturalName(files);
}

void FileSourceLoader::threadTask(std::shared_ptr<FileSourceLoader> loader, std::shared_ptr<Task> task) {
    LoaderHandBack handBack(loader);
    if (task->cancelled.load()) return;
    std::vector<ItemNodeFileBrowser*> folders, files;
    listFolderNodes(task->path, task->visibility, task->cancelled, folders, files);
    // Catches a cancellation that came during sorting. If listFolderNodes noticed it first, both
    // vectors are already empty and these calls do nothing.
    if (task->cancelled.load()) {
        destroyFrom(folders, 0);
        destroyFrom(files, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(task->mutex);
        task->folders.swap(folders);
        task->files.swap(files);
    }
    // Must follow the swap: once synchronize sees `finished`, it reads both vectors without taking
    // the task's mutex.
    task->finished.exchange(true);
    // Only the worker that turns the flag from false to true posts, so several listings finishing
    // together share one synchronize call.
    if (!loader->syncPosted.exchange(true)) postSynchronize(std::move(loader));
}

void FileSourceLoader::postSynchronize(std::shared_ptr<FileSourceLoader>&& self) {
    async::ThreadQueue::postFromAnyThread(
        async::MoveOnlyFunction<void()>::adopt(new SynchronizeCall(std::move(self))));
}

void FileSourceLoader::synchronize() {
    // Cleared before the lists are read, so a listing that finishes during this pass posts another
    // call instead of being overlooked.
    syncPosted.exchange(false);
    if (!source) return;
    applyReconciles();
    // One budget serves the whole pass. With 300 folders and 500 files, the first pass moves 300
    // folders and 212 files, and the next moves the other 288 files.
    uint32_t budget = kSyncBudget;
    bool keptFinished = false;
    const uint32_t current = generation.load();
    for (auto it = loadTasks.begin(); it != loadTasks.end();) {
        Task& task = **it;
        if (!task.finished.load()) {
            ++it;
            continue;
        }
        ItemNodeFileBrowser* node = task.node;
        if (!node || task.generation != current) {
            // The iterator steps on before the erase, which invalidates only the erased position
            // of a std::list.
            const auto at = it++;
            erase(loadTasks, at);
            continue;
        }
        const uint32_t flagsBefore = node->flags;
        const ItemIndex nodeIndex = source->indexOfNode(node);
        const auto take = [&](std::vector<ItemNodeFileBrowser*>& from, uint64_t& taken,
                              jx::PointerArray& into, int32_t firstRow, uint32_t hasBit) {
            const auto n = uint32_t(std::min<uint64_t>(from.size() - taken, budget));
            node->flags = (node->flags & ~NodeFlags::Empty) | hasBit;
            into.reserve(into.count() + int32_t(n) + 1);
            // The insertion range is the first row and a count, not a first and last row.
            source->beginInsertItems(nodeIndex, IndexRangeSet{{firstRow, int32_t(n)}});
            for (uint32_t k = 0; k < n; ++k) {
                ItemNodeFileBrowser* child = from[size_t(taken) + k];
                child->parent = node;
                into.add(child);
            }
            source->endInsertItems();
            taken += n;
            budget -= n;
        };
        if (budget > 0 && task.foldersTaken < task.folders.size())
            take(task.folders, task.foldersTaken, node->folders, node->folders.count(),
                 NodeFlags::HasFolders);
        // Files wait until every folder is in, because file rows follow folder rows; each batch
        // then appends and no earlier file row shifts.
        if (budget > 0 && task.foldersTaken == task.folders.size() && task.filesTaken < task.files.size())
            take(task.files, task.filesTaken, node->files, node->childCount(), NodeFlags::HasFiles);
        // An empty listing completes here even when earlier tasks have used up the budget.
        const bool complete =
            task.foldersTaken == task.folders.size() && task.filesTaken == task.files.size();
        if (complete) {
            node->flags &= ~NodeFlags::Listing;
            // Plain assignment: a folder found empty keeps no other bit.
            if (node->childCount() == 0) node->flags = NodeFlags::Empty;
            const jx::ImmutableString& path = node->path.text();
            const auto& watched = source->watchedPaths;
            // A path already watched is not added again, so relisting a folder leaves one entry in
            // `watchedPaths`.
            if (std::find(watched.begin(), watched.end(), path) == watched.end()) {
                source->getWatcher().addWatch(path, false);
                source->watchedPaths.push_back(path);
            }
        }
        // The folder's own row is announced only if its flags changed. The root has no parent,
        // hence no row to announce.
        if (node->flags != flagsBefore && node->parent)
            source->notifyItemsChanged(source->indexOfNode(node->parent),
                                       IndexRangeSet{{nodeIndex.row, nodeIndex.row}});
        if (complete) {
            const auto at = it++;
            erase(loadTasks, at);
        } else {
            keptFinished = true;
            ++it;
        }
    }
    // The rest is posted rather than looped over, so other work queued for the application thread
    // can run between batches.
    if (keptFinished && !syncPosted.exchange(true))
        postSynchronize(std::shared_ptr<FileSourceLoader>(source->loader));
}

void FileSourceLoader::cancelReconciles() {
    // The flags are set before the list lets go, as a running worker learns of the cancellation
    // only through its task.
    for (const auto& task : reconcileTasks)
        task->cancelled.store(true);
    std::lock_guard<std::mutex> lock(mutex);
    reconcileTasks.clear();
}

void FileSourceLoader::cancelLoads() {
    for (const auto& task : loadTasks)
        task->cancelled.store(true);
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& task : loadTasks) {
        if (!task->node) continue;
        // Back to exactly Unlisted, so loadChildren can request the folder again.
        task->node->flags = NodeFlags::Unlisted;
        task->node = nullptr;
    }
    loadTasks.clear();
}

void FileSourceLoader::cancelLoadsUnder(const ItemNodeFileBrowser* top) {
    for (auto it = loadTasks.begin(); it != loadTasks.end();) {
        Task& task = **it;
        const ItemNodeFileBrowser* at = task.node;
        // Climbs from the listed folder towards the root. For a listing of a/b/c and `top` a, it
        // goes c, b, a and stops there, so the task is voided; reaching null means the folder lies
        // elsewhere.
        while (at && at != top)
            at = at->parent;
        if (!at) {
            ++it;
            continue;
        }
        task.cancelled.store(true);
        // The node is about to be destroyed, so the task must not keep pointing at it; its flags
        // need no reset.
        task.node = nullptr;
        const auto gone = it++;
        erase(loadTasks, gone);
    }
}

} // namespace qz
