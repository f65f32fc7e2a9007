// The font spec word's weight, style and stretch codes as DirectWrite's numeric values, kept portable so
// the mapping is tested everywhere.
#pragma once

#include <cstdint>

namespace qz {

// DWRITE_FONT_WEIGHT of a weight class; 400 for classes without a weight of their own.
uint32_t directWriteWeight(uint32_t weightCode);
// DWRITE_FONT_STYLE: 2 oblique, 3 italic, anything else normal (0 normal, 1 oblique, 2 italic).
uint32_t directWriteStyle(uint32_t styleCode);
// DWRITE_FONT_STRETCH: codes 1..9 as they are, anything else 0 (undefined).
uint32_t directWriteStretch(uint32_t stretchCode);

} // namespace qz
