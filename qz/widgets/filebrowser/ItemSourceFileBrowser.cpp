// The file item source: construction, rows, the tree's structural operations, sorting and resets.
#include "qz/widgets/filebrowser/ItemSourceFileBrowser.h"

#include "qz/base/FileSystem.h"
#include "qz/base/ThreadPool.h"
#include "qz/widgets/filebrowser/FileNodePool.h"
#include "qz/widgets/filebrowser/FileSourceLoader.h"
#include "qz/widgets/filebrowser/NaturalOrder.h"

#include <algorithm>
#include <cstring>

namespace qz {

namespace {

// The first position in a natural-order array whose node does not sort below `node`.
int32_t sortedPosition(const jx::PointerArray& array, const ItemNodeFileBrowser* node) {
    // Binary search for a lower bound, so an equal name goes before the existing one. For a5 in
    // a2, a10, b: mid 1 (a10) sets high to 1, mid 0 (a2) sets low to 1, and the result is 1.
    int32_t low = 0, high = array.count();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const auto* at = static_cast<const ItemNodeFileBrowser*>(array.get(mid));
        if (compareNaturalThenBytes(node->name.view(), at->name.view()) <= 0)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

// Compares addresses, not names, and scans from the front, so the cost grows with the folder's
// size. Returns -1 when the node is not in this array.
int32_t positionIn(const jx::PointerArray& array, const void* node) {
    for (int32_t i = 0, n = array.count(); i < n; ++i)
        if (array.get(i) == node) return i;
    return -1;
}

} // namespace

// An entry that is neither a directory nor a plain file is never shown, whatever the settings.
bool ItemSourceFileBrowser::FileVisibility::shows(const FileStat& stat) const noexcept {
    const bool wanted =
        (stat.kind == FileStat::kDirectory && folders) || (stat.kind == FileStat::kFile && files);
    return wanted && (hidden || !(stat.flags & FileStat::kHidden));
}

ItemSourceFileBrowser::ItemSourceFileBrowser(FileSystemWatcher& watcher, async::ThreadPool* pool)
    : watcher(&watcher) {
    // The root is a member, not a pool node. It starts Unlisted, so nothing is read from disk
    // until loadChildren is called for it.
    root.path = FilePath("/");
    root.stat.kind = FileStat::kDirectory;
    root.flags = NodeFlags::Unlisted;
    // The loader keeps a raw pointer back to this source, which the destructor clears. A null
    // `pool` falls back to the shared asyncPool().
    loader = std::make_shared<FileSourceLoader>(this, pool ? pool : asyncPool());
    watchListenerKey = watcher.addListener(&ItemSourceFileBrowser::pathsChangedThunk, this);
}

// The order matters: change notices stop first, then listings are cancelled while the loader is
// still held, then the loader is cut off, and only then are the nodes destroyed.
ItemSourceFileBrowser::~ItemSourceFileBrowser() {
    unwatchAll();
    if (watchListenerKey) watcher->removeListener(watchListenerKey);
    dropPendingWork();
    // A job that outlives the source finds null here when its answer reaches the application
    // thread, and the answer is dropped.
    loader->source = nullptr;
    watchedPaths = {};
    // Jobs still running keep the loader alive; they hand their references back to this thread.
    loader.reset();
    destroyTree();
}

void ItemSourceFileBrowser::pathsChangedThunk(void* user, const jx::ImmutableString* paths, size_t count) {
    // `user` is the source that the constructor registered together with this function.
    static_cast<ItemSourceFileBrowser*>(user)->onPathsChanged({paths, count});
}

// Rows

int32_t ItemSourceFileBrowser::rowOfNode(const ItemNodeFileBrowser* node) noexcept {
    // Null, the root and a detached node have no parent and therefore no row.
    const ItemNodeFileBrowser* parent = node ? node->parent : nullptr;
    if (!parent) return -1;
    if (node->isFolder()) {
        const int32_t at = positionIn(parent->folders, node);
        if (at >= 0) return at;
    }
    // A folder can also sit among the files, because insertBefore picks the array by the sibling's
    // row and not by the new node's kind. Each kind is therefore looked up in its usual array
    // first and then in the other.
    const int32_t at = positionIn(parent->files, node);
    if (at >= 0) return parent->folders.count() + at;
    return node->isFolder() ? -1 : positionIn(parent->folders, node);
}

ItemIndex ItemSourceFileBrowser::indexOfNode(const ItemNodeFileBrowser* node) const {
    // The root is represented by a fixed handle instead of its address, always at row 0.
    if (node == &root) return makeNodeIndex(static_cast<const ItemNodeFileBrowser*>(kRootItemHandle), 0);
    // The row is searched for on every call, so in loops over a large folder it is cheaper to go
    // through child(), which already knows the row.
    const int32_t row = rowOfNode(node);
    return row < 0 ? ItemIndex{} : makeNodeIndex(node, row);
}

ItemIndex ItemSourceFileBrowser::child(int32_t row, const ItemIndex& parentIndex) const {
    const ItemNodeFileBrowser* node = recordOf(parentIndex);
    // A row out of range, negative ones included, gives null and so an empty index. The sibling
    // and first or last child lookups rely on this instead of checking bounds themselves.
    const ItemNodeFileBrowser* at = node ? node->childAtRow(row) : nullptr;
    return at ? makeNodeIndex(at, row) : ItemIndex{};
}

ItemIndex ItemSourceFileBrowser::nextSibling(const ItemIndex& index) const {
    const ItemNodeFileBrowser* node = recordOf(index);
    if (!node || node == &root || !node->parent) return {};
    // Past the last row, child() returns the empty index that ends an iteration.
    return child(index.row + 1, indexOfNode(node->parent));
}

ItemIndex ItemSourceFileBrowser::previousSibling(const ItemIndex& index) const {
    const ItemNodeFileBrowser* node = recordOf(index);
    if (!node || node == &root || !node->parent) return {};
    return child(index.row - 1, indexOfNode(node->parent));
}

ItemIndex ItemSourceFileBrowser::parent(const ItemIndex& index) const {
    const ItemNodeFileBrowser* node = recordOf(index);
    if (!node || node == &root || !node->parent) return {};
    return indexOfNode(node->parent);
}

ItemIndex ItemSourceFileBrowser::firstChild(const ItemIndex& parentIndex) const {
    return child(0, parentIndex);
}

ItemIndex ItemSourceFileBrowser::lastChild(const ItemIndex& parentIndex) const {
    const ItemNodeFileBrowser* node = recordOf(parentIndex);
    // For a folder without children this asks for row -1, which gives an empty index.
    return node ? child(node->childCount() - 1, parentIndex) : ItemIndex{};
}

int32_t ItemSourceFileBrowser::childCount(const ItemIndex& parentIndex) const {
    const ItemNodeFileBrowser* node = recordOf(parentIndex);
    return node ? node->childCount() : 0;
}

bool ItemSourceFileBrowser::hasChildren(const ItemIndex& parentIndex) const {
    const ItemNodeFileBrowser* node = recordOf(parentIndex);
    if (!node) return false;
    if (node->childCount() > 0) return true;
    // A peek's answer counts only while the folder is Unlisted; after that the real child count
    // decides. An unlisted folder not yet peeked reports no children.
    const uint32_t peekedUnlisted = NodeFlags::Unlisted | NodeFlags::PeekedChildren;
    return (node->flags & peekedUnlisted) == peekedUnlisted;
}

void ItemSourceFileBrowser::loadChildren(const ItemIndex& index) {
    // A source being destroyed has let its loader go; the reset its teardown sends can still ask.
    ItemNodeFileBrowser* node = loader ? recordOf(index) : nullptr;
    // addLoadTask clears Unlisted, so repeated calls start one listing, and folders already listed
    // or files are left alone.
    if (!node || !(node->flags & NodeFlags::Unlisted)) return;
    loader->addLoadTask(node, node->path, visibility);
}

// Structure

ItemIndex ItemSourceFileBrowser::insertBefore(const ItemIndex& index, ItemNodeFileBrowser* node,
                                              bool silent) {
    ItemNodeFileBrowser* sibling = recordOf(index);
    if (!node || !sibling || sibling == &root || !sibling->parent) return {};
    // The row decides the array: with 3 folders and 5 files, row 2 inserts at folders[2] and row 4
    // at files[1]. The new node takes the row given, and the sibling moves down by one.
    ItemNodeFileBrowser* parentNode = sibling->parent;
    const int32_t row = index.row, folderCount = parentNode->folders.count();
    jx::PointerArray* array = nullptr;
    int32_t at = 0;
    if (row >= 0 && row < folderCount) {
        array = &parentNode->folders;
        at = row;
    } else if (row >= folderCount && row < parentNode->childCount()) {
        array = &parentNode->files;
        at = row - folderCount;
    } else {
        return {};
    }
    // The parent's index is worked out before the array changes, and the begin notice goes out
    // while the old rows still hold.
    const ItemIndex parentIndex = indexOfNode(parentNode);
    if (!silent) beginInsertItems(parentIndex, IndexRangeSet{{row, 1}});
    const bool added = array->insertAt(node, at);
    if (added) node->parent = parentNode;
    if (!silent) endInsertItems();
    return added ? makeNodeIndex(node, row) : ItemIndex{};
}

ItemIndex ItemSourceFileBrowser::appendChild(const ItemIndex& parentIndex, ItemNodeFileBrowser* node,
                                             bool silent) {
    ItemNodeFileBrowser* parentNode = recordOf(parentIndex);
    if (!parentNode || !node) return {};
    jx::PointerArray& array = parentNode->arrayFor(node);
    // A folder goes after the last folder and a file after everything: with 3 folders and 5 files,
    // a new folder gets row 3, pushing the files down, and a new file gets row 8.
    const int32_t row = node->isFolder() ? parentNode->folders.count() : parentNode->childCount();
    if (!silent) beginInsertItems(parentIndex, IndexRangeSet{{row, 1}});
    const bool added = array.add(node);
    if (added) node->parent = parentNode;
    if (!silent) endInsertItems();
    return added ? makeNodeIndex(node, row) : ItemIndex{};
}

void ItemSourceFileBrowser::removeItem(const ItemIndex& index, bool silent) {
    ItemNodeFileBrowser* node = recordOf(index);
    if (!node || node == &root || !node->parent) return;
    ItemNodeFileBrowser* parentNode = node->parent;
    const int32_t row = index.row, folderCount = parentNode->folders.count();
    // A stale index (its row no longer holds its node) removes nothing.
    if (parentNode->childAtRow(row) != node) return;
    // Must come before the node is released, because pending listings of this folder or of any
    // folder below it hold raw pointers to those nodes.
    loader->cancelLoadsUnder(node);
    const ItemIndex parentIndex = indexOfNode(parentNode);
    // Removal takes the first and last row, so one row is {row, row}, while an insertion of one
    // row is {row, 1}.
    if (!silent) beginRemoveItems(parentIndex, IndexRangeSet{{row, row}});
    if (row < folderCount)
        parentNode->folders.removeAt(row);
    else
        parentNode->files.removeAt(row - folderCount);
    node->parent = nullptr;
    // Frees the node with its whole subtree; no pointer or index to any of it may be used
    // afterwards.
    FileNodePool::destroyAndRelease(node);
    if (!silent) endRemoveItems();
}

ItemIndex ItemSourceFileBrowser::insertNodeSorted(ItemNodeFileBrowser* parentNode,
                                                  ItemNodeFileBrowser* node) {
    if (!node) return {};
    // Takes over the node in every case: one that cannot be placed is destroyed, and the empty
    // index tells the caller that it is gone.
    const bool shown = visibility.shows(node->stat);
    // A folder not yet listed will get this entry from its own listing, so inserting it now could
    // show it twice.
    if (!parentNode || !shown || !parentNode->isListed()) {
        // The node may come from detachNode with a subtree whose folders are still being listed,
        // so those tasks are voided before it is destroyed.
        loader->cancelLoadsUnder(node);
        FileNodePool::destroyAndRelease(node);
        return {};
    }
    const bool folder = node->isFolder();
    jx::PointerArray& array = folder ? parentNode->folders : parentNode->files;
    const int32_t at = sortedPosition(array, node);
    // The array position becomes a row by adding the folder count for files: file position 2
    // behind 3 folders is row 5.
    const int32_t row = folder ? at : parentNode->folders.count() + at;
    beginInsertItems(indexOfNode(parentNode), IndexRangeSet{{row, 1}});
    if (!array.insertAt(node, at)) {
        endInsertItems();
        FileNodePool::destroyAndRelease(node);
        return {};
    }
    node->parent = parentNode;
    // The parent now has a child of this kind, so Empty must go before listeners look at it in
    // endInsertItems.
    parentNode->flags =
        (parentNode->flags & ~NodeFlags::Empty) | (folder ? NodeFlags::HasFolders : NodeFlags::HasFiles);
    endInsertItems();
    return makeNodeIndex(node, row);
}

// Takes the node out with its subtree intact and passes ownership to the caller, who must insert
// it again or release it. Null means nothing was removed.
ItemNodeFileBrowser* ItemSourceFileBrowser::detachNode(const ItemIndex& index) {
    ItemNodeFileBrowser* node = recordOf(index);
    if (!node || node == &root || !node->parent) return nullptr;
    ItemNodeFileBrowser* parentNode = node->parent;
    const int32_t row = index.row, folderCount = parentNode->folders.count();
    // As in removeItem, a stale index must not take out whichever node now holds that row.
    if (parentNode->childAtRow(row) != node) return nullptr;
    beginRemoveItems(indexOfNode(parentNode), IndexRangeSet{{row, row}});
    if (row < folderCount)
        parentNode->folders.removeAt(row);
    else
        parentNode->files.removeAt(row - folderCount);
    node->parent = nullptr;
    endRemoveItems();
    return node;
}

// The new node has no parent and belongs to the caller. Null means that the path does not exist or
// the pool gave no node.
ItemNodeFileBrowser* ItemSourceFileBrowser::createNodeForPath(const FilePath& path) {
    const FileStat stat = fileSystem().stat(path.view());
    if (!stat.exists()) return nullptr;
    ItemNodeFileBrowser* node = FileNodePool::make();
    if (!node) return nullptr;
    node->stat = stat;
    node->path = path;
    if (stat.isDirectory()) {
        // The slash comes off to read the name and goes back on: both "/a/b" and "/a/b/" give the
        // name "b" and the path "/a/b/".
        node->path.removeTrailingSlash();
        node->name = jx::ImmutableString::fromView(node->path.getFileName());
        node->path.addTrailingSlash();
        node->stat.size = -1;
        node->flags = NodeFlags::Unlisted;
    } else {
        node->name = jx::ImmutableString::fromView(path.getFileName());
        node->flags = NodeFlags::Empty;
    }
    return node;
}

ItemIndex ItemSourceFileBrowser::findClosestIndex(const FilePath& path) const {
    if (path.isEmpty() || root.path.isEmpty()) return {};
    // The peek scan looks paths up by the hundred per pass: the components are walked, not made.
    FilePath::ComponentCursor wanted(path);
    FilePath::ComponentCursor rootParts(root.path);
    std::string_view want, part;
    bool more = wanted.next(want);
    // The path must begin with all of the root's components; one that is shorter or differs lies
    // outside this tree and gives an empty index.
    while (rootParts.next(part)) {
        if (!more || want != part) return {};
        more = wanted.next(want);
    }
    const ItemNodeFileBrowser* at = &root;
    // Goes down as far as loaded nodes match and never starts a listing. With root /a and only b
    // loaded below it, /a/b/c returns b; the root itself is returned when nothing below it
    // matches.
    for (; more; more = wanted.next(want)) {
        const ItemNodeFileBrowser* next = nullptr;
        for (int32_t row = 0, n = at->childCount(); row < n && !next; ++row) {
            const ItemNodeFileBrowser* candidate = at->childAtRow(row);
            if (candidate->name.view() == want) next = candidate;
        }
        if (!next) break;
        at = next;
    }
    return indexOfNode(at);
}

ItemIndex ItemSourceFileBrowser::folderIndexFor(const ItemIndex& index) const {
    const ItemNodeFileBrowser* node = recordOf(index);
    // An index without a node stands for the root; a file gives the folder that holds it.
    if (!node) return rootIndexOf(const_cast<ItemSourceFileBrowser*>(this));
    if (node->isFolder()) return index;
    return node->parent ? indexOfNode(node->parent) : rootIndexOf(const_cast<ItemSourceFileBrowser*>(this));
}

// Sorting

int32_t ItemSourceFileBrowser::compareItems(const ItemNodeFileBrowser* a, const ItemNodeFileBrowser* b,
                                            int32_t column) const {
    // Kind is compared before the column. sortChildren orders folders and files separately, so a
    // descending sort still leaves folders on top.
    if (a->isFolder() != b->isFolder()) return a->isFolder() ? -1 : 1;
    switch (column) {
    case 0:
        return compareNaturalThenBytes(a->name.view(), b->name.view());
    case 1: {
        // Folders count as having no extension, so a dot in a folder's name does not affect its
        // place.
        const std::string_view ea =
            a->isFolder() ? std::string_view() : FilePath::getExtension(a->name.view());
        const std::string_view eb =
            b->isFolder() ? std::string_view() : FilePath::getExtension(b->name.view());
        // Bytes decide first, then length, so .c comes before .cpp. The comparison is
        // case-sensitive, and memcmp is skipped when either side is empty.
        const size_t common = std::min(ea.size(), eb.size());
        if (const int bytes = common ? std::memcmp(ea.data(), eb.data(), common) : 0)
            return bytes < 0 ? -1 : 1;
        return ea.size() == eb.size() ? 0 : (ea.size() < eb.size() ? -1 : 1);
    }
    case 2: {
        // Unsigned comparison turns a folder's size of -1 into the largest value, so folders tie
        // with each other and sort above any real size.
        const auto sa = uint64_t(a->stat.size), sb = uint64_t(b->stat.size);
        return sa == sb ? 0 : (sa < sb ? -1 : 1);
    }
    case 3:
        return a->stat.modifiedTime == b->stat.modifiedTime
                   ? 0
                   : (a->stat.modifiedTime < b->stat.modifiedTime ? -1 : 1);
    case 4:
        return a->stat.createdTime == b->stat.createdTime
                   ? 0
                   : (a->stat.createdTime < b->stat.createdTime ? -1 : 1);
    default:
        // An unknown column makes all items of one kind equal, and the stable sort then leaves
        // them in place.
        return 0;
    }
}

bool ItemSourceFileBrowser::sortChildren(ItemNodeFileBrowser* node, int32_t order, int32_t column) {
    // Order 0 means unsorted and is refused; 1 sorts ascending and any other value descending.
    if (!node || order == 0) return false;
    // Nothing can move when neither array holds two items, so success is reported without a
    // reorder notice.
    if (node->folders.count() < 2 && node->files.count() < 2) return true;
    jx::Arena* arena = jx::Arena::current();
    ScratchVector<ItemReference> parents(arena);
    // For the root the list of parents stays empty.
    if (node != &root) parents.push_back(ItemReference::fromIndex(indexOfNode(node)));
    beginReorder(ItemReferenceSpan(parents.data(), parents.size()));
    const int32_t direction = order == 1 ? 1 : -1;
    ScratchVector<ItemNodeFileBrowser*> items(arena);
    ScratchVector<ItemNodeFileBrowser*> room(arena);
    for (jx::PointerArray* array : {&node->folders, &node->files}) {
        const int32_t count = array->count();
        if (count < 2) continue;
        items.clear();
        for (int32_t i = 0; i < count; ++i)
            items.push_back(static_cast<ItemNodeFileBrowser*>(array->get(i)));
        // Merge space of half the count is needed only above the insertion-sort limit; smaller
        // arrays are sorted in place.
        if (size_t(count) > kStableSortInsertionLimit) room.resize(size_t(count) / 2);
        stableMergeSort(items.data(), size_t(count), room.data(),
                        [&](const ItemNodeFileBrowser* a, const ItemNodeFileBrowser* b) {
                            // The sign flips the comparison instead of reversing the result, so
                            // equal items keep their earlier order in both directions: a sort by
                            // name followed by one by size leaves equal sizes in name order.
                            return compareItems(a, b, column) * direction < 0;
                        });
        for (int32_t i = 0; i < count; ++i)
            array->set(items[size_t(i)], i);
    }
    room.release();
    items.release();
    endReorder();
    // The references back the span given to beginReorder, so they are released only once
    // endReorder has run.
    releaseItemReferences(parents);
    return true;
}

// Resets

void ItemSourceFileBrowser::dropPendingWork() {
    // Queued listings are voided first, then the generation moves on. Peeks are not in these
    // lists; the new number is what makes their late answers be dropped.
    loader->cancelReconciles();
    loader->cancelLoads();
    loader->generation.fetch_add(1);
}

void ItemSourceFileBrowser::destroyTree() {
    if (root.childCount() == 0) return;
    beginReset();
    // Destroys the nodes between the two reset notices. The root stays and becomes Unlisted, so a
    // later loadChildren can fill it again.
    root.destroyChildren();
    root.flags = NodeFlags::Unlisted;
    endReset();
}

void ItemSourceFileBrowser::clear() {
    unwatchAll();
    destroyTree();
}

void ItemSourceFileBrowser::reload() {
    // Must precede clear(), since pending listings point at nodes that clear() destroys.
    dropPendingWork();
    clear();
}

void ItemSourceFileBrowser::setRootPath(const FilePath& newPath) {
    // Setting the same path again does nothing; reload() is the call for reading it afresh.
    if (root.path == newPath) return;
    // The path may be a node's own, which destroying the tree frees (entering a folder of a flat list).
    const FilePath path = newPath;
    // One reset covers both the old tree and the new path, and it is sent even if the old root had
    // no children, which destroyTree would pass over.
    beginReset();
    // Listings are voided while their nodes still exist, because cancelLoads writes to the nodes'
    // flags.
    dropPendingWork();
    root.destroyChildren();
    root.path = path;
    root.stat = FileStat();
    root.stat.kind = FileStat::kDirectory;
    // The slash is removed from a copy, so root.path stays as given while "/a/b/" yields the name
    // "b".
    FilePath bare = path;
    bare.removeTrailingSlash();
    root.name = jx::ImmutableString::fromView(bare.getFileName());
    // Set before endReset, so a listener that calls loadChildren in answer to the reset starts
    // listing the new path.
    root.flags = NodeFlags::Unlisted;
    unwatchAll();
    endReset();
}

} // namespace qz
