// The reading rules every class's onInflate shares: bool, int, float, optional double, enumeration names,
// flag words (exact, case-sensitive names from the enumeration's name table) and lengths with a DPI ratio. A
// missing key always answers the current value, so a setter handed the result changes nothing.
#pragma once

#include "jx/Color.h"
#include "jx/ImmutableString.h"
#include "qz/base/QZNode.h"
#include "qz/base/Value.h"
#include "qz/core/DpiScaling.h"
#include "qz/properties/EnumCatalogue.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qz {

class Logger;

namespace resource_detail {
// The value of the first parsable entry named exactly `word`; false when none is.
bool matchName(std::span<const EnumEntry> table, std::string_view word, int64_t& value);
// The OR of the entries the blank-separated words name; false when no word names one.
bool matchFlagWords(std::span<const EnumEntry> table, std::string_view text, int64_t& value);
} // namespace resource_detail

// The enumeration value the key's text names; the default for a missing key, an empty text or a name
// that matches nothing. Nothing is logged.
template <ReflectedEnum E>
E readEnumValue(QZNode* node, std::string_view key, E defaultValue, Logger* logger) {
    if (!node) return defaultValue;
    const jx::ImmutableString text = node->getValueStringOrEmpty(key, logger);
    int64_t value = 0;
    if (text.view().empty() || !resource_detail::matchName(EnumTraits<E>::table(), text.view(), value))
        return defaultValue;
    return EnumTraits<E>::fromUnderlying(static_cast<typename EnumTraits<E>::Underlying>(value));
}

// The same for setters that take the enumeration's number.
template <ReflectedEnum E>
int32_t readEnumNumber(QZNode* node, std::string_view key, int32_t current, Logger* logger) {
    using U = typename EnumTraits<E>::Underlying;
    const E value =
        readEnumValue<E>(node, key, EnumTraits<E>::fromUnderlying(static_cast<U>(current)), logger);
    return static_cast<int32_t>(static_cast<U>(value));
}

// The flag word the key's blank-separated names make; the default when no word names an entry.
template <ReflectedEnum E>
E readFlagsValue(QZNode* node, std::string_view key, E defaultValue, Logger* logger = nullptr) {
    if (!node) return defaultValue;
    const jx::ImmutableString text = node->getValueStringOrEmpty(key, logger);
    int64_t value = 0;
    if (!resource_detail::matchFlagWords(EnumTraits<E>::table(), text.view(), value)) return defaultValue;
    return EnumTraits<E>::fromUnderlying(static_cast<typename EnumTraits<E>::Underlying>(value));
}

// A colour key of the colour widgets: false when missing or empty. A value the reader typed as a colour
// (key form "color #f00") is taken as it is; any other value is parsed as hex text, and text that is not
// a hex colour gives transparent black.
inline bool readHexColorKey(QZNode* node, std::string_view key, Logger* logger, jx::Color& out) {
    QZNode* found = node ? node->getNodeFollowRefs(key, logger) : nullptr;
    if (!found) return false;
    if (found->value().type() == Value::kColor) {
        out = found->value().getColor();
        return true;
    }
    const jx::ImmutableString text = node->getValueStringOrEmpty(key, logger);
    if (text.view().empty()) return false;
    out = jx::parseHexColor(text.view());
    return true;
}
// "true"/"yes"/"false"/"no" in any case, other text by its integer, numbers non-zero.
inline bool readBoolKey(QZNode* node, std::string_view key, bool current, Logger* logger) {
    return node ? node->getValueBool(key, current, logger) : current;
}
// Text by its leading number; a double truncated.
inline int32_t readIntKey(QZNode* node, std::string_view key, int32_t current, Logger* logger) {
    return node ? node->getValueInt(key, current, logger) : current;
}
inline double readDoubleKey(QZNode* node, std::string_view key, double current, Logger* logger) {
    return node ? node->getValueDouble(key, current, logger) : current;
}
inline float readFloatKey(QZNode* node, std::string_view key, float current, Logger* logger) {
    return node ? node->getValueFloat(key, current, logger) : current;
}
// Present only when the key's node carries a value.
inline std::optional<double> readOptionalDoubleKey(QZNode* node, std::string_view key,
                                                   std::optional<double> current, Logger* logger) {
    return node ? node->getValueOptionalDouble(key, current, logger) : current;
}

// A length: false (nothing read) for a missing key or an empty text; otherwise `out` is the text through
// parseCssLength: "px" texts as they are, other numbers scaled by the ratio, non-numbers the default.
bool readLengthKey(QZNode* node, std::string_view key, DpiRatio ratio, int32_t defaultValue, int32_t& out,
                   Logger* logger);

} // namespace qz
