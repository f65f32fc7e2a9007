// The Windows half of jx::Thread (threads from the C runtime's _beginthreadex, so the runtime is set
// up for them) and jx::threadCpuTimeNs from GetThreadTimes.
#include "jx/Thread.h"

#include <process.h>
#include <windows.h>

namespace jx {

namespace thread_win32 {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);

// SetThreadDescription exists only from Windows 10 1607 on, so it is looked up rather than linked.
SetThreadDescriptionFn lookUpSetThreadDescription() {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return nullptr;
    FARPROC proc = GetProcAddress(kernel, "SetThreadDescription");
    if (!proc) return nullptr;
    // Through the generic function pointer type, which the compiler accepts as a cast target.
    return reinterpret_cast<SetThreadDescriptionFn>(reinterpret_cast<void (*)()>(proc));
}

void nameCallingThread(const char* name) {
    if (!name[0]) return;
    static const SetThreadDescriptionFn setDescription = lookUpSetThreadDescription();
    if (!setDescription) return;
    // 63 UTF-8 bytes never need more than 63 UTF-16 units.
    wchar_t wide[Thread::kMaxNameLength + 1];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, Thread::kMaxNameLength + 1) <= 0) return;
    setDescription(GetCurrentThread(), wide);
}

uint64_t fileTimeTicks(const FILETIME& time) {
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace thread_win32

struct ThreadPlatform {
    static unsigned __stdcall entry(void* argument) {
        auto* thread = static_cast<Thread*>(argument);
        thread_win32::nameCallingThread(thread->name);
        thread->runOnThread();
        return 0;
    }
};

bool Thread::launch() {
    unsigned threadId = 0;
    uintptr_t created = _beginthreadex(nullptr, 0, &ThreadPlatform::entry, this, 0, &threadId);
    if (created == 0) return false;
    handle = created;
    id = threadId;
    return true;
}

bool Thread::joinPlatform() {
    HANDLE thread = reinterpret_cast<HANDLE>(handle);
    if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) return false;
    CloseHandle(thread);
    handle = 0;
    id = 0;
    return true;
}

uint64_t threadCpuTimeNs() {
    FILETIME creation{}, exit{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &creation, &exit, &kernel, &user)) return 0;
    // FILETIME counts 100 ns units.
    return (thread_win32::fileTimeTicks(kernel) + thread_win32::fileTimeTicks(user)) * 100;
}

} // namespace jx
