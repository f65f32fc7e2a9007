// The name a jx::Thread gives its POSIX thread, as debuggers and `ps` see it.
#include "jx/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <string>

namespace {

int readOsName(jx::Thread*, void* user) {
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0) return 1;
    *static_cast<std::string*>(user) = name;
    return 0;
}

TEST(ThreadPosix, NameIsVisibleToTheSystem) {
    struct Case {
        const char* given;
        const char* expected; // Linux keeps 15 bytes
    };
    const Case cases[] = {
        {"qz-app", "qz-app"},
        {"application thread", "application thr"},
    };
    for (const Case& c : cases) {
        std::string seen;
        jx::Thread thread;
        ASSERT_TRUE(thread.start(&readOsName, &seen, 0, c.given));
        ASSERT_TRUE(thread.join());
        EXPECT_EQ(thread.getResult(), 0);
        EXPECT_EQ(seen, c.expected);
    }
}

} // namespace
