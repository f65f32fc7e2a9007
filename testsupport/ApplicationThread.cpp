// For test executables whose tests use the toolkit's single-threaded services (text layout, property range
// overrides) without starting the toolkit: their main thread plays the application thread, so it carries
// the marker the toolkit context gives the thread that starts it, before any test runs.
#include "qz/base/ThreadState.h"

#include <gtest/gtest.h>

namespace {

class ApplicationThread : public ::testing::Environment {
public:
    void SetUp() override { qz::setThreadMarker(qz::kToolkitThreadMarker); }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationThread);

} // namespace
