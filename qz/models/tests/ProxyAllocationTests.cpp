// The proxy's queries on built nodes allocate nothing: mapping both ways and the forwarded value and
// flag queries only read the row tables and ask the input.
#include "ModelTestSupport.h"
#include "qz/core/tests/ToolkitFixture.h"
#include "qz/models/ProxySourceFilterSort.h"
#include "testsupport/AllocationHooks.h"

namespace qz::testing {
namespace {

using ProxyAllocations = ToolkitFixture;

TEST_F(ProxyAllocations, MappingAndForwardedQueriesOnBuiltNodes) {
    StringItemSource source;
    fillStrings(source, {"pear", "apple", "grape", "plum", "apricot", "banana"});
    ProxySourceFilterSort proxy;
    proxy.setInput(&source);
    proxy.sort(1, 0);
    proxy.setFilterText(jx::ImmutableString("p"));
    const ItemIndex root = proxy.rootIndex();
    ASSERT_EQ(proxy.childCount(root), 5);
    int32_t sum = 0;
    {
        test::ScopedAllocationCounter counter;
        for (int32_t row = 0; row < 5; ++row) {
            const ItemIndex shown = proxy.child(row, root);
            const ItemIndex in = proxy.mapToSource(shown);
            sum += proxy.mapFromSource(in).row;
            sum += int32_t(proxy.itemFlags(shown));
            const Value v = proxy.value(shown, 0);
            sum += int32_t(v.type());
        }
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(sum, 0 + 1 + 2 + 3 + 4 + 5 * Value::kString);
}

} // namespace
} // namespace qz::testing
