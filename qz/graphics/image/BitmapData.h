// qz::BitmapData, the toolkit's decoded image in memory: 8-bit RGBA rows top to bottom without padding,
// in a buffer from the image allocation pair (ImageMemory.h), so decoder buffers can be adopted as they are.
#pragma once

#include <cstdint>

namespace qz {

// A width/height pair packed into 64 bits, width in the low half: the form requested sizes travel in.
constexpr uint64_t packImageSize(int32_t width, int32_t height) {
    return uint64_t(uint32_t(width)) | (uint64_t(uint32_t(height)) << 32);
}
constexpr int32_t packedWidth(uint64_t size) {
    return int32_t(uint32_t(size));
}
constexpr int32_t packedHeight(uint64_t size) {
    return int32_t(uint32_t(size >> 32));
}

// Owns its pixel buffer; movable, not copyable.
struct BitmapData {
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    int64_t capacity = 0; // bytes allocated for the pixels
    int32_t flag = 0;     // set by the producer; every producer here stores 0

    BitmapData() = default;
    BitmapData(BitmapData&& other) noexcept;
    BitmapData& operator=(BitmapData&& other) noexcept;
    BitmapData(const BitmapData&) = delete;
    BitmapData& operator=(const BitmapData&) = delete;
    ~BitmapData();

    // A side below 1 makes the bitmap 0 x 0 and keeps the buffer. Otherwise grows the buffer, when it is
    // too small, to width x height x 4 bytes rounded up to 256; false (record unchanged) when that fails.
    // Pixels are not cleared.
    bool resize(int32_t newWidth, int32_t newHeight, int32_t newFlag);
    // Frees the buffer and takes `buffer` (from the image allocation pair) of exactly width x height x 4
    // bytes.
    void adopt(int32_t newWidth, int32_t newHeight, uint8_t* buffer, int32_t newFlag);
    // Hands the buffer and its capacity over and clears the record; null (capacity 0, record untouched)
    // for an empty bitmap.
    uint8_t* detach(int64_t& outCapacity);

    int64_t byteSize() const { return int64_t(width) * height * 4; }
};

} // namespace qz
