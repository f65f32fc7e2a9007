// qz::ItemSourceFileBrowser: the item model of the file browser. It shows the entries below a root folder as
// a tree of ItemNodeFileBrowser records in five columns, lists folders lazily through its FileSourceLoader
// and keeps listed folders in step with the disk through the file watcher.
#pragma once

#include "qz/base/FileSystemWatcher.h"
#include "qz/base/Value.h"
#include "qz/models/ItemSourceArrayList.h"
#include "qz/widgets/filebrowser/ItemNodeFileBrowser.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace qz {

namespace async {
class ThreadPool;
}
class FileSourceLoader;
class FileSystem;
class QZWidget;

// Application thread only, like every item source; the loader's workers only make new nodes.
class ItemSourceFileBrowser : public ItemSourceArrayListBaseT<ItemNodeFileBrowser> {
public:
    QZOBJECT(ItemSourceFileBrowser, ItemSourceArrayListBaseT<ItemNodeFileBrowser>)

public:
    struct FileVisibility {
        bool files = false;
        bool folders = true;
        bool hidden = true;
        // Whether an entry of this stat is shown.
        bool shows(const FileStat& stat) const noexcept;
    };

    // Lists on `pool` (the toolkit's worker pool when null) and listens to `watcher`.
    explicit ItemSourceFileBrowser(FileSystemWatcher& watcher = FileSystemWatcher::instance(),
                                   async::ThreadPool* pool = nullptr);
    ~ItemSourceFileBrowser() override;

    Value value(const ItemIndex& index, int32_t column) const override;
    int32_t columnCount() const override { return 5; }
    bool columnInfo(int32_t column, ColumnInfo& out) const override;
    uint32_t itemFlags(const ItemIndex& index) const override;
    QZID itemIconId(const ItemIndex& index, int32_t column) const override;
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                               ItemSourceViewer* viewer, int32_t* span) override;
    void loadChildren(const ItemIndex& index) override;
    uint32_t isEditable() const override { return 1; }
    // Column 0 renames the entry (renameNode); other columns are not editable.
    bool setValue(const ItemIndex& index, int32_t column, const Value& value) override;

    ItemIndex child(int32_t row, const ItemIndex& parent) const override;
    ItemIndex nextSibling(const ItemIndex& index) const override;
    ItemIndex previousSibling(const ItemIndex& index) const override;
    ItemIndex parent(const ItemIndex& index) const override;
    ItemIndex firstChild(const ItemIndex& parent) const override;
    ItemIndex lastChild(const ItemIndex& parent) const override;
    int32_t childCount(const ItemIndex& parent) const override;
    bool hasChildren(const ItemIndex& parent) const override;

    ItemIndex insertBefore(const ItemIndex& index, ItemNodeFileBrowser* node, bool silent) override;
    ItemIndex appendChild(const ItemIndex& parent, ItemNodeFileBrowser* node, bool silent) override;
    // Cancels the first listings inside the node's subtree before destroying it.
    void removeItem(const ItemIndex& index, bool silent) override;
    void clear() override;
    // Sorts the node's own two arrays stably; folders stay ahead of files. Viewers see a reset.
    bool sortChildren(ItemNodeFileBrowser* node, int32_t order, int32_t column) override;
    int32_t compareItems(const ItemNodeFileBrowser* a, const ItemNodeFileBrowser* b,
                         int32_t column) const override;

    // Replaces the tree by the folder `path`; the same path keeps the tree.
    void setRootPath(const FilePath& path);
    // Cancels pending work and clears the tree, to be listed again.
    void reload();
    // The node whose path is `path`, else its deepest existing ancestor; invalid outside the root.
    ItemIndex findClosestIndex(const FilePath& path) const;
    // The index itself for a folder, else its parent; the root index for an invalid index or a top file.
    ItemIndex folderIndexFor(const ItemIndex& index) const;
    // Sets the classes of the first QZIcon below `row` (depth first); nothing without one.
    void updateRowIconClass(QZWidget* row, const ItemIndex& index, bool expanded) const;
    static void setRowIconClass(QZWidget* icon, const ItemNodeFileBrowser* node, bool expanded);
    // Inserts at the node's natural-order place; a node that may not be shown, or a parent that is not
    // listed, destroys the node instead and gives the invalid index.
    ItemIndex insertNodeSorted(ItemNodeFileBrowser* parent, ItemNodeFileBrowser* node);
    // Takes the node out of its parent without destroying it; null for invalid, the root or parentless.
    ItemNodeFileBrowser* detachNode(const ItemIndex& index);
    // A node for what `path` names on disk, null when it names no file or folder.
    ItemNodeFileBrowser* createNodeForPath(const FilePath& path);
    // The invalid index for a node that is not in its parent's arrays.
    ItemIndex indexOfNode(const ItemNodeFileBrowser* node) const;
    // The node's row in its parent, or -1.
    static int32_t rowOfNode(const ItemNodeFileBrowser* node) noexcept;

    // The watcher's listener: listed folders reconcile, peeked ones peek again.
    void onPathsChanged(std::span<const jx::ImmutableString> paths);
    // Stops watching every folder the loader watched.
    void unwatchAll();
    // Stops watching `path` and every watched folder below it.
    void unwatchTree(std::string_view path);
    // Asks the loader whether an unlisted folder has a visible entry.
    void requestPeek(const ItemIndex& index);
    // The peek's answer for the folder at `path`; a folder listed or gone meanwhile only loses PeekPending.
    void applyPeekResult(std::string_view path, bool hasVisibleEntry);

    // File operations. Each leaves the tree as it was when the disk refuses, and never touches a root
    // ("/" or a drive): one confirmed delete must not empty a drive.
    // Creates a free "untitled folder" name in the folder of `where`; its index, invalid on failure or
    // when the folder is not listed (the folder made on disk then shows at the next listing).
    ItemIndex createFolder(const ItemIndex& where);
    // Renames on disk without replacing anything and moves the node to its new name. False for names
    // that the disk would store differently from what the node would show (see isAcceptableName).
    bool renameNode(const ItemIndex& index, std::string_view newName);
    // Takes the entries out of the tree and deletes them on a worker; a delete that fails has its listed
    // parent folder listed again, so that what stayed shows again.
    void deleteItems(std::span<const ItemIndex> indices);
    // Copies or moves absolute, non-root paths into the folder of `target`; moves of entries in the tree
    // are renamed at once, the rest runs on a worker and returns through applyTransferResult.
    void transferItems(const ItemIndex& target, std::span<const jx::ImmutableString> paths, bool move,
                       bool overwrite);
    // A worker's transfer ended; nothing happens for a failure.
    void applyTransferResult(std::string_view to, bool renameFailed, std::string_view source, bool success);
    // A worker's delete ended: a failure lists the entry's parent folder again when it is listed.
    void applyDeleteResult(std::string_view path, bool success);
    // `folder`/`name` when free, else the first free "stem copy.ext", "stem copy 2.ext" ... up to 99999;
    // the empty path when every one is taken.
    FilePath uniqueCopyPath(const FilePath& folder, std::string_view name) const;
    static FilePath uniqueCopyPath(const FileSystem& files, const FilePath& folder, std::string_view name);
    // A name the disk stores as given: not empty, "." or "..", no '/', '\\' or NUL; on Windows also no ':'
    // (a data stream) and no trailing '.' or blank (dropped by the disk).
    static bool isAcceptableName(std::string_view name) noexcept;

    ItemNodeFileBrowser* nodeOf(const ItemIndex& index) const noexcept { return recordOf(index); }
    FileSystemWatcher& getWatcher() const noexcept { return *watcher; }

    FileVisibility visibility;
    std::shared_ptr<FileSourceLoader> loader;
    uint32_t watchListenerKey = 0;
    std::vector<jx::ImmutableString> watchedPaths;

private:
    ItemIndex makeNodeIndex(const ItemNodeFileBrowser* node, int32_t row) const noexcept {
        return {const_cast<ItemNodeFileBrowser*>(node), const_cast<ItemSourceFileBrowser*>(this), row, 0};
    }
    // Voids the queued work of the current tree before it is thrown away.
    void dropPendingWork();
    // Destroys the root's children inside a reset batch; the root becomes unlisted.
    void destroyTree();
    static void pathsChangedThunk(void* user, const jx::ImmutableString* paths, size_t count);

    FileSystemWatcher* watcher;
};

} // namespace qz
