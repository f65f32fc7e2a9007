// Walks a JPEG's marker segments, without decoding any image data, to refuse Huffman tables that the
// decoder would build past its arrays: stb_image 2.27 does not bound the symbol count of a DHT table.
#pragma once

#include <cstdint>

namespace qz {

// Symbols one Huffman table may hold: the sixteen code-length counts together.
inline constexpr int32_t kMaxJpegHuffmanSymbols = 256;

// False when a DHT segment the decoder would read holds a table of more than kMaxJpegHuffmanSymbols
// symbols. True for anything else, data that is no JPEG included: the decoder judges the rest.
bool jpegHuffmanTablesFit(const uint8_t* data, int64_t length);

} // namespace qz
