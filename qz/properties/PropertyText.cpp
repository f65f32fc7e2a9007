/*
 * Turns single property values into display text, with one overload per value type so that
 * PropertyT's toText picks the format at compile time.
 */
#include "qz/properties/PropertyText.h"

namespace qz {

void formatPropertyValue(int32_t value, jx::ImmutableString& out) {
    out.setFormat("%d", value);
}

void formatPropertyValue(int16_t value, jx::ImmutableString& out) {
    out.setFormat("%d", static_cast<int>(value));
}

void formatPropertyValue(uint8_t value, jx::ImmutableString& out) {
    out.setFormat("%d", static_cast<int>(value));
}

void formatPropertyValue(uint32_t value, jx::ImmutableString& out) {
    out.setFormat("%d", static_cast<int32_t>(value));
}

void formatPropertyValue(float value, jx::ImmutableString& out) {
    out.setFormat("%.4g", static_cast<double>(value));
}

void formatPropertyValue(double value, jx::ImmutableString& out) {
    out.setFormat("%.4g", value);
}

void formatPropertyValue(bool value, jx::ImmutableString& out) {
    boolToText(value, out);
}

void formatPropertyValue(jx::Color value, jx::ImmutableString& out) {
    value.toHexString(out);
}

void formatPropertyValue(const jx::ImmutableString& value, jx::ImmutableString& out) {
    out = value;
}

} // namespace qz
