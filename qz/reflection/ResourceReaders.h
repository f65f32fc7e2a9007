// The shared readers of resource keys richer than a number or a text: enumeration names and flag words
// (exact, case-sensitive names from the enumeration's name table), and flag words back to text.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/base/QZNode.h"
#include "qz/properties/EnumCatalogue.h"

#include <cstdint>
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

// The flag word the key's blank-separated names make; the default when no word names an entry.
template <ReflectedEnum E>
E readFlagsValue(QZNode* node, std::string_view key, E defaultValue) {
    if (!node) return defaultValue;
    const jx::ImmutableString text = node->getValueStringOrEmpty(key);
    int64_t value = 0;
    if (!resource_detail::matchFlagWords(EnumTraits<E>::table(), text.view(), value)) return defaultValue;
    return EnumTraits<E>::fromUnderlying(static_cast<typename EnumTraits<E>::Underlying>(value));
}

// The names of the single flags present in the word ("shrink", "grow"; "min", "pref", "max"), joined by
// the separator; bits outside the table are ignored and 0 gives the empty text.
jx::ImmutableString adaptContentFlagsToText(uint32_t flags, std::string_view separator);
jx::ImmutableString adaptToContentFlagsToText(uint32_t flags, std::string_view separator);

} // namespace qz
