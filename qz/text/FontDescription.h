// qz::FontDescription: the packed description of a font (family handle, weight, style, stretch and size)
// that widgets inherit and CSS computes.
#pragma once

#include <cstdint>

namespace qz {

// A 32-bit word of fields and a 16-bit family handle; 0 in a field, and 0xFFFF as family, mean unset.
// Word layout: weight bits 0-4, style bits 5-6, stretch bits 7-10, size in quarter pixels from bit 11.
struct FontDescription {
    static constexpr uint16_t kNoFamily = 0xFFFF;
    static constexpr uint32_t kSizeShift = 11;
    static constexpr uint32_t kSizeMask = 0xFFFF; // quarter pixels, at most 16383.75 px

    uint32_t word = 0;
    uint16_t family = kNoFamily;

    bool isEmpty() const noexcept { return word == 0 && family == kNoFamily; }
    // The size field in quarter pixels (0 unset).
    uint32_t sizeQuarterPixels() const noexcept { return (word >> kSizeShift) & kSizeMask; }
    float sizePixels() const noexcept { return static_cast<float>(sizeQuarterPixels()) * 0.25f; }
    void setSizeQuarterPixels(uint32_t quarters) noexcept {
        word = (word & ~(kSizeMask << kSizeShift)) | ((quarters & kSizeMask) << kSizeShift);
    }

    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

} // namespace qz
