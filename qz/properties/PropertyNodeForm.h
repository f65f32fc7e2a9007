// The node form of property values: the qz::Value kind each value type becomes, and the conversions
// that take a value back from the kinds its type accepts. Each read* answers false without touching
// its output when the kind is refused.
#pragma once

#include "jx/Color.h"
#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "qz/base/QZID.h"
#include "qz/base/Value.h"
#include "qz/core/DpiScaling.h"
#include "qz/properties/EnumInfo.h"

#include <cstdint>
#include <string_view>

namespace qz {

// Numbers: a double (truncated toward zero for the integer forms), an int or an int64 (its low 32 bits).
bool readIntFromValue(const Value& in, int32_t& out);
bool readFloatFromValue(const Value& in, float& out);
bool readDoubleFromValue(const Value& in, double& out);
// Every kind but null and colour, by Value::getBool.
bool readBoolFromValue(const Value& in, bool& out);
// A colour word, an int taken as the word, or a "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa" text.
bool readColorFromValue(const Value& in, jx::Color& out);
// Every kind but null, by Value::toString.
bool readStringFromValue(const Value& in, jx::ImmutableString& out);
// Never refuses: an identifier's or an int's word, the hash of a non-empty text, else 0.
bool readIdFromValue(const Value& in, QZID& out);

// Four insets in device pixels from a node value: an array of four gives top, right, bottom and left, an
// array of two top and bottom then left and right, a double or an int all four. Each element goes
// through valueToPixels with the ratio (0 for a null element) and saturates to 16 bits. Any other
// value answers false and leaves `out` alone.
bool readInsetFromValue(const Value& in, DpiRatio ratio, jx::EdgeInset& out);

// The node form of one value.
inline void writePropertyToValue(int32_t value, Value& out) {
    out.setInt(value);
}
inline void writePropertyToValue(int16_t value, Value& out) {
    out.setInt(value);
}
inline void writePropertyToValue(uint8_t value, Value& out) {
    out.setInt(value);
}
inline void writePropertyToValue(float value, Value& out) {
    out.setDouble(value);
}
inline void writePropertyToValue(double value, Value& out) {
    out.setDouble(value);
}
inline void writePropertyToValue(bool value, Value& out) {
    out.setBool(value ? 1 : 0);
}
inline void writePropertyToValue(QZID value, Value& out) {
    writeIdToValue(value, out);
}
inline void writePropertyToValue(jx::Color value, Value& out) {
    out.setColor(value);
}
inline void writePropertyToValue(const jx::ImmutableString& value, Value& out) {
    writeStringToValue(value, out);
}
template <ReflectedEnum E>
void writePropertyToValue(E value, Value& out) {
    writeEnumToValue(value, out);
}

// A value from its node form. `current` answers the value an enumeration or flag set keeps when its
// text names nothing; it is called only then.
template <typename Current>
bool readPropertyFromValue(const Value& in, int32_t& out, Current&&) {
    return readIntFromValue(in, out);
}
template <typename Current>
bool readPropertyFromValue(const Value& in, int16_t& out, Current&&) {
    int32_t wide = 0;
    if (!readIntFromValue(in, wide)) return false;
    out = static_cast<int16_t>(wide);
    return true;
}
template <typename Current>
bool readPropertyFromValue(const Value& in, uint8_t& out, Current&&) {
    int32_t wide = 0;
    if (!readIntFromValue(in, wide)) return false;
    out = static_cast<uint8_t>(wide);
    return true;
}
template <typename Current>
bool readPropertyFromValue(const Value& in, float& out, Current&&) {
    return readFloatFromValue(in, out);
}
template <typename Current>
bool readPropertyFromValue(const Value& in, double& out, Current&&) {
    return readDoubleFromValue(in, out);
}
template <typename Current>
bool readPropertyFromValue(const Value& in, bool& out, Current&&) {
    return readBoolFromValue(in, out);
}
template <typename Current>
bool readPropertyFromValue(const Value& in, QZID& out, Current&&) {
    return readIdFromValue(in, out);
}
template <typename Current>
bool readPropertyFromValue(const Value& in, jx::Color& out, Current&&) {
    return readColorFromValue(in, out);
}
template <typename Current>
bool readPropertyFromValue(const Value& in, jx::ImmutableString& out, Current&&) {
    return readStringFromValue(in, out);
}
// Only a string is accepted. A text naming no row (empty, unknown, or for a flag set without one known
// word) still answers true and keeps `current()`.
template <ReflectedEnum E, typename Current>
bool readPropertyFromValue(const Value& in, E& out, Current&& current) {
    if (in.type() != Value::kString) return false;
    const jx::ImmutableString text = in.toString();
    using Traits = EnumTraits<E>;
    if constexpr (Traits::kFlags) {
        bool recognised = false;
        const E parsed = parseFlags(text.view(), E{}, recognised);
        out = recognised ? parsed : current();
    } else {
        const int32_t index = enum_detail::indexOfText<E>(text.view(), true);
        out = index >= 0 ? Traits::fromUnderlying(
                               static_cast<typename Traits::Underlying>(Traits::table()[index].value))
                         : current();
    }
    return true;
}

} // namespace qz
