// jx::Thread: one named platform thread running a plain function with a user pointer, whose int
// result is kept until the owner joins it; jx::threadCpuTimeNs: processor time of the calling thread.
// The platform halves live in ThreadWin32.cpp and ThreadPosix.cpp.
#pragma once

#include <atomic>
#include <cstdint>

namespace jx {

class Thread;

// The thread's body: receives its Thread object and the user pointer given to Thread::start.
using ThreadFunction = int (*)(Thread* thread, void* user);

// Owned by one thread (the owner), except `running`, which the new thread clears when the function
// returns, and `result`, which the new thread writes before that and the owner reads after join.
// The object must outlive its thread: join it (or let the destructor join it) before it goes away.
class Thread {
public:
    static constexpr int kMaxNameLength = 63;

    Thread() = default;
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `function(this, user)` on a new thread with the default stack size. `reserved` is
    // passed as 0. `name` (may be null) is kept cut to 63 bytes and given to the OS for debuggers
    // (the OS may cut it further). False while the previous run has not returned yet, or when the
    // platform refuses a new thread. A run that returned but was not joined is joined first.
    bool start(ThreadFunction function, void* user, int reserved, const char* name);

    // Waits for the thread to end and detaches it. True at once when no thread is attached.
    // False, without waiting, when called from the thread itself (it would never return), or when
    // the wait fails; the thread then stays attached.
    bool join();

    // 1 from start until the function returned.
    bool isRunning() const { return running.load(std::memory_order_acquire) != 0; }
    // True from start until join, also after the function returned.
    bool isAttached() const { return handle != 0; }
    // The function's return value; read it after join.
    int32_t getResult() const { return result; }
    // The name given to start, empty when none was given.
    const char* getName() const { return name; }

private:
    friend struct ThreadPlatform;

    // Platform halves.
    bool launch();
    bool joinPlatform();

    // Runs on the new thread: the function, then the result and the running flag.
    void runOnThread();

    ThreadFunction function = nullptr;
    void* user = nullptr;
    uintptr_t handle = 0; // HANDLE on Windows, pthread_t elsewhere
    uint32_t id = 0;
    std::atomic<uint8_t> running{0};
    int32_t result = 0;
    char name[kMaxNameLength + 1] = {};
};

// Kernel plus user time the calling thread has used, in nanoseconds; 0 when the platform cannot say.
uint64_t threadCpuTimeNs();

} // namespace jx
