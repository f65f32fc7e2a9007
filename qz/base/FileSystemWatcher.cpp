// The file watcher's counted watch records, listeners and coalesced deliveries.
#include "qz/base/FileSystemWatcher.h"

#include "qz/base/ThreadQueue.h"

#include <llvm/ADT/SmallVector.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace qz {

namespace file_system_watcher {

// One trailing '/' removed when the path is longer than one byte ("/" stays the root).
jx::ImmutableString withoutTrailingSlash(const jx::ImmutableString& path) {
    if (path.length() > 1 && path[path.length() - 1] == '/') return path.substr(0, path.length() - 1);
    return path;
}

// Appends `path` unless the same text is listed already.
void appendOnce(std::vector<jx::ImmutableString>& list, const jx::ImmutableString& path) {
    // A linear search by text. The callers hold Shared::mutex, since the worker appends to these
    // lists while a delivery may be taking them.
    for (const jx::ImmutableString& listed : list)
        if (listed == path) return;
    list.push_back(path);
}

// The process-wide watcher once instance() has built it.
std::atomic<FileSystemWatcher*> gInstance{nullptr};

} // namespace file_system_watcher

jx::ImmutableString FileSystemWatcherBackend::commandPath(std::string_view path) {
    // Runs before the conversion, so either separator counts as trailing: 'C:\dir\' becomes
    // 'C:\dir' here and 'C:/dir' below. One separator is removed, not a run of them.
    if (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    jx::ImmutableString result = jx::ImmutableString::fromView(path);
    if (result.find("\\") == jx::ImmutableString::npos) return result;
    std::string converted(path);
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return jx::ImmutableString::fromView(converted);
}

FileSystemWatcher& FileSystemWatcher::instance() {
    // Never destroyed: a static destructor would join the worker thread at exit, which inside a DLL
    // runs under the loader lock. Orderly ends go through shutdown().
    static FileSystemWatcher* const watcher = [] {
        auto* made = new FileSystemWatcher(BackendFactory(&createPlatformWatcherBackend));
        // The release store pairs with the acquire load in shutdownInstance, which therefore sees
        // either null or a fully built watcher.
        file_system_watcher::gInstance.store(made, std::memory_order_release);
        return made;
    }();
    return *watcher;
}

void FileSystemWatcher::shutdownInstance() {
    if (FileSystemWatcher* watcher = file_system_watcher::gInstance.load(std::memory_order_acquire))
        watcher->shutdown();
}

FileSystemWatcher::FileSystemWatcher(const BackendFactory& factory) : shared(std::make_shared<Shared>()) {
    // The backend is made in the body, when shared and the other members already exist, because
    // the factory receives this watcher and may use it.
    if (factory) backend = factory(*this);
}

FileSystemWatcher::~FileSystemWatcher() {
    // The order matters. Stopping joins the worker, so nothing is reported after this line;
    // clearing enabled then makes deliveries that are still queued return without calling
    // listeners, whose user pointers may be gone by then.
    if (backend) backend->stop();
    started = false;
    shared->enabled.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->pendingDirectories.clear();
        shared->pendingPaths.clear();
    }
    backend.reset();
    records_.clear();
}

uint32_t FileSystemWatcher::addListener(Callback callback, void* user) {
    const uint32_t key = nextListenerKey++;
    shared->listeners.push_back(Listener{callback, user, key});
    return key;
}

void FileSystemWatcher::removeListener(uint32_t key) {
    std::vector<Listener>& listeners = shared->listeners;
    auto found =
        std::find_if(listeners.begin(), listeners.end(), [key](const Listener& l) { return l.key == key; });
    if (found != listeners.end()) listeners.erase(found);
}

void FileSystemWatcher::setReportPaths(bool on) {
    shared->reportPaths.store(on, std::memory_order_relaxed);
}

void FileSystemWatcher::addPathListener(Callback callback, void* user) {
    shared->pathListeners.push_back(PathListener{callback, user});
}

void FileSystemWatcher::setChangeHandler(Callback callback, void* user) {
    shared->changeHandler = PathListener{callback, user};
}

FileSystemWatcher::Record* FileSystemWatcher::findRecord(const jx::ImmutableString& path) {
    for (Record& record : records_)
        if (record.path == path) return &record;
    return nullptr;
}

void FileSystemWatcher::addWatch(const jx::ImmutableString& given, bool recursive) {
    if (!backend) return;
    const jx::ImmutableString path = file_system_watcher::withoutTrailingSlash(given);

    // A failed start is not final: the use is still counted below, and the next addWatch tries
    // again. The loop re-arms the records kept over a shutdown; it runs before a new record is
    // appended, so a new path is not armed twice.
    if (!started && backend->start()) {
        started = true;
        shared->enabled.store(true, std::memory_order_release);
        for (const Record& record : records_)
            backend->addWatch(record.path, record.recursiveUses > 0);
    }

    if (Record* record = findRecord(path)) {
        ++record->uses;
        if (!recursive) return;
        // The backend hears of the first recursive use, not of later ones. After a plain and a
        // recursive addWatch of one path, uses is 2, recursiveUses is 1 and the existing watch has
        // been switched to its subtree.
        if (record->recursiveUses++ == 0) backend->addWatch(path, true);
        return;
    }
    records_.push_back(Record{path, 1, recursive ? 1 : 0});
    backend->addWatch(path, recursive);
}

void FileSystemWatcher::removeWatch(const jx::ImmutableString& given, bool recursive) {
    if (!backend) return;
    const jx::ImmutableString path = file_system_watcher::withoutTrailingSlash(given);
    Record* record = findRecord(path);
    if (!record) return;

    // Taken before the counts change, to notice the last recursive use going away. From uses 2 and
    // recursiveUses 1, a recursive removal leaves 1 and 0, and the backend is told to watch the
    // directory without its subtree.
    const bool wasRecursive = record->recursiveUses > 0;
    if (recursive && record->recursiveUses > 0) --record->recursiveUses;
    --record->uses;
    if (record->uses > 0) {
        if (wasRecursive && record->recursiveUses == 0) backend->addWatch(path, false);
        return;
    }
    // Erasing invalidates record and moves later records, so the backend call below uses the local
    // path.
    records_.erase(records_.begin() + (record - records_.data()));
    backend->removeWatch(path);
}

void FileSystemWatcher::shutdown() {
    if (backend) backend->stop();
    // Makes the next addWatch start the worker again. Unlike the destructor this leaves enabled
    // set, so a delivery already queued still reaches the listeners.
    started = false;
}

void FileSystemWatcher::reportChange(const jx::ImmutableString& directory) {
    bool deliveryQueued = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        file_system_watcher::appendOnce(shared->pendingDirectories, directory);
        // The flag is set under the same lock as the append, and dispatchPending clears it under
        // that lock while taking the lists. A path is thus either taken by the queued delivery or
        // finds the flag 0 and queues a new one. Reports of A, B and A before a delivery post once
        // and deliver A and B.
        deliveryQueued = shared->posted.exchange(1, std::memory_order_acq_rel) != 0;
    }
    if (!deliveryQueued) postDelivery();
}

void FileSystemWatcher::reportPath(const jx::ImmutableString& path) {
    if (!reportsPaths()) return;
    bool deliveryQueued = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        file_system_watcher::appendOnce(shared->pendingPaths, path);
        // Shares the flag with reportChange, so one delivery carries both the directories and the
        // paths.
        deliveryQueued = shared->posted.exchange(1, std::memory_order_acq_rel) != 0;
    }
    if (!deliveryQueued) postDelivery();
}

void FileSystemWatcher::postDelivery() {
    // The closure holds the shared state and not the watcher, so it may run after the watcher is
    // destroyed.
    async::ThreadQueue::postFromAnyThread([state = shared]() { state->dispatchPending(); });
}

void FileSystemWatcher::Shared::dispatchPending() {
    std::vector<jx::ImmutableString> directories;
    std::vector<jx::ImmutableString> paths;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Cleared before the callbacks run: a change reported while they work queues another
        // delivery instead of being left in the list. The lock is released first, so the worker
        // does not wait for listeners.
        posted.store(0, std::memory_order_release);
        directories.swap(pendingDirectories);
        paths.swap(pendingPaths);
    }
    if (!enabled.load(std::memory_order_acquire)) return;

    if (!paths.empty() && !pathListeners.empty()) {
        // Copied: a listener may register another while this walk runs.
        llvm::SmallVector<PathListener, 4> copies(pathListeners.begin(), pathListeners.end());
        for (const PathListener& listener : copies)
            if (listener.callback) listener.callback(listener.user, paths.data(), paths.size());
    }
    if (directories.empty()) return;

    // Copied before the change handler runs, so a listener the handler adds waits for the next
    // delivery, and one it removes is caught by the check below.
    llvm::SmallVector<Listener, 8> copies(listeners.begin(), listeners.end());
    if (changeHandler.callback)
        changeHandler.callback(changeHandler.user, directories.data(), directories.size());
    for (const Listener& listener : copies) {
        if (!listener.callback) continue;
        // A listener removed by an earlier callback of this delivery is not called.
        const bool registered = std::any_of(listeners.begin(), listeners.end(),
                                            [&listener](const Listener& l) { return l.key == listener.key; });
        if (registered) listener.callback(listener.user, directories.data(), directories.size());
    }
}

} // namespace qz
