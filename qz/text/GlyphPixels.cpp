/*
 * Computes padded glyph boxes and converts premultiplied BGRA pixels to straight RGBA. The
 * conversion multiplies by a table of reciprocals instead of dividing for each channel.
 */
#include "qz/text/GlyphPixels.h"

#include <algorithm>
#include <array>

namespace qz {

bool growGlyphBounds(int32_t left, int32_t top, int32_t right, int32_t bottom, GlyphBitmapBox& box) {
    box = GlyphBitmapBox{};
    // The box is already zeroed here. Otherwise, bounds 2, -10, 9, 0 give x 1, y -11, width 9 and
    // height 12.
    if (right <= left || bottom <= top) return false;
    box.x = left - 1;
    box.y = top - 1;
    box.width = right - left + 2;
    box.height = bottom - top + 2;
    return true;
}

namespace {

// recip[a] * c / 256 approximates c * 255 / a with rounding; built once, read-only afterwards.
const std::array<uint16_t, 256>& reciprocals() {
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        // Starts at 1 to avoid dividing by zero; entry 0 is never read.
        for (uint32_t a = 1; a < 256; ++a)
            t[a] = uint16_t((0xFF00u + a / 2) / a);
        return t;
    }();
    return table;
}

} // namespace

void unpremultiplyBGRAToRGBA(const uint8_t* src, int32_t srcStride, uint8_t* dst, int32_t width,
                             int32_t height) {
    if (!src || !dst || width <= 0 || height <= 0) return;
    const std::array<uint16_t, 256>& recip = reciprocals();
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = src + int64_t(y) * srcStride;
        uint8_t* out = dst + int64_t(y) * width * 4;
        for (int32_t x = 0; x < width; ++x, in += 4, out += 4) {
            // All four bytes are read before any is written, which permits in-place conversion.
            const uint8_t b = in[0], g = in[1], r = in[2], a = in[3];
            if (a == 0 || a == 255) {
                out[0] = r, out[1] = g, out[2] = b, out[3] = a;
                continue;
            }
            const auto straight = [&](uint8_t c) {
                // For alpha 128 the table holds 510, so 64 becomes (64 * 510 + 128) >> 8 = 128.
                // The clamp catches colours larger than their alpha.
                return uint8_t(std::min<uint32_t>(255, (c * recip[a] + 128) >> 8));
            };
            out[0] = straight(r), out[1] = straight(g), out[2] = straight(b), out[3] = a;
        }
    }
}

} // namespace qz
