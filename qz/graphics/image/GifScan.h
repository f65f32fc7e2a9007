// Reads a GIF's canvas size and counts its frames by walking the block structure, without decoding
// any image data, so an animation can be refused before its frames are allocated.
#pragma once

#include <cstdint>
#include <vector>

namespace qz {

struct GifLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameCount = 0; // image descriptors found before the trailer or the end of the data
    // Each frame's delay in milliseconds from the graphic control extension just before it; 0 when the
    // frame has none (a control extension applies to the next image only).
    std::vector<int32_t> delays;
};

// False when the data is not a GIF. A truncated file answers true with the frames seen so far.
bool scanGifLayout(const uint8_t* data, int64_t length, GifLayout& out);

} // namespace qz
