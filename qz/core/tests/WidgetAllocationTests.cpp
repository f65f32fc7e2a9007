// Hit testing and point conversions through render transforms stay off the heap: the path of
// convertFromRoot lives in the thread's scratch arena.
#include "ToolkitFixture.h"
#include "qz/core/QZWidget.h"
#include "qz/core/RenderTransform.h"
#include "testsupport/AllocationHooks.h"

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
        RenderTransform turn;
        turn.rotation = 10.0f;
        if (depth % 3 == 0) child->setRenderTransform(turn);
        deepest->insertChildRelative(child, ChildRelation::Before, nullptr, 0);
        deepest = child;
    }
    // A first pass creates the thread's arena and gives the answers the counted pass must repeat.
    auto pass = [&] {
        int64_t sum = 0;
        for (int i = 0; i < 100; ++i) {
            const jx::Vec2T<int32_t> p = deepest->convertFromRoot({50 + i, 60});
            sum += p.x * 7 + p.y;
            if (QZWidget* hit = root->findChildAt({50 + i, 60}, true, nullptr))
                sum += hit == deepest ? 1000000 : 1;
        }
        return sum;
    };
    const int64_t expected = pass();
    ASSERT_GE(expected, 1000000) << "some points reach the deepest widget";
    qz::test::ScopedAllocationCounter counter;
    EXPECT_EQ(pass(), expected);
    EXPECT_EQ(counter.allocations(), 0u);
    delete root;
}

} // namespace
} // namespace qz::testing
