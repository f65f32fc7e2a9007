// qz::FontDescription, the font request every widget and style hands around, and the packed font spec
// (family, weight, style, stretch in 32 bits) under which the registry keeps its faces.
// Style word: weight class bits 0-4, style bits 5-6, stretch bits 7-10, size in quarter pixels bits
// 11-26, bits 27-31 carried along untouched. Zero means unset in every field.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz {

namespace FontSpec {
inline constexpr uint32_t kWeightMask = 0x1F;
inline constexpr uint32_t kStyleMask = 0x60;
inline constexpr uint32_t kStretchMask = 0x780;
inline constexpr uint32_t kSizeMask = 0x7FFF800;
inline constexpr uint32_t kSizeShift = 11;
inline constexpr uint32_t kDefaultWeight = 5, kDefaultStyle = 1, kDefaultStretch = 5;

constexpr uint32_t weight(uint32_t word) {
    return word & kWeightMask;
}
constexpr uint32_t style(uint32_t word) {
    return (word & kStyleMask) >> 5;
}
constexpr uint32_t stretch(uint32_t word) {
    return (word & kStretchMask) >> 7;
}
constexpr uint32_t family(uint32_t spec) {
    return ((spec & kSizeMask) >> kSizeShift) - 1;
}
constexpr uint32_t make(uint32_t weightClass, uint32_t styleValue, uint32_t stretchValue) {
    return (weightClass & 0x1F) | (styleValue & 3) << 5 | (stretchValue & 0xF) << 7;
}
// Family bits, weight, style and stretch all set.
bool isComplete(uint32_t spec);
// Unset weight, style and stretch become 5, 1 and 5; nothing else changes.
void applyDefaults(uint32_t& wordOrSpec);
} // namespace FontSpec

// Widgets inherit descriptions and CSS computes them; unset fields are filled layer by layer.
struct FontDescription {
    static constexpr uint16_t kNoFamily = 0xFFFF;
    static constexpr uint16_t kUnknownFamily = 0xFFFE;
    static constexpr uint32_t kSizeShift = 11;
    static constexpr uint32_t kSizeMask = 0xFFFF; // quarter pixels, at most 16383.75 px

    uint32_t word = 0; // the style word
    uint16_t family = kNoFamily;

    bool isEmpty() const noexcept { return word == 0 && family == kNoFamily; }
    // The size field in quarter pixels (0 unset).
    uint32_t sizeQuarterPixels() const noexcept { return (word >> kSizeShift) & kSizeMask; }
    float sizePixels() const noexcept { return static_cast<float>(sizeQuarterPixels()) * 0.25f; }
    void setSizeQuarterPixels(uint32_t quarters) noexcept {
        word = (word & ~(kSizeMask << kSizeShift)) | ((quarters & kSizeMask) << kSizeShift);
    }
    // Stores trunc(clamp(px, 0, 16383.75) * 4); NaN counts as 0.
    void setSizePx(float px);
    void scale(float factor) { setSizePx(sizePixels() * factor); }

    uint32_t packSpec() const {
        return (word & 0x7FF) | uint32_t((family + 1) & 0xFFFF) << FontSpec::kSizeShift;
    }
    void setFromPackedSpec(uint32_t spec);
    // Fills unset fields from `other`, then from the registry default, then 5/1/5.
    void applyDefaults(const FontDescription& other);
    // Fills unset fields from the registry default and 5/1/5.
    void normalize();
    // The same against a given default description.
    void normalizeWith(const FontDescription& fallback);
    // A single registered name sets the family directly; anything else goes through the registry's
    // family-list resolution (generic names, system faces) and may leave the unknown family.
    void setFamilies(std::string_view text);

    friend bool operator==(const FontDescription&, const FontDescription&) = default;
};

// CSS weight of a weight class (100 ... 950); 0 for class 0 and anything above 11.
int32_t fontWeightFromClass(uint32_t weightClass);
// Weight class of a CSS numeric weight (0 for w <= 0, 11 above 925).
uint32_t fontWeightClass(int32_t weight);

} // namespace qz
