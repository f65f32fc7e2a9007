// qz::DropdownSelectItemViewer and qz::QZComboBox: a drop-down select button over its own list of string
// items. This holds the items, the selected row (the widget value, -1 none) and the text alignment; a pick
// reports Changed. The drop-down list and its drawing arrive with the menus.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/QZWidget.h"

#include <vector>

namespace qz {

class DropdownSelectItemViewer : public QZWidget {
    QZOBJECT(DropdownSelectItemViewer, QZWidget)

public:
    // Selects a row (-1, or a row that does not exist, selects none); reports Changed only when the row
    // changed or when forced.
    void setSelectedIndex(int32_t index, bool forced);
    int32_t getSelectedIndex() const noexcept { return selectedIndex; }
    // Selects a row as the user's pick from the list does.
    void pick(int32_t index) { setSelectedIndex(index, true); }
    void setValue(int64_t value) override;
    int64_t getValue() const override { return selectedIndex; }
    int32_t getValueKind() const override { return kIntegerValue; }
    void setTextAlign(int32_t align) override { textAlign = align; }
    int32_t getTextAlign() const override { return textAlign; }
    virtual int32_t getItemCount() const { return 0; }

    static constexpr int32_t kIntegerValue = 4;

private:
    int32_t selectedIndex = -1;
    int32_t textAlign = 0;
};

class QZComboBox : public DropdownSelectItemViewer {
    QZOBJECT(QZComboBox, DropdownSelectItemViewer)

public:
    struct Item {
        QZID id = 0;
        jx::ImmutableString text;
    };
    void appendItem(QZID id, const jx::ImmutableString& text) { items.push_back({id, text}); }
    const std::vector<Item>& getItems() const noexcept { return items; }
    int32_t getItemCount() const override { return int32_t(items.size()); }

private:
    std::vector<Item> items;
};

} // namespace qz
