// The menu window's input: its own events and keys, the pointer, key, focus and viewport rules it applies
// to every event of the UI context while open, and stepping along a menu bar.
#include "qz/widgets/menus/QZMenuWindow.h"

#include "qz/core/Viewport.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/MenuKeys.h"
#include "qz/widgets/menus/QZMenuButton.h"

namespace qz {

namespace {

// Decides what an open menu does with input, both its own and that of the rest of the UI context.
// onEvent handles what reaches the window, turning the list's events into the window's own, while
// the onGlobal methods see events meant for other widgets and close the menu, swallow the event or
// pass it to the list. Several flags link the two sides: ownDispatch and forwardingKeys mark
// events the menu sent itself, so they are not taken up again, hoverMove marks a handed-over
// pointer, and draggingIn lasts until the button is released.
constexpr uint32_t kMenuTabKey = 12;
constexpr uint32_t kMenuGamepadA = 95;
constexpr uint32_t kMenuGamepadB = 96;
constexpr int32_t kMenuPointerButton = 1;

bool isKeyEvent(uint32_t type) {
    // A range test, which relies on the key event types being numbered without other types between
    // them.
    return type >= EventType::KeyDown && type <= EventType::KeyPressed;
}

// Sets a flag for the scope when the owner is still alive at its end.
class FlagScope {
public:
    FlagScope(QZMenuWindow* owner, bool& flag) : alive(owner), flag(flag) { flag = true; }
    ~FlagScope() {
        // The flag is a member of the owner, so it may be written only while the owner exists. It
        // ends up false whatever it held before the scope.
        if (alive) flag = false;
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    WidgetSafePtrT<QZMenuWindow> alive;
    bool& flag;
};

} // namespace

bool QZMenuWindow::onEvent(const WidgetEvent& event) {
    if (isDyingHere()) return QZPopupWindow::onEvent(event);
    const uint32_t type = event.type;
    // A key event aimed at the window is sent once more as a copy with ownDispatch set. The copy
    // skips this branch and reaches the switch below; without the flag the window would keep
    // sending it to itself.
    if (isKeyEvent(type) && event.target == this && !ownDispatch) {
        FlagScope own(this, ownDispatch);
        WidgetEvent copy = event;
        dispatchEvent(this, copy);
        return true;
    }
    // The list's Click is reissued as one from the window, with the same id, count and item, so
    // the target deals with the menu and need not know the list inside it.
    if (type == EventType::Click && event.target == &list) {
        WidgetEvent click(EventType::Click);
        click.id = event.id;
        click.count = event.count;
        click.item = event.item;
        FlagScope own(this, ownDispatch);
        dispatchEvent(this, click);
        return true;
    }
    // The pointer's own Click on a row or one of its parts: the list has already made the choice of it,
    // which reaches the target as the window's Click above; passed on, it would arrive as a second one.
    if (type == EventType::Click && event.target != this && isSelfOrAncestor(&list, event.target))
        return true;
    switch (type) {
    // Once a press has been dragged in from outside, moves stop here until onGlobalMouseUp clears
    // the flag.
    case EventType::MouseMove:
        if (draggingIn) return true;
        break;
    // Ended here, so that scrolling or hovering inside the menu does not bubble to the target, the
    // window's logical parent.
    case EventType::Wheel:
    case EventType::HoverChanged:
        return true;
    case EventType::Changed:
        // A change from the list is turned into the first menu's own event. That one comes back
        // here with the menu as its target, and returning false lets it travel on to the menu's
        // target.
        if (event.target == &list) return onCurrentItemChanged(event);
        return false;
    case EventType::KeyDown:
        return onKeyDown(event);
    case EventType::KeyPressed:
        if (event.specialKey == kMenuGamepadA) {
            const ItemIndex item = currentItem();
            WidgetSafePtrT<QZMenuWindow> alive(this);
            // Activation runs handlers that may delete the menu. For an item without a sub-menu
            // the following openSubMenu finds no content and returns, so both calls can be made
            // without asking which kind of item it is.
            if (item.isValid()) list.activateItemAt(item, 1);
            if (alive) openSubMenu(true);
            return true;
        }
        if (event.specialKey == kMenuGamepadB) {
            QZBaseWindow::close(this);
            return true;
        }
        break;
    case EventType::Shortcut:
        if (shortcutPassthrough) return false;
        QZBaseWindow::close(this);
        return true;
    default:
        break;
    }
    return QZPopupWindow::onEvent(event);
}

bool QZMenuWindow::onKeyDown(const WidgetEvent& event) {
    const ItemIndex item = currentItem();
    const bool repeat = event.keyFlags != 0;
    WidgetSafePtrT<QZMenuWindow> alive(this);
    // MenuKeys only names the action; it is told whether there is a current item and a parent
    // menu, because the same key can mean different things in a first menu and in a sub-menu.
    switch (MenuKeys::onKeyDown(event.specialKey, event.modifiers, repeat, item.isValid(),
                                parentMenu() != nullptr)) {
    case MenuKeyAction::NotConsumed:
        return false;
    case MenuKeyAction::Consumed:
        return true;
    case MenuKeyAction::CloseMenu:
        QZBaseWindow::close(this);
        return true;
    case MenuKeyAction::ActivateCurrent:
        list.activateItemAt(item, 1);
        if (alive) openSubMenu(true);
        return true;
    case MenuKeyAction::OpenSubMenuOrStepNext:
        openSubMenu(true);
        // No sub-menu after the attempt means the row has none, so the key moves along the menu
        // bar instead.
        if (alive && !subMenu) stepMenuBar(true);
        return true;
    case MenuKeyAction::StepNext:
        stepMenuBar(true);
        return true;
    case MenuKeyAction::CloseSubMenu:
        QZBaseWindow::close(this);
        return true;
    case MenuKeyAction::StepPrevious:
        // Unlike the step forward, this reports whether there was a button to go to, so without a
        // menu bar the key stays unhandled.
        return stepMenuBar(false);
    }
    return false;
}

bool QZMenuWindow::stepMenuBar(bool next) {
    QZMenuWindow* root = rootMenu();
    // The bar is found through the first menu's target, so stepping works from any depth of
    // sub-menu. A menu whose first target is no menu button, such as a context menu on another
    // widget, has no bar.
    auto* button = typedCast<QZMenuButton>(root->getTarget());
    if (!button) return false;
    QZWidget* other = next ? button->findNextInGroup(true, nullptr) : button->findPreviousInGroup(true);
    auto* otherButton = typedCast<QZMenuButton>(other);
    if (!otherButton || otherButton == button) return false;
    WidgetSafePtrT<QZMenuWindow> alive(this);
    otherButton->setValue(1);
    WidgetEvent menu(EventType::Menu);
    if (alive) ownDispatch = true;
    dispatchEvent(otherButton, menu);
    if (alive) ownDispatch = false;
    QZWidget* focused = QZWidget::getFocusedWidget();
    // If the focus is now in the list of another menu, its first row is selected: the list's
    // parent is a menu window, whose setValue takes a row number.
    if (focused && (!alive || focused != &list) && typedCast<QZMenuWindow>(focused->getParent()))
        focused->getParent()->setValue(0);
    return true;
}

// --- Rules over every event while open.

void QZMenuWindow::reroutePointer(QZWidget* widget, const WidgetEvent& event, bool& handled) {
    QZWidget* captured = QZWidget::getCapturedWidget();
    QZWidget* from = captured ? captured : widget;
    // The event's coordinates belong to the captured widget if there is one, so they are converted
    // to the root before the capture is released.
    const jx::Vec2T<int32_t> rootPoint = from->convertToRoot({event.x, event.y});
    if (captured) QZWidget::releaseCapture(captured);
    handled = true;
    QZWidget* windowRoot = getRoot();
    if (!windowRoot) return;
    WidgetSafePtrT<QZMenuWindow> alive(this);
    {
        // hoverMove lasts just for this dispatch, so that onCurrentItemChanged reports the
        // highlight changes it causes as hovering.
        FlagScope moving(this, hoverMove);
        windowRoot->dispatchPointerAt(rootPoint, kMenuPointerButton, 1, event.modifiers, false);
    }
    // The dispatch may have closed the menu or changed what is hovered. The hover event that
    // follows needs the coordinates of the widget found now, so the root point is converted again.
    QZWidget* hovered = QZWidget::getHoveredWidget();
    if (!alive || !hovered) return;
    WidgetEvent hover(EventType::HoverChanged);
    const jx::Vec2T<int32_t> local = hovered->convertFromRoot(rootPoint);
    hover.x = local.x;
    hover.y = local.y;
    hover.entered = true;
    FlagScope own(this, ownDispatch);
    dispatchEvent(hovered, hover);
}

void QZMenuWindow::onGlobalMouseUp(QZWidget* widget, bool& handled) {
    draggingIn = false;
    QZWidget* hovered = QZWidget::getHoveredWidget();
    QZWidget* target = getTarget();
    // A release over any menu of the chain is left to the rows themselves, and without a target
    // there is nothing to compare the release with.
    if (isRelatedWidget(hovered) || !target) return;
    // The release of the press that opened the menu, over its own button or target.
    if ((target->getFlags2() & WidgetFlags2::HoverChain) && hovered) {
        handled = true;
        return;
    }
    // The release of the press that opened the popup, over the target that the opening left unhovered.
    if (isSelfOrLogicalAncestor(target, widget) && (!hovered || isSelfOrLogicalAncestor(target, hovered)))
        return;
    if (capturedOverUnselectableRow()) return;
    // A release elsewhere ends the menu, unless the list scrolls (its bar may have been dragged out).
    const ScrollInfo scroll = list.getScrollInfo();
    if (!scroll.canScrollX() && !scroll.canScrollY()) QZBaseWindow::close(this);
    if (isSelfOrAncestor(&list, widget)) handled = true;
}

bool QZMenuWindow::capturedOverUnselectableRow() const {
    QZWidget* captured = QZWidget::getCapturedWidget();
    if (!captured) return false;
    // Climbs from the captured widget to the nearest list view, which need not be this menu's own,
    // and lets the item there decide. Without a capture or a list view the answer is false.
    for (QZWidget* w = captured; w; w = w->getParent()) {
        auto* view = typedCast<QZListViewVirtual>(w);
        if (!view) continue;
        const ItemIndex item = view->itemAtWidget(captured);
        return item.isValid() && (item.source->itemFlags(item) & ItemFlags::kUnselectableMask);
    }
    return false;
}

void QZMenuWindow::onGlobalWidgetEvent(QZWidget* widget, const WidgetEvent& event, bool& handled) {
    if (!widget || isDyingHere() || isClosing()) return;
    const uint32_t type = event.type;
    QZWidget* target = getTarget();
    if (isKeyEvent(type)) {
        // Only keys aimed at the list are taken over. The copy sent below passes through here
        // again and is let through by forwardingKeys, which also tells SubMenuTimers that the
        // highlight moved by key.
        if (event.target != &list || forwardingKeys || event.specialKey == kMenuTabKey) return;
        FlagScope forward(this, forwardingKeys);
        FlagScope own(this, ownDispatch);
        WidgetEvent copy = event;
        dispatchEvent(&list, copy);
        handled = true;
        return;
    }
    switch (type) {
    case EventType::MouseDown:
        // Pressing the menu's own button closes the menu, and the event is marked as handled so
        // that the same press does not go on to the button.
        if (typedCast<QZMenuButton>(widget) && target && isSelfOrAncestor(target, widget)) {
            QZWidget::setPointerDragged(true);
            QZBaseWindow::close(this);
            handled = true;
            return;
        }
        [[fallthrough]];
    case EventType::Wheel:
    case EventType::ContextMenu:
        if (isRelatedWidget(widget)) return;
        if ((getOptions() & PopupWindowOptions::TargetInside) && target &&
            isSelfOrLogicalAncestor(target, widget))
            return;
        // Outside the menu, the wheel is swallowed and the menu stays open. A press or context
        // menu request closes it but is not marked as handled, so it can still act on the widget
        // under it.
        if (type == EventType::Wheel) {
            handled = true;
        } else {
            QZBaseWindow::close(this);
        }
        return;
    case EventType::MouseUp:
        onGlobalMouseUp(widget, handled);
        return;
    case EventType::TouchDown:
    case EventType::TouchUp:
    case EventType::TouchMove:
        if (!isRelatedWidget(widget)) handled = true;
        return;
    case EventType::MouseMove: {
        // A press held over a row that cannot be chosen (a separator, a disabled row) changes nothing.
        if (capturedOverUnselectableRow()) return;
        QZWidget* hovered = QZWidget::getHoveredWidget();
        auto* button = typedCast<QZMenuButton>(hovered);
        auto* ownButton = typedCast<QZMenuButton>(target);
        QZWidget* captured = QZWidget::getCapturedWidget();
        // Sliding along a menu bar: from a first menu, hovering another button of the same group
        // opens that button's menu. Group 0 is excluded because two buttons without a group would
        // otherwise count as belonging together.
        if (button && button != target && !parentMenu() && ownButton && ownButton->groupId != 0 &&
            button->groupId == ownButton->groupId) {
            if (captured) {
                reroutePointer(widget, event, handled);
                return;
            }
            button->setValue(1);
            WidgetEvent menu(EventType::Menu);
            dispatchEvent(button, menu);
            handled = true;
            return;
        }
        // A press that began outside (on the menu's button) and moves over the rows: the pointer is handed
        // to the rows, so that releasing it over one chooses that row.
        QZWidget* content = list.getContentWidget();
        if (captured && hovered && hovered != captured && !(list.getFlags2() & WidgetFlags2::PressChain) &&
            isSelfOrAncestor(content, hovered)) {
            // Set before the row is checked, so entering over a separator also counts as dragging
            // in, although the pointer is not handed over until a row that can be chosen lies
            // under it.
            draggingIn = true;
            const ItemIndex under = list.itemAtWidget(hovered);
            if (!under.isValid() || (under.source->itemFlags(under) & ItemFlags::kUnselectableMask)) return;
            reroutePointer(widget, event, handled);
            return;
        }
        const ItemIndex c = currentItem();
        // The pointer has left the menu for another widget, so the highlight is cleared. It stays
        // while a sub-menu is open or about to open, since the pointer may be on its way there,
        // and in the mode that forbids an empty selection.
        if (list.getSelectOnHover() && hovered && c.isValid() && !subMenu &&
            !getMessageByID(SubMenuMessages::Open) && !(flags2 & WidgetFlags2::HoverChain) &&
            list.getSelectMode() != ItemSelectMode::SingleNoDeselect)
            list.selectItemIfAllowed(ItemIndex(), SelectReasonHover);
        return;
    }
    case EventType::Menu:
        // This is how the old menu goes away when stepMenuBar or the slide along the bar opens
        // another: neither closes it, but the Menu event they send to the other button arrives
        // here.
        if (event.target != target && typedCast<QZMenuButton>(target) && event.target != this)
            QZBaseWindow::close(this);
        return;
    default:
        return;
    }
}

void QZMenuWindow::onGlobalFocusChanged(QZWidget* widget, bool gained, int32_t) {
    if (busyCount > 0 || isDyingHere() || isClosing()) return;
    QZWidget* target = getTarget();
    if (gained) {
        if (!widget || isRelatedWidget(widget)) return;
        if (target && isSelfOrLogicalAncestor(target, widget)) return;
        // A sub-menu leaves the decision to the first menu, which applies the same test to the
        // focus and takes the chain with it.
        if (parentMenu()) return;
        QZBaseWindow::close(this);
        return;
    }
    // The focus left this menu and went nowhere, so the whole chain ends from its first menu.
    if (widget && isSelfOrAncestor(this, widget) && !QZWidget::getFocusedWidget())
        QZBaseWindow::close(rootMenu());
}

void QZMenuWindow::onViewportChanged(Viewport* current, Viewport* previous) {
    QZWidget* target = getTarget();
    ViewportManager& viewports = currentViewportManager();
    if (target && viewports.supportsPlatformWindows()) {
        if (!current) return QZPopupWindow::onViewportChanged(current, previous);
        // With platform windows, the menu stays open when the new viewport shows the target, this
        // menu or a related one, recognised by the menu window that is the first child of its
        // root. Any other viewport closes it. Without platform windows only a menu that has no
        // target closes.
        if (current == viewports.findViewportOfWidget(target) ||
            current == viewports.findViewportOfWidget(this))
            return;
        QZWidget* root = current->root;
        auto* menu = root ? typedCast<QZMenuWindow>(root->firstChild()) : nullptr;
        if (menu && isRelatedWidget(menu)) return;
    }
    if (!target || viewports.supportsPlatformWindows()) QZBaseWindow::close(this);
}

} // namespace qz
