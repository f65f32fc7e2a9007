/*
 * Edits font descriptions and fills their unset fields. Each filling step leaves set fields alone,
 * so the order of the calls decides which source wins.
 */
#include "qz/text/FontDescription.h"

#include "qz/text/FontRegistry.h"

#include <cmath>

namespace qz {

bool FontSpec::isComplete(uint32_t spec) {
    return (spec & kSizeMask) != 0 && weight(spec) != 0 && style(spec) != 0 && stretch(spec) != 0;
}

void FontSpec::applyDefaults(uint32_t& word) {
    if (!weight(word)) word |= kDefaultWeight;
    if (!style(word)) word |= kDefaultStyle << 5;
    if (!stretch(word)) word |= kDefaultStretch << 7;
}

void FontDescription::setSizePx(float px) {
    // The negated comparison also catches NaN, whose conversion to an integer would be undefined.
    if (!(px > 0.0f)) px = 0.0f;
    // The cap times 4 is 65535, the most the 16-bit size field holds.
    if (px > 16383.75f) px = 16383.75f;
    // Truncates to quarters: 12.3 gives 49, which is 12.25 px. Anything below 0.25 becomes 0 and
    // so reads as unset.
    const uint32_t quarters = uint32_t(px * 4.0f);
    word = (word & ~FontSpec::kSizeMask) | quarters << FontSpec::kSizeShift;
}

void FontDescription::setFromPackedSpec(uint32_t spec) {
    // The spec stores the family plus one, so an empty field wraps to 0xFFFF, which is kNoFamily.
    family = uint16_t(FontSpec::family(spec));
    word = (word & ~0x7FFu) | (spec & 0x7FF);
}

void FontDescription::applyDefaults(const FontDescription& other) {
    if (family == kNoFamily) family = other.family;
    const uint32_t fields[] = {FontSpec::kSizeMask, FontSpec::kWeightMask, FontSpec::kStyleMask,
                               FontSpec::kStretchMask};
    for (uint32_t mask : fields)
        if (!(word & mask)) word |= other.word & mask;
    normalize();
}

void FontDescription::normalize() {
    normalizeWith(fontRegistry()->defaultFontSpec());
}

void FontDescription::normalizeWith(const FontDescription& fallback) {
    if (family == kNoFamily) family = fallback.family;
    if (!(word & FontSpec::kSizeMask)) setSizePx(fallback.sizePixels());
    FontSpec::applyDefaults(word);
}

void FontDescription::setFamilies(std::string_view text) {
    FontRegistry& registry = *fontRegistry();
    if (text.find(',') == std::string_view::npos) {
        const uint16_t id = registry.findFamily(text);
        if (id < kUnknownFamily) {
            family = id;
            return;
        }
    }
    family = registry.resolveFamilyList(text);
}

int32_t fontWeightFromClass(uint32_t weightClass) {
    static constexpr int32_t weights[12] = {0, 100, 200, 300, 350, 400, 500, 600, 700, 800, 900, 950};
    return weightClass < 12 ? weights[weightClass] : 0;
}

uint32_t fontWeightClass(int32_t weight) {
    // Each limit belongs to the lower class: 450 gives class 5 (400), 451 gives class 6 (500).
    if (weight <= 0) return 0;
    static constexpr int32_t limits[10] = {150, 250, 325, 375, 450, 550, 650, 750, 850, 925};
    for (uint32_t i = 0; i < 10; ++i)
        if (weight <= limits[i]) return i + 1;
    return 11;
}

} // namespace qz
