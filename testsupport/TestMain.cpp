// The main of the toolkit's test executables: Google Test and Google Mock under the log watch.
#include "testsupport/LogWatch.h"

#include <gmock/gmock.h>

#include <cstdio>
#ifdef _WIN32
#include <cstdlib>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    qz::test::installLogWatch();
    const int result = RUN_ALL_TESTS();
#ifdef _WIN32
    // winpthreads can deadlock deleting a thread-local key during exit while Google Test's thread-local
    // watcher thread runs, leaving a finished test process hanging; every result is written by now.
    std::fflush(nullptr);
    std::_Exit(result);
#else
    return result;
#endif
}
