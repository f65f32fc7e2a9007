// The text form of single property values: what PropertyBase::toText writes for each value type once
// it has a value that counts as set.
#pragma once

#include "jx/Color.h"
#include "jx/ImmutableString.h"
#include "qz/properties/EnumInfo.h"

#include <cstdint>

namespace qz {

// "%d" for the integer types; a 32-bit unsigned value (an identifier) is printed as a signed number.
void formatPropertyValue(int32_t value, jx::ImmutableString& out);
void formatPropertyValue(int16_t value, jx::ImmutableString& out);
void formatPropertyValue(uint8_t value, jx::ImmutableString& out);
void formatPropertyValue(uint32_t value, jx::ImmutableString& out);
// "%.4g", a float widened first.
void formatPropertyValue(float value, jx::ImmutableString& out);
void formatPropertyValue(double value, jx::ImmutableString& out);
// "true" or "false".
void formatPropertyValue(bool value, jx::ImmutableString& out);
// "#RRGGBB", or "#RRGGBBAA" when not opaque.
void formatPropertyValue(jx::Color value, jx::ImmutableString& out);
// The string itself, sharing its buffer.
void formatPropertyValue(const jx::ImmutableString& value, jx::ImmutableString& out);

// The row name of a plain enumeration; the names of a flag set joined by one space.
template <ReflectedEnum E>
void formatPropertyValue(E value, jx::ImmutableString& out) {
    if constexpr (EnumTraits<E>::kFlags)
        flagsToText(value, out, " ");
    else
        enumToText(value, out);
}

} // namespace qz
