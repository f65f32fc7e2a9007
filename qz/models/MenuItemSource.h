// qz::MenuItem and qz::MenuItemSource: the items a menu shows, each a text with an id the menu reports
// when the item is chosen. The source is the list a menu button refills whenever its menu opens.
#pragma once

#include "jx/ImmutableString.h"

#include <cstdint>
#include <vector>

namespace qz {

struct MenuItem {
    jx::ImmutableString text;
    int64_t id = 0;
    uint32_t flags = 0;
};

// Application thread only.
class MenuItemSource {
public:
    void clear() { items.clear(); }
    void addItem(MenuItem item) { items.push_back(std::move(item)); }
    int32_t getItemCount() const noexcept { return int32_t(items.size()); }
    // Null outside 0..count-1.
    const MenuItem* getItem(int32_t index) const noexcept {
        return index >= 0 && index < getItemCount() ? &items[size_t(index)] : nullptr;
    }

private:
    std::vector<MenuItem> items;
};

} // namespace qz
