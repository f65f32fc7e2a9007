// qz::MenuItemSource: the item source of menus and menu buttons, a tree of qz::MenuItem records with four
// columns (check or icon, text, shortcut, sub-menu arrow). Columns no item uses are reported hidden, from a
// summary of the whole tree that is recomputed lazily after structural or check-kind changes.
#pragma once

#include "qz/models/ItemSourceArrayList.h"
#include "qz/models/MenuItem.h"

namespace qz {

// Bits of MenuItemSource::getColumnSummary.
namespace MenuColumns {
constexpr uint8_t kCheck = 0x1;    // some item has a check kind or an image
constexpr uint8_t kShortcut = 0x2; // some item has a shortcut text or key
constexpr uint8_t kSubmenu = 0x4;  // some item has a sub-menu source or children
} // namespace MenuColumns

// UI-context thread only.
class MenuItemSource : public ItemSourceArrayListT<MenuItem> {
    QZOBJECT(MenuItemSource, ItemSourceArrayListT<MenuItem>)

public:
    MenuItemSource() = default;

    int32_t columnCount() const override { return 4; }
    // Columns 0, 2 and 3 are hidden while no item (at any depth) uses them; column 1 never is.
    bool columnInfo(int32_t column, ColumnInfo& out) const override;
    // The item's text in every column.
    Value value(const ItemIndex& index, int32_t column) const override;
    // The item's own flags, plus kDisabled when its sub-menu source is empty and cannot load children.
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
    // False for items without an action or with a sub-menu; otherwise true, running the action unless the
    // item is disabled or a separator.
    bool activateItem(const ItemIndex& index, QZWidget* rowWidget, ItemSourceViewer* viewer,
                      int32_t modifiers) override;
    QZWidget* createItemWidget(const ItemIndex& index, int32_t column, QZWidget* existing,
                               ItemSourceViewer* viewer, int32_t* span) override;
    void updateItemWidget(uint32_t flags, const ItemIndex& index, QZWidget* widget,
                          ItemSourceViewer* viewer) override;

    ItemIndex insertBefore(const ItemIndex& index, MenuItem* item, bool silent) override;
    ItemIndex appendChild(const ItemIndex& parent, MenuItem* item, bool silent) override;
    void removeItem(const ItemIndex& index, bool silent) override;
    void clear() override;
    // Texts compared byte by byte, a prefix first; the column is not looked at.
    int32_t compareItems(const MenuItem* a, const MenuItem* b, int32_t column) const override;

    // MenuColumns bits over every item of the tree; recomputed when stale.
    uint8_t getColumnSummary() const;
    // For callers that change images, texts or shortcuts of items already held.
    void markSummaryDirty() noexcept { summaryDirty = 1; }

private:
    mutable uint8_t columnSummary = 0;
    mutable uint8_t summaryDirty = 1;
};

} // namespace qz
