// qz::FileSystemWatcher: the one process-wide watcher of host directories. Users count watches on
// directories (optionally with their subtrees) and register listeners; changes are collected from the
// backend's worker and delivered once per burst on the application thread, each changed directory once.
#pragma once

#include "qz/base/FileSystemWatcherBackend.h"

#include "jx/Function.h"
#include "jx/ImmutableString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qz {

class FileSystemWatcher {
public:
    // Receives the changed paths (host paths, '/' separators) of one delivery.
    using Callback = void (*)(void* user, const jx::ImmutableString* paths, size_t count);
    using BackendFactory = jx::Function<std::unique_ptr<FileSystemWatcherBackend>(FileSystemWatcher& owner)>;

    struct Listener {
        Callback callback = nullptr;
        void* user = nullptr;
        uint32_t key = 0;
    };
    struct PathListener {
        Callback callback = nullptr;
        void* user = nullptr;
    };

    // What the worker and the application thread share; deliveries already queued hold a reference, so it
    // outlives the watcher. `mutex` guards the pending lists; the listeners and the change handler belong
    // to the application thread; the flags are atomics.
    struct Shared {
        std::mutex mutex;
        std::vector<jx::ImmutableString> pendingDirectories; // each path at most once
        std::vector<Listener> listeners;
        std::atomic<bool> enabled{true};
        // A delivery is queued and has not run yet; at most one is.
        std::atomic<uint8_t> posted{0};
        // Per-file reporting, off unless someone asks for it.
        std::atomic<bool> reportPaths{false};
        std::vector<jx::ImmutableString> pendingPaths; // each path at most once
        std::vector<PathListener> pathListeners;
        PathListener changeHandler;

        // The delivery, on the application thread: takes the pending lists over and calls the listeners.
        void dispatchPending();
    };

    // The process-wide watcher with the platform's backend, built on first use.
    static FileSystemWatcher& instance();
    // Stops the process-wide watcher's worker (shutdown) when instance() has built it; makes none. The
    // toolkit's teardown calls it once the application thread has ended: the last terminate and the
    // library's unload.
    static void shutdownInstance();

    // A watcher whose backend `factory` makes (tests give their own; null factory or result: no backend,
    // and every watch call does nothing).
    explicit FileSystemWatcher(const BackendFactory& factory);
    ~FileSystemWatcher();
    FileSystemWatcher(const FileSystemWatcher&) = delete;
    FileSystemWatcher& operator=(const FileSystemWatcher&) = delete;

    // Application thread. Listeners are called, in registration order, with the directories that changed
    // since the last delivery. Keys start at 1.
    uint32_t addListener(Callback callback, void* user);
    void removeListener(uint32_t key);

    // Application thread. Counted: a directory stays watched until each addWatch has its removeWatch, and
    // watches its subtree while any recursive use remains. 'dir/' and 'dir' are the same directory.
    void addWatch(const jx::ImmutableString& path, bool recursive);
    void removeWatch(const jx::ImmutableString& path, bool recursive);

    // Stops the backend's worker (joining it) and keeps the records: a later addWatch starts it again and
    // re-arms every record. Call it before the library is unloaded (the plug-in's last terminate): the
    // join must not run under the loader lock, where the destructor of the process-wide instance would.
    void shutdown();

    // Per-file reporting: with it on, the backend also reports each changed file's path, delivered to the
    // path listeners. The change handler, when set, is called before the listeners with the directories.
    void setReportPaths(bool on);
    void addPathListener(Callback callback, void* user);
    void setChangeHandler(Callback callback, void* user);

    // Backend worker: queue a changed directory (or file path) for the next delivery.
    void reportChange(const jx::ImmutableString& directory);
    void reportPath(const jx::ImmutableString& path);
    bool reportsPaths() const { return shared->reportPaths.load(std::memory_order_relaxed); }

    struct Record {
        jx::ImmutableString path;
        int32_t uses = 0;
        int32_t recursiveUses = 0;
    };
    // Application thread: the watch records, for diagnostics and tests.
    const std::vector<Record>& records() const { return records_; }
    bool isStarted() const { return started; }

private:
    // Queues the one delivery closure on the application thread (the caller won the posted flag).
    void postDelivery();
    Record* findRecord(const jx::ImmutableString& path);

    // Touched by the worker (through reportChange) and by queued deliveries; set once at construction.
    std::shared_ptr<Shared> shared;
    std::unique_ptr<FileSystemWatcherBackend> backend;
    // Application thread only.
    bool started = false;
    std::vector<Record> records_;
    uint32_t nextListenerKey = 1;
};

} // namespace qz
