// The backend's debug output through the toolkit context: whole texts, counted prefixes and formatted texts
// reach the backend in order, and nothing is written once the toolkit has stopped.
#include "qz/core/ToolkitContext.h"
#include "qz/platform/PlatformDebugPrint.h"
#include "qz/platform/testing/HeadlessBackend.h"

#include <gtest/gtest.h>

namespace qz {
namespace {

TEST(PlatformDebugPrint, WritesThroughTheToolkitsBackend) {
    testing::HeadlessBackend backend;
    ToolkitContext* toolkit = toolkitContext();
    toolkit->start(&backend, nullptr, {});

    platformDebugPrint("one ");
    platformDebugPrint("two three", 3);
    platformDebugPrintf(" %d-%s", 4, "x");
    platformDebugPrint(nullptr);
    platformDebugPrint(nullptr, 4);
    EXPECT_EQ(backend.text(), "one two 4-x");

    toolkit->shutdown();
    platformDebugPrint("after"); // no backend: nothing, no crash
    EXPECT_EQ(backend.text(), "one two 4-x");
}

} // namespace
} // namespace qz
