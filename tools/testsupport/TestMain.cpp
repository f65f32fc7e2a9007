// The main of the toolkit's test executables: Google Test and Google Mock under the log watch.
#include "tools/testsupport/LogWatch.h"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    qz::test::installLogWatch();
    return RUN_ALL_TESTS();
}
