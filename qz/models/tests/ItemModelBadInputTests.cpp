// Bad input to the item models: stale indexes, indexes of another source, invalid indexes, and a chain
// of 10 000 nested items with references at its ends. Every call answers clearly and nothing leaks.
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace qz::testing {
namespace {

TEST(ItemModelBadInput, StaleForeignAndInvalidIndexes) {
    StringItemSource source, other;
    fillStrings(source, {"a", "b", "c"});
    fillStrings(other, {"x"});
    std::vector<std::string> trace;
    RecordingViewer viewer("V", &trace);
    viewer.setSource(&source, nullptr, false);
    ItemIndex stale = source.child(2, source.rootIndex());
    stale.row = 1; // the item moved: row 1 holds another one now
    ItemIndex pastEnd = source.child(2, source.rootIndex());
    pastEnd.row = 9;
    const ItemIndex foreign = other.child(0, other.rootIndex());
    const ItemIndex negative{source.child(0, source.rootIndex()).item, &source, -4, 0};
    for (const ItemIndex& bad : {stale, pastEnd, foreign, negative, ItemIndex{}}) {
        source.removeItem(bad, false);
        auto* item = new StringItem("new");
        if (!source.insertBefore(bad, item, false).isValid()) delete item;
        EXPECT_FALSE(source.nextSibling(pastEnd).isValid());
    }
    EXPECT_EQ(topLevelTexts(source), "a,b,c");
    EXPECT_TRUE(trace.empty());
    for (const ItemIndex& bad : {foreign, negative, ItemIndex{}}) {
        auto* item = new StringItem("new");
        EXPECT_FALSE(source.appendChild(bad, item, false).isValid());
        delete item;
        EXPECT_FALSE(source.child(0, bad).isValid());
        EXPECT_FALSE(source.parent(bad).isValid());
        EXPECT_EQ(source.childCount(bad), 0);
        EXPECT_TRUE(source.value(bad, 0).isNull());
        EXPECT_EQ(source.getReferenceRegistry().nodeFor(bad), nullptr);
        EXPECT_EQ(source.getReferenceRegistry().find(bad), nullptr);
    }
    EXPECT_FALSE(source.previousSibling(pastEnd).isValid());
    EXPECT_FALSE(ItemSource::commonAncestor(foreign, source.rootIndex()).isValid());
    EXPECT_EQ(ItemSource::depth({}), 0);
    EXPECT_FALSE(ItemSource::ancestorUnder(foreign, source.rootIndex()).isValid());
    EXPECT_TRUE(source.sortChildren(nullptr, 1, 0)); // nothing to sort
    // Notifications for an invalid index still reach the viewers, with an invalid parent.
    source.notifyItemChanged({});
    EXPECT_EQ(trace, (std::vector<std::string>{"V:ItemsChanged(-[-1:-1])"}));
    // A reference taken from another source's index lives in that source's registry.
    ItemReference fromOther = ItemReference::fromIndex(foreign);
    EXPECT_EQ(other.getReferenceRegistry().nodeCount(), 2);
    EXPECT_EQ(source.getReferenceRegistry().nodeCount(), 0);
}

TEST(ItemModelBadInput, TenThousandDeepChain) {
    constexpr int32_t kDepth = 10000;
    auto source = std::make_unique<StringItemSource>();
    ItemIndex at = source->rootIndex();
    ItemIndex second;
    for (int32_t level = 0; level < kDepth; ++level) {
        at = source->appendChild(at, new StringItem("n"), true);
        if (level == 1) second = at;
    }
    EXPECT_EQ(ItemSource::depth(at), kDepth);
    EXPECT_EQ(ItemSource::ancestorUnder(at, source->rootIndex()).row, 0);
    EXPECT_EQ(ItemSource::commonAncestor(at, second), second);
    ItemReference deepest = ItemReference::fromIndex(at);
    EXPECT_EQ(source->getReferenceRegistry().nodeCount(), kDepth + 1);
    ItemReference copy = deepest;
    copy.release();
    deepest.release();
    EXPECT_EQ(source->getReferenceRegistry().nodeCount(), 0);

    // Removing the chain below its first item invalidates a reference at the bottom; a reset and the
    // source's destruction go through the rest without deep recursion.
    deepest = ItemReference::fromIndex(at);
    ItemReference top = ItemReference::fromIndex(source->child(0, source->rootIndex()));
    source->removeItem(second, false);
    EXPECT_FALSE(deepest.isValid());
    EXPECT_TRUE(top.isValid());
    EXPECT_EQ(source->getReferenceRegistry().nodeCount(), 2);
    ItemIndex bottom = source->rootIndex();
    for (int32_t level = 0; level < kDepth; ++level)
        bottom = source->appendChild(bottom, new StringItem("m"), true);
    ItemReference again = ItemReference::fromIndex(bottom);
    source.reset();
    EXPECT_FALSE(again.isValid());
    EXPECT_FALSE(top.isValid());
}

} // namespace
} // namespace qz::testing
