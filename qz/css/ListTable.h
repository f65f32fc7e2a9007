// ListTable: many short lists of one record type in two flat arrays (values and 16-bit start offsets),
// named by 16-bit ids. The style store keeps its shadow, filter, font-feature, background-layer and calc
// lists in such tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::css {

inline constexpr uint16_t kNoIndex = 0xFFFF;

template <typename T>
class ListTable {
public:
    // Appends a list and answers its id; kNoIndex (nothing stored) for an empty list, when 65535 lists
    // exist, or when the values would pass 65535 in total.
    uint16_t add(std::span<const T> items) {
        if (items.empty() || starts_.size() >= 0xFFFF || values_.size() + items.size() > 0xFFFF)
            return kNoIndex;
        starts_.push_back(static_cast<uint16_t>(values_.size()));
        values_.insert(values_.end(), items.begin(), items.end());
        return static_cast<uint16_t>(starts_.size() - 1);
    }
    // The list's items; empty for kNoIndex and ids out of range. The last list runs to the end.
    std::span<const T> get(uint16_t id) const {
        if (id >= starts_.size()) return {};
        size_t first = starts_[id];
        size_t last = id + 1u < starts_.size() ? starts_[id + 1u] : values_.size();
        return std::span<const T>(values_.data() + first, last - first);
    }
    size_t listCount() const { return starts_.size(); }
    size_t valueCount() const { return values_.size(); }
    // Every stored value, all lists one after the other.
    std::span<const T> allValues() const { return values_; }

private:
    std::vector<T> values_;
    std::vector<uint16_t> starts_;
};

} // namespace qz::css
