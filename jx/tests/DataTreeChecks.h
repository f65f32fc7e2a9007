// dataTreeInvariantsHold: the link invariants of a handle tree, shared by the tests of the tree and of the
// maps built on it.
#pragma once

#include "jx/DataTree.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace jx::test {

// Invariants 1-3 for every allocated node: sibling walks agree with counts and ends, empty lists have no
// ends, fresh indices match positions (and a parent of at most one child has none stale).
template <typename Tree>
::testing::AssertionResult dataTreeInvariantsHold(const Tree& tree) {
    const auto& alloc = tree.allocator();
    for (uint32_t p = 0; p < alloc.capacity(); ++p) {
        if (!alloc.isValidHandle(uint16_t(p))) continue;
        const auto& pl = tree.links(uint16_t(p));
        if ((pl.firstChild == kNoNode) != (pl.childCount == 0) ||
            (pl.lastChild == kNoNode) != (pl.childCount == 0))
            return ::testing::AssertionFailure() << "ends and count disagree at " << p;
        uint32_t count = 0;
        uint16_t last = kNoNode;
        for (uint16_t c = pl.firstChild; c != kNoNode; c = tree.links(c).nextSibling) {
            if (tree.links(c).parent != p) return ::testing::AssertionFailure() << "parent of " << c;
            if (tree.links(c).prevSibling != last) return ::testing::AssertionFailure() << "prev of " << c;
            if (!pl.indicesStale && tree.links(c).indexInParent != count)
                return ::testing::AssertionFailure() << "index of " << c << " under " << p;
            last = c;
            if (++count > 0xFFFF) return ::testing::AssertionFailure() << "cycle under " << p;
        }
        if (count != pl.childCount || last != pl.lastChild)
            return ::testing::AssertionFailure() << "count or last child of " << p;
        if (pl.childCount <= 1 && pl.indicesStale)
            return ::testing::AssertionFailure() << "stale single at " << p;
    }
    return ::testing::AssertionSuccess();
}

} // namespace jx::test
