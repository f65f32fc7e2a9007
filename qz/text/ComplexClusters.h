// Finds the byte ranges of sequences that must be shaped as one unit: letters with combining marks,
// emoji joined by ZERO WIDTH JOINER, regional-indicator pairs (flags), variation selectors, keycaps and
// skin-tone modifiers. Only ranges of two or more code points are reported.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

using ByteRange = std::pair<int32_t, int32_t>; // {start, end} byte offsets

// Appends the ranges in text order.
void findComplexClusters(std::string_view text, std::vector<ByteRange>& ranges);
bool isCombiningMark(uint32_t cp);

} // namespace qz
