// CustomPropertyTable: the named values of a sheet (custom properties and @define-color names) or the
// merged names of a style context, kept sorted by name hash for look-up.
#pragma once

#include "qz/css/CSSValue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::css {

class StyleStore;

struct CustomPropertyEntry {
    uint32_t nameHash = 0; // FNV-1a of the full name, "--" included
    CSSValue value;
    uint16_t source = 0;    // 1-based index into the table's source list; 0 none
    uint16_t condition = 0; // media condition under which the declaration holds; 0 always
};

class CustomPropertyTable {
public:
    // Appends an entry; the table becomes unsorted, and unresolved when the value is a reference.
    void add(const CustomPropertyEntry& entry);
    // Orders the unsorted tail into the head. Per (name, condition) the last declaration wins: it drops
    // earlier ones of the tail and overwrites a matching head entry's value and source.
    void sort();
    // The first entry with this hash; the table must be sorted (null otherwise or when absent).
    const CustomPropertyEntry* find(uint32_t nameHash) const;

    const std::vector<CustomPropertyEntry>& entries() const { return entries_; }
    const std::vector<const StyleStore*>& sources() const { return sources_; }
    std::vector<const StyleStore*>& sources() { return sources_; }
    bool isSorted() const { return sorted_; }
    bool hasUnresolvedReferences() const { return unresolved_; }
    // Values and sources of a sorted table may be replaced in place (reference resolution); names not.
    std::vector<CustomPropertyEntry>& mutableEntries() { return entries_; }
    void markReferencesResolved() { unresolved_ = false; }
    void clear();

private:
    std::vector<CustomPropertyEntry> entries_;
    size_t sortedCount_ = 0;
    std::vector<const StyleStore*> sources_;
    bool sorted_ = true;
    bool unresolved_ = false;
};

} // namespace qz::css
