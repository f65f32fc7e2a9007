// Checks shared by the list-engine tests: the handle-tree invariants of an item-keyed map.
#pragma once

#include "jx/tests/DataTreeChecks.h"
#include "qz/widgets/listengine/HIndexMap.h"

#include <gtest/gtest.h>

namespace qz::test {

// Invariants 1-4: the handle tree's link invariants, children marked in row order ascend, and every keyed
// node holds its key and sits under its item's parent (the root for top-level items).
template <typename T>
::testing::AssertionResult hindexInvariantsHold(const HIndexMapT<T>& map) {
    const auto& tree = map.getTree();
    const auto& alloc = tree.allocator();
    if (::testing::AssertionResult links = jx::test::dataTreeInvariantsHold(tree); !links) return links;
    for (uint32_t p = 0; p < alloc.capacity(); ++p) {
        if (!alloc.isValidHandle(uint16_t(p)) || !tree.data(uint16_t(p)).childrenInRowOrder) continue;
        int32_t lastRow = -1;
        for (uint16_t c = tree.links(uint16_t(p)).firstChild; c != jx::kNoNode;
             c = tree.links(c).nextSibling) {
            if (tree.data(c).index.row < lastRow)
                return ::testing::AssertionFailure() << "row order under " << p;
            lastRow = tree.data(c).index.row;
        }
    }
    const U64HandleMap& keys = map.getIndexMap();
    for (int64_t slot = keys.firstSlot(); slot >= 0; slot = keys.nextSlot(slot)) {
        const uint16_t h = keys.valueAt(slot);
        if (!alloc.isValidHandle(h)) return ::testing::AssertionFailure() << "key of a free handle " << h;
        const ItemIndex& index = tree.data(h).index;
        if (hashItemIndex(index) != keys.keyAt(slot)) return ::testing::AssertionFailure() << "key of " << h;
        if (h == tree.root()) continue;
        const ItemIndex parent = index.source->parent(index);
        const uint16_t parentNode = tree.links(h).parent;
        if (parentNode == jx::kNoNode || !(tree.data(parentNode).index == parent))
            return ::testing::AssertionFailure() << "parent of " << h << " row " << index.row;
    }
    return ::testing::AssertionSuccess();
}

} // namespace qz::test
