// The optional values of the typed property operations (a value followed by an 8-bit set flag) and the
// limits block a descriptor carries for whoever presents or edits its value.
#pragma once

#include <cstdint>

namespace qz {

template <typename T>
struct Optional {
    T value{};
    uint8_t isSet = 0;

    static Optional of(const T& v) { return Optional{v, 1}; }
    explicit operator bool() const { return isSet != 0; }
};

template <typename T>
struct PropertySoftRange {
    T low{};
    T high{};
};

// Nothing compares a value with its limits: they are data for editors and the seed of range overrides.
template <typename T>
struct PropertyLimits {
    Optional<T> minimum;
    Optional<T> maximum;
    Optional<PropertySoftRange<T>> softRange;
    Optional<uint8_t> digits;

    // Absent or negative leaves the digits unset; otherwise they are the count clamped to 255.
    void setDigits(const Optional<int32_t>& count) {
        if (!count.isSet || count.value < 0) {
            digits.isSet = 0;
            return;
        }
        digits = Optional<uint8_t>::of(static_cast<uint8_t>(count.value > 255 ? 255 : count.value));
    }
};

} // namespace qz
