// qz::QZMenuWindow: the list of items a menu button opens. Choosing an item reports it as a Click at the
// menu that bubbles to the button that opened it and the button's ancestors, then the menu closes.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/MenuItem.h"

#include <vector>

namespace qz {

// Application thread only.
class QZMenuWindow : public QZWidget {
    QZOBJECT(QZMenuWindow, QZWidget)

public:
    QZMenuWindow(QZWidget* opener, const std::vector<MenuItem>& source) : opener(opener), items(source) {}

    QZWidget* getOpener() const noexcept { return opener.get(); }
    const std::vector<MenuItem>& getItems() const noexcept { return items; }
    // Events bubble from the menu to the widget that opened it.
    QZWidget* getLogicalParent() const override { return opener.get(); }

    // Chooses the item at `index` (outside the items: nothing). An item with an action, no children and no
    // sub-menu handles its own choice: the action runs (unless the item is disabled or a separator) and no
    // Click follows; any other item sends a Click carrying its id in extra[0], which bubbles to the opener.
    // Then the menu closes. An action may close the menu or delete the opener: the menu and the opener are
    // held weakly across it, and when either died no Click is sent; a live menu still closes, since
    // nothing else would close it once its opener is gone.
    void choose(int32_t index) {
        if (index < 0 || index >= int32_t(items.size())) return;
        WidgetSafePtrT<QZWidget> guard(this);
        const WidgetSafePtrT<QZWidget> openerAlive(opener.get());
        const bool handled = runAction(items[size_t(index)]);
        if (!guard) return;
        if (!handled && openerAlive) {
            WidgetEvent click(EventType::Click);
            click.extra[0] = int32_t(items[size_t(index)].id);
            dispatchEvent(this, click);
            if (!guard) return;
        }
        QZWidget::die(this);
    }

private:
    // True when the item handles its choice itself.
    static bool runAction(const MenuItem& item) {
        if (!item.action || item.submenu || item.children.count() > 0) return false;
        if (item.flags & (MenuItem::kSeparatorFlag | kDisabledItemFlag)) return true;
        // Run a copy: the action may delete this menu and with it the item.
        jx::Function<void()> action = item.action;
        action();
        return true;
    }
    static constexpr uint32_t kDisabledItemFlag = 0x20; // the item sources' disabled flag

    WidgetSafePtrT<QZWidget> opener;
    std::vector<MenuItem> items;
};

} // namespace qz
