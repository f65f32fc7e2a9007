// One answer of a completion provider: the items (label, insert, filter and sort texts, detail,
// documentation, commit characters, kind, an optional replace range, a preselect flag), and the icon id
// of each kind. Plain values; any thread may build them, the controller reads them on the UI thread.
#pragma once

#include "jx/Hash.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

enum class CompletionItemKind : uint8_t {
    Text = 0,
    Keyword = 1,
    Property = 2,
    Value = 3,
    EnumMember = 4,
    Type = 5,
    Snippet = 6,
    Color = 7,
    File = 8,
    Reference = 9,
    Field = 10,
    Constant = 11,
};

struct CompletionItem {
    std::string label; // shown; inserted when the insert text is empty; key of the use memory
    std::string insertText;
    std::string filterText; // matched instead of the label when not empty
    std::string sortText;   // orders equal scores instead of the label when not empty
    std::string detail;
    std::string documentation;
    std::string commitCharacters; // typed characters that accept the item
    CompletionItemKind kind = CompletionItemKind::Text;
    int64_t rangeStart = -1; // explicit replace range when >= 0 and rangeEnd >= rangeStart
    int64_t rangeEnd = -1;
    uint8_t preselect = 0;

    bool hasRange() const noexcept { return rangeStart >= 0 && rangeEnd >= rangeStart; }
    std::string_view matchText() const noexcept { return filterText.empty() ? label : filterText; }
    std::string_view sortKey() const noexcept { return sortText.empty() ? label : sortText; }
};

using CompletionList = std::vector<CompletionItem>;

// The key of a label in the use memory: FNV-1a, 0 for an empty label.
inline uint32_t completionLabelHash(std::string_view label) {
    return label.empty() ? 0u : jx::fnv1aBytes(label.data(), label.size());
}

// "Completion.Keyword" and so on; unknown kinds show as "Completion.Text".
std::string_view completionKindIconName(uint8_t kind);
uint32_t completionKindIconId(uint8_t kind);

} // namespace qz
