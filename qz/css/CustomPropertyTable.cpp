/*
 * Collects named values in declaration order and turns them into an array sorted by name hash that
 * binary search can use. Entries are appended behind a sorted head; sort() reduces that tail to
 * its winning declarations and merges it in. It must run after the last add() and before find(),
 * which answers null on an unsorted table. One name may keep several entries, one per condition.
 */
#include "qz/css/CustomPropertyTable.h"

#include <algorithm>

namespace qz::css {

void CustomPropertyTable::add(const CustomPropertyEntry& entry) {
    entries_.push_back(entry);
    if (entry.value.kind == ValueReference) unresolved_ = true;
    sorted_ = false;
}

void CustomPropertyTable::clear() {
    entries_.clear();
    sources_.clear();
    sortedCount_ = 0;
    sorted_ = true;
    unresolved_ = false;
}

void CustomPropertyTable::sort() {
    if (sorted_) return;
    auto byHash = [](const CustomPropertyEntry& a, const CustomPropertyEntry& b) {
        return a.nameHash < b.nameHash;
    };
    // Only the tail is moved out and sorted, leaving entries_ as the sorted head to search.
    std::vector<CustomPropertyEntry> tail(entries_.begin() + static_cast<ptrdiff_t>(sortedCount_),
                                          entries_.end());
    entries_.resize(sortedCount_);
    // Stability keeps declaration order within one hash, which the last-wins test below depends
    // on.
    std::stable_sort(tail.begin(), tail.end(), byHash);

    // Within a run of one hash, keep only the last entry of each condition.
    std::vector<CustomPropertyEntry> kept;
    kept.reserve(tail.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        bool overridden = false;
        for (size_t j = i + 1; j < tail.size() && tail[j].nameHash == tail[i].nameHash; ++j)
            overridden |= tail[j].condition == tail[i].condition;
        if (!overridden) kept.push_back(tail[i]);
    }

    std::vector<CustomPropertyEntry> added;
    for (const CustomPropertyEntry& entry : kept) {
        auto first = std::lower_bound(entries_.begin(), entries_.end(), entry, byHash);
        // Stops at the same condition or at the next name; only the former is overwritten.
        auto same = std::find_if(first, entries_.end(), [&](const CustomPropertyEntry& e) {
            return e.nameHash != entry.nameHash || e.condition == entry.condition;
        });
        if (same != entries_.end() && same->nameHash == entry.nameHash) {
            same->value = entry.value;
            same->source = entry.source;
            continue;
        }
        added.push_back(entry);
    }
    size_t headSize = entries_.size();
    entries_.insert(entries_.end(), added.begin(), added.end());
    // Both halves are sorted, so a merge suffices; for equal hashes, head entries stay first.
    std::inplace_merge(entries_.begin(), entries_.begin() + static_cast<ptrdiff_t>(headSize), entries_.end(),
                       byHash);
    sortedCount_ = entries_.size();
    sorted_ = true;
}

const CustomPropertyEntry* CustomPropertyTable::find(uint32_t nameHash) const {
    if (!sorted_) return nullptr;
    auto it = std::lower_bound(entries_.begin(), entries_.end(), nameHash,
                               [](const CustomPropertyEntry& e, uint32_t h) { return e.nameHash < h; });
    return it != entries_.end() && it->nameHash == nameHash ? &*it : nullptr;
}

} // namespace qz::css
