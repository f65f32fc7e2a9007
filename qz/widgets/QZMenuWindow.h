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

    // The chosen item's id travels in the Click's extra[0]; an index outside the items chooses nothing.
    void choose(int32_t index) {
        if (index < 0 || index >= int32_t(items.size())) return;
        WidgetEvent click(EventType::Click);
        click.extra[0] = int32_t(items[size_t(index)].id);
        WidgetSafePtrT<QZWidget> guard(this);
        dispatchEvent(this, click);
        if (guard) QZWidget::die(this);
    }

private:
    WidgetSafePtrT<QZWidget> opener;
    std::vector<MenuItem> items;
};

} // namespace qz
