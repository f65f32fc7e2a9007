// The flag words as text.
#include "qz/reflection/ResourceReaders.h"

#include <string>

namespace qz {

namespace {

struct FlagName {
    uint32_t bits;
    std::string_view name;
};

// Table order is also the order of the names in the text.
constexpr FlagName kAdaptContentNames[] = {{1, "shrink"}, {2, "grow"}};
constexpr FlagName kAdaptToContentNames[] = {{1, "min"}, {2, "pref"}, {4, "max"}};

// Needs all bits of an entry to be present, then removes them so a later entry cannot name them
// again. With the second table, 5 and "|" give "min|max".
jx::ImmutableString flagsToText(uint32_t flags, std::span<const FlagName> names, std::string_view separator) {
    std::string text;
    for (const FlagName& entry : names) {
        if ((flags & entry.bits) != entry.bits) continue;
        flags &= ~entry.bits;
        // Added only between names, so the text never starts with a separator.
        if (!text.empty()) text.append(separator);
        text.append(entry.name);
    }
    return jx::ImmutableString::fromView(text);
}

} // namespace

jx::ImmutableString adaptContentFlagsToText(uint32_t flags, std::string_view separator) {
    return flagsToText(flags, kAdaptContentNames, separator);
}

jx::ImmutableString adaptToContentFlagsToText(uint32_t flags, std::string_view separator) {
    return flagsToText(flags, kAdaptToContentNames, separator);
}

} // namespace qz
