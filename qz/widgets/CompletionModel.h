// The items of one completion run and the entries that pass the typed word, ranked: fuzzy score (with a
// preselect bonus), then the most recently accepted label, then the sort key, then arrival. Belongs to the
// completion controller; UI thread only.
#pragma once

#include "qz/widgets/CompletionItem.h"
#include "qz/widgets/FuzzyMatch.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qz {

// Label hash -> last-use stamp, with the counters the controller keeps beside it.
struct CompletionUseMemory {
    uint64_t stampOf(uint32_t labelHash) const {
        const auto it = stamps.find(labelHash);
        return it == stamps.end() ? 0 : it->second;
    }
    // Stamps the label with the next counter value.
    void recordUse(std::string_view label) {
        stamps[completionLabelHash(label)] = ++counter;
        ++uses;
    }

    std::unordered_map<uint32_t, uint64_t> stamps;
    uint64_t counter = 0;
    uint64_t uses = 0;
};

class CompletionModel {
public:
    // Added to the score of a preselected item: above every item that is not preselected.
    static constexpr int32_t kPreselectBonus = 0x100000;

    struct Entry {
        int32_t item = 0;
        int32_t score = 0;
        uint64_t stamp = 0; // 0 = never accepted
    };

    void reset();
    // Appends copies of the items in order and computes their match keys once.
    void merge(const CompletionList& list);
    // Rebuilds the entries for the word. Allocates nothing once the vectors and buffers have grown.
    void filter(std::string_view word);
    // Room for `items` items and their entries.
    void reserve(size_t items);

    // Entry a goes before entry b.
    bool before(const Entry& a, const Entry& b) const;

    const std::vector<CompletionItem>& getItems() const noexcept { return items; }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    const std::string& getTypedWord() const noexcept { return typedWord; }
    const CompletionItem& itemOf(const Entry& e) const { return items[size_t(e.item)]; }

    const CompletionUseMemory* useMemory = nullptr;

private:
    std::vector<CompletionItem> items;
    std::vector<std::string> matchKeys; // lowercased filter text, or label
    std::vector<Entry> entries;
    std::string typedWord;
    std::string loweredWord;
    FuzzyMatchBuffers buffers;
};

} // namespace qz
