// qz::QZEditableComboBox: an edit field with an arrow button whose drop-down lists the items filtered by
// the typed text; choosing an item puts its text into the field. Changes go out as Changed events with the
// id "list" (the value came from the list), "text" (typed) or "unknown" (set while unfocused); with
// "send-end-change" on, the ones sent while the drop-down is open carry the intermediate flag and one final
// event follows when it closes.
#pragma once

#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZEditField.h"
#include "qz/widgets/QZIcon.h"
#include "qz/widgets/menus/DropdownSelectItemViewer.h"

namespace qz {

// The arrow button: hit over a square at the combo box's right end, as tall as the combo box.
class QZEditableComboBoxButton : public QZButton {
    QZOBJECT(QZEditableComboBoxButton, QZButton)

public:
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
};

// Application thread only.
class QZEditableComboBox : public QZEditField, public DropdownSelectItemViewer {
    QZOBJECT(QZEditableComboBox, QZEditField)

public:
    // The Changed event ids.
    static constexpr QZID kChangedFromList = jx::hashId("list");
    static constexpr QZID kChangedFromText = jx::hashId("text");
    static constexpr QZID kChangedUnknown = jx::hashId("unknown");

    QZEditableComboBox();
    ~QZEditableComboBox() override;

    // The drop-down, opened when closed; null without a source or items.
    QZMenuWindow* openDropdown();
    // Takes the drop-down's highlighted item (or keeps the selected one) and closes it; `keepText` leaves
    // typed text that matches no item as it is.
    void commitDropdown(bool keepText);
    // Appends a top-level item to the own source.
    void appendItem(QZID itemId, const jx::ImmutableString& text);

    void setAutoDropdown(bool on) noexcept { autoDropdown = on; }
    bool getAutoDropdown() const noexcept { return autoDropdown; }
    void setFilterOnOpen(bool on) noexcept { filterOnOpen = on; }
    bool getFilterOnOpen() const noexcept { return filterOnOpen; }
    void setAutosetText(bool on) noexcept { autosetText = on; }
    bool getAutosetText() const noexcept { return autosetText; }
    void setSendEndChange(bool on) noexcept { sendEndChange = on; }
    bool getSendEndChange() const noexcept { return sendEndChange; }
    void setLimitToList(bool on) noexcept { limitToList = on; }
    bool getLimitToList() const noexcept { return limitToList; }
    QZEditableComboBoxButton& getButton() noexcept { return button; }

    // --- QZWidget.
    void setValue(int64_t row) override;
    int64_t getValue() const override { return selectedIndex(); }
    bool onEvent(const WidgetEvent& event) override;
    void onFocusChanged(bool focused, int32_t reason) override;
    QZWidget* viewerWidget() const override { return const_cast<QZEditableComboBox*>(this); }
    // The items, the edit field's keys, the combo settings, then the button's and the arrow's nodes.
    void onInflate(InflateContext& context) override;
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

protected:
    void onSelectedItemChanged(bool notify) override;
    void onMenuWindowClosed(QZMenuWindow* window) override;

private:
    bool onKeyDownRule(const WidgetEvent& event);
    bool onTextOrHighlightChanged(const WidgetEvent& event);
    bool closeRestoring();
    // Dispatches a Changed event of this combo box with `sending` set; false when the box died.
    bool sendChanged(QZID id, bool intermediate);
    // The drop-down's row (in the source) of a shown item; -1 for none.
    int32_t sourceRowOf(const ItemIndex& shown) const;

    QZEditableComboBoxButton button;
    QZIcon arrow;
    bool autoDropdown = true;
    bool filterOnOpen = false;
    bool autosetText = false;
    bool sendEndChange = true;
    bool limitToList = false;
    bool pendingEndChange = false;
    bool listCommit = false;
    bool sending = false;
};

} // namespace qz
