// The file watcher's Windows backend: one worker thread blocked on an I/O completion port, one overlapped
// ReadDirectoryChangesW per watched directory. Commands and the stop request reach the worker as completion
// packets, so the worker owns every watch outright and stopping never blocks on I/O.
#include "qz/base/FileSystemWatcher.h"
#include "qz/base/FileSystemWatcherBackend.h"

#include "jx/Arena.h"
#include "jx/Utf16.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace qz {

namespace win32_watcher_backend {

constexpr ULONG_PTR kStopKey = 1;
constexpr ULONG_PTR kCommandKey = 2;
constexpr DWORD kBufferSize = 16384;
// How long a stopping worker waits for each cancelled read to complete. Some systems (wine among them)
// never deliver those completions; the worker must not hang a shutdown on them.
constexpr DWORD kCancelWaitMs = 500;
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION;
// NextEntryOffset, Action, FileNameLength and the first character, padded: the head every record has.
constexpr DWORD kRecordHead = 16;
constexpr DWORD kNameOffset = 12;

} // namespace win32_watcher_backend

// The application thread calls start, stop and the commands; the worker owns the watch entries and the
// retry list. `running` and the port handle are shared: the port is created before the worker starts and
// closed after it was joined.
class Win32WatcherBackend final : public FileSystemWatcherBackend {
public:
    explicit Win32WatcherBackend(FileSystemWatcher& owner) : owner(owner) {}
    ~Win32WatcherBackend() override { stop(); }

    bool start() override;
    void stop() override;
    void addWatch(const jx::ImmutableString& path, bool recursive) override {
        post(Command::kAddWatch, commandPath(path.view()), recursive ? 1 : 0);
    }
    void removeWatch(const jx::ImmutableString& path) override {
        post(Command::kRemoveWatch, commandPath(path.view()), 0);
    }
    void removeAllWatches() override { post(Command::kRemoveAllWatches, jx::ImmutableString(), 0); }

private:
    using Command = WatchCommand;
    // One watched directory; its address is the completion key of its directory handle.
    struct WatchEntry {
        HANDLE directory = INVALID_HANDLE_VALUE;
        OVERLAPPED overlapped{};
        uint8_t cancelling = 0;
        uint8_t rearm = 0;
        uint8_t recursive = 0;
        jx::ImmutableString path;
        alignas(DWORD) uint8_t buffer[win32_watcher_backend::kBufferSize];
    };

    void post(int32_t type, jx::ImmutableString path, int32_t recursive);
    void workerLoop();
    void execute(const Command& command);
    void retryFailed();
    void arm(const jx::ImmutableString& path, bool recursive);
    bool issueRead(WatchEntry& entry);
    void cancel(WatchEntry& entry);
    void removeEntry(WatchEntry* entry);
    // Closes every directory whose cancelled read never completed and forgets the entries without
    // freeing them: a late completion may still write into their OVERLAPPED and buffer.
    void abandonEntries();
    WatchEntry* findEntry(const jx::ImmutableString& path);
    void reportPaths(const WatchEntry& entry, DWORD bytes);

    FileSystemWatcher& owner;
    HANDLE port = nullptr;
    std::thread worker;
    std::atomic<uint8_t> running{0};
    // Worker only.
    std::vector<WatchEntry*> entries;
    WatchRetries retries;
};

std::unique_ptr<FileSystemWatcherBackend> createPlatformWatcherBackend(FileSystemWatcher& owner) {
    return std::make_unique<Win32WatcherBackend>(owner);
}

bool Win32WatcherBackend::start() {
    stop();
    port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 0);
    if (!port) return false;
    running.store(1, std::memory_order_release);
    try {
        worker = std::thread(&Win32WatcherBackend::workerLoop, this);
    } catch (const std::system_error&) {
        running.store(0, std::memory_order_release);
        CloseHandle(port);
        port = nullptr;
        return false;
    }
    return true;
}

void Win32WatcherBackend::stop() {
    if (running.exchange(0, std::memory_order_acq_rel) != 0) {
        if (!PostQueuedCompletionStatus(port, 0, win32_watcher_backend::kStopKey, nullptr)) {
            // Closing the port fails the worker's wait, and with `running` clear it leaves.
            CloseHandle(port);
            port = nullptr;
        }
        if (worker.joinable()) {
            if (worker.get_id() == std::this_thread::get_id()) {
                worker.detach();
            } else {
                worker.join();
            }
        }
    }
    if (port) CloseHandle(port);
    port = nullptr;
}

void Win32WatcherBackend::post(int32_t type, jx::ImmutableString path, int32_t recursive) {
    if (running.load(std::memory_order_acquire) == 0 || !port) return;
    auto* command = new Command{type, std::move(path), recursive};
    // The packet's OVERLAPPED pointer carries the command; the port never reads through it.
    if (!PostQueuedCompletionStatus(port, 0, win32_watcher_backend::kCommandKey,
                                    reinterpret_cast<LPOVERLAPPED>(command)))
        delete command;
}

void Win32WatcherBackend::workerLoop() {
    bool stopping = false;
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED overlapped = nullptr;
        const DWORD wait = stopping ? win32_watcher_backend::kCancelWaitMs : INFINITE;
        const BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, wait);
        if (!ok && !overlapped) {
            // No packet was taken, so the key and byte count mean nothing. A closed port ends the loop.
            if (stopping && GetLastError() == WAIT_TIMEOUT) {
                abandonEntries();
                break;
            }
            if (running.load(std::memory_order_acquire) == 0) break;
            const DWORD error = GetLastError();
            if (error == ERROR_ABANDONED_WAIT_0 || error == ERROR_INVALID_HANDLE) break;
            continue;
        }

        if (key == win32_watcher_backend::kStopKey) {
            for (WatchEntry* entry : entries)
                if (!entry->cancelling) cancel(*entry);
            if (entries.empty()) break;
            stopping = true;
            continue;
        }

        if (key == win32_watcher_backend::kCommandKey) {
            auto* command = reinterpret_cast<Command*>(overlapped);
            if (!stopping && command) {
                execute(*command);
                retryFailed();
            }
            delete command;
            continue;
        }

        auto* entry = reinterpret_cast<WatchEntry*>(key);
        if (!overlapped || !entry) continue;
        if (!entry->cancelling) {
            if (!ok) {
                // A failed read is re-issued once; an entry that cannot read any more goes silently.
                if (!issueRead(*entry)) removeEntry(entry);
                continue;
            }
            if (bytes != 0 && owner.reportsPaths() && bytes >= win32_watcher_backend::kRecordHead)
                reportPaths(*entry, bytes);
            // A zero count means the buffer overflowed: the directory changed all the same.
            owner.reportChange(entry->path);
            if (!issueRead(*entry)) removeEntry(entry);
            continue;
        }

        // A cancelled read completed: the entry goes, and comes back when it is to be re-armed (this is
        // how a directory changes between recursive and flat watching).
        const jx::ImmutableString path = entry->path;
        const bool recursive = entry->recursive != 0;
        const bool rearm = entry->rearm != 0 && !stopping;
        removeEntry(entry);
        if (rearm) arm(path, recursive);
        if (stopping && entries.empty()) break;
    }

    // Commands still in the port are freed unexecuted.
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        LPOVERLAPPED overlapped = nullptr;
        if (!port) break;
        const BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0);
        if (!ok && !overlapped) break;
        if (key == win32_watcher_backend::kCommandKey) delete reinterpret_cast<Command*>(overlapped);
    }
    for (WatchEntry* entry : entries) {
        CloseHandle(entry->directory);
        delete entry;
    }
    entries.clear();
    retries.clear();
    jx::Arena::releaseThreadArena();
}

void Win32WatcherBackend::abandonEntries() {
    for (WatchEntry* entry : entries)
        CloseHandle(entry->directory);
    entries.clear();
}

void Win32WatcherBackend::execute(const Command& command) {
    switch (command.type) {
    case Command::kAddWatch:
        arm(command.path, command.recursive != 0);
        return;
    case Command::kRemoveWatch:
        retries.drop(command.path);
        if (WatchEntry* entry = findEntry(command.path)) {
            if (entry->cancelling) {
                entry->rearm = 0;
            } else {
                cancel(*entry);
            }
        }
        return;
    case Command::kRemoveAllWatches:
        retries.clear();
        for (WatchEntry* entry : entries) {
            if (entry->cancelling) {
                entry->rearm = 0;
            } else {
                cancel(*entry);
            }
        }
        return;
    default:
        return;
    }
}

void Win32WatcherBackend::retryFailed() {
    retries.retryAll([this](const jx::ImmutableString& path, bool recursive) { arm(path, recursive); });
}

void Win32WatcherBackend::cancel(WatchEntry& entry) {
    entry.cancelling = 1;
    entry.rearm = 0;
    // The cancelled read completes through the port (ERROR_OPERATION_ABORTED), where the entry is removed.
    // Should nothing be pending, a completion is already queued and serves the same purpose.
    CancelIoEx(entry.directory, &entry.overlapped);
}

void Win32WatcherBackend::arm(const jx::ImmutableString& path, bool recursive) {
    if (WatchEntry* existing = findEntry(path)) {
        if (existing->cancelling) {
            existing->rearm = 1;
            existing->recursive = recursive ? 1 : 0;
            return;
        }
        if ((existing->recursive != 0) != recursive) {
            existing->recursive = recursive ? 1 : 0;
            cancel(*existing);
            existing->rearm = 1;
        }
        return;
    }

    const std::wstring widePath = jx::utf8ToWide(path.view());
    HANDLE directory = CreateFileW(widePath.c_str(), FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) retries.add(path, recursive);
        return;
    }

    auto* entry = new WatchEntry;
    entry->directory = directory;
    entry->recursive = recursive ? 1 : 0;
    entry->path = path;
    if (!CreateIoCompletionPort(directory, port, reinterpret_cast<ULONG_PTR>(entry), 0) ||
        !issueRead(*entry)) {
        CloseHandle(directory);
        delete entry;
        retries.add(path, recursive);
        return;
    }
    entries.push_back(entry);
    retries.drop(path);
}

bool Win32WatcherBackend::issueRead(WatchEntry& entry) {
    std::memset(&entry.overlapped, 0, sizeof entry.overlapped);
    return ReadDirectoryChangesW(entry.directory, entry.buffer, win32_watcher_backend::kBufferSize,
                                 entry.recursive ? TRUE : FALSE, win32_watcher_backend::kNotifyFilter,
                                 nullptr, &entry.overlapped, nullptr) != 0;
}

void Win32WatcherBackend::removeEntry(WatchEntry* entry) {
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    CloseHandle(entry->directory);
    delete entry;
}

Win32WatcherBackend::WatchEntry* Win32WatcherBackend::findEntry(const jx::ImmutableString& path) {
    for (WatchEntry* entry : entries)
        if (entry->path == path) return entry;
    return nullptr;
}

void Win32WatcherBackend::reportPaths(const WatchEntry& entry, DWORD bytes) {
    using namespace win32_watcher_backend;
    DWORD offset = 0;
    std::string name;
    for (;;) {
        DWORD nextOffset = 0;
        DWORD nameBytes = 0;
        std::memcpy(&nextOffset, entry.buffer + offset, sizeof nextOffset);
        std::memcpy(&nameBytes, entry.buffer + offset + 8, sizeof nameBytes);
        const DWORD characters = nameBytes / 2;
        // A name that would reach past what the system wrote is not trusted.
        if (characters != 0 && nameBytes <= bytes - offset - kNameOffset) {
            std::wstring wide(characters, L'\0');
            std::memcpy(wide.data(), entry.buffer + offset + kNameOffset, characters * sizeof(wchar_t));
            const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(characters),
                                                 nullptr, 0, nullptr, nullptr);
            if (size > 0) {
                name.assign(static_cast<size_t>(size), '\0');
                WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(characters), name.data(), size,
                                    nullptr, nullptr);
                std::replace(name.begin(), name.end(), '\\', '/');
                std::string full(entry.path.view());
                full += '/';
                full += name;
                owner.reportPath(jx::ImmutableString::fromView(full));
            }
        }
        if (nextOffset == 0) break;
        if (nextOffset > bytes - offset || bytes - offset - nextOffset < kRecordHead) break;
        offset += nextOffset;
    }
}

} // namespace qz
