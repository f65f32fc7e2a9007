// qz::StringItemSource: the item source of combo boxes, list views and completion lists, a tree of
// qz::StringItem records with one column.
#pragma once

#include "qz/models/ItemSourceArrayList.h"
#include "qz/models/StringItem.h"

namespace qz {

// UI-context thread only.
class StringItemSource : public ItemSourceArrayListT<StringItem> {
    QZOBJECT(StringItemSource, ItemSourceArrayListT<StringItem>)

public:
    StringItemSource() = default;

    // The item's text (every column answers it).
    Value value(const ItemIndex& index, int32_t column) const override;
    uint32_t itemFlags(const ItemIndex& index) const override;
    ItemSource* itemSubmenu(const ItemIndex& index) const override;
    // The image, for column 0 only.
    QZID itemIconId(const ItemIndex& index, int32_t column) const override;
    QZID itemId(const ItemIndex& index) const override;
    // The item texts compared directly; subclasses that answer other values override this as well.
    ItemIndex childWithTextPrefix(const ItemIndex& parent, std::string_view prefix) const override {
        return childWithRecordTextPrefix(parent, prefix);
    }
    Value itemUserValue(const ItemIndex& index) const override;
    // Refuses bit 0x100 and invalid indexes; reports the item changed.
    bool setItemFlags(const ItemIndex& index, uint32_t bits, bool on) override;
    // The base row widget, carrying the item's id as its widget id.
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                               ItemSourceViewer* viewer, int32_t* span) override;
    // Texts compared byte by byte, a prefix first; the column is not looked at.
    int32_t compareItems(const StringItem* a, const StringItem* b, int32_t column) const override;
};

} // namespace qz
