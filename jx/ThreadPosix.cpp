// The POSIX half of jx::Thread (pthreads) and jx::threadCpuTimeNs, so that native builds and their
// tests run the same thread code as the Windows build.
#include "jx/Thread.h"

#include <cstring>
#include <ctime>
#include <pthread.h>

namespace jx {

static_assert(sizeof(pthread_t) <= sizeof(uintptr_t), "pthread_t must fit the handle field");

struct ThreadPlatform {
    static void* entry(void* argument) {
        auto* thread = static_cast<Thread*>(argument);
        // Linux keeps at most 15 bytes of a thread name and refuses longer ones outright.
        char osName[16];
        size_t length = strnlen(thread->name, sizeof(osName) - 1);
        std::memcpy(osName, thread->name, length);
        osName[length] = '\0';
        if (length > 0) pthread_setname_np(pthread_self(), osName);
        thread->runOnThread();
        return nullptr;
    }

    static pthread_t toPthread(uintptr_t handle) {
        pthread_t thread{};
        std::memcpy(&thread, &handle, sizeof(thread));
        return thread;
    }
};

namespace thread_posix {
// pthreads have no small numeric id of their own; a sequence number keeps `id` meaningful in logs.
std::atomic<uint32_t> nextThreadId{1};
} // namespace thread_posix

bool Thread::launch() {
    pthread_t thread{};
    if (pthread_create(&thread, nullptr, &ThreadPlatform::entry, this) != 0) return false;
    handle = 0;
    std::memcpy(&handle, &thread, sizeof(thread));
    id = thread_posix::nextThreadId.fetch_add(1, std::memory_order_relaxed);
    return true;
}

bool Thread::joinPlatform() {
    if (pthread_join(ThreadPlatform::toPthread(handle), nullptr) != 0) return false;
    handle = 0;
    id = 0;
    return true;
}

uint64_t threadCpuTimeNs() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

} // namespace jx
