// qz::FileSystemWatcherBackend: the platform half of the file watcher, which watches host directories on a
// worker thread of its own and reports changed directories to its FileSystemWatcher.
#pragma once

#include "jx/ImmutableString.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

class FileSystemWatcher;

// The operations are called on the application thread; everything else happens on the backend's worker.
class FileSystemWatcherBackend {
public:
    virtual ~FileSystemWatcherBackend() = default;
    // Starts the worker (stopping a running one first). False when the platform refuses.
    virtual bool start() = 0;
    // Stops the worker: every outstanding read is cancelled and the worker joined. Returns at once when
    // not running.
    virtual void stop() = 0;
    // Watches `path` (its subtree too when `recursive`), or changes the mode of an existing watch. A
    // directory that does not exist is dropped; one that fails for another reason is retried after every
    // later command.
    virtual void addWatch(const jx::ImmutableString& path, bool recursive) = 0;
    virtual void removeWatch(const jx::ImmutableString& path) = 0;
    virtual void removeAllWatches() = 0;

    // The path a command carries: one trailing '/' or '\' removed (when longer than one byte) and every
    // '\' turned into '/'.
    static jx::ImmutableString commandPath(std::string_view path);
};

// A command on its way from the application thread to a backend's worker.
struct WatchCommand {
    enum Type : int32_t { kAddWatch = 0, kRemoveWatch = 1, kRemoveAllWatches = 2 };
    int32_t type;
    jx::ImmutableString path;
    int32_t recursive;
};

// The directories a backend's worker failed to arm for a reason other than their absence; it tries them
// again after every command. Worker only.
class WatchRetries {
public:
    // Adds `path`, or makes its retry recursive when `recursive` and it is already listed.
    void add(const jx::ImmutableString& path, bool recursive);
    void drop(const jx::ImmutableString& path);
    void clear() { retries.clear(); }
    // Empties the list and calls arm(path, recursive) for every directory it held; arm may add them again.
    template <typename Arm>
    void retryAll(Arm&& arm) {
        std::vector<Retry> again;
        again.swap(retries);
        for (const Retry& retry : again)
            arm(retry.path, retry.recursive != 0);
    }

private:
    struct Retry {
        jx::ImmutableString path;
        int32_t recursive;
    };
    std::vector<Retry> retries;
};

// The platform's backend reporting to `owner` (Win32WatcherBackend on Windows, an inotify twin elsewhere);
// null where the platform has none.
std::unique_ptr<FileSystemWatcherBackend> createPlatformWatcherBackend(FileSystemWatcher& owner);

} // namespace qz
