// Steady-state heap use: a change notification, a reference's index, and warm one-range insert and
// remove batches (with references to shift and a viewer to tell) allocate nothing of their own.
#include "ModelTestSupport.h"

#include "testsupport/AllocationHooks.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

class SilentViewer : public ItemSourceViewer {
public:
    void onSourceDestroyed() override {}
    void onSourceChanging(ItemSource*, ItemWidgetDelegate*) override {}
    void onSourceChanged() override {}
    void onResetBegin() override {}
    void onResetEnd() override {}
    void onItemsChanged(const ItemIndex&, const IndexRangeSet& ranges) override {
        seen += int32_t(ranges.size());
    }
    void onInsertBegin(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertEnd(const ItemIndex&, const IndexRangeSet& ranges) override {
        seen += int32_t(ranges.size());
    }
    void onRemoveBegin(const ItemIndex&, const IndexRangeSet&) override {}
    void onRemoveEnd(const ItemIndex&, const IndexRangeSet& ranges) override {
        seen += int32_t(ranges.size());
    }
    void onReorderBegin(ItemReferenceSpan) override {}
    void onReorderEnd(ItemReferenceSpan) override {}
    int32_t seen = 0;
};

TEST(ItemModelAllocations, NotificationsReferencesAndWarmBatches) {
    StringItemSource source;
    for (int i = 0; i < 200; ++i)
        source.appendItem(new StringItem("x"), true);
    SilentViewer viewer;
    viewer.setSource(&source);
    std::vector<ItemReference> references;
    for (int row = 0; row < 200; row += 7)
        references.push_back(ItemReference::fromIndex(source.child(row, source.rootIndex())));
    // One round to warm the batch stack, the pending lists and the child array.
    source.insertBefore(source.child(3, source.rootIndex()), new StringItem("warm"), false);
    source.removeItem(source.child(3, source.rootIndex()), false);

    auto* item = new StringItem("counted");
    int32_t rows = 0;
    {
        test::ScopedAllocationCounter counter;
        source.notifyItemChanged(source.child(5, source.rootIndex()));
        for (const ItemReference& reference : references)
            rows += reference.index().row;
        source.insertBefore(source.child(3, source.rootIndex()), item, false);
        source.removeItem(source.child(3, source.rootIndex()), false);
        EXPECT_EQ(counter.allocations(), 0u);
    }
    EXPECT_EQ(viewer.seen, 5);
    EXPECT_GT(rows, 0);
    EXPECT_EQ(references[1].index().row, 7);
}

} // namespace
} // namespace qz::testing
