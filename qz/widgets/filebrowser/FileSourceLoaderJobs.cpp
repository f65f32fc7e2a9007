// The loader's short jobs for the item source's file operations: peeks of unlisted folders, deletes and
// transfers. Only their outcomes come back to the application thread.
#include "qz/widgets/filebrowser/FileSourceLoader.h"

#include "qz/core/base/FileSystem.h"
#include "qz/core/base/FileSystemIterator.h"
#include "qz/core/base/ThreadQueue.h"

#include <utility>

namespace qz {

namespace file_loader_jobs_detail {

// The loader's SubPools belong to the application thread, so a worker never drops the last reference:
// it posts the reference there instead.
void releaseOnQueueThread(std::shared_ptr<FileSourceLoader>&& loader) {
    if (loader) async::ThreadQueue::postFromAnyThread([held = std::move(loader)]() {});
}

} // namespace file_loader_jobs_detail

bool FileSourceLoader::peekDirectory(const FilePath& path, const FileVisibility& visibility,
                                     const std::atomic<uint32_t>& generation, uint32_t expected) {
    for (MountedDirectoryIterator it(path); it.isValid(); it.next()) {
        if (generation.load() != expected) return false;
        const FilePath& entry = it.entryName();
        const bool root = entry.isRoot();
        const std::string_view name = root ? entry.getDirectory() : entry.getFileName();
        if (name == "." || name == "..") continue;
        const FileStat stat = it.stat();
        if (!stat.exists()) continue;
        if (!root && (stat.flags & FileStat::kSystem)) continue;
        const bool wanted = (visibility.folders && stat.isDirectory()) || (visibility.files && stat.isFile());
        if (!wanted) continue;
        if (!root && (stat.flags & FileStat::kHidden) && !visibility.hidden) continue;
        return true;
    }
    return false;
}

void FileSourceLoader::submitPeek(const std::shared_ptr<FileSourceLoader>& self, const jx::ImmutableString& path,
                                  const FileVisibility& visibility) {
    const uint32_t captured = generation.load();
    auto job = [loader = self, path, visibility, captured]() mutable {
        const bool current = loader->generation.load() == captured;
        const bool found = current && peekDirectory(FilePath(path.view()), visibility, loader->generation, captured);
        file_loader_jobs_detail::releaseOnQueueThread(std::move(loader));
        return found;
    };
    peekPool.submit(std::move(job)).then([weak = std::weak_ptr<FileSourceLoader>(self), path, captured](bool found) {
        const std::shared_ptr<FileSourceLoader> loader = weak.lock();
        if (!loader || !loader->source || loader->generation.load() != captured) return;
        loader->source->applyPeekResult(path.view(), found);
    });
}

void FileSourceLoader::submitDelete(const std::shared_ptr<FileSourceLoader>& self, const jx::ImmutableString& path) {
    pool.submit([loader = self, path]() mutable {
        const bool removed = fileSystem().removeRecursive(path.view());
        async::ThreadQueue::postFromAnyThread([loader = std::move(loader), path, removed]() {
            if (loader->source) loader->source->applyDeleteResult(path.view(), removed);
        });
    });
}

void FileSourceLoader::submitTransfer(const std::shared_ptr<FileSourceLoader>& self, const jx::ImmutableString& source,
                                      const jx::ImmutableString& destination, bool move, bool overwrite,
                                      bool renameFailed) {
    pool.submit([loader = self, source, destination, move, overwrite, renameFailed]() mutable {
        const FileSystem& files = fileSystem();
        bool success = false;
        if (move && files.rename(source.view(), destination.view(), overwrite)) {
            success = true;
        } else if (move) {
            success = files.copyRecursive(source.view(), destination.view(), overwrite) &&
                      files.removeRecursive(source.view());
        } else {
            success = files.copyRecursive(source.view(), destination.view(), overwrite);
        }
        // Posted before the job's own end, so the tree is up to date when the job's slot is released.
        async::ThreadQueue::postFromAnyThread(
            [loader = std::move(loader), source, destination, renameFailed, success]() {
                if (loader->source)
                    loader->source->applyTransferResult(destination.view(), renameFailed, source.view(), success);
            });
    });
}

} // namespace qz
