#include "qz/properties/PropertyNodeForm.h"

#include "jx/Hash.h"

namespace qz {

namespace {

bool isNumber(const Value& in) {
    const uint8_t type = in.type();
    return type == Value::kDouble || type == Value::kInt || type == Value::kInt64;
}

} // namespace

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
        out = 0;
        return true;
    }
}

} // namespace qz
