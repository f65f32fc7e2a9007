// The stb_truetype declarations the TrueType renderer uses (the implementation is compiled once, in
// StbTrueType.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wcast-qual"
#endif
#include <stb_truetype.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace qz {

// stbtt_InitFont for data the caller has bounds-checked as a font file, plus the checks stb_truetype
// skips for CFF data: every INDEX and dictionary offset it follows must lie in the 'CFF ' table, and
// the CFF buffers are then limited to that table (stb_truetype would let them run 512 MB).
bool initFontChecked(stbtt_fontinfo* info, const uint8_t* data, size_t size, int offset);

} // namespace qz
