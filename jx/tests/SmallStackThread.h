// runOnSmallStack: runs a test body on a thread with a 1 MB stack, the smallest a host gives us (Windows
// threads get 1 MB by default), for the cases that show a walk needs no deep stack.
#pragma once

#include "jx/Arena.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "jx/Thread.h"
#else
#include <pthread.h>
#endif

namespace jx::test {

// The thread's scratch arena is released before the thread ends.
inline void runOnSmallStack(void (*job)()) {
#ifdef _WIN32
    jx::Thread thread;
    ASSERT_TRUE(thread.start([](jx::Thread*, void* f) -> int32_t {
                                 reinterpret_cast<void (*)()>(f)();
                                 jx::Arena::releaseThreadArena();
                                 return 0;
                             },
                             reinterpret_cast<void*>(job), 0, "small stack"));
    thread.join();
#else
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1 << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, [](void* f) -> void* {
                                 reinterpret_cast<void (*)()>(f)();
                                 jx::Arena::releaseThreadArena();
                                 return nullptr;
                             },
                             reinterpret_cast<void*>(job)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
#endif
}

} // namespace jx::test
