// The menu button: the Menu event that lets its owner refill the items, and the menu it opens.
#include "qz/widgets/QZMenuButton.h"

namespace qz {

QZMenuButton::~QZMenuButton() {
    if (QZMenuWindow* open = menu.get()) delete open;
}

bool QZMenuButton::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Click && event.target == this) {
        openMenu();
        return true;
    }
    return QZButton::onEvent(event);
}

QZMenuWindow* QZMenuButton::openMenu() {
    WidgetSafePtrT<QZWidget> guard(this);
    WidgetEvent opening(EventType::Menu);
    dispatchEvent(this, opening);
    if (!guard || !getParent()) return nullptr;
    if (QZMenuWindow* old = menu.get()) QZWidget::die(old);
    QZWidget* root = getRoot();
    auto* window = new QZMenuWindow(this, items);
    root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    const jx::RectT<int32_t> below = getRootRect();
    window->setRect({below.x, below.y + below.h, below.w, below.h * int32_t(items.size())});
    menu.set(window);
    return window;
}

} // namespace qz
