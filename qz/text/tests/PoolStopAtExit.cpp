// The toolkit's task pool is stopped (its workers joined) when the tests end, before static destructors
// run beside live workers: under wine such an exit sometimes never finishes.
#include "qz/base/ThreadPool.h"

#include <gtest/gtest.h>

namespace {

class StopPoolAtExit : public ::testing::Environment {
public:
    void TearDown() override { qz::asyncPool()->stop(); }
};

[[maybe_unused]] ::testing::Environment* const stopPool =
    ::testing::AddGlobalTestEnvironment(new StopPoolAtExit);

} // namespace
