// qz::QZMenuButton: a button that opens a menu of its own item source. Just before the menu opens it sends
// a Menu event at itself, so its owner can refill the items.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/models/MenuItem.h"
#include "qz/widgets/QZButton.h"
#include "qz/widgets/QZMenuWindow.h"

#include <vector>

namespace qz {

// Application thread only.
class QZMenuButton : public QZButton {
    QZOBJECT(QZMenuButton, QZButton)

public:
    ~QZMenuButton() override;

    // A click opens the menu.
    bool onEvent(const WidgetEvent& event) override;
    // The Menu event, then a menu of the items below the button in its root; answers the menu (null when
    // the button is not in a tree or died meanwhile).
    QZMenuWindow* openMenu();
    QZMenuWindow* getMenu() const noexcept { return menu.get(); }

    // The records the next menu shows, refilled by the owner on the Menu event.
    std::vector<MenuItem>& getItems() noexcept { return items; }

private:
    std::vector<MenuItem> items;
    WidgetSafePtrT<QZMenuWindow> menu;
};

} // namespace qz
