// The file item source's side of watching: changes of listed folders become refresh listings, changes of
// peeked folders new peeks; and the bookkeeping of the folders the loader watches.
#include "qz/widgets/filebrowser/ItemSourceFileBrowser.h"

#include "qz/widgets/filebrowser/FileSourceLoader.h"

namespace qz {

namespace {

// Strips at most one trailing slash, so that "/tmp/" and "/tmp" compare equal. "/" stays whole, as
// it would otherwise become empty.
std::string_view withoutTrailingSlash(std::string_view path) {
    if (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

} // namespace

void ItemSourceFileBrowser::onPathsChanged(std::span<const jx::ImmutableString> paths) {
    for (const jx::ImmutableString& changed : paths) {
        const ItemIndex index = findClosestIndex(FilePath(changed.view()));
        ItemNodeFileBrowser* node = recordOf(index);
        if (!node || !node->isFolder()) continue;
        // The lookup answers the closest node, so a change at a path without a node of its own can
        // land on an ancestor, which must not be refreshed for it.
        if (withoutTrailingSlash(node->path.view()) != withoutTrailingSlash(changed.view())) continue;
        if (node->isListed()) {
            loader->submitReconcile(node);
        } else if (node->flags & NodeFlags::PeekPending) {
            node->flags |= NodeFlags::PeekAgain;
        } else if (node->flags & (NodeFlags::PeekedEmpty | NodeFlags::PeekedChildren)) {
            // requestPeek refuses a folder whose peek already has an answer, so the old answer is
            // cleared first.
            node->flags &= ~(NodeFlags::PeekedEmpty | NodeFlags::PeekedChildren);
            requestPeek(index);
        }
    }
}

void ItemSourceFileBrowser::requestPeek(const ItemIndex& index) {
    ItemNodeFileBrowser* node = recordOf(index);
    constexpr uint32_t kPeekState = NodeFlags::Unlisted | NodeFlags::Listing | NodeFlags::PeekPending |
                                    NodeFlags::PeekedEmpty | NodeFlags::PeekedChildren;
    // One comparison over the mask asks for Unlisted set and the other four bits clear.
    if (!node || !node->isFolder() || (node->flags & kPeekState) != NodeFlags::Unlisted) return;
    node->flags |= NodeFlags::PeekPending;
    loader->submitPeek(loader, node->path.text(), visibility);
}

void ItemSourceFileBrowser::unwatchAll() {
    for (const jx::ImmutableString& path : watchedPaths)
        watcher->removeWatch(path, false);
    watchedPaths.clear();
}

void ItemSourceFileBrowser::unwatchTree(std::string_view path) {
    path = withoutTrailingSlash(path);
    size_t kept = 0;
    for (size_t i = 0; i < watchedPaths.size(); ++i) {
        const std::string_view watched = withoutTrailingSlash(watchedPaths[i].view());
        // The next character must be a slash: for "/a/b" the watch on "/a/b/c" goes and "/a/bc"
        // stays. "/" already ends in that slash, hence its own case.
        const bool below = watched.size() > path.size() && watched.substr(0, path.size()) == path &&
                           (watched[path.size()] == '/' || path == "/");
        if (watched == path || below) {
            watcher->removeWatch(watchedPaths[i], false);
            continue;
        }
        // Compacts in place and keeps the order; the test avoids moving a string onto itself.
        if (kept != i) watchedPaths[kept] = std::move(watchedPaths[i]);
        ++kept;
    }
    watchedPaths.resize(kept);
}

} // namespace qz
