// Name matching and the length rule of the shared resource-key readers.
#include "qz/properties/ResourceKeys.h"

#include "qz/core/InflateContext.h"

namespace qz {

namespace resource_detail {

// The stored nameLength bounds each comparison, so a word that is only a prefix of a name does not
// match. When two parsable entries share a name the earlier one wins, and on false `value` keeps
// what the caller put there.
bool matchName(std::span<const EnumEntry> table, std::string_view word, int64_t& value) {
    for (const EnumEntry& entry : table) {
        if (entry.flags & EnumFlagNotParsed) continue;
        if (std::string_view(entry.name, static_cast<size_t>(entry.nameLength)) != word) continue;
        value = entry.value;
        return true;
    }
    return false;
}

bool matchFlagWords(std::span<const EnumEntry> table, std::string_view text, int64_t& value) {
    // Bits gather in a local and `matched` is kept apart from them, because a word may name an
    // entry whose value is 0: that still returns true with 0. Unknown words are skipped, so one
    // known name among them is enough.
    int64_t result = 0;
    bool matched = false;
    forEachFlagWord(text, [&](std::string_view word) {
        int64_t one = 0;
        if (!matchName(table, word, one)) return;
        result |= one;
        matched = true;
    });
    if (matched) value = result;
    return matched;
}

} // namespace resource_detail

bool readLengthKey(QZNode* node, std::string_view key, DpiRatio ratio, int32_t defaultValue, int32_t& out,
                   Logger* logger) {
    if (!node) return false;
    const jx::ImmutableString text = node->getValueStringOrEmpty(key, logger);
    if (text.view().empty()) return false;
    out = parseCssLength(ratio, text.view(), defaultValue);
    return true;
}

} // namespace qz
