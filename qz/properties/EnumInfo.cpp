// The non-template conversions beside the enum reflection families.
#include "qz/properties/EnumInfo.h"

#include "qz/base/Value.h"

namespace qz {

void writeTextToValue(const jx::ImmutableString& text, Value& out) {
    out.setString(text);
}

void boolToText(bool value, jx::ImmutableString& out) {
    // Over the static text: no buffer to allocate or keep.
    out = jx::ImmutableString::fromLiteral(value ? "true" : "false");
}

void writeStringToValue(const jx::ImmutableString& text, Value& out) {
    out.setString(text);
}

void writeIdToValue(uint32_t id, Value& out) {
    out.setUnsigned(id);
}

} // namespace qz
