// The shared readers of flag words (exact, case-sensitive names from the enumeration's name table) and
// flag words back to text; the enumeration-name reader lives with the other key readers (ResourceKeys.h).
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/base/QZNode.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/properties/ResourceKeys.h"

#include <cstdint>
#include <string_view>

namespace qz {

class Logger;

namespace resource_detail {
// The OR of the entries the blank-separated words name; false when no word names one.
bool matchFlagWords(std::span<const EnumEntry> table, std::string_view text, int64_t& value);
} // namespace resource_detail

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
