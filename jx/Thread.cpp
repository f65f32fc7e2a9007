// The portable half of jx::Thread: state checks, the name copy and the body run on the new thread.
// Creating, naming and joining the platform thread live in ThreadWin32.cpp and ThreadPosix.cpp.
#include "jx/Thread.h"

#include <cstring>

namespace jx {

namespace thread_portable {
// The Thread whose function runs on this thread; lets join refuse to wait for itself without reading
// the handle, which the creating thread may still be writing.
thread_local const Thread* runningThread = nullptr;
} // namespace thread_portable

Thread::~Thread() {
    if (isAttached()) join();
}

bool Thread::start(ThreadFunction entry, void* userPointer, int /*reserved*/, const char* threadName) {
    if (isRunning()) return false;
    // A finished run that nobody joined still holds its platform thread; starting another over it
    // would leak that thread (or, for a standard thread object, end the process).
    if (isAttached() && !join()) return false;

    function = entry;
    user = userPointer;
    result = 0;
    name[0] = '\0';
    if (threadName) {
        size_t length = strnlen(threadName, kMaxNameLength);
        std::memcpy(name, threadName, length);
        name[length] = '\0';
    }
    running.store(1, std::memory_order_release);
    if (launch()) return true;
    running.store(0, std::memory_order_release);
    return false;
}

bool Thread::join() {
    if (thread_portable::runningThread == this) return false;
    if (!isAttached()) return true;
    return joinPlatform();
}

void Thread::runOnThread() {
    thread_portable::runningThread = this;
    result = function(this, user);
    // Last touch of this object by the new thread: the owner may start it again from here on.
    thread_portable::runningThread = nullptr;
    running.store(0, std::memory_order_release);
}

} // namespace jx
