// qz::BitmapData: resizing, adopting and handing over the pixel buffer.
#include "qz/graphics/image/BitmapData.h"

#include "qz/graphics/image/ImageMemory.h"

#include <utility>

namespace qz {

// Moves one owned pixel buffer between bitmaps, decoders and callers, keeping the pointer, its
// capacity and the dimensions in step. A move leaves the source empty with a null pointer, so only
// one record ever frees a given buffer. Shrinking keeps the allocation, so capacity may exceed
// what the current size needs.
BitmapData::BitmapData(BitmapData&& other) noexcept
    : width(std::exchange(other.width, 0)), height(std::exchange(other.height, 0)),
      pixels(std::exchange(other.pixels, nullptr)), capacity(std::exchange(other.capacity, 0)),
      flag(std::exchange(other.flag, 0)) {}

BitmapData& BitmapData::operator=(BitmapData&& other) noexcept {
    if (this == &other) return *this;
    // The old buffer must go before its pointer is overwritten; the self-check above keeps this
    // from freeing the pixels about to be moved.
    imageFree(pixels);
    width = std::exchange(other.width, 0);
    height = std::exchange(other.height, 0);
    pixels = std::exchange(other.pixels, nullptr);
    capacity = std::exchange(other.capacity, 0);
    flag = std::exchange(other.flag, 0);
    return *this;
}

BitmapData::~BitmapData() {
    imageFree(pixels);
}

bool BitmapData::resize(int32_t newWidth, int32_t newHeight, int32_t newFlag) {
    if (newWidth < 1 || newHeight < 1) {
        width = 0;
        height = 0;
        return true;
    }
    // Widened before multiplying, so large sides don't overflow 32 bits. For 10 x 10, needed is
    // 400 and rounded becomes 512.
    const int64_t needed = int64_t(newWidth) * newHeight * 4;
    if (capacity < needed) {
        const int64_t rounded = (needed + 255) & ~int64_t(255);
        if (uint64_t(rounded) > SIZE_MAX) return false;
        void* grown = imageReallocate(pixels, size_t(rounded));
        if (!grown) return false;
        // Stored only after success, so a failed growth leaves the record as it was.
        pixels = static_cast<uint8_t*>(grown);
        capacity = rounded;
    }
    width = newWidth;
    height = newHeight;
    flag = newFlag;
    return true;
}

void BitmapData::adopt(int32_t newWidth, int32_t newHeight, uint8_t* buffer, int32_t newFlag) {
    imageFree(pixels);
    pixels = buffer;
    width = newWidth;
    height = newHeight;
    capacity = int64_t(newWidth) * newHeight * 4;
    flag = newFlag;
}

uint8_t* BitmapData::detach(int64_t& outCapacity) {
    // A bitmap resized to 0 x 0 may still own a buffer; it stays here for reuse or the destructor.
    if (width <= 0 || height <= 0 || !pixels) {
        outCapacity = 0;
        return nullptr;
    }
    outCapacity = capacity;
    uint8_t* buffer = std::exchange(pixels, nullptr);
    width = 0;
    height = 0;
    capacity = 0;
    flag = 0;
    return buffer;
}

} // namespace qz
