// The file item source's file operations: new folder, rename, delete, copy and move, their completions,
// and the answer of a peek.
#include "qz/widgets/filebrowser/ItemSourceFileBrowser.h"

#include "qz/base/FileSystem.h"
#include "qz/base/ThreadQueue.h"
#include "qz/widgets/filebrowser/FileSourceLoader.h"
#include "qz/widgets/filebrowser/NaturalOrder.h"
#include "qz/widgets/listviews/QZTreeView.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qz {

namespace file_operations_detail {

constexpr std::string_view kNewFolderName = "untitled folder";
// Bounds the search in uniqueCopyPath(), where each candidate costs a stat on disk.
constexpr int kMaxCopyVariants = 99999;

// Drops one trailing slash but keeps a lone "/", so the root does not turn into an empty path.
std::string_view withoutSlash(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

// Folder nodes store their path with a trailing slash while the operations mostly pass paths
// without one, so "/a/b/" and "/a/b" have to compare equal.
bool samePath(std::string_view a, std::string_view b) {
    return withoutSlash(a) == withoutSlash(b);
}

FilePath joined(const FilePath& folder, std::string_view name) {
    FilePath path = folder;
    path.append(name);
    return path;
}

// After a rename the node may sit out of natural order among its siblings; this moves it to its place and
// brings its row into view in every tree showing the source, since a move can carry it out of sight.
void resortRenamed(ItemSourceFileBrowser& source, const FilePath& path) {
    const ItemIndex index = source.findClosestIndex(path);
    ItemNodeFileBrowser* node = source.nodeOf(index);
    // findClosestIndex() falls back to an ancestor when the path is not in the tree. Without the
    // path comparison, an entry that vanished since the rename would cause its parent folder to be
    // moved instead.
    if (!node || !node->parent || !samePath(node->path.view(), path.view())) return;
    ItemNodeFileBrowser* parent = node->parent;
    const jx::PointerArray& array = parent->arrayFor(node);
    // Rows count folders first and then files, while each array starts at zero: with 3 folders,
    // the file at row 5 is element 2 of the files array.
    const int32_t at = node->isFolder() ? index.row : index.row - parent->folders.count();
    const auto nameAt = [&](int32_t i) {
        return static_cast<const ItemNodeFileBrowser*>(array.get(i))->name.view();
    };
    // Comparing the two neighbours is enough as long as the other siblings are in natural order.
    // Equal names count as in order, so such a node stays where it is.
    const bool afterLeft = at == 0 || compareNaturalThenBytes(nameAt(at - 1), node->name.view()) <= 0;
    const bool beforeRight =
        at + 1 >= array.count() || compareNaturalThenBytes(node->name.view(), nameAt(at + 1)) <= 0;
    if (afterLeft && beforeRight) {
        source.notifyItemChanged(index);
    } else if (ItemNodeFileBrowser* detached = source.detachNode(index)) {
        source.insertNodeSorted(parent, detached);
    }
    // The old index is stale after a move, and insertNodeSorted() destroys a node that may not be
    // shown, so the entry is looked up again by path before any viewer is given its index.
    const ItemIndex placed = source.findClosestIndex(path);
    ItemNodeFileBrowser* found = source.nodeOf(placed);
    if (!found || !samePath(found->path.view(), path.view())) return;
    for (int32_t i = 0; i < source.viewerCount(); ++i)
        if (ItemSourceViewer* viewer = source.viewerAt(i))
            if (QZTreeView* tree = typedCast<QZTreeView>(viewer->viewerWidget()))
                tree->scrollItemIntoView(placed);
}

} // namespace file_operations_detail

using namespace file_operations_detail;

bool ItemSourceFileBrowser::isAcceptableName(std::string_view name) noexcept {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
#if defined(_WIN32)
    if (name.find(':') != std::string_view::npos) return false;
    // back() needs a non-empty name, which the first test of the function ensures.
    if (name.back() == '.' || name.back() == ' ') return false;
#endif
    return true;
}

FilePath ItemSourceFileBrowser::uniqueCopyPath(const FilePath& folder, std::string_view name) const {
    return uniqueCopyPath(fileSystem(), folder, name);
}

FilePath ItemSourceFileBrowser::uniqueCopyPath(const FileSystem& files, const FilePath& folder,
                                               std::string_view name) {
    FilePath candidate = joined(folder, name);
    // The answer holds just for the moment of the stat, as nothing reserves the name; callers
    // still have to handle a refusal from the disk.
    if (!files.stat(candidate.view()).occupied()) return candidate;
    const std::string_view extension = FilePath::getExtension(name);
    // The copy suffix goes between stem and extension. When "a.txt" is taken the tries are "a
    // copy.txt", "a copy 2.txt", "a copy 3.txt" and so on; the first variant carries no number.
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    char buffer[400];
    for (int n = 1; n <= kMaxCopyVariants; ++n) {
        if (n == 1)
            std::snprintf(buffer, sizeof(buffer), "%.*s copy%.*s", int(stem.size()), stem.data(),
                          int(extension.size()), extension.data());
        else
            std::snprintf(buffer, sizeof(buffer), "%.*s copy %d%.*s", int(stem.size()), stem.data(), n,
                          int(extension.size()), extension.data());
        candidate = joined(folder, buffer);
        if (!files.stat(candidate.view()).occupied()) return candidate;
    }
    // Every name is taken: callers skip rather than write into someone else's file or folder.
    return FilePath();
}

ItemIndex ItemSourceFileBrowser::createFolder(const ItemIndex& where) {
    const ItemIndex folderIndex = folderIndexFor(where);
    ItemNodeFileBrowser* folder = recordOf(folderIndex);
    if (!folder || !folder->isFolder()) return {};
    FilePath path = uniqueCopyPath(folder->path, kNewFolderName);
    // The disk comes first: no node is made until the directory exists, so a failure leaves the
    // tree unchanged.
    if (path.isEmpty() || !fileSystem().createDirectory(path.view())) return {};
    if (!folder->isListed()) return {};
    // Paths of folder nodes end in a slash, so it is added before the node is made.
    path.addTrailingSlash();
    return insertNodeSorted(folder, createNodeForPath(path));
}

bool ItemSourceFileBrowser::setValue(const ItemIndex& index, int32_t column, const Value& value) {
    if (column != 0) return false;
    return renameNode(index, value.toString().view());
}

bool ItemSourceFileBrowser::renameNode(const ItemIndex& index, std::string_view newName) {
    ItemNodeFileBrowser* node = recordOf(index);
    if (!node || node == &root || node->path.isRoot() || !isAcceptableName(newName)) return false;
    // An unchanged name succeeds without touching the disk; further down, the entry's own file
    // would count as occupying the name.
    if (newName == node->name.view()) return true;
    FilePath oldPath = node->path;
    // The slash has to go first, so that getDirectory() yields the folder holding the entry and
    // not the entry's own path.
    oldPath.removeTrailingSlash();
    FilePath newPath(oldPath.getDirectory());
    newPath.append(newName);
    // The name must stay the last component as given; anything the path text would fold away is refused.
    if (newPath.getFileName() != newName) return false;
    const FileSystem& files = fileSystem();
    if (files.stat(newPath.view()).occupied()) return false;
    // The last argument forbids replacing, which still protects an entry that took the name after
    // the stat above.
    if (!files.rename(oldPath.view(), newPath.view(), false)) return false;

    // The node changes only from here on, after the disk has accepted the rename, so each earlier
    // return leaves the tree as it was.
    node->name = jx::ImmutableString::fromView(newName);
    node->label = jx::ImmutableString();
    FilePath nodePath = newPath;
    if (node->isFolder()) nodePath.addTrailingSlash();
    node->setPath(nodePath);
    notifyItemChanged(indexOfNode(node));
    // Sorting is posted, so the row is not moved in the middle of this call. The lambda shares
    // ownership of the loader, not of the item source, and so tests loader->source when it runs;
    // it carries the path rather than the node, which may be destroyed by then.
    async::ThreadQueue::postFromAnyThread([loader = loader, newPath]() {
        if (loader->source) resortRenamed(*loader->source, newPath);
    });
    return true;
}

void ItemSourceFileBrowser::deleteItems(std::span<const ItemIndex> indices) {
    // Indices are turned into nodes before anything is removed, because each removal shifts the
    // rows of later siblings. Duplicates, such as several cells of one row, collapse into one
    // node.
    std::vector<ItemNodeFileBrowser*> nodes;
    for (const ItemIndex& index : indices) {
        ItemNodeFileBrowser* node = recordOf(index);
        if (!node || node == &root || node->path.isRoot() || !node->parent) continue;
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
    // Removing a folder destroys the nodes below it, so a selected descendant would become a
    // dangling pointer. Selecting "/a", "/a/b" and "/c" leaves "/a" and "/c" in tops.
    const auto hasListedAncestor = [&](const ItemNodeFileBrowser* node) {
        for (const ItemNodeFileBrowser* at = node->parent; at; at = at->parent)
            if (std::find(nodes.begin(), nodes.end(), at) != nodes.end()) return true;
        return false;
    };
    std::vector<ItemNodeFileBrowser*> tops;
    for (ItemNodeFileBrowser* node : nodes)
        if (!hasListedAncestor(node)) tops.push_back(node);
    for (ItemNodeFileBrowser* node : tops) {
        // Copied because removeItem() destroys the node, while the path is still needed for the
        // worker's delete.
        FilePath path = node->path;
        path.removeTrailingSlash();
        if (node->isFolder()) unwatchTree(path.view());
        removeItem(indexOfNode(node), false);
        loader->submitDelete(loader, path.text());
    }
}

void ItemSourceFileBrowser::applyDeleteResult(std::string_view path, bool success) {
    // The entry left the tree when the delete was submitted, so success needs no further change.
    if (success) return;
    const FilePath parentPath(FilePath(path).getParentDirectory());
    ItemNodeFileBrowser* parentNode = recordOf(findClosestIndex(parentPath));
    // Only the exact parent folder is listed again; when it has left the tree, findClosestIndex()
    // gives a higher ancestor, for which this result says nothing.
    if (!parentNode || !parentNode->isFolder() || !samePath(parentNode->path.view(), parentPath.view()))
        return;
    if (parentNode->isListed()) loader->submitReconcile(parentNode);
}

void ItemSourceFileBrowser::transferItems(const ItemIndex& target, std::span<const jx::ImmutableString> paths,
                                          bool move, bool overwrite) {
    ItemNodeFileBrowser* folder = recordOf(folderIndexFor(target));
    if (!folder || !folder->isFolder()) return;
    const FilePath dest = folder->path;
    FilePath destNoSlash = dest;
    destNoSlash.removeTrailingSlash();
    const FileSystem& files = fileSystem();
    for (const jx::ImmutableString& text : paths) {
        FilePath source(text.view());
        source.removeTrailingSlash();
        // A relative path would name something below the process's directory, a root ("C:/.." included,
        // which folds to "C:/") has no name to copy to and must never be moved.
        if (source.isEmpty() || !source.isAbsolute() || source.isRoot()) continue;
        const std::string_view name = source.getFileName();
        if (name.empty()) continue;
        const FileStat stat = files.stat(source.view());
        if (!stat.exists()) continue;
        // Moving an entry into the folder it is already in does nothing. A copy there goes on and
        // receives a "copy" name below.
        if (move && samePath(source.getDirectory(), destNoSlash.view())) continue;
        // A folder cannot go into its own subtree: copying "/a" to "/a/b" would keep finding its
        // own output.
        if (stat.isDirectory() && source.contains(destNoSlash)) continue;
        FilePath to = joined(dest, name);
        // Overwriting applies to moves alone. With "a.txt" taken, a copy goes to "a copy.txt" even
        // when overwrite is set, as does a move without it; a move with overwrite keeps "a.txt" as
        // its target.
        if (files.stat(to.view()).occupied() && (!move || !overwrite)) {
            to = uniqueCopyPath(files, dest, name);
            if (to.isEmpty()) continue;
        }
        ItemNodeFileBrowser* node = recordOf(findClosestIndex(source));
        const bool inTree = node && node != &root && samePath(node->path.view(), source.view());
        bool renameFailed = false;
        if (move && inTree) {
            // This rename does not replace anything, so a move onto an occupied name fails here
            // even with overwrite set and is handed to the worker.
            if (files.rename(source.view(), to.view(), false)) {
                ItemNodeFileBrowser* moved = detachNode(indexOfNode(node));
                if (!moved) continue;
                moved->name = jx::ImmutableString::fromView(to.getFileName());
                moved->label = jx::ImmutableString();
                FilePath nodePath = to;
                if (moved->isFolder()) nodePath.addTrailingSlash();
                moved->setPath(nodePath);
                // The node may be destroyed here, for example when the target folder is not
                // listed, so moved must not be used afterwards.
                insertNodeSorted(folder, moved);
                continue;
            }
            // The node stays at its old place while the worker runs; the flag tells
            // applyTransferResult() to remove it once the transfer has succeeded.
            renameFailed = true;
        }
        loader->submitTransfer(loader, source.text(), to.text(), move, overwrite, renameFailed);
    }
}

void ItemSourceFileBrowser::applyTransferResult(std::string_view to, bool renameFailed,
                                                std::string_view source, bool success) {
    if (!success) return;
    // The old node is removed before the target folder is looked up, so parentIndex and the rows
    // below it already reflect the removal.
    if (renameFailed) {
        const ItemIndex index = findClosestIndex(FilePath(source));
        const ItemNodeFileBrowser* node = recordOf(index);
        if (node && node != &root && samePath(node->path.view(), source)) removeItem(index, false);
    }
    const FilePath target(to);
    const FilePath directory(target.getDirectory());
    const ItemIndex parentIndex = findClosestIndex(directory);
    ItemNodeFileBrowser* parentNode = recordOf(parentIndex);
    if (!parentNode || !samePath(parentNode->path.view(), directory.view()) || !parentNode->isListed())
        return;
    const std::string_view name = target.getFileName();
    for (jx::PointerArray* array : {&parentNode->folders, &parentNode->files}) {
        for (int32_t i = 0, n = array->count(); i < n; ++i) {
            auto* child = static_cast<ItemNodeFileBrowser*>(array->get(i));
            // The target may already have a node, for instance after an overwrite. It is refreshed
            // in place, since inserting another would show the entry twice.
            if (child->name.view() != name) continue;
            const FileStat stat = fileSystem().stat(target.view());
            // If the entry has disappeared again, the node keeps its previous stat.
            if (stat.exists()) {
                child->stat = stat;
                // Gives folders a size of -1, which value() shows as a blank cell.
                if (stat.isDirectory()) child->stat.size = -1;
            }
            notifyItemChanged(indexOfNode(child));
            return;
        }
    }
    FilePath nodePath = target;
    if (fileSystem().stat(target.view()).isDirectory()) nodePath.addTrailingSlash();
    insertNodeSorted(parentNode, createNodeForPath(nodePath));
}

void ItemSourceFileBrowser::applyPeekResult(std::string_view path, bool hasVisibleEntry) {
    const ItemIndex index = findClosestIndex(FilePath(path));
    ItemNodeFileBrowser* node = recordOf(index);
    if (!node || !samePath(node->path.view(), path)) return;
    node->flags &= ~NodeFlags::PeekPending;
    // A folder listed in the meantime shows its real children, so the peek's answer is no longer
    // needed.
    if (!(node->flags & NodeFlags::Unlisted)) return;
    // PeekAgain discards this answer and asks anew. The flag is cleared first, so one pending
    // request leads to one further peek.
    if (node->flags & NodeFlags::PeekAgain) {
        node->flags &= ~NodeFlags::PeekAgain;
        requestPeek(index);
        return;
    }
    // Taken after PeekPending is cleared, so the comparison sees just the two answer bits. A
    // repeated answer notifies no one; a change from PeekedEmpty to PeekedChildren does, and
    // alters what itemFlags() reports.
    const uint32_t before = node->flags;
    node->flags = (node->flags & ~(NodeFlags::PeekedEmpty | NodeFlags::PeekedChildren)) |
                  (hasVisibleEntry ? NodeFlags::PeekedChildren : NodeFlags::PeekedEmpty);
    if (node->flags != before) notifyItemChanged(index);
}

} // namespace qz
