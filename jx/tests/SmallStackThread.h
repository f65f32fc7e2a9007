// runOnSmallStack: runs a test body on a thread with a 1 MB stack, the smallest a host gives us (Windows
// threads get 1 MB by default), for the cases that show a walk needs no deep stack.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include "jx/Thread.h"
#else
#include <pthread.h>
#endif

namespace jx::test {

// `afterJob`, when given, runs on the same thread once the job's locals are gone (e.g. to release the
// thread's scratch arena before the thread ends).
inline void runOnSmallStack(void (*job)(), void (*afterJob)() = nullptr) {
    struct Jobs {
        void (*job)();
        void (*afterJob)();
        static void run(void* p) {
            const Jobs* jobs = static_cast<const Jobs*>(p);
            jobs->job();
            if (jobs->afterJob) jobs->afterJob();
        }
    } jobs{job, afterJob};
#ifdef _WIN32
    jx::Thread thread;
    ASSERT_TRUE(thread.start(
        [](jx::Thread*, void* p) -> int32_t {
            Jobs::run(p);
            return 0;
        },
        &jobs, 0, "small stack"));
    thread.join();
#else
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      Jobs::run(p);
                      return nullptr;
                  },
                  &jobs),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
#endif
}

} // namespace jx::test
