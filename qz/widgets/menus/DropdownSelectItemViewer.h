// qz::DropdownSelectItemViewer: what every widget that shows one selected row of an item source and lets
// the user pick another from a drop-down shares: the selected row kept in step with the source's batches,
// a default string item source, an optional filter proxy the drop-down shows instead, and the drop-down
// window (qz::QZMenuWindowDropDown) it creates, shows and watches. The embedding widget reacts through
// onSelectedItemChanged and the drop-down's created and closed notifications.
#pragma once

#include "jx/ImmutableString.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ProxySourceFilterSort.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include <cstdint>
#include <memory>

namespace qz {

struct LayoutParams;

// A drop-down: a menu window that remembers the row and text of the moment it opened.
class QZMenuWindowDropDown : public QZMenuWindow {
    QZOBJECT(QZMenuWindowDropDown, QZMenuWindow)

public:
    using QZMenuWindow::QZMenuWindow;

    int32_t rowAtOpening = -1;
    jx::ImmutableString textAtOpening;
};

// Application thread only.
class DropdownSelectItemViewer : public ItemSourceViewer, public WidgetListener {
public:
    DropdownSelectItemViewer();
    ~DropdownSelectItemViewer() override;

    // The selected row; -1 without a source or when the row is not one of the root's children.
    int32_t selectedIndex() const;
    ItemIndex selectedItem() const;
    // A row outside the root's children becomes -1; a changed (or forced) row runs onSelectedItemChanged.
    void setSelectedIndex(int32_t row, bool force);
    // An index of the filter proxy is mapped to the source first.
    void setSelectedItem(const ItemIndex& item, bool force);
    // The rows the drop-down shows: the proxy's while filtering, else the source's.
    int32_t shownItemCount() const;
    // The drop-down unless it is dying.
    QZMenuWindow* activeMenuWindow() const;
    // Aimed at the drop-down or inside it, or at a widget with the drop-down's id.
    bool isDropdownEvent(const WidgetEvent& event) const;

    // The drop-down for `target` (an alive one is returned as it is); null when there is nothing to show.
    QZMenuWindow* createMenuWindow(QZWidget* target, const LayoutParams* params, bool focusKeeps);
    void showMenuWindow(QZMenuWindow* window, QZWidget* anchor, bool focusList, int32_t selectRow);
    QZMenuWindow* openMenuWindow(QZWidget* target, QZWidget* anchor, bool focusList,
                                 const LayoutParams* params, bool focusKeeps);

    StringItemSource& getOwnItems() noexcept { return ownItems; }
    ProxySourceFilterSort* getFilter() const noexcept { return filter.get(); }
    void setDropdownId(QZID id) noexcept { dropdownId = id; }
    QZID getDropdownId() const noexcept { return dropdownId; }
    void setMenuMaxWidth(int32_t width) noexcept { menuMaxWidth = width; }
    int32_t getMenuMaxWidth() const noexcept { return menuMaxWidth; }
    void setMenuFitContent(int8_t fit) noexcept { fitContent = fit; }
    int8_t getMenuFitContent() const noexcept { return fitContent; }

    // --- ItemSourceViewer.
    void onSourceDestroyed() override {}
    void onSourceChanging(ItemSource* newSource, ItemWidgetDelegate* newDelegate) override;
    void onSourceChanged() override;
    void onResetBegin() override {}
    void onResetEnd() override { onSelectedItemChanged(false); }
    void onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onInsertBegin(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onRemoveBegin(const ItemIndex&, const IndexRangeSet&) override {}
    void onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onReorderBegin(ItemReferenceSpan) override {}
    void onReorderEnd(ItemReferenceSpan) override { onSelectedItemChanged(false); }

    // --- WidgetListener: the drop-down dying.
    bool onWidgetDying(QZWidget* widget) override;

protected:
    // The selected row changed: by a selection call (notify) or by a source notification.
    virtual void onSelectedItemChanged(bool notify) = 0;
    virtual void onMenuWindowCreated(QZMenuWindow* window) { (void)window; }
    virtual void onMenuWindowClosed(QZMenuWindow* window) { (void)window; }
    virtual QZMenuWindow* onCreateMenuWindow(QZWidget* target, QZID id, uint32_t options);
    // Whether a notification for `parent` concerns the root of the current source.
    bool isRootOfSource(const ItemIndex& parent) const;

    StringItemSource ownItems;
    WidgetSafePtrT<QZWidget> dropdown;
    QZID dropdownId = 0;
    std::unique_ptr<ProxySourceFilterSort> filter;
    bool filterActive = false;
    int32_t selected = 0;
    int32_t visibleRows = 12;
    int32_t menuMaxWidth = -1;
    int8_t fitContent = -1;
    bool passInputThrough = true;
};

} // namespace qz
