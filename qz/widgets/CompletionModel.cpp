// Filtering and ranking of the completion items.
#include "qz/widgets/CompletionModel.h"

#include <algorithm>
#include <array>

namespace qz {

namespace {

// Indexed by the numeric value of CompletionItemKind, so the order here must follow the enum.
constexpr std::array<std::string_view, 12> kCompletionKindIcons = {
    "Completion.Text",       "Completion.Keyword",   "Completion.Property", "Completion.Value",
    "Completion.EnumMember", "Completion.Type",      "Completion.Snippet",  "Completion.Color",
    "Completion.File",       "Completion.Reference", "Completion.Field",    "Completion.Constant",
};

} // namespace

std::string_view completionKindIconName(uint8_t kind) {
    return kind < kCompletionKindIcons.size() ? kCompletionKindIcons[kind] : kCompletionKindIcons[0];
}

uint32_t completionKindIconId(uint8_t kind) {
    const std::string_view name = completionKindIconName(kind);
    return jx::fnv1aBytes(name.data(), name.size());
}

void CompletionModel::reset() {
    items.clear();
    matchKeys.clear();
    entries.clear();
    typedWord.clear();
    loweredWord.clear();
}

void CompletionModel::reserve(size_t count) {
    items.reserve(count);
    matchKeys.reserve(count);
    entries.reserve(count);
}

// Keeps matchKeys parallel to items, which filter relies on when it pairs them by index. The new
// items get entries only at the next filter call.
void CompletionModel::merge(const CompletionList& list) {
    for (const CompletionItem& item : list) {
        items.push_back(item);
        matchKeys.push_back(toLowerAsciiCopy(item.matchText()));
    }
}

// The final comparison by item index leaves no two different items equal, so the unstable
// std::sort in filter still gives one fixed order.
bool CompletionModel::before(const Entry& a, const Entry& b) const {
    if (a.score != b.score) return a.score > b.score;
    if (a.stamp != b.stamp) return a.stamp > b.stamp;
    const std::string_view ka = items[size_t(a.item)].sortKey(), kb = items[size_t(b.item)].sortKey();
    const int order = ka.compare(kb); // bytes as unsigned, the shorter first on a common prefix
    if (order != 0) return order < 0;
    return a.item < b.item;
}

void CompletionModel::filter(std::string_view word) {
    typedWord.assign(word);
    loweredWord.assign(word);
    for (char& c : loweredWord)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    entries.clear();
    // Sizing the buffers once for the longest key keeps the matcher from having to grow them item
    // by item.
    if (!loweredWord.empty()) {
        size_t longest = 0;
        for (const std::string& key : matchKeys)
            longest = std::max(longest, key.size());
        buffers.reserve(loweredWord.size(), longest);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const CompletionItem& item = items[i];
        int32_t score = 0;
        if (!loweredWord.empty()) {
            // A key that lacks the typed letters in order is dropped here, before the costlier
            // scoring.
            if (!isSubsequence(loweredWord, matchKeys[i])) continue;
            score = fuzzyMatch(typedWord, loweredWord, item.matchText(), matchKeys[i], buffers, nullptr);
            // Rejection comes before the bonus, so preselection cannot bring back an item that
            // does not match. With an empty word this block is skipped: every item passes, at
            // score 0 or at the bonus alone.
            if (score <= 0) continue;
        }
        if (item.preselect) score += kPreselectBonus;
        const uint64_t stamp = useMemory ? useMemory->stampOf(completionLabelHash(item.label)) : 0;
        // Entries hold indexes rather than pointers, so they stay valid when a later merge
        // reallocates items.
        entries.push_back({int32_t(i), score, stamp});
    }
    std::sort(entries.begin(), entries.end(),
              [this](const Entry& a, const Entry& b) { return before(a, b); });
}

} // namespace qz
