// qz::QZMenuButton: a toggle button that owns a menu item source and opens a qz::QZMenuWindow of it below
// itself when pressed, or on Enter, Down or gamepad A while focused. Buttons of one group (a menu bar)
// hand the open menu to each other by hover and by the left and right keys. The button stays on while
// its menu is open; every trigger that opens no menu turns it off again.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemSource.h"
#include "qz/models/MenuItemSource.h"
#include "qz/widgets/QZButton.h"

namespace qz {

class QZMenuWindow;

// Application thread only.
class QZMenuButton : public QZButton, public ItemSourceViewer {
    QZOBJECT(QZMenuButton, QZButton)

public:
    QZMenuButton();
    ~QZMenuButton() override;

    MenuItemSource& getItems() noexcept { return items; }
    // The open menu window whose target is this button, or null.
    QZMenuWindow* findOpenMenu();

    bool onEvent(const WidgetEvent& event) override;
    void onCaptureChanged(bool captured) override;
    QZWidget* getFocusTarget(int32_t reason) override;
    void onInflate(InflateContext& context) override;
    // The button's list, then "items": the own menu items.
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    int32_t getValueKind() const override { return 0; }
    // The widget that had the focus when the button was pressed, forgotten once asked for.
    QZWidget* takeFocusReturnWidget() override;

    // --- ItemSourceViewer: the menu reads the items when it opens, so no change matters here.
    void onSourceDestroyed() override {}
    void onSourceChanging(ItemSource*, ItemWidgetDelegate*) override {}
    void onSourceChanged() override {}
    void onResetBegin() override {}
    void onResetEnd() override {}
    void onItemsChanged(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertBegin(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertEnd(const ItemIndex&, const IndexRangeSet&) override {}
    void onRemoveBegin(const ItemIndex&, const IndexRangeSet&) override {}
    void onRemoveEnd(const ItemIndex&, const IndexRangeSet&) override {}
    void onReorderBegin(ItemReferenceSpan) override {}
    void onReorderEnd(ItemReferenceSpan) override {}

private:
    bool isTrigger(const WidgetEvent& event) const;
    void trigger(const WidgetEvent& event);
    // Opens the menu for a Menu event; false when there is nothing to show.
    bool openMenu();

    MenuItemSource items;
    WidgetSafePtrT<QZWidget> focusReturn;
};

// Lets tab containers made from now on use menu buttons as their overflow buttons.
void installTabOverflowMenu();

} // namespace qz
