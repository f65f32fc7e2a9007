// The loader's short jobs for the item source's file operations: peeks of unlisted folders, deletes and
// transfers. Only their outcomes come back to the application thread.
#include "qz/widgets/filebrowser/FileSourceLoader.h"

#include "qz/base/FileSystem.h"
#include "qz/base/FileSystemIterator.h"
#include "qz/base/ThreadQueue.h"
#include "qz/widgets/filebrowser/RecycledStorage.h"

#include <utility>

namespace qz {

namespace file_loader_jobs_detail {

// The loader's SubPools belong to the application thread, so a worker never drops the last reference:
// it posts the reference there instead.
void releaseOnQueueThread(std::shared_ptr<FileSourceLoader>&& loader) {
    if (loader) async::ThreadQueue::postFromAnyThread([held = std::move(loader)]() {});
}

// A folder row's peek goes out as soon as it comes on screen, up to 16 per scan pass, so it goes straight to
// the peek pool and back without a promise, in a record whose storage is recycled. The job and its answer
// are records of one kind: the answer's slot is freed on the application thread before the next pass, so a
// pass finds a free slot even while the worker that posted the answer has not yet freed the job's.
class PeekCall final : public async::Task::CallableBase, public RecycledStorage<PeekCall> {
public:
    PeekCall(const std::shared_ptr<FileSourceLoader>& loader, const jx::ImmutableString& path,
             const FileSourceLoader::FileVisibility& visibility, uint32_t generation,
             const std::shared_ptr<async::SubPool::State>& owner)
        : loader(loader), path(path), owner(owner), visibility(visibility), generation(generation) {}
    // The loader's SubPools belong to the application thread: a job dropped unrun elsewhere (the pool
    // refused it at shutdown) hands its reference back there.
    ~PeekCall() override {
        if (loader && !async::ThreadQueue::isQueueThread()) releaseOnQueueThread(std::move(loader));
    }

    void call() override {
        if (answered) {
            deliver();
            return;
        }
        try {
            found = loader->generation.load() == generation &&
                    FileSourceLoader::peekDirectory(FilePath(path.view()), visibility, loader->generation,
                                                    generation);
        } catch (...) {
            failed = true;
        }
        answered = true;
        // The answer holds the loader until it ran on the application thread.
        async::ThreadQueue::postFromAnyThread(async::Task::adopt(new PeekCall(std::move(*this))));
    }

private:
    PeekCall(PeekCall&& job) noexcept
        : loader(std::move(job.loader)), path(std::move(job.path)), owner(std::move(job.owner)),
          visibility(job.visibility), generation(job.generation), found(job.found), failed(job.failed),
          answered(job.answered) {}

    void deliver() {
        async::SubPool::onTaskFinished(owner);
        // A failed scan tells nothing about the folder, and a reset tree has new nodes.
        if (failed || !loader->source || loader->generation.load() != generation) return;
        loader->source->applyPeekResult(path.view(), found);
    }

    std::shared_ptr<FileSourceLoader> loader;
    jx::ImmutableString path;
    std::shared_ptr<async::SubPool::State> owner;
    FileSourceLoader::FileVisibility visibility;
    uint32_t generation;
    bool found = false;
    bool failed = false;
    bool answered = false;
};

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

void FileSourceLoader::submitPeek(const std::shared_ptr<FileSourceLoader>& self,
                                  const jx::ImmutableString& path, const FileVisibility& visibility) {
    using file_loader_jobs_detail::PeekCall;
    peekPool.enqueue(
        async::Task::adopt(new PeekCall(self, path, visibility, generation.load(), peekPool.taskOwner())));
}

void FileSourceLoader::submitDelete(const std::shared_ptr<FileSourceLoader>& self,
                                    const jx::ImmutableString& path) {
    pool.submit([loader = self, path]() mutable {
        const bool removed = fileSystem().removeRecursive(path.view());
        async::ThreadQueue::postFromAnyThread([loader = std::move(loader), path, removed]() {
            if (loader->source) loader->source->applyDeleteResult(path.view(), removed);
        });
    });
}

void FileSourceLoader::submitTransfer(const std::shared_ptr<FileSourceLoader>& self,
                                      const jx::ImmutableString& source,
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
        async::ThreadQueue::postFromAnyThread([loader = std::move(loader), source, destination, renameFailed,
                                               success]() {
            if (loader->source)
                loader->source->applyTransferResult(destination.view(), renameFailed, source.view(), success);
        });
    });
}

} // namespace qz
