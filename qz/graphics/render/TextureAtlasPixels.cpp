// Pixel uploads into atlas entries: format conversion into the atlas's RGBA or alpha pixels, the
// one-pixel border that keeps bilinear sampling at an entry's edge from bleeding its neighbours in, and
// the rest of the padding cleared.
#include "qz/graphics/render/TextureAtlas.h"

#include <algorithm>
#include <cstring>

namespace qz {
namespace {

// Source formats: 0 alpha, 1 RGB, 2 RGBA, 3 BGRA.
constexpr uint32_t kSourceBytes[4] = {1, 3, 4, 4};

uint32_t toRgba(const uint8_t* s, int32_t format) {
    switch (format) {
    case 0:
        return 0x00FFFFFFu | (uint32_t(s[0]) << 24);
    case 1:
        return uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | 0xFF000000u;
    case 2:
        return uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24);
    default:
        return uint32_t(s[2]) | (uint32_t(s[1]) << 8) | (uint32_t(s[0]) << 16) | (uint32_t(s[3]) << 24);
    }
}

uint8_t toAlpha(const uint8_t* s, int32_t format) {
    switch (format) {
    case 0:
        return s[0];
    case 1:
        return 0xFF;
    default:
        return s[3];
    }
}

} // namespace

void TextureAtlas::upload(uint16_t handle, uint32_t rowStride, const void* pixels, int32_t sourceFormat,
                          bool includesPadding) {
    if ((handle & kForeignBit) || !pixels || sourceFormat < 0 || sourceFormat > 3 || !isLive(handle)) return;
    const Entry& e = entries_[handle];
    const int32_t p = e.padding();
    const uint8_t* source = static_cast<const uint8_t*>(pixels);
    const uint32_t sourceBytes = kSourceBytes[sourceFormat];

    const auto writePixel = [&](int32_t x, int32_t y, const uint8_t* s, bool transparent) {
        uint8_t* target = pixels_ + (size_t(y) * width_ + size_t(x)) * bytesPerPixel_;
        if (bytesPerPixel_ == 1) {
            *target = transparent ? 0 : toAlpha(s, sourceFormat);
            return;
        }
        uint32_t value = toRgba(s, sourceFormat);
        if (transparent) value &= 0x00FFFFFFu;
        std::memcpy(target, &value, 4);
    };

    const bool whole = includesPadding || p <= 0;
    // The rectangle the source covers, and the border around it when the atlas adds one.
    const int32_t left = whole ? int32_t(e.x) - p : int32_t(e.x);
    const int32_t topRow = whole ? int32_t(e.y) - p : int32_t(e.y);
    const int32_t w = whole ? int32_t(e.width) + 2 * p : int32_t(e.width);
    const int32_t h = whole ? int32_t(e.height) + 2 * p : int32_t(e.height);
    const int32_t border = whole ? 0 : 1;
    if (w <= 0 || h <= 0 || left - border < 0 || topRow - border < 0 || left + w + border > int32_t(width_) ||
        topRow + h + border > int32_t(height_))
        return;
    if (uint64_t(rowStride) < uint64_t(w) * sourceBytes) return;

    // Outside the border the padding is cleared: the spot may hold a dropped entry's pixels, and sampling
    // can reach that far.
    if (!whole && p > 1 && left - p >= 0 && topRow - p >= 0 && left + w + p <= int32_t(width_) &&
        topRow + h + p <= int32_t(height_)) {
        const size_t pitch = size_t(width_) * bytesPerPixel_;
        for (int32_t y = -p; y < h + p; ++y) {
            uint8_t* row = pixels_ + size_t(topRow + y) * pitch;
            if (y < -border || y >= h + border) {
                std::memset(row + size_t(left - p) * bytesPerPixel_, 0, size_t(w + 2 * p) * bytesPerPixel_);
                continue;
            }
            std::memset(row + size_t(left - p) * bytesPerPixel_, 0, size_t(p - border) * bytesPerPixel_);
            std::memset(row + size_t(left + w + border) * bytesPerPixel_, 0,
                        size_t(p - border) * bytesPerPixel_);
        }
    }
    for (int32_t y = -border; y < h + border; ++y) {
        const int32_t sy = std::clamp(y, 0, h - 1);
        const uint8_t* row = source + size_t(sy) * rowStride;
        for (int32_t x = -border; x < w + border; ++x) {
            const int32_t sx = std::clamp(x, 0, w - 1);
            const bool edge = x != sx || y != sy;
            writePixel(left + x, topRow + y, row + size_t(sx) * sourceBytes, edge);
        }
    }
    markDirty(int32_t(e.x) - p, int32_t(e.y) - p, int32_t(e.x) + e.width + p, int32_t(e.y) + e.height + p);
}

} // namespace qz
