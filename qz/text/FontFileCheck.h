// Checks a TrueType/OpenType font's tables before stb_truetype, which trusts its input, reads them:
// every table inside the data, and 'head', 'hhea', 'maxp', 'hmtx', 'loca'/'glyf', 'cmap' and 'kern'
// consistent with their own counts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz {

// `offset` is the font's start inside the data (non-zero inside a collection).
bool checkFontFile(const uint8_t* data, size_t size, size_t offset);

} // namespace qz
