// Checks shared by the list-engine tests: the handle-tree invariants of an item-keyed map.
#pragma once

#include "qz/widgets/listengine/HIndexMap.h"

#include <gtest/gtest.h>

namespace qz::test {

// Invariants 1-4: sibling walks agree with counts and ends, fresh indices match positions, every keyed
// node holds its key and sits under its item's parent (the root for top-level items), and children marked
// in row order ascend.
template <typename T>
::testing::AssertionResult hindexInvariantsHold(const HIndexMapT<T>& map) {
    const auto& tree = map.getTree();
    const auto& alloc = tree.allocator();
    for (uint32_t p = 0; p < alloc.capacity(); ++p) {
        if (!alloc.isValidHandle(uint16_t(p))) continue;
        const auto& pl = tree.links(uint16_t(p));
        if ((pl.firstChild == jx::kNoNode) != (pl.childCount == 0))
            return ::testing::AssertionFailure() << "ends and count disagree at " << p;
        uint32_t count = 0;
        uint16_t last = jx::kNoNode;
        int32_t lastRow = -1;
        for (uint16_t c = pl.firstChild; c != jx::kNoNode; c = tree.links(c).nextSibling) {
            if (tree.links(c).parent != p || tree.links(c).prevSibling != last)
                return ::testing::AssertionFailure() << "links of " << c;
            if (!pl.indicesStale && tree.links(c).indexInParent != count)
                return ::testing::AssertionFailure() << "index of " << c;
            if (tree.data(uint16_t(p)).childrenInRowOrder && tree.data(c).index.row < lastRow)
                return ::testing::AssertionFailure() << "row order under " << p;
            lastRow = tree.data(c).index.row;
            last = c;
            if (++count > 0xFFFF) return ::testing::AssertionFailure() << "cycle under " << p;
        }
        if (count != pl.childCount || last != pl.lastChild)
            return ::testing::AssertionFailure() << "count or last child of " << p;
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
