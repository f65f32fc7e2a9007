/*
 * Turns loosely typed node values into the concrete types properties hold. Each reader checks the
 * kind of the value first and converts only afterwards, so a false result leaves the caller's
 * previous value in place. The numeric readers share one kind test, while insets, colours and
 * identifiers choose a conversion by kind. No state is kept between calls.
 */
#include "qz/properties/PropertyNodeForm.h"

#include "jx/Hash.h"

#include <cstdint>

namespace qz {

namespace {

// Clamps before narrowing, because a bare cast would wrap: 40000 pixels becomes 32767 here, not
// -25536.
int16_t insetPixels(DpiRatio ratio, const Value* element) {
    const int32_t pixels = valueToPixels(ratio, element, 0);
    if (pixels > INT16_MAX) return INT16_MAX;
    if (pixels < INT16_MIN) return INT16_MIN;
    return static_cast<int16_t>(pixels);
}

bool isNumber(const Value& in) {
    const uint8_t type = in.type();
    return type == Value::kDouble || type == Value::kInt || type == Value::kInt64;
}

} // namespace

bool readInsetFromValue(const Value& in, DpiRatio ratio, jx::EdgeInset& out) {
    // Narrower than isNumber: an int64 is refused as an inset.
    if (in.type() == Value::kDouble || in.type() == Value::kInt) {
        const int16_t all = insetPixels(ratio, &in);
        out = {all, all, all, all};
        return true;
    }
    if (in.type() != Value::kArray || !in.getArray()) return false;
    const ValueArray& array = *in.getArray();
    // The length must be exactly 4 or 2. Elements are not checked by kind, so a matching length is
    // enough to succeed.
    if (array.count() == 4) {
        out.top = insetPixels(ratio, array.get(0));
        out.right = insetPixels(ratio, array.get(1));
        out.bottom = insetPixels(ratio, array.get(2));
        out.left = insetPixels(ratio, array.get(3));
        return true;
    }
    if (array.count() == 2) {
        out.top = out.bottom = insetPixels(ratio, array.get(0));
        out.left = out.right = insetPixels(ratio, array.get(1));
        return true;
    }
    return false;
}

bool readIntFromValue(const Value& in, int32_t& out) {
    if (!isNumber(in)) return false;
    out = in.getInt();
    return true;
}

bool readFloatFromValue(const Value& in, float& out) {
    if (!isNumber(in)) return false;
    out = in.getFloat();
    return true;
}

bool readDoubleFromValue(const Value& in, double& out) {
    if (!isNumber(in)) return false;
    out = in.getDouble();
    return true;
}

bool readBoolFromValue(const Value& in, bool& out) {
    if (in.type() == Value::kNull || in.type() == Value::kColor) return false;
    out = in.getBool();
    return true;
}

bool readColorFromValue(const Value& in, jx::Color& out) {
    switch (in.type()) {
    case Value::kColor:
    case Value::kInt:
        out = jx::Color::fromWord(static_cast<uint32_t>(in.getInt()));
        return true;
    case Value::kString: {
        // Parsed into a local so that a malformed text cannot disturb out.
        jx::Color parsed;
        if (!jx::tryParseHexColor(in.toString().view(), parsed)) return false;
        out = parsed;
        return true;
    }
    default:
        return false;
    }
}

bool readStringFromValue(const Value& in, jx::ImmutableString& out) {
    if (in.type() == Value::kNull) return false;
    out = in.toString();
    return true;
}

bool readIdFromValue(const Value& in, QZID& out) {
    switch (in.type()) {
    case Value::kUnsigned:
    case Value::kInt:
        out = static_cast<QZID>(in.getInt());
        return true;
    case Value::kString:
        out = jx::hashId(in.toString().view()); // 0 for the empty text
        return true;
    default:
        // Other kinds, null included, overwrite out with 0 and still succeed, so callers cannot
        // use the result to detect a mismatch.
        out = 0;
        return true;
    }
}

} // namespace qz
