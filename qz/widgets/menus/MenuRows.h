// Whether a source gives a menu or drop-down anything to show: children under its root, or a root flagged
// to open even while empty (0x100, 0x800: its children come later).
#pragma once

#include "qz/models/ItemSource.h"

namespace qz {

inline bool hasRowsToShow(ItemSource* source) {
    constexpr uint32_t kOpensWhileEmpty = 0x100 | 0x800;
    if (!source) return false;
    const ItemIndex root = source->rootIndex();
    return source->childCount(root) > 0 || (source->itemFlags(root) & kOpensWhileEmpty) != 0;
}

} // namespace qz
