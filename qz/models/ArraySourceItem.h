// qz::ArraySourceItem<T>: the tree links an item record needs to sit in an array-list item source: the
// owning array of its children and the record that holds it.
#pragma once

#include "jx/PointerArray.h"
#include "qz/models/ItemReference.h"

namespace qz {

template <class T>
struct ArraySourceItem {
    ArraySourceItem() = default;
    // A copied record starts outside every tree and unreferenced; assigning records leaves the links alone.
    ArraySourceItem(const ArraySourceItem&) noexcept {}
    ArraySourceItem& operator=(const ArraySourceItem&) noexcept { return *this; }
    // Deletes the subtree without recursion (the grandchildren of the child about to go move up first),
    // so that a deep tree cannot exhaust the stack.
    ~ArraySourceItem() {
        if (referenceNode) ItemReferenceRegistry::recordGone(referenceNode);
        while (const int32_t count = children.count()) {
            T* last = children.removeAt(count - 1);
            while (const int32_t below = last->children.count()) {
                T* moved = last->children.removeAt(below - 1);
                if (!children.add(moved)) delete moved; // no room to flatten: recurse for this one
            }
            delete last;
        }
    }

    jx::ListAutoDeleteOf<T> children; // owned; no storage until the first child
    T* parent = nullptr;              // the source's root record for top-level items; null for the root
    ItemReferenceNode* referenceNode = nullptr; // written by the reference registry only
};

} // namespace qz
