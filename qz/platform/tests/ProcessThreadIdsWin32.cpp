// The threads of this process from a Toolhelp snapshot; a thread's end from its handle.
#include "ProcessThreadIds.h"

#include <windows.h>

#include <tlhelp32.h>

namespace platform_test {

std::vector<uint64_t> processThreadIds() {
    std::vector<uint64_t> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return ids;
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL ok = Thread32First(snapshot, &entry); ok; ok = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ids.push_back(entry.th32ThreadID);
    CloseHandle(snapshot);
    return ids;
}

uint64_t currentThreadId() {
    return GetCurrentThreadId();
}

bool waitForThreadEnd(uint64_t id, std::chrono::milliseconds patience) {
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (!thread) return true; // no such thread any more
    const DWORD waited = WaitForSingleObject(thread, static_cast<DWORD>(patience.count()));
    CloseHandle(thread);
    return waited == WAIT_OBJECT_0;
}

} // namespace platform_test
