// The menu button: its triggers, the menu it opens, the focus it hands back when the menu closes, and
// the tab container's overflow menu.
#include "qz/widgets/menus/QZMenuButton.h"

#include "qz/core/InflateContext.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetEvent.h"
#include "qz/models/MenuItemReader.h"
#include "qz/widgets/QZTabContainer.h"
#include "qz/widgets/menus/MenuRows.h"
#include "qz/widgets/menus/QZMenuWindow.h"

namespace qz {

namespace {

// Opens a menu in steps that all pass through the event system: a trigger turns the button on and
// sends it a Menu event, the handler of that event opens the window, and the trigger then searches
// for the window to see whether it worked. The open menu is never stored; it is found by its
// target each time. When the button captures the pointer it remembers the focused widget, which
// gets the focus back once the menu closes. The last part plugs the button into tab containers.
constexpr int32_t kButtonLeftButton = 1;
constexpr uint32_t kButtonGamepadA = 95;
constexpr int32_t kFocusByMenuBar = 148;

bool isOpenMenuOf(QZWidget* widget, const QZMenuButton* button) {
    auto* menu = typedCast<QZMenuWindow>(widget);
    return menu && menu->getTarget() == button;
}

} // namespace

QZMenuButton::QZMenuButton() {
    items.markSummaryDirty();
    groupId = jx::hashId("menu_button");
    setToggleMode(true);
    setSource(&items);
    changeFlags(0, WidgetFlags::KeyClick);
}

QZMenuButton::~QZMenuButton() {
    focusReturn.reset();
    // Lets go of the source while it still exists: the items are a member and are destroyed before
    // the viewer base class.
    setSource(nullptr, nullptr, false);
}

// Looks in two places, because a menu may be a child of the button's root or be hosted in a
// platform window of its own.
QZMenuWindow* QZMenuButton::findOpenMenu() {
    if (QZWidget* root = getRoot()) {
        for (QZWidget* child = root->lastChild(); child; child = child->prevInList())
            if (isOpenMenuOf(child, this)) return static_cast<QZMenuWindow*>(child);
    }
    ViewportManager& viewports = currentViewportManager();
    if (!viewports.supportsPlatformWindows()) return nullptr;
    for (uint16_t position = 1; position < viewports.positionCount(); ++position) {
        Viewport* viewport = viewports.viewportAtPosition(position);
        // A window on its way out does not count as an open menu.
        if (viewport->closing || viewport->closed) continue;
        auto* host = typedCast<QZViewportRoot>(viewport->root);
        if (host && isOpenMenuOf(host->getHostedWindow(), this))
            return static_cast<QZMenuWindow*>(host->getHostedWindow());
    }
    return nullptr;
}

bool QZMenuButton::isTrigger(const WidgetEvent& event) const {
    switch (event.type) {
    case EventType::MouseDown:
        return event.button == kButtonLeftButton;
    case EventType::KeyDown:
        if (event.modifiers != 0) return false;
        // Down opens the menu only while arrow keys do not move the focus.
        return event.specialKey == KeyCode::Enter ||
               (event.specialKey == KeyCode::Down && !currentDefaults().arrowKeyNavigation);
    case EventType::KeyPressed:
        return event.specialKey == kButtonGamepadA;
    default:
        return false;
    }
}

void QZMenuButton::trigger(const WidgetEvent& event) {
    // Handlers of the Menu event may delete the button, so it must be checked before any member is
    // used again.
    WidgetSafePtrT<QZMenuButton> alive(this);
    QZWidget::setPointerDragged(true);
    setValue(1);
    QZWidget::setShowFocus(false);
    WidgetEvent menu(EventType::Menu);
    menu.count = 1;
    dispatchEvent(this, menu);
    if (!alive) return;
    QZMenuWindow* open = findOpenMenu();
    // A menu that is already being removed counts as none, so the button is turned off.
    if (open && !open->isDyingInTree()) {
        // Keys open the menu with its first row highlighted; the pointer leaves it to hover.
        if (event.type != EventType::MouseDown) open->setValue(0);
    } else {
        // Nothing opened, so no closing menu would turn the button off: whatever the trigger.
        setValue(0);
    }
}

bool QZMenuButton::openMenu() {
    // With no rows the Menu event goes on to the base class, and the trigger turns the button off
    // again.
    if (!hasRowsToShow(&items)) return false;
    auto* menu = new QZMenuWindow(this, id, 0);
    PopupShowRequest request;
    request.source = &items;
    WidgetSafePtrT<QZMenuWindow> alive(menu);
    menu->popup(request);
    // A menu that got neither a parent nor a viewport is attached to nothing, so it is deleted
    // here, unless popup already did that. The answer is still true, but the trigger will find no
    // open menu.
    if (alive && !menu->getParent() && !menu->getViewportHandle()) delete menu;
    return true;
}

bool QZMenuButton::onEvent(const WidgetEvent& event) {
    if (isTrigger(event)) {
        // Triggers that come from a child widget, or that carry key flags, are left to the plain
        // button.
        if (event.target != this || event.keyFlags != 0) return QZButton::onEvent(event);
        trigger(event);
        // Reads only the event, since the button may be gone after the trigger.
        return event.type == EventType::KeyDown;
    }
    switch (event.type) {
    case EventType::Menu:
        if (event.target != this) break;
        if (!openMenu()) return QZButton::onEvent(event);
        return false;
    case EventType::MouseMove:
        if (QZWidget::getCapturedWidget() == this) return true;
        break;
    case EventType::Click:
        if (event.target == this) return false;
        break;
    case EventType::HoverChanged:
        // The search is for this button's own menu, so hovering takes the focus only when that
        // menu is open and some menu button has the focus.
        if (event.target == this && event.entered && typedCast<QZMenuButton>(QZWidget::getFocusedWidget()) &&
            findOpenMenu()) {
            QZWidget::setFocus(this, FocusReason::None, false);
            return true;
        }
        break;
    default:
        break;
    }
    return QZButton::onEvent(event);
}

void QZMenuButton::onCaptureChanged(bool captured) {
    // Skipped while this button's menu is open, so that a second press does not replace the
    // remembered widget. If the focus is inside a popup, the widget which that popup would return
    // to is preferred over the one in it.
    if (captured && !findOpenMenu()) {
        QZWidget* focused = QZWidget::getFocusedWidget();
        QZWidget* remembered = nullptr;
        for (QZWidget* w = focused; w; w = w->getParent()) {
            if (auto* popup = typedCast<QZPopupWindow>(w)) {
                remembered = popup->getFocusReturnWidget();
                break;
            }
        }
        if (!remembered && focused != this) remembered = focused;
        focusReturn.set(remembered);
    }
    QZButton::onCaptureChanged(captured);
}

QZWidget* QZMenuButton::takeFocusReturnWidget() {
    QZWidget* widget = focusReturn.get();
    focusReturn.reset();
    return widget;
}

QZWidget* QZMenuButton::getFocusTarget(int32_t reason) {
    // The remembered widget is given out once; when asked again, the button answers with itself.
    if ((reason & int32_t(FocusReason::PopupClosed)) && focusReturn) return takeFocusReturnWidget();
    return this;
}

void QZMenuButton::onInflate(InflateContext& context) {
    readMenuItems(&context, context.node, &items);
    QZButton::onInflate(context);
}

// --- The tab container's overflow menu.

namespace {

QZButton* createOverflowButton() {
    return new QZMenuButton;
}

// Rebuilds the whole list from the given pages. Each item's id is the page's index, so a chosen
// item leads back to its page.
void listOverflowPages(QZButton& button, std::span<const TabOverflowEntry> pages) {
    auto* menuButton = typedCast<QZMenuButton>(&button);
    if (!menuButton) return;
    MenuItemSource& source = menuButton->getItems();
    source.clear();
    for (const TabOverflowEntry& page : pages)
        source.appendItem(new MenuItem(page.title, QZID(page.index), 0u));
}

} // namespace

// The two hooks belong together: the second fills only buttons of the kind the first creates.
void installTabOverflowMenu() {
    tabOverflowMenuHooks() = {&createOverflowButton, &listOverflowPages};
}

} // namespace qz
