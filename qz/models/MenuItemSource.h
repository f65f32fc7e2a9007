// qz::MenuItemSource: the item source of menus and menu buttons, a tree of qz::MenuItem records with four
// columns (check or icon, text, shortcut, sub-menu arrow).
#pragma once

#include "qz/models/ItemSourceArrayList.h"
#include "qz/models/MenuItem.h"

namespace qz {

// UI-context thread only.
class MenuItemSource : public ItemSourceArrayListT<MenuItem> {
    QZOBJECT(MenuItemSource, ItemSourceArrayListT<MenuItem>)

public:
    MenuItemSource() = default;

    int32_t columnCount() const override { return 4; }
    // The item's text in every column.
    Value value(const ItemIndex& index, int32_t column) const override;
    ItemSource* itemSubmenu(const ItemIndex& index) const override;
    // The image, for column 0 only.
    QZID itemIconId(const ItemIndex& index, int32_t column) const override;
    QZID itemId(const ItemIndex& index) const override;
    Value itemUserValue(const ItemIndex& index) const override;
    // Texts compared byte by byte, a prefix first; the column is not looked at.
    int32_t compareItems(const MenuItem* a, const MenuItem* b, int32_t column) const override;

protected:
    // Which optional columns the items use (bit 0x1 check column, 0x2 shortcut, 0x4 sub-menu), kept by
    // the menu code, and whether that summary is stale.
    uint8_t columnSummary = 0;
    uint8_t summaryDirty = 1;
};

} // namespace qz
