// qz::StringItem: one item of a combo box, list view or completion list: a text with an id, an icon, a
// user value and sub-items. A qz::StringItemSource holds them.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/base/QZID.h"
#include "qz/base/Value.h"
#include "qz/models/ArraySourceItem.h"

#include <cstdint>

namespace qz {

class ItemSource;

struct StringItemData {
    jx::ImmutableString text;
    jx::ImmutableString secondText; // not shown by StringItemSource; for subclasses
    Value value;
    QZID id = 0;                   // also the id of the item's row widget
    QZID image = 0;                // icon of column 0
    ItemSource* submenu = nullptr; // not owned
    uint32_t flags = 0;            // item flags (ItemFlags)
};

// Deleting an item deletes its children first (ArraySourceItem), then its data.
struct StringItem : StringItemData, ArraySourceItem<StringItem> {
    StringItem() = default;
    explicit StringItem(const jx::ImmutableString& itemText, QZID itemId = 0, uint32_t itemFlags = 0) {
        text = itemText;
        id = itemId;
        flags = itemFlags;
    }
    // A copy has the record's data but no children or parent of its own; assigning keeps this item's links.
    StringItem(const StringItem& other) : StringItemData(), ArraySourceItem<StringItem>() { copyData(other); }
    StringItem& operator=(const StringItem& other) {
        if (this != &other) copyData(other);
        return *this;
    }

private:
    void copyData(const StringItem& other) {
        text = other.text;
        secondText = other.secondText;
        value.copyFrom(other.value);
        id = other.id;
        image = other.image;
        submenu = other.submenu;
        flags = other.flags;
    }
};

} // namespace qz
