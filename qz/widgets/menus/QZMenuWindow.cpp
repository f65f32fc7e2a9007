// The menu window: its list, popping up, sub-menus, the highlight's timers and re-sent Changed events,
// layout with the fit-content width, and its end.
#include "qz/widgets/menus/QZMenuWindow.h"

#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/MenuFitContent.h"
#include "qz/widgets/SubMenuTimers.h"
#include "qz/widgets/menus/EventBlockScope.h"
#include "qz/widgets/menus/QZMenuButton.h"

namespace qz {

namespace {

// Runs a popup that shows one level of an item source in an embedded list and chains further menus
// off its rows. popup() fills the list and places the window; a chosen row either opens a sub-menu
// or posts a message to the first menu, which then closes. A highlight change first puts the
// parent menu back on the row it was opened from, then is re-sent from the first menu towards the
// target. busyCount holds off closing on focus changes during such steps. Handlers run along the
// way can delete a window, hence the safe pointers tested after such calls.
constexpr QZID kSubMenuId = jx::hashId("submenu");
constexpr QZID kMenuListClass = jx::hashId("menu-list");
constexpr uint32_t kGravityAll = 15;
constexpr int32_t kUnrestricted = 30000;

} // namespace

QZMenuWindow::QZMenuWindow(QZWidget* target, QZID windowId, uint32_t options)
    : QZPopupWindow(target, options) {
    setRect({0, 0, 300, 10000});
    id = windowId;
    fitContent = currentDefaults().menuFitContent != 0;
    list.setScrollAxisX(
        {ScrollbarMode::Off, AlignContent::Start, AdaptContent::All, AdaptToContent::All, false, false});
    list.setScrollAxisY(
        {ScrollbarMode::Auto, AlignContent::Start, AdaptContent::None, AdaptToContent::All, false, false});
    list.changeFlags(WidgetFlags::Focusable, 0);
    list.setGravity(kGravityAll);
    list.setSelectOnHover(true);
    list.setKeyCycle(true);
    list.setOverflowFadeout(false);
    list.setShowHeader(false);
    list.setClickMode(ListClickMode::Click);
    list.setStickToTop(true);
    list.setSelectMode(ItemSelectMode::Single);
    list.setConsumeArrows(false);
    list.changeFlags(0, WidgetFlags::KeyClick);
    list.addCssClass(kMenuListClass);
    insertChildRelative(&list, ChildRelation::Before, nullptr, 0);
    list.setOuterRect(getPaddingRect());
    // The callback holds a plain pointer to the window, which is valid as long as the list is,
    // because the list is a member of that window.
    list.setActivationCallback([this](QZListViewVirtual* view, const ItemIndex& item, bool doubleClick) {
        onItemActivated(view, item, doubleClick);
    });
    changeFlags(WidgetFlags::IgnoreDirectInput, 0);
}

// The list is a member, so it is destroyed before the base class destructor runs. It must
// therefore leave the child list here, or the base would still refer to a destroyed child.
QZMenuWindow::~QZMenuWindow() {
    deleteAllMessages();
    if (list.getParent() == this) removeChild(&list, 0);
    list.setItemSource(nullptr, ItemIndex(), nullptr);
    subMenuItem.release();
    subMenu.reset();
}

// --- Content.

void QZMenuWindow::setSource(ItemSource* source, const ItemIndex& root) {
    // An invalid root with the same non-null source means "keep the root in use", so the call does
    // nothing, even if the list shows the children of a deeper item. With a null source the given
    // root itself is compared.
    if (list.getSource() == source &&
        list.rootIndex() == (root.isValid() || !source ? root : list.rootIndex()))
        return;
    list.setItemSource(source, root, nullptr);
}

ItemSource* QZMenuWindow::getSource() const {
    return list.getSource();
}

ItemIndex QZMenuWindow::currentItem() const {
    return list.currentItem.index();
}

int32_t QZMenuWindow::rowCount() const {
    ItemSource* source = list.getSource();
    return source ? source->childCount(list.rootIndex()) : 0;
}

void QZMenuWindow::selectItem(const ItemIndex& item, SelectReason reason, bool scroll) {
    // Selecting an item sends a Changed event whose handlers may delete this menu, so the list is
    // touched again only if the window survived.
    WidgetSafePtrT<QZWidget> alive(this);
    list.selectItemIfAllowed(item, reason);
    if (alive && scroll) list.scrollToCurrentItem();
}

void QZMenuWindow::selectRow(int32_t row, bool scroll) {
    ItemSource* source = list.getSource();
    if (!source) return;
    selectItem(source->child(row, list.rootIndex()), SelectReasonUnknown, scroll);
}

void QZMenuWindow::setValue(int64_t row) {
    selectRow(int32_t(row), true);
}

int64_t QZMenuWindow::getValue() const {
    return list.getValue();
}

bool QZMenuWindow::hasSubMenuContent(const ItemIndex& item) const {
    // An item can lead to a sub-menu in two ways: it has a source of its own, or it has children
    // in the source it belongs to. openSubMenu tells the two apart in the same order.
    return item.isValid() && (item.source->itemSubmenu(item) || item.source->hasChildren(item));
}

// --- The chain.

QZMenuWindow* QZMenuWindow::parentMenu() const {
    return typedCast<QZMenuWindow>(findActivatingParent(false));
}

QZMenuWindow* QZMenuWindow::rootMenu() {
    QZMenuWindow* menu = this;
    while (QZMenuWindow* parent = menu->parentMenu())
        menu = parent;
    return menu;
}

bool QZMenuWindow::isInMenuChain(const QZWidget* widget) const {
    if (!widget) return false;
    if (isSelfOrAncestor(this, widget)) return true;
    const QZMenuWindow* parent = parentMenu();
    return parent && parent->isInMenuChain(widget);
}

bool QZMenuWindow::isRelatedWidget(const QZWidget* widget) const {
    if (!widget) return false;
    if (isInMenuChain(widget)) return true;
    // Looks for menus opened from this one. The nearest menu around the widget decides: with A
    // opening B and B opening C, a widget in C is not in A's chain, but C's chain runs C, B, A and
    // so contains A, which makes the widget related to A.
    for (const QZWidget* w = widget; w; w = w->getParent()) {
        if (const auto* menu = typedCast<QZMenuWindow>(w)) return menu->isInMenuChain(this) && menu != this;
    }
    return false;
}

QZMenuWindow* QZMenuWindow::createSubMenu(QZWidget* subTarget, QZID subId) {
    return new QZMenuWindow(subTarget, subId, 0);
}

// Looks one level up as well, because a sub-menu is of no more use once the menu that opened it is
// ending.
bool QZMenuWindow::isDyingHere() const {
    if (isDyingInTree()) return true;
    const QZMenuWindow* parent = parentMenu();
    return parent && parent->isDyingInTree();
}

// --- Popping up.

bool QZMenuWindow::popupContextMenu(QZWidget* target, QZID id, ItemSource* source, jx::Vec2T<int32_t> point) {
    auto* menu = new QZMenuWindow(target, id, 0);
    PopupShowRequest request;
    request.source = source;
    request.anchor = target;
    request.x = point.x;
    request.y = point.y;
    // popup() can end with the menu already deleted, so the pointer is tested before the menu is
    // asked whether it was placed.
    WidgetSafePtrT<QZMenuWindow> alive(menu);
    const bool shown = menu->popup(request);
    if (alive && !menu->getParent() && !menu->getViewportHandle())
        delete menu; // never placed: nobody owns it
    return shown;
}

bool QZMenuWindow::popup(const PopupShowRequest& request) {
    if (request.passInputThrough) setPopupOptions(getOptions() | PopupWindowOptions::PassInputThrough);
    // A raised count makes onGlobalFocusChanged ignore the focus moves that showing the menu
    // causes. The early returns below do not lower it, since the object holding it is gone by
    // then.
    ++busyCount;
    WidgetSafePtrT<QZWidget> alive(this);
    QZWidget* target = getTarget();
    {
        EventBlockScope block(target);
        list.setVisibleRowCount(request.visibleRows);
        // The list measures a row count only while its height does not follow the content.
        ScrollAxisOptions y = list.getScrollAxisY();
        y.adaptToContent = request.visibleRows > 0 ? AdaptToContent::None : AdaptToContent::All;
        list.setScrollAxisY(y);
        setSource(request.source, request.root);
        if (request.selectRow >= 0 && request.source) {
            // setSource may have kept the root of an earlier showing when the request names none,
            // so the row is looked up under the root the list really uses.
            const ItemIndex root = request.root.isValid() ? request.root : list.rootIndex();
            list.selectItemIfAllowed(request.source->child(request.selectRow, root), SelectReasonUnknown);
        }
    }
    if (!alive) return false;
    PopupShowRequest placed = request;
    placed.maxWidth =
        MenuFitContent::resolveMaxWidth(request.maxWidth, currentDefaults().menuMaxWidth, getDpiRatio());
    // The menu only grows while it is open; starting from zero lets a new showing be narrower than
    // the one before.
    widestSeen = 0;
    const bool shown = show(placed);
    if (!alive) return false;
    if (request.focusList) {
        EventBlockScope block(target);
        QZWidget::setFocus(&list, FocusReason::None, false);
    }
    if (!alive) return false;
    --busyCount;
    // Drops the hover from a widget the menu has nothing to do with. Menu buttons, widgets of
    // related menus and widgets strictly inside the target keep it; the target itself, unless it
    // is a menu button, loses it. onGlobalMouseUp allows for that when the opening press is
    // released.
    QZWidget* hovered = QZWidget::getHoveredWidget();
    if (shown && hovered && !typedCast<QZMenuButton>(hovered) && !isRelatedWidget(hovered) &&
        !(target && hovered != target && isSelfOrAncestor(target, hovered)))
        QZWidget::setHoveredWidget(nullptr, 0);
    return shown;
}

// --- Activation and sub-menus.

void QZMenuWindow::onItemActivated(QZListViewVirtual*, const ItemIndex& item, bool) {
    if (isDyingHere()) return;
    if (hasSubMenuContent(item)) {
        ++busyCount;
        openSubMenu(true);
        --busyCount;
        return;
    }
    QZMenuWindow* root = rootMenu();
    // The whole chain closes through its first menu, and by message, so the menus still exist when
    // this callback returns to the list. Until the message arrives the raised count keeps a focus
    // change from closing the first menu early; onMessageReceived lowers it again.
    ++root->busyCount;
    root->postMessage(MenuMessages::CloseFirstMenu);
}

void QZMenuWindow::openSubMenu(bool byKeyboard) {
    if (isDyingHere()) return;
    // An explicit call overrides whatever the hover timers had scheduled; a pending close would
    // otherwise end the sub-menu opened here.
    deleteMessage(SubMenuMessages::Close);
    deleteMessage(SubMenuMessages::Open);
    ItemSource* source = list.getSource();
    if (!source) return;
    const ItemIndex item = currentItem();
    if (!item.isValid()) return;
    // An item's own source is shown from its top, so contentRoot stays invalid. Otherwise this
    // menu's source is reused, with the item as the root whose children are listed.
    ItemSource* contentSource = item.source->itemSubmenu(item);
    ItemIndex contentRoot;
    if (!contentSource) {
        if (!item.source->hasChildren(item)) return;
        contentSource = source;
        contentRoot = item;
    }
    // The list is virtual, so an item may have no row widget at the moment. Without one there is
    // nothing to anchor the sub-menu to.
    QZWidget* row = list.getContainer().rowForIndex(item);
    if (!row) return;
    if (QZMenuWindow* open = subMenu.get()) {
        // Asking again for the row whose sub-menu is already open leaves it alone; for another
        // row, or a sub-menu that is ending, the old one is closed first.
        if (subMenuItem.index() == item && !open->isDyingInTree()) return;
        QZBaseWindow::close(open);
        subMenu.reset();
        subMenuItem.release();
    }
    QZMenuWindow* sub = createSubMenu(row, kSubMenuId);
    subMenu.set(sub);
    subMenuItem.assign(item);
    QZBaseWindow::setOwner(sub, this);
    sub->subMenuGap = subMenuGap;
    sub->setDefaultDistance(subMenuGap);
    savedSelectMode = list.getSelectMode();
    // In this mode the mouse-move rule in onGlobalWidgetEvent does not clear the highlight, so the
    // opening row stays marked while the pointer is away from this menu.
    list.setSelectMode(ItemSelectMode::SingleNoDeselect);
    PopupShowRequest request;
    request.side = 2;
    request.source = contentSource;
    request.root = contentRoot;
    request.visibleRows = list.getVisibleRowCount();
    // popup() preselects a row only for values from 0 up: the keyboard starts on the first row,
    // while a hover opens the sub-menu without choosing one.
    request.selectRow = byKeyboard ? 0 : -1;
    request.focusList = true;
    WidgetSafePtrT<QZMenuWindow> alive(sub);
    sub->popup(request);
    if (alive) sub->updatePlacement(false);
}

void QZMenuWindow::closeSubMenu() {
    deleteMessage(SubMenuMessages::Close);
    // A sub-menu that is already ending, or whose parent menu is, must not be closed a second
    // time.
    if (QZMenuWindow* open = subMenu.get(); open && !open->isDyingHere()) QZBaseWindow::close(open);
    // Taken before the references are cleared. With no sub-menu there is no saved mode to put
    // back, and writing one would overwrite a mode set since by setKeepSelection.
    const bool wasOpen = !subMenuItem.isEmpty() || subMenu;
    subMenu.reset();
    subMenuItem.release();
    if (wasOpen) list.setSelectMode(savedSelectMode);
}

void QZMenuWindow::onMessageReceived(Message& message) {
    if (message.id == SubMenuMessages::Open) {
        openSubMenu(false);
    } else if (message.id == SubMenuMessages::Close) {
        closeSubMenu();
    } else if (message.id == MenuMessages::CloseFirstMenu) {
        // Balances the count raised in onItemActivated, which is the sender of this message.
        --busyCount;
        QZBaseWindow::close(this);
    }
}

// --- Highlight.

bool QZMenuWindow::onCurrentItemChanged(const WidgetEvent& event) {
    WidgetSafePtrT<QZMenuWindow> alive(this);
    const ItemIndex c = currentItem();
    MenuHighlight highlight = MenuHighlight::None;
    if (hasSubMenuContent(c)) {
        QZMenuWindow* open = subMenu.get();
        highlight = open && !open->isDyingInTree() && subMenuItem.index() == c ? MenuHighlight::OpenSubMenuRow
                                                                               : MenuHighlight::SubMenuRow;
    } else if (c.isValid()) {
        highlight = MenuHighlight::PlainRow;
    }
    if (QZMenuWindow* parent = parentMenu(); parent && parent->subMenu.get() == this) {
        // The event carries its reason as a hashed name. The table is in the order of the
        // SelectReason values, so the index of the match is the reason: the hover name matches at
        // index 3 and gives SelectReason(3). An unmatched id stays SelectReasonUnknown.
        static const QZID kReasons[] = {
            jx::hashId("SelectReasonUnknown"),       jx::hashId("SelectReasonKey"),
            jx::hashId("SelectReasonClick"),         jx::hashId("SelectReasonHover"),
            jx::hashId("SelectReasonItemsInserted"), jx::hashId("SelectReasonItemsRemoved"),
            jx::hashId("SelectReasonItemsSorted"),   jx::hashId("SelectReasonItemsLoaded")};
        SelectReason reason = SelectReasonUnknown;
        for (int32_t r = 0; r < 8; ++r)
            if (kReasons[r] == event.id) reason = SelectReason(r);
        // While the user moves through a sub-menu, the parent may have lost its highlight or moved
        // it to another row; this puts it back on the row the sub-menu belongs to.
        parent->list.selectItemIfAllowed(parent->subMenuItem.index(), reason);
        if (!alive) return true;
    }
    SubMenuTimers::onHighlightChanged(*this, highlight, forwardingKeys, currentDefaults());
    QZMenuWindow* root = rootMenu();
    WidgetSafePtrT<QZMenuWindow> rootAlive(root);
    // Handlers of the re-sent event may move the focus, and the first menu must not close in the
    // middle of the dispatch. The check skipped meanwhile is made up for below with whatever
    // widget has the focus then.
    ++root->busyCount;
    ownDispatch = true;
    WidgetEvent copy = event;
    // Changes caused by a pointer that reroutePointer hands over are reported as hovering,
    // whatever reason the list gave.
    if (hoverMove && list.getSelectOnHover()) copy.id = jx::hashId("SelectReasonHover");
    dispatchEvent(root, copy);
    if (alive) ownDispatch = false;
    if (rootAlive) {
        --root->busyCount;
        root->onGlobalFocusChanged(QZWidget::getFocusedWidget(), true, 0);
    }
    return true;
}

// --- Layout and placement.

void QZMenuWindow::updateFitContentWidth() {
    if (!fitContent || isDyingInTree() || !getRoot() || getRoot() == this) return;
    // Measures the list against practically unlimited space, so that the preferred width comes
    // from the content and not from the present window.
    const int32_t preferred = list.getSizeConstraints(packAvailable(kUnrestricted, kUnrestricted)).prefWidth;
    widestSeen =
        MenuFitContent::grow(widestSeen, preferred, placement.maxWidth, getRect().w, list.getPaddingRect().w);
    LayoutParams params = list.getLayoutParams() ? *list.getLayoutParams() : LayoutParams{};
    const int32_t current = params.minWidth == kUnsetSize ? 0 : params.minWidth;
    const int32_t minWidth = MenuFitContent::minWidth(widestSeen, current, getDpiRatio());
    // The parameters are written only for a changed width, so a layout that has settled is not
    // disturbed by its own measuring.
    if (minWidth != current) {
        params.minWidth = minWidth;
        list.setLayoutParams(params);
    }
}

int32_t QZMenuWindow::invalidateLayoutLevel(int32_t level) {
    // Only marks the placement; the next onLayout carries it out. Changes that arise from placing
    // the window itself are ignored through replacing, or each placement would ask for another.
    if (level >= 3 && getParent() && !replacing) placementDirty = true;
    return QZPopupWindow::invalidateLayoutLevel(level);
}

void QZMenuWindow::onLayout(const LayoutArea& area, bool force, bool transformed) {
    updateFitContentWidth();
    if (placementDirty) {
        placementDirty = false;
        replacing = true;
        updatePlacement(true);
        replacing = false;
    }
    QZPopupWindow::onLayout(area, force, transformed);
    // The rows have their final positions only after the base layout. If the first one has moved,
    // the sub-menu is placed again; lastCrossOffset holds the negated distance, hence the minus
    // sign.
    if (parentMenu() && !(settings & WindowSettings::NoAnimation) && -firstRowOffset() != lastCrossOffset) {
        replacing = true;
        updatePlacement(false);
        replacing = false;
    }
}

// Adds up the positions and child offsets from the first row up to, but not including, this
// window, so scrolling and nested containers count too. With no row yet, the top of the list's
// padding area stands in.
int32_t QZMenuWindow::firstRowOffset() {
    QZWidget* row = list.getContainer().rowAt(0);
    if (!row) return list.getRect().y + list.getPaddingRect().y;
    int32_t offset = 0;
    for (QZWidget* w = row; w && w != this; w = w->getParent())
        offset += w->getRect().y + w->getChildOffset().y;
    return offset;
}

void QZMenuWindow::updatePlacement(bool keep) {
    bool changed = false;
    if (parentMenu() && !(settings & WindowSettings::NoAnimation)) {
        // A sub-menu is shifted by the distance to its first row, to line that row up with the one
        // it opened from. With the first row 6 below the window's top the shift is -6; if the last
        // value was 0, that counts as a change and the old placement is not kept, even when keep
        // is true.
        const int32_t offset = -firstRowOffset();
        changed = offset != lastCrossOffset;
        placement.shift = offset;
        lastCrossOffset = offset;
    }
    QZPopupWindow::updatePlacement(keep && !changed);
}

bool QZMenuWindow::animateShow() {
    if (settings & WindowSettings::NoAnimation) return false;
    return QZPopupWindow::animateShow();
}

bool QZMenuWindow::animateHide() {
    if (settings & WindowSettings::NoAnimation) return false;
    return QZPopupWindow::animateHide();
}

void QZMenuWindow::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZPopupWindow::onPaddingRectChanged(oldPaddingRect);
    list.addCssClass(kMenuListClass);
}

// --- The end.

void QZMenuWindow::onDie() {
    list.changeFlags(WidgetFlags::IgnoreInput, 0);
    // Focus and capture are noted before the base class ends the popup, because the decisions
    // after that call depend on how things stood before it.
    const bool focusWithin = (flags2 & WidgetFlags2::FocusChain) && QZWidget::getFocusedWidget();
    const bool captureWithin = (flags2 & WidgetFlags2::PressChain) && QZWidget::getCapturedWidget();
    QZPopupWindow::onDie();
    deleteAllMessages();
    QZMenuWindow* parent = parentMenu();
    if (focusWithin && parent && !parent->isDyingInTree()) {
        // Closing a sub-menu returns the keyboard to the menu it came from, and setting the list's
        // value to itself selects its current row anew.
        QZWidget::setFocus(&parent->list, FocusReason::None, false);
        parent->list.setValue(parent->list.getValue());
    }
    QZWidget* target = getTarget();
    if (captureWithin && target) QZWidget::setCapturedWidget(target, 1, false);
    if (auto* button = typedCast<QZMenuButton>(target)) {
        button->setValue(0);
        QZWidget::setShowFocus(false);
    }
    if (focusWithin && !parent) returnFocusFromDyingMenu();
}

// Taken out of the tree for good without dying first: the focus inside must still go back.
void QZMenuWindow::onRemovedFromParent(uint32_t info) {
    if (info == 0) returnFocusFromDyingMenu();
    QZPopupWindow::onRemovedFromParent(info);
}

void QZMenuWindow::returnFocusFromDyingMenu() {
    // Does nothing when the focus is outside this menu, so a closing menu does not take it away
    // from a widget the user has moved to.
    if (!(flags2 & WidgetFlags2::FocusChain) || !QZWidget::getFocusedWidget()) return;
    QZWidget::setFocus(getFocusReturnWidget(), FocusReason::PopupClosed, false);
}

} // namespace qz
