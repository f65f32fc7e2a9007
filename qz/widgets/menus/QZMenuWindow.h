// qz::QZMenuWindow: the toolkit's menu, a popup that shows the children of one item of an item source in a
// virtual list view, opens sub-menus as further menu windows beside the highlighted row and reports the
// chosen item to its target. The target is the window's logical parent: the Click of a chosen item and
// the Changed events of the highlight bubble to it. Context menus, menu buttons and the combo boxes'
// drop-downs are built on it.
#pragma once

#include "jx/Hash.h"
#include "qz/core/MessageHandler.h"
#include "qz/widgets/QZPopupWindow.h"
#include "qz/widgets/listviews/QZListViewVirtual.h"

#include <cstdint>

namespace qz {

namespace MenuMessages {
inline constexpr QZID CloseFirstMenu = jx::hashId("CloseFirstMenu");
} // namespace MenuMessages

// Application thread only.
class QZMenuWindow : public QZPopupWindow, public MessageHandler {
    QZOBJECT(QZMenuWindow, QZPopupWindow)

public:
    QZMenuWindow(QZWidget* target, QZID id, uint32_t options);
    ~QZMenuWindow() override;

    // Shows the request's items and places the window; whether it was shown.
    virtual bool popup(const PopupShowRequest& request);
    // A context menu: a menu window for `target` (its Click carries `id`) over the source's top items, at
    // `point` in the target's coordinates. A window that could not be placed is deleted. Whether it shows.
    static bool popupContextMenu(QZWidget* target, QZID id, ItemSource* source, jx::Vec2T<int32_t> point);
    virtual void setSource(ItemSource* source, const ItemIndex& root);
    virtual ItemSource* getSource() const;
    // This menu, a widget inside it, or (recursively) its parent menu's chain.
    virtual bool isInMenuChain(const QZWidget* widget) const;
    // Subclasses make sub-menus of their own kind.
    virtual QZMenuWindow* createSubMenu(QZWidget* target, QZID id);

    ItemIndex currentItem() const;
    int32_t rowCount() const;
    void selectItem(const ItemIndex& item, SelectReason reason, bool scroll);
    void selectRow(int32_t row, bool scroll);
    void setKeyCycle(bool on) noexcept { list.setKeyCycle(on); }
    void setSelectOnHover(bool on) noexcept { list.setSelectOnHover(on); }
    void setKeepSelection(bool on) noexcept {
        list.setSelectMode(on ? ItemSelectMode::SingleNoDeselect : ItemSelectMode::Single);
    }
    void setShortcutPassthrough(bool on) noexcept { shortcutPassthrough = on; }

    // The first menu of the chain; this one when it was not opened from another menu's row.
    QZMenuWindow* rootMenu();
    QZMenuWindow* parentMenu() const;
    QZMenuWindow* getSubMenu() const noexcept { return subMenu.get(); }
    // In this menu's chain, or inside a sub-menu opened (at any depth) from this one.
    bool isRelatedWidget(const QZWidget* widget) const;

    void openSubMenu(bool byKeyboard);
    void closeSubMenu();
    void onItemActivated(QZListViewVirtual* view, const ItemIndex& item, bool doubleClick);
    void updateFitContentWidth();

    QZListViewVirtual& getList() noexcept { return list; }
    void setFitContent(bool on) noexcept { fitContent = on; }

    // --- QZWidget and popup.
    void setValue(int64_t row) override;
    int64_t getValue() const override;
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    void updatePlacement(bool keep) override;
    void onDie() override;
    void onRemovedFromParent(uint32_t info) override;
    bool animateShow() override;
    bool animateHide() override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onGlobalFocusChanged(QZWidget* widget, bool gained, int32_t reason) override;
    void onGlobalWidgetEvent(QZWidget* widget, const WidgetEvent& event, bool& handled) override;
    void onViewportChanged(Viewport* current, Viewport* previous) override;

    // --- MessageHandler.
    void onMessageReceived(Message& message) override;

protected:
    bool onKeyDown(const WidgetEvent& event);
    bool onCurrentItemChanged(const WidgetEvent& event);
    // Steps along a menu bar from the root menu's target to the next or previous menu button.
    bool stepMenuBar(bool next);
    void returnFocusFromDyingMenu();
    bool isDyingHere() const;
    bool hasSubMenuContent(const ItemIndex& item) const;
    // Hands a moving pointer to what lies under it in this window's root, the capture released.
    void reroutePointer(QZWidget* widget, const WidgetEvent& event, bool& handled);
    void onGlobalMouseUp(QZWidget* widget, bool& handled);
    // The pointer capture lies on a row of a list view whose item cannot be chosen.
    bool capturedOverUnselectableRow() const;
    // The distance from the window's top to its first row.
    int32_t firstRowOffset();

    QZListViewVirtual list;
    WidgetSafePtrT<QZMenuWindow> subMenu;
    ItemReference subMenuItem;
    int32_t subMenuGap = -1;
    int32_t lastCrossOffset = 0;
    ItemSelectMode savedSelectMode = ItemSelectMode::Single;
    int32_t busyCount = 0;
    int32_t widestSeen = 0;
    bool fitContent = true;
    bool forwardingKeys = false;
    bool draggingIn = false;
    bool ownDispatch = false;
    bool hoverMove = false;
    bool shortcutPassthrough = false;
    bool placementDirty = false;
    bool replacing = false;
};

} // namespace qz
