// qz::FileSystemWatcherBackend: the platform half of the file watcher, which watches host directories on a
// worker thread of its own and reports changed directories to its FileSystemWatcher.
#pragma once

#include "jx/ImmutableString.h"

#include <memory>
#include <string_view>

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

// The platform's backend reporting to `owner` (Win32WatcherBackend on Windows, an inotify twin elsewhere);
// null where the platform has none.
std::unique_ptr<FileSystemWatcherBackend> createPlatformWatcherBackend(FileSystemWatcher& owner);

} // namespace qz
