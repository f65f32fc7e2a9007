// Hit testing and point conversions stay off the heap: the path of convertFromRoot lives in the thread's
// scratch arena.
#include "qz/core/QZWidget.h"
#include "NothrowAllocationCounter.h"
#include "ToolkitFixture.h"

namespace qz::testing {
namespace {

using WidgetAllocation = ToolkitFixture;

TEST_F(WidgetAllocation, FindChildAtAndConvertFromRootAllocateNothing) {
    auto* root = new QZWidget;
    root->rect = {0, 0, 1000, 1000};
    QZWidget* deepest = root;
    for (int depth = 0; depth < 10; ++depth) {
        auto* child = new QZWidget;
        child->rect = {1, 1, 900, 900};
        deepest->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        deepest = child;
    }
    deepest->convertFromRoot({50, 50}); // the first call may create the thread's arena
    qztest::ScopedNothrowAllocationCounter counter;
    jx::Vec2T<int32_t> sum{};
    for (int i = 0; i < 100; ++i) {
        const jx::Vec2T<int32_t> p = deepest->convertFromRoot({50 + i, 60});
        sum.x += p.x;
        if (root->findChildAt({50 + i, 60}, true, nullptr) == deepest) ++sum.y;
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(sum.y, 100) << "every point lies inside the deepest widget";
    delete root;
}

} // namespace
} // namespace qz::testing
