// qz::ArraySourceItem<T>: the tree links an item record needs to sit in an array-list item source: the
// owning array of its children and the record that holds it.
#pragma once

#include "jx/PointerArray.h"

namespace qz {

template <class T>
struct ArraySourceItem {
    ArraySourceItem() = default;
    // A copied record starts outside every tree; assigning records leaves the links alone.
    ArraySourceItem(const ArraySourceItem&) noexcept {}
    ArraySourceItem& operator=(const ArraySourceItem&) noexcept { return *this; }

    jx::ListAutoDeleteOf<T> children; // owned; no storage until the first child
    T* parent = nullptr;              // the source's root record for top-level items; null for the root
};

} // namespace qz
