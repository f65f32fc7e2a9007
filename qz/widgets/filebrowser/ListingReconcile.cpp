// Refresh listings: a listed folder is listed again on a worker and the fresh, sorted listing is merged
// into its children, so that entries that stayed keep their node, subtree, expansion and selection.
#include "qz/widgets/filebrowser/FileSourceLoader.h"

#include "jx/ScratchContainers.h"
#include "qz/widgets/filebrowser/FileNodePool.h"
#include "qz/widgets/filebrowser/NaturalOrder.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

using NodeList = ScratchVector<ItemNodeFileBrowser*>;

// Two nodes for one entry: `existing` stays in the tree, while `fresh` only lends its stat and
// label and is then destroyed.
struct KeptPair {
    ItemNodeFileBrowser* existing;
    ItemNodeFileBrowser* fresh;
};

std::string_view bare(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

bool sameEntry(const ItemNodeFileBrowser& a, const ItemNodeFileBrowser& b) {
    return a.stat.size == b.stat.size && a.stat.modifiedTime == b.stat.modifiedTime &&
           a.stat.createdTime == b.stat.createdTime && a.stat.kind == b.stat.kind && a.label == b.label;
}

// The byte tie-break gives names that differ only in case a fixed order, which the walk in
// pairTiedRuns relies on.
bool naturalBefore(const ItemNodeFileBrowser* a, const ItemNodeFileBrowser* b) {
    return compareNaturalThenBytes(a->name.view(), b->name.view()) < 0;
}

// Pairs two runs of names equal in natural order: byte-equal names first (both runs are in byte order),
// then the rest in order; what is left over vanished or is new.
void pairTiedRuns(ItemNodeFileBrowser* const* existing, size_t existingCount,
                  ItemNodeFileBrowser* const* fresh, size_t freshCount, ScratchVector<KeptPair>& kept,
                  NodeList& removed, NodeList& added, jx::Arena* arena) {
    // A single name on each side counts as the same entry without a look at the bytes, so "B"
    // pairs with "b".
    if (existingCount == 1 && freshCount == 1) {
        kept.push_back({existing[0], fresh[0]});
        return;
    }
    NodeList restExisting(arena), restFresh(arena);
    size_t i = 0, j = 0;
    while (i < existingCount && j < freshCount) {
        // Example: existing {"README", "Readme"} against fresh {"Readme", "readme"}. "README"
        // sorts first and goes to restExisting, the two "Readme" pair up, and "readme" is left for
        // restFresh.
        const int order = existing[i]->name.view().compare(fresh[j]->name.view());
        if (order == 0)
            kept.push_back({existing[i++], fresh[j++]});
        else if (order < 0)
            restExisting.push_back(existing[i++]);
        else
            restFresh.push_back(fresh[j++]);
    }
    for (; i < existingCount; ++i)
        restExisting.push_back(existing[i]);
    for (; j < freshCount; ++j)
        restFresh.push_back(fresh[j]);
    const size_t paired = std::min(restExisting.size(), restFresh.size());
    for (size_t k = 0; k < paired; ++k)
        kept.push_back({restExisting[k], restFresh[k]});
    // At most one of these two loops does anything. With three leftovers in the tree and one
    // fresh, one pair is made and two nodes are removed.
    for (size_t k = paired; k < restExisting.size(); ++k)
        removed.push_back(restExisting[k]);
    for (size_t k = paired; k < restFresh.size(); ++k)
        added.push_back(restFresh[k]);
}

} // namespace

void FileSourceLoader::submitReconcile(ItemNodeFileBrowser* node) {
    if (!node || !source) return;
    // A folder has one refresh under way at a time. Changes that arrive meanwhile only set
    // ReconcileAgain, so three of them cost one further listing, submitted by mergeReconcile.
    if (node->flags & NodeFlags::Reconciling) {
        node->flags |= NodeFlags::ReconcileAgain;
        return;
    }
    node->flags |= NodeFlags::Reconciling;
    auto task = std::make_shared<Task>();
    task->path = node->path;
    task->visibility = source->visibility;
    task->generation = generation.load();
    {
        std::lock_guard<std::mutex> lock(mutex);
        reconcileTasks.push_back(task);
    }
    // The task is filled in and queued before the worker gets it, and the job holds its own
    // references to the loader and the task.
    pool.submit([loader = source->loader, task = std::move(task)]() mutable {
        threadTask(std::move(loader), std::move(task));
    });
}

void FileSourceLoader::applyReconciles() {
    const uint32_t current = generation.load();
    for (auto it = reconcileTasks.begin(); it != reconcileTasks.end();) {
        if (!(*it)->finished.load()) {
            ++it;
            continue;
        }
        // Kept alive past the erase: the merge may cancel or submit work.
        std::shared_ptr<Task> task = *it;
        const auto at = it++;
        erase(reconcileTasks, at);
        // A finished task of an older generation is dropped here without touching the tree.
        if (task->generation == current) mergeReconcile(*task);
        if (!source) return;
    }
}

void FileSourceLoader::mergeReconcile(Task& task) {
    // The folder is looked up again by path because the tree may have changed while the worker was
    // listing. If "/a/b" is gone, the closest node may be "/a", and the path comparison below
    // rejects it.
    ItemNodeFileBrowser* node = source->nodeOf(source->findClosestIndex(task.path));
    if (!node || !node->isFolder() || !node->isListed()) return;
    if (bare(node->path.view()) != bare(task.path.view())) return;
    const uint32_t oldFlags = node->flags;
    // Cleared before submitReconcile is called below, which would otherwise take the folder for
    // busy and only set ReconcileAgain again. oldFlags remembers whether another round was asked
    // for.
    node->flags &= ~(NodeFlags::Reconciling | NodeFlags::ReconcileAgain);
    mergeChildren(node, node->folders, task.folders, true);
    mergeChildren(node, node->files, task.files, false);
    // By now each fresh node was either destroyed as the double of a kept one or inserted into the
    // tree. The lists still hold the pointers, so the counts record that none is the task's any
    // more.
    task.foldersTaken = task.folders.size();
    task.filesTaken = task.files.size();
    const uint32_t flagsAfterMerge = node->flags;
    // The child flags are worked out anew from the merged arrays, and the folder's own row is
    // notified only if that changed them. A root without a parent has no row to notify.
    node->flags &= ~NodeFlags::ChildMask;
    if (!node->folders.empty()) node->flags |= NodeFlags::HasFolders;
    if (!node->files.empty()) node->flags |= NodeFlags::HasFiles;
    if (node->childCount() == 0) node->flags |= NodeFlags::Empty;
    if (node->flags != flagsAfterMerge && node->parent) {
        const int32_t row = ItemSourceFileBrowser::rowOfNode(node);
        source->notifyItemsChanged(source->indexOfNode(node->parent), IndexRangeSet{{row, row}});
    }
    if (oldFlags & NodeFlags::ReconcileAgain) submitReconcile(node);
}

void FileSourceLoader::mergeChildren(ItemNodeFileBrowser* node, jx::PointerArray& children,
                                     std::vector<ItemNodeFileBrowser*>& fresh, bool isFolders) {
    jx::Arena* arena = jx::Arena::current();
    // A folder sorted by another column is out of natural order: the walk needs it in order.
    NodeList existing(arena);
    existing.reserve(size_t(children.count()));
    for (int32_t i = 0, n = children.count(); i < n; ++i)
        existing.push_back(static_cast<ItemNodeFileBrowser*>(children.get(i)));
    // Only the scratch list is sorted; the order of the children on display stays as it is.
    if (!std::is_sorted(existing.begin(), existing.end(), naturalBefore))
        std::stable_sort(existing.begin(), existing.end(), naturalBefore);

    ScratchVector<KeptPair> kept(arena);
    NodeList removed(arena), added(arena);
    size_t i = 0, j = 0;
    while (i < existing.size() && j < fresh.size()) {
        // Both lists are walked once, side by side. Existing a, b, d against fresh a, c, d keeps a
        // and d, removes b and adds c.
        const int order = compareNatural(existing[i]->name.view(), fresh[j]->name.view());
        if (order < 0) {
            removed.push_back(existing[i++]);
            continue;
        }
        if (order > 0) {
            added.push_back(fresh[j++]);
            continue;
        }
        // The run of names equal to this one in natural order, on both sides.
        size_t ie = i + 1, je = j + 1;
        while (ie < existing.size() && compareNatural(existing[ie]->name.view(), fresh[j]->name.view()) == 0)
            ++ie;
        while (je < fresh.size() && compareNatural(fresh[je]->name.view(), fresh[j]->name.view()) == 0)
            ++je;
        pairTiedRuns(existing.data() + i, ie - i, fresh.data() + j, je - j, kept, removed, added, arena);
        i = ie;
        j = je;
    }
    for (; i < existing.size(); ++i)
        removed.push_back(existing[i]);
    for (; j < fresh.size(); ++j)
        added.push_back(fresh[j]);

    // The tree is changed only now that the walk is over, since the walk reads names from nodes
    // that the loops below destroy or remove.
    for (const KeptPair& pair : kept) {
        if (!sameEntry(*pair.existing, *pair.fresh)) {
            pair.existing->stat = pair.fresh->stat;
            pair.existing->label = pair.fresh->label;
            source->notifyItemChanged(source->indexOfNode(pair.existing));
        }
        FileNodePool::destroyAndRelease(pair.fresh);
    }
    for (ItemNodeFileBrowser* child : removed) {
        // Watches go first, while the child's path can still be read. The index is asked for anew
        // on each round because every removal shifts the rows after it.
        if (isFolders) source->unwatchTree(child->path.view());
        source->removeItem(source->indexOfNode(child), false);
    }
    for (ItemNodeFileBrowser* child : added)
        source->insertNodeSorted(node, child);
}

} // namespace qz
