// The portable part of the watcher backends: the list of directories to retry.
#include "qz/base/FileSystemWatcherBackend.h"

#include <algorithm>

namespace qz {

void WatchRetries::add(const jx::ImmutableString& path, bool recursive) {
    for (Retry& retry : retries) {
        if (retry.path != path) continue;
        if (recursive) retry.recursive = 1;
        return;
    }
    retries.push_back(Retry{path, recursive ? 1 : 0});
}

void WatchRetries::drop(const jx::ImmutableString& path) {
    std::erase_if(retries, [&path](const Retry& retry) { return retry.path == path; });
}

} // namespace qz
