// qz::ChildRowPrefixes: for the few parents of a tree node state with many child nodes, their child nodes in
// row order and the visible rows before each, so that mapping rows under a wide parent (the top level of a
// big tree) is a binary search instead of a walk over every expanded sibling. The node state keeps the
// entries in step with its changes; this class only holds them.
#pragma once

#include "jx/DataTree.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qz {

class ChildRowPrefixes {
public:
    // Parents with fewer child nodes are walked: the walk is as fast as the search there.
    static constexpr uint16_t kMinChildNodes = 8;
    static constexpr size_t kEntries = 8;

    struct Entry {
        uint16_t parent = jx::kNoNode;
        uint32_t lastUse = 0;
        std::vector<uint16_t> children; // the child nodes in ascending row order
        // before[i]: the visible rows of children[0..i); entries from `validCount` on are stale.
        std::vector<int32_t> before;
        size_t validCount = 0;
    };

    // The parent's entry, null when it has none.
    Entry* find(uint16_t parent) noexcept {
        for (Entry& e : entries)
            if (e.parent == parent) {
                e.lastUse = ++useClock;
                return &e;
            }
        return nullptr;
    }
    // The least recently used entry, emptied and given to the parent (its storage is kept).
    Entry& claim(uint16_t parent) noexcept {
        Entry* oldest = &entries[0];
        for (Entry& e : entries)
            if (e.lastUse < oldest->lastUse) oldest = &e;
        oldest->parent = parent;
        oldest->lastUse = ++useClock;
        oldest->children.clear();
        oldest->before.clear();
        oldest->validCount = 0;
        return *oldest;
    }
    void forget(uint16_t parent) noexcept {
        for (Entry& e : entries)
            if (e.parent == parent) {
                e.parent = jx::kNoNode;
                e.lastUse = 0;
            }
    }
    void forgetAll() noexcept {
        for (Entry& e : entries) {
            e.parent = jx::kNoNode;
            e.lastUse = 0;
        }
    }

private:
    std::array<Entry, kEntries> entries;
    uint32_t useClock = 0;
};

} // namespace qz
