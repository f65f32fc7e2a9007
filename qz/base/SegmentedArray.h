// qz::SegmentedArray: the toolkit's name for jx::SegmentedArray, the block-doubling array whose elements
// never move.
#pragma once

#include "jx/SegmentedArray.h"

namespace qz {

template <typename T, int BlockCount>
using SegmentedArray = jx::SegmentedArray<T, BlockCount>;

} // namespace qz
