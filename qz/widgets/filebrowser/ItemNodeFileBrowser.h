// qz::ItemNodeFileBrowser: one file-system entry of the file browser's tree, with its NodeFlags. A folder's
// children sit in two arrays, folders first, each in natural name order; the node owns them.
#pragma once

#include "jx/ImmutableString.h"
#include "jx/PointerArray.h"
#include "qz/base/FilePath.h"
#include "qz/base/FileSystemI.h"
#include "qz/models/ArraySourceItem.h"

#include <cstdint>

namespace qz {

// Bits of ItemNodeFileBrowser::flags.
namespace NodeFlags {
constexpr uint32_t Unlisted = 0x1; // the folder's children were never listed
constexpr uint32_t Empty = 0x2;    // listed, no children
constexpr uint32_t Listing = 0x4;  // a first listing is queued or running
constexpr uint32_t HasFiles = 0x8;
constexpr uint32_t HasFolders = 0x10;
constexpr uint32_t Reconciling = 0x20;    // a refresh listing is queued or running
constexpr uint32_t ReconcileAgain = 0x40; // a change came during the refresh
constexpr uint32_t PeekPending = 0x80;
constexpr uint32_t PeekedEmpty = 0x100;
constexpr uint32_t PeekedChildren = 0x200;
constexpr uint32_t PeekAgain = 0x400;
// Neither of these set means listed.
constexpr uint32_t NotListedMask = Unlisted | Listing;
constexpr uint32_t ChildMask = Empty | HasFiles | HasFolders;
constexpr uint32_t PeekMask = PeekPending | PeekedEmpty | PeekedChildren | PeekAgain;
} // namespace NodeFlags

// Constructed empty in a FileNodePool slot. The base's `children` array stays empty: it only lends the
// record its `parent` link and its item-reference slot.
struct ItemNodeFileBrowser : ArraySourceItem<ItemNodeFileBrowser> {
    ItemNodeFileBrowser() = default;
    // Destroys both child arrays' nodes back to the pool.
    ~ItemNodeFileBrowser();
    ItemNodeFileBrowser(const ItemNodeFileBrowser&) = delete;
    ItemNodeFileBrowser& operator=(const ItemNodeFileBrowser&) = delete;

    ItemNodeFileBrowser* folderAt(int32_t i) const noexcept {
        return static_cast<ItemNodeFileBrowser*>(folders.get(i));
    }
    ItemNodeFileBrowser* fileAt(int32_t i) const noexcept {
        return static_cast<ItemNodeFileBrowser*>(files.get(i));
    }
    int32_t childCount() const noexcept { return folders.count() + files.count(); }
    // Row r is folders[r] below the folder count, else files[r - folder count]; null outside.
    ItemNodeFileBrowser* childAtRow(int32_t row) const noexcept;
    bool isFolder() const noexcept { return stat.kind == FileStat::kDirectory; }
    bool isListed() const noexcept { return (flags & NodeFlags::NotListedMask) == 0; }
    // The array a child of this kind lives in.
    jx::PointerArray& arrayFor(const ItemNodeFileBrowser* child) noexcept {
        return child->isFolder() ? folders : files;
    }
    // Destroys every child back to the pool and frees both arrays.
    void destroyChildren() noexcept;
    // Sets the path (a folder's with a trailing '/') and rewrites every descendant's path from its name.
    void setPath(const FilePath& newPath);

    jx::PointerArray folders;
    jx::PointerArray files;
    jx::ImmutableString name;  // the file name; a drive root's whole root ("C:/")
    jx::ImmutableString label; // shown instead of `name` when not empty
    FilePath path;             // a folder's ends in '/'
    FileStat stat;             // a folder's size is -1 (all ones)
    uint32_t flags = 0;
};

} // namespace qz
