// The file watcher's backend for the native (Linux) builds: inotify on a worker thread, with the commands
// and coalescing of the Windows backend, so that the watcher's tests run natively. A recursive watch adds
// one inotify watch per directory of the subtree and reports every change under it as its root's change.
#include "qz/base/FileSystemWatcher.h"
#include "qz/base/FileSystemWatcherBackend.h"

#include "jx/Arena.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace posix_watcher_backend {

// Names, sizes, attributes, writes and the directory's own removal: what the Windows backend's filter
// covers, in inotify's terms.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
constexpr size_t kEventBufferSize = 16384;

jx::ImmutableString joinPath(const jx::ImmutableString& directory, std::string_view name) {
    std::string joined(directory.view());
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
    return jx::ImmutableString::fromView(joined);
}

bool isRealDirectory(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace posix_watcher_backend

// The watcher's calls (start, stop and the commands) come from the application thread; the watches, the
// inotify descriptors and the retry list belong to the worker alone. Commands and the stop request pass
// through `commands` under `commandMutex`, announced through the eventfd.
class PosixWatcherBackend final : public FileSystemWatcherBackend {
public:
    explicit PosixWatcherBackend(FileSystemWatcher& owner) : owner(owner) {}
    ~PosixWatcherBackend() override { stop(); }

    bool start() override;
    void stop() override;
    void addWatch(const jx::ImmutableString& path, bool recursive) override {
        post(Command{Command::kAddWatch, commandPath(path.view()), recursive ? 1 : 0});
    }
    void removeWatch(const jx::ImmutableString& path) override {
        post(Command{Command::kRemoveWatch, commandPath(path.view()), 0});
    }
    void removeAllWatches() override { post(Command{Command::kRemoveAllWatches, jx::ImmutableString(), 0}); }

private:
    using Command = WatchCommand;
    // One watched directory (the root of a watch) and the inotify watches serving it.
    struct Entry {
        jx::ImmutableString path;
        bool recursive = false;
        std::vector<int> descriptors;
    };
    // What one inotify watch serves: the entry to report and the directory it watches.
    struct WatchPoint {
        Entry* entry;
        jx::ImmutableString directory;
    };
    enum class ArmResult { Armed, Missing, Failed };

    void post(Command command);
    void workerLoop();
    void execute(const Command& command);
    void armOrRetry(const jx::ImmutableString& path, bool recursive);
    ArmResult arm(const jx::ImmutableString& path, bool recursive);
    // Watches `directory` for `entry` and, for a recursive entry, every directory below it.
    bool watchTree(Entry& entry, const jx::ImmutableString& directory);
    void unwatchAll(Entry& entry);
    void removeEntry(Entry* entry);
    Entry* findEntry(const jx::ImmutableString& path);
    void readEvents();

    FileSystemWatcher& owner;
    std::thread worker;
    std::atomic<uint8_t> running{0};
    // Opened by start and closed by stop, on the application thread; the worker uses them in between.
    int inotifyFd = -1;
    int wakeFd = -1;

    std::mutex commandMutex;
    std::deque<Command> commands; // guarded by commandMutex
    bool stopRequested = false;   // guarded by commandMutex

    // Worker only.
    std::vector<std::unique_ptr<Entry>> entries;
    std::unordered_map<int, std::vector<WatchPoint>> points;
    WatchRetries retries;
};

std::unique_ptr<FileSystemWatcherBackend> createPlatformWatcherBackend(FileSystemWatcher& owner) {
    return std::make_unique<PosixWatcherBackend>(owner);
}

bool PosixWatcherBackend::start() {
    stop();
    inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) return false;
    wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        close(inotifyFd);
        inotifyFd = -1;
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(commandMutex);
        stopRequested = false;
        commands.clear();
    }
    running.store(1, std::memory_order_release);
    try {
        worker = std::thread(&PosixWatcherBackend::workerLoop, this);
    } catch (const std::system_error&) {
        running.store(0, std::memory_order_release);
        close(inotifyFd);
        close(wakeFd);
        inotifyFd = wakeFd = -1;
        return false;
    }
    return true;
}

void PosixWatcherBackend::stop() {
    if (running.exchange(0, std::memory_order_acq_rel) != 0) {
        {
            std::lock_guard<std::mutex> lock(commandMutex);
            stopRequested = true;
        }
        const uint64_t one = 1;
        ssize_t written = write(wakeFd, &one, sizeof one);
        (void)written; // a full counter still wakes the worker
        if (worker.joinable()) {
            if (worker.get_id() == std::this_thread::get_id()) {
                worker.detach();
            } else {
                worker.join();
            }
        }
    }
    if (inotifyFd >= 0) close(inotifyFd);
    if (wakeFd >= 0) close(wakeFd);
    inotifyFd = wakeFd = -1;
    std::lock_guard<std::mutex> lock(commandMutex);
    commands.clear();
}

void PosixWatcherBackend::post(Command command) {
    if (running.load(std::memory_order_acquire) == 0 || wakeFd < 0) return;
    {
        std::lock_guard<std::mutex> lock(commandMutex);
        commands.push_back(std::move(command));
    }
    const uint64_t one = 1;
    ssize_t written = write(wakeFd, &one, sizeof one);
    (void)written;
}

void PosixWatcherBackend::workerLoop() {
    for (;;) {
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {inotifyFd, POLLIN, 0}};
        const int ready = poll(fds, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Commands first: a change made after a command was posted is then seen with the command done.
        if (fds[0].revents & POLLIN) {
            uint64_t count = 0;
            ssize_t got = read(wakeFd, &count, sizeof count);
            (void)got;
            std::deque<Command> taken;
            bool stopping = false;
            {
                std::lock_guard<std::mutex> lock(commandMutex);
                taken.swap(commands);
                stopping = stopRequested;
            }
            if (stopping) break;
            for (const Command& command : taken) {
                execute(command);
                // Directories that failed to arm get another chance after every command.
                retries.retryAll(
                    [this](const jx::ImmutableString& path, bool recursive) { armOrRetry(path, recursive); });
            }
        }
        if (fds[1].revents & POLLIN) readEvents();
    }

    while (!entries.empty())
        removeEntry(entries.back().get());
    points.clear();
    retries.clear();
    jx::Arena::releaseThreadArena();
}

void PosixWatcherBackend::execute(const Command& command) {
    switch (command.type) {
    case Command::kAddWatch:
        armOrRetry(command.path, command.recursive != 0);
        return;
    case Command::kRemoveWatch:
        retries.drop(command.path);
        if (Entry* entry = findEntry(command.path)) removeEntry(entry);
        return;
    case Command::kRemoveAllWatches:
        retries.clear();
        while (!entries.empty())
            removeEntry(entries.back().get());
        return;
    default:
        return;
    }
}

void PosixWatcherBackend::armOrRetry(const jx::ImmutableString& path, bool recursive) {
    if (arm(path, recursive) != ArmResult::Failed) return;
    retries.add(path, recursive);
}

PosixWatcherBackend::ArmResult PosixWatcherBackend::arm(const jx::ImmutableString& path, bool recursive) {
    if (Entry* existing = findEntry(path)) {
        if (existing->recursive == recursive) return ArmResult::Armed;
        // The mode changes: the subtree's watches are set up afresh.
        existing->recursive = recursive;
        unwatchAll(*existing);
        if (watchTree(*existing, existing->path)) return ArmResult::Armed;
        removeEntry(existing);
        return ArmResult::Failed;
    }

    auto entry = std::make_unique<Entry>();
    entry->path = path;
    entry->recursive = recursive;
    if (!watchTree(*entry, path)) {
        const int error = errno;
        unwatchAll(*entry);
        return (error == ENOENT || error == ENOTDIR) ? ArmResult::Missing : ArmResult::Failed;
    }
    entries.push_back(std::move(entry));
    retries.drop(path);
    return ArmResult::Armed;
}

bool PosixWatcherBackend::watchTree(Entry& entry, const jx::ImmutableString& directory) {
    const std::string directoryText(directory.view());
    const int descriptor =
        inotify_add_watch(inotifyFd, directoryText.c_str(), posix_watcher_backend::kWatchMask);
    if (descriptor < 0) return false;
    entry.descriptors.push_back(descriptor);
    points[descriptor].push_back(WatchPoint{&entry, directory});
    if (!entry.recursive) return true;

    DIR* listing = opendir(directoryText.c_str());
    if (!listing) return true;
    std::vector<jx::ImmutableString> children;
    while (dirent* item = readdir(listing)) {
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0) continue;
        if (item->d_type != DT_DIR && item->d_type != DT_UNKNOWN) continue;
        jx::ImmutableString child = posix_watcher_backend::joinPath(directory, item->d_name);
        // Symbolic links to directories are not followed, so a link cycle cannot recurse.
        if (item->d_type == DT_UNKNOWN && !posix_watcher_backend::isRealDirectory(std::string(child.view())))
            continue;
        children.push_back(std::move(child));
    }
    closedir(listing);
    // A subdirectory that vanished or cannot be watched only loses its own watch.
    for (const jx::ImmutableString& child : children)
        watchTree(entry, child);
    return true;
}

void PosixWatcherBackend::unwatchAll(Entry& entry) {
    for (int descriptor : entry.descriptors) {
        auto found = points.find(descriptor);
        if (found == points.end()) continue;
        std::vector<WatchPoint>& users = found->second;
        std::erase_if(users, [&entry](const WatchPoint& point) { return point.entry == &entry; });
        // inotify hands out one descriptor per directory: another entry may still use it.
        if (!users.empty()) continue;
        points.erase(found);
        inotify_rm_watch(inotifyFd, descriptor);
    }
    entry.descriptors.clear();
}

void PosixWatcherBackend::removeEntry(Entry* entry) {
    unwatchAll(*entry);
    std::erase_if(entries, [entry](const std::unique_ptr<Entry>& owned) { return owned.get() == entry; });
}

PosixWatcherBackend::Entry* PosixWatcherBackend::findEntry(const jx::ImmutableString& path) {
    for (const std::unique_ptr<Entry>& entry : entries)
        if (entry->path == path) return entry.get();
    return nullptr;
}

void PosixWatcherBackend::readEvents() {
    alignas(inotify_event) char buffer[posix_watcher_backend::kEventBufferSize];
    for (;;) {
        const ssize_t length = read(inotifyFd, buffer, sizeof buffer);
        if (length <= 0) return; // EAGAIN: drained

        // Changed entries of this batch, reported once each after the walk.
        std::vector<Entry*> changed;
        auto noteChanged = [&changed](Entry* entry) {
            for (Entry* listed : changed)
                if (listed == entry) return;
            changed.push_back(entry);
        };

        size_t offset = 0;
        while (offset + sizeof(inotify_event) <= static_cast<size_t>(length)) {
            inotify_event event;
            std::memcpy(&event, buffer + offset, sizeof event);
            const size_t recordSize = sizeof(inotify_event) + event.len;
            if (offset + recordSize > static_cast<size_t>(length)) break;
            const char* nameStart = buffer + offset + sizeof(inotify_event);
            const std::string_view name(nameStart, strnlen(nameStart, event.len));
            offset += recordSize;

            if (event.mask & IN_Q_OVERFLOW) {
                // Events were lost: every watched directory may have changed.
                for (const std::unique_ptr<Entry>& entry : entries)
                    noteChanged(entry.get());
                continue;
            }
            auto found = points.find(event.wd);
            if (found == points.end()) continue;

            if (event.mask & IN_IGNORED) {
                // The directory is gone (or its watch was removed): its entries stop using the descriptor;
                // an entry whose own directory went is dropped.
                std::vector<WatchPoint> users = std::move(found->second);
                points.erase(found);
                for (const WatchPoint& point : users) {
                    Entry* entry = point.entry;
                    std::erase(entry->descriptors, event.wd);
                    if (point.directory == entry->path) {
                        std::erase(changed, entry);
                        removeEntry(entry);
                    }
                }
                continue;
            }

            // Copied: adding watches for a new subdirectory may grow the map.
            const std::vector<WatchPoint> users = found->second;
            for (const WatchPoint& point : users) {
                Entry* entry = point.entry;
                if (!name.empty() && owner.reportsPaths())
                    owner.reportPath(posix_watcher_backend::joinPath(point.directory, name));
                if (entry->recursive && (event.mask & IN_ISDIR) && (event.mask & (IN_CREATE | IN_MOVED_TO)))
                    watchTree(*entry, posix_watcher_backend::joinPath(point.directory, name));
                noteChanged(entry);
            }
        }
        for (Entry* entry : changed)
            owner.reportChange(entry->path);
    }
}

} // namespace qz
