// qz::ItemIndex: the position of an item in an item source. The item models fill in what the handle and
// the source mean; events and widgets only carry the four fields.
#pragma once

#include <cstdint>

namespace qz {

class ItemSource;

struct ItemIndex {
    void* item = nullptr; // all ones: the source's invisible root
    ItemSource* source = nullptr;
    int32_t row = -1; // -1: no item
    int32_t extra = 0;

    bool isValid() const noexcept { return source != nullptr && row >= 0; }
    friend bool operator==(const ItemIndex&, const ItemIndex&) = default;
};

} // namespace qz
