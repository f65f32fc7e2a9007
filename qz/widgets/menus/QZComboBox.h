// qz::QZComboBox: a button that shows the selected item's text and an arrow, and opens a drop-down of its
// items to pick another. Its value is the selected row. Changes go out as Changed events with the item's
// id; while the drop-down is open with "send-end-change" on they carry the intermediate flag, and one final
// Changed follows when it closes. Keys, the wheel and type-to-search move the selection while closed.
#pragma once

#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/menus/DropdownSelectItemViewer.h"

namespace qz {

// Application thread only.
class QZComboBox : public QZButton, public DropdownSelectItemViewer {
    QZOBJECT(QZComboBox, QZButton)

public:
    using SearchMode = ComboSearchMode;

    QZComboBox();
    ~QZComboBox() override;

    // The first top-level item whose text equals `text` byte for byte becomes the selected row (no
    // notification); false when none does.
    bool selectByText(const jx::ImmutableString& text);
    // The drop-down, opened when closed; null without a source or items.
    QZMenuWindow* openDropdown();
    // Appends a top-level item to the own source.
    void appendItem(QZID itemId, const jx::ImmutableString& text);

    void setSearchMode(SearchMode mode) noexcept { searchMode = mode; }
    SearchMode getSearchMode() const noexcept { return searchMode; }
    void setAutosetValue(bool on) noexcept { autosetValue = on; }
    bool getAutosetValue() const noexcept { return autosetValue; }
    void setSendEndChange(bool on) noexcept { sendEndChange = on; }
    bool getSendEndChange() const noexcept { return sendEndChange; }
    void setUpdateText(bool on) noexcept { updateText = on; }
    bool getUpdateText() const noexcept { return updateText; }
    void setSetValueFromText(bool on);
    bool getSetValueFromText() const noexcept { return setValueFromText; }

    // --- QZWidget.
    void setValue(int64_t row) override;
    int64_t getValue() const override { return selectedIndex(); }
    int32_t getValueKind() const override { return 4; }
    void setText(const jx::ImmutableString& text) override;
    bool onEvent(const WidgetEvent& event) override;
    QZWidget* viewerWidget() const override { return const_cast<QZComboBox*>(this); }
    // The settings read from resources, then the button's keys and the arrow's node.
    void onInflate(InflateContext& context) override;
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    // --- DropdownSelectItemViewer.
    void onSourceChanged() override;
    void onResetEnd() override;

protected:
    void onSelectedItemChanged(bool notify) override;
    void onMenuWindowClosed(QZMenuWindow* window) override;

private:
    bool onKey(const WidgetEvent& event);
    bool typeToSearch(const WidgetEvent& event);
    bool onWheel(const WidgetEvent& event);
    // Takes the drop-down's current item, destroys the drop-down and selects the item when it may be.
    // Answers the item; the combo box may have died (then nothing is selected).
    ItemIndex takeDropdownChoice(const WidgetSafePtrT<QZComboBox>& alive);
    // A row that keys and the wheel may move to.
    bool isPickable(const ItemIndex& item) const;
    void matchText();
    bool endChangeForced() const noexcept { return pendingEndChange && sendEndChange; }

    QZIcon arrow;
    SearchMode searchMode = SearchMode::Menu;
    bool autosetValue = true;
    bool pendingEndChange = false;
    bool sendEndChange = true;
    bool updateText = true;
    bool setValueFromText = false;
    bool guard = false;
};

} // namespace qz
