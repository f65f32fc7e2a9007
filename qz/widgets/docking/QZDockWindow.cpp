// The dock window's docking state and operations (dock into a layout, beside or onto a window, undock),
// the container window, the undock placeholder and wrapping a floating window into a container window.
#include "qz/widgets/docking/QZDockWindow.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/Viewport.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/QZTabContainer.h"
#include "qz/widgets/docking/QZDockTabContainer.h"

#include <cmath>

namespace qz {

namespace {

// setDocked swaps between these two pairs. Both setting masks are OR-ed in, so they can only
// switch settings on; whatever must go off is cleared separately there. The one bit of 0x3C that
// 0x1F lacks is 0x20, the docked flag.
constexpr uint32_t kDockedGravity = 15;
constexpr uint32_t kGravityFloating = 5;
constexpr uint32_t kDockedSettings = 0x3C;   // close and maximise buttons, can activate, docked
constexpr uint32_t kFloatingSettings = 0x1F; // title, resizable, close and maximise buttons, can activate

struct Padding {
    int32_t left, top, right, bottom;
};

// The window's padding, chrome (the title) included.
Padding paddingOf(const QZWidget* w) {
    const jx::RectT<int32_t> r = w->getRect();
    const jx::RectT<int32_t> p = w->getPaddingRect();
    return {p.x, p.y, r.w - p.x - p.w, r.h - p.y - p.h};
}

bool isDockTabPage(QZWidget* w) {
    return getDockTabContainer(w) != nullptr;
}

// The ratio of the pointer along the span; 0 for a span without room.
double grabRatio(int32_t position, int32_t span) {
    return span > 0 ? double(position) / double(span) : 0.0;
}

} // namespace

QZDockWindow::QZDockWindow() = default;

QZDockWindow::~QZDockWindow() {
    clearDropUi();
    hideContainerEdgeButtons();
}

QZID QZDockWindow::getClassID() const {
    return jx::hashId("QZWindow");
}

jx::ImmutableString QZDockWindow::getClassNameString() const {
    return jx::ImmutableString::fromLiteral("QZWindow");
}

// Does nothing while the window sits in a layout or a tab group, so the last floating rect
// survives docking and undock can take its size from it.
void QZDockWindow::rememberFloatingRect() {
    QZWidget* parent = getParent();
    if (parent && parent == getRoot()) floatingRect = getRect();
}

bool QZDockWindow::canDock() const {
    if (!dockable) return false;
    const Viewport* viewport = getViewport();
    // A window without a viewport passes, since there is no modal flag to test.
    return !viewport || !(viewport->flags & ViewportFlags::Modal);
}

bool QZDockWindow::acceptsWindow(QZDockWindow* window) {
    if (!window || (settings & WindowSettings::Maximized) || !window->canDock() || !acceptsDocking)
        return false;
    if (!docked) return true;
    // A docked target must sit directly in a split layout or be a page of a tab container, because
    // dockTo needs one of those to place the newcomer.
    return isDockSubLayout(getParent()) || isOfType<QZTabContainerContentRoot>(getParent());
}

bool QZDockWindow::acceptsSide(int32_t, QZDockWindow*) {
    return !(settings & WindowSettings::Maximized) && acceptsDocking;
}

// Flips the flag, settings and gravity together; a call that changes nothing returns early.
// Docking leaves the title bar setting as it was, while floating forces both title and resizing
// back on. The padding can change with the settings, which is why undock measures it before and
// after this call.
void QZDockWindow::setDocked(bool on) {
    if (docked == on) return;
    docked = on;
    if (on) {
        setWindowSettings((settings & ~WindowSettings::Resizable) | kDockedSettings);
        setGravity(kDockedGravity);
    } else {
        setWindowSettings((settings & ~WindowSettings::Docked) | kFloatingSettings);
        setGravity(kGravityFloating);
    }
    invalidate(3, true);
}

// Has an effect only in a split layout; a tab page has a content root as parent and is left alone.
void QZDockWindow::showDocked(bool show) {
    auto* parent = typedCast<QZDockSubLayout>(getParent());
    if (!show || !parent) return;
    // A window that is the only child of a layout with auto-delete Zero is shown by animating that
    // layout, so the whole strip opens rather than the window inside it.
    const bool ownStrip = parent->getChildCount() == 1 && parent->autoDelete == DockAutoDelete::Zero;
    showInLayoutAnimated(ownStrip ? static_cast<QZWidget*>(parent) : this);
}

// Has to run before the window leaves its parent: the floating rect is recorded only while the
// root is still the parent, and the activity is read before the deactivation clears it. The caller
// keeps the answer and hands it to finishDocking.
bool QZDockWindow::beginDocking(QZWidget* target) {
    const bool wasActive = isActive();
    rememberFloatingRect();
    QZBaseActivatingWidget::deactivate(this, DeactivateFlags::BelowFirst);
    if (getViewport() && target) moveOwnedWindowsInto(target->getRoot());
    return wasActive;
}

// Call it once the window is in its new place, since showDocked picks what to animate from the
// current parent.
void QZDockWindow::finishDocking(bool wasActive) {
    if (wasActive) QZBaseActivatingWidget::activate(this, ActivateFlags::RestoreFocus, FocusReason::None);
    if (Viewport* viewport = QZWidget::getViewport()) currentViewportManager().raiseViewport(viewport);
    showDocked(true);
}

void QZDockWindow::dockInto(QZWidget* target, int32_t relation, QZWidget* reference) {
    if (!canDock() || !target) return;
    const bool wasActive = beginDocking(target);
    // Removing and adding run widget hooks that may destroy this window, so the guard is tested
    // after each of them before a member is touched again.
    WidgetSafePtrT<QZDockWindow> guard(this);
    if (QZWidget* parent = getParent()) parent->removeChild(this, 0);
    if (!guard) return;
    fadeInDockChain(target);
    target->addChildRelative(this, relation, reference, 0);
    if (!guard) return;
    // The scope lasts to the end of the method, so both the activation and showDocked run inside
    // it.
    AnimationSuspendScope suspended(true);
    if (wasActive) QZBaseActivatingWidget::activate(this, ActivateFlags::RestoreFocus, FocusReason::None);
    showDocked(true);
}

void QZDockWindow::dockIntoContainer(QZDockContainer* container) {
    if (container) dockInto(&container->mainLayout, ChildRelation::Before, nullptr);
}

// The target's surroundings choose the path: a plain window in a split layout gets a neighbour or
// becomes a tab group, a tab page leads to its group, and a target in neither is first wrapped in
// a container window. False is returned only before anything has changed; from beginDocking on the
// answer is true, even if this window dies on the way.
bool QZDockWindow::dockTo(QZWidget* target, int32_t side) {
    auto* targetWindow = typedCast<QZDockWindow>(target);
    if (!canDock() || !target) return false;
    if (targetWindow && !targetWindow->acceptsDrop(side, this)) return false;
    const bool wasActive = beginDocking(target);
    WidgetSafePtrT<QZDockWindow> guard(this);
    WidgetSafePtrT<QZWidget> targetGuard(target);
    QZDockSubLayout* layout = getParentDockSubLayout(target);
    QZDockTabContainer* group = getDockTabContainer(target);

    // A container window whose root holds just a tab group hands over that group's pages one by
    // one. With any child count other than one it cannot become a single tab, so a drop on the
    // centre turns into docking on the right.
    QZDockTabContainer* carried = nullptr;
    if (auto* self = typedCast<QZDockContainerWindow>(this)) {
        QZDockSubLayout& inner = self->rootLayout;
        if (inner.getChildCount() == 1)
            carried = typedCast<QZDockTabContainer>(inner.firstChild());
        else if (side == DockSide::Centre)
            side = DockSide::Right;
    }

    // Wrapping moves the target into the wrapper's root layout, so the code below can treat it
    // like a window that was docked from the start.
    if (!layout && !group) {
        QZDockContainerWindow* wrapper = wrapInContainerWindow(target);
        if (!wrapper || !guard) return true;
        layout = &wrapper->rootLayout;
    }
    if (layout && !group) {
        QZWidget* t = targetGuard.get();
        if (side == DockSide::Centre && layout->getChildCount() > 0 && t) {
            // The new group takes the target's slot in the layout, then the target becomes its
            // first page and this window joins after it. The target's removal is flagged temporary
            // because it gets a new parent straight away.
            group = new QZDockTabContainer;
            layout->replaceChild(group, t, kInvokeTemporary);
            if (auto* tw = typedCast<QZDockWindow>(t))
                QZDockTabContainer::addTab(group, tw);
            else
                group->addChildRelative(t, ChildRelation::Before, nullptr, 0);
            return joinTabGroup(group, carried, layout, wasActive);
        }
        if (side == DockSide::Centre) {
            fadeInDockChain(layout);
            // An empty layout, such as the root of an empty container window, has nothing to share
            // a tab group with, so the window becomes its first plain child.
            if (layout->getChildCount() == 0) {
                undock(true, {0, 0});
                if (!guard) return true;
                if (QZWidget* parent = getParent()) parent->removeChild(this, 0);
                if (!guard) return true;
                layout->addChildRelative(this, ChildRelation::Before, nullptr, 0);
            }
            if (guard && getParent()) finishDocking(wasActive);
            return true;
        }
        fadeInDockChain(layout);
        dockBeside(layout, t, side);
        if (guard && getParent()) finishDocking(wasActive);
        return true;
    }
    // A tab page: beside the whole group, or into it.
    if (side != DockSide::Centre) {
        // The group as a whole is the reference, not the page that was hit. If the group does not
        // sit in a split layout there is nothing to dock beside, and the window joins as a tab
        // below.
        if (auto* groupLayout = typedCast<QZDockSubLayout>(group->getParent())) {
            fadeInDockChain(groupLayout);
            dockBeside(groupLayout, group, side);
            if (guard && getParent()) finishDocking(wasActive);
            return true;
        }
    }
    return joinTabGroup(group, carried, layout, wasActive);
}

// Takes the window out of its present place first, then adds to the group one of three things: the
// pages of the carried group, the first window of a container window, or the window itself. In the
// first two cases the emptied container window dies.
bool QZDockWindow::joinTabGroup(QZDockTabContainer* group, QZDockTabContainer* carried,
                                QZDockSubLayout* layout, bool wasActive) {
    WidgetSafePtrT<QZDockWindow> guard(this);
    undock(true, {0, 0});
    if (!guard) return true;
    if (QZWidget* parent = getParent()) parent->removeChild(this, 0);
    if (!guard) return true;
    if (carried) {
        QZTabContainerContentRoot& pages = carried->getContent();
        for (QZWidget* page = pages.firstChild(); page;) {
            // Read before the removal, which unlinks the page from this list.
            QZWidget* next = page->nextInList();
            if (auto* window = typedCast<QZDockWindow>(page)) {
                pages.removeChild(window, kInvokeTemporary);
                QZDockTabContainer::addTab(group, window);
            }
            page = next;
        }
        if (guard) QZWidget::die(this);
        if (layout) fadeInDockChain(layout);
        return true;
    }
    if (auto* self = typedCast<QZDockContainerWindow>(this)) {
        if (auto* first = typedCast<QZDockWindow>(self->rootLayout.firstChild())) {
            self->rootLayout.removeChild(first, kInvokeTemporary);
            QZDockTabContainer::addTab(group, first);
        }
        QZWidget::die(this);
        if (guard) finishDocking(wasActive);
        return true;
    }
    QZDockTabContainer::addTab(group, this);
    if (guard) finishDocking(wasActive);
    return true;
}

// Adds the window directly when the layout already runs along the wanted axis or can still be
// turned because it has at most one child. Otherwise the reference is wrapped in a split of its
// own: docking below B in a side-by-side layout [A, B] gives [A, [B, this]], with the inner pair
// stacked.
void QZDockWindow::dockBeside(QZDockSubLayout* layout, QZWidget* reference, int32_t side) {
    WidgetSafePtrT<QZDockWindow> guard(this);
    const int32_t axis = dockSideAxis(side);
    const int32_t relation =
        (side == DockSide::Left || side == DockSide::Top) ? ChildRelation::Before : ChildRelation::After;
    if (layout->getChildCount() <= 1 || layout->getAxis() == axis || !reference ||
        reference->getParent() != layout) {
        WidgetSafePtrT<QZWidget> referenceGuard(reference);
        // A move within the same layout is flagged temporary, so that the layout does not collapse
        // under the window about to return to it.
        if (QZWidget* parent = getParent())
            parent->removeChild(this, parent == layout ? kInvokeTemporary : 0);
        if (!guard) return;
        // The removal may have collapsed the layout around the reference: dock beside it where it is now.
        if (QZDockSubLayout* current = getParentDockSubLayout(referenceGuard.get()))
            layout = current;
        else
            reference = nullptr;
        if (layout->getChildCount() <= 1) layout->setAxis(axis);
        // The layout found after the removal may run the other way and hold several children.
        // Starting again with it lets the reference be wrapped in a crossing split instead of
        // turning its siblings.
        if (layout->getAxis() != axis && reference) {
            dockBeside(layout, reference, side);
            return;
        }
        layout->setAxis(axis);
        layout->addChildRelative(this, relation, referenceGuard.get(), 0);
        return;
    }
    QZDockSubLayout* split = createDockSubLayout(DockAutoDelete::One);
    split->setAxis(axis);
    WidgetSafePtrT<QZWidget> referenceGuard(reference);
    // The split takes over the reference's slot before this window leaves, so the place is kept
    // even if the window comes out of the same layout.
    layout->replaceChild(split, reference, 0);
    undock(true, {0, 0});
    if (!guard) return;
    if (QZWidget* parent = getParent()) parent->removeChild(this, 0);
    if (!guard) return;
    AnimationSuspendScope suspended(true);
    // The reference goes in first, as the window is then placed before or after it.
    if (referenceGuard) split->addChildRelative(reference, ChildRelation::Before, nullptr, kInvokeTemporary);
    split->addChildRelative(this, relation, referenceGuard.get(), kInvokeTemporary);
}

// Keeps the content where it was on screen while the frame around it changes. Rect, padding,
// activity and grab point are all read first, because reparenting and setDocked alter them. During
// a title drag the window also returns to its remembered floating size, with the pointer at the
// same fraction of the title. The docking methods call it quietly, merely to leave the old place.
void QZDockWindow::undock(bool quiet, jx::Vec2T<int32_t> offset) {
    const jx::RectT<int32_t> r = getRootRect();
    const Padding p = paddingOf(this);
    const bool horizontal = getTitlePosition() == kTitleTop || getTitlePosition() == kTitleBottom;
    const bool wasActive = isActive();
    UIContext* context = currentUIContext();
    QZWidget* mover = &getMover();
    const bool dragging = moverHoldsCapture();
    jx::Vec2T<int32_t> local{};
    double ratio = 0.0;
    if (dragging) {
        local = convertFromRoot(context->pointerRootPosition);
        ratio = horizontal ? grabRatio(local.x - p.left, r.w - p.left - p.right)
                           : grabRatio(local.y - p.top, r.h - p.top - p.bottom);
    }
    WidgetSafePtrT<QZDockWindow> guard(this);
    QZWidget* root = getRoot();
    if (getParent() && root && getParent() != root) {
        // If a placeholder is left, it has already replaced this window in the layout, and the
        // removal below finds no parent.
        leavePlaceholder(quiet);
        if (!guard) return;
        AnimationSuspendScope suspended(true);
        // A permanent removal: the layout left behind collapses by its own rules instead of staying empty.
        if (QZWidget* parent = getParent()) parent->removeChild(this, 0);
        if (!guard) return;
        // The root was fetched before the removal, since a window without a parent can no longer
        // lead to it.
        root->insertChildRelative(this, ChildRelation::After, nullptr, 0);
        bringToFront();
    }
    if (!guard) return;
    setDocked(false);
    const Padding q = paddingOf(this);
    // The outer rect grows or shrinks by the padding difference. Going from no side padding to 4
    // on each side, a window at x 100 and 200 wide moves to x 96 and becomes 208 wide, leaving its
    // content at 100 and 200 wide.
    const int32_t dl = int16_t(p.left - q.left);
    const int32_t dt = int16_t(p.top - q.top);
    jx::RectT<int32_t> n{r.x + dl + offset.x, r.y + dt + offset.y, r.w - (p.right - q.right) - dl,
                         r.h - (p.bottom - q.bottom) - dt};
    if (dragging) {
        // An empty remembered rect means no floating size is known, and the docked size stays.
        // Otherwise, with no padding and no offset, a window at x 100 and 200 wide, grabbed at 50,
        // has ratio 0.25; at a floating width of 400 it lands at 100 - 100 + 50 = 50, so the
        // pointer at 150 is again a quarter of the way in.
        if (floatingRect.w != 0 && floatingRect.h != 0) {
            n.w = floatingRect.w;
            n.h = floatingRect.h;
            if (horizontal)
                n.x = offset.x + r.x + dl -
                      int32_t(std::lround(ratio * (floatingRect.w - q.left - q.right))) - q.left + local.x;
            else
                n.y = offset.y + r.y + dt -
                      int32_t(std::lround(ratio * (floatingRect.h - q.top - q.bottom))) - q.top + local.y;
        }
        // The stored pointer positions must follow the window's jump, or the next drag step would
        // move it by that distance. In the example above the shift is 100 - 50 = 50, which turns
        // position 50 into 100. Only the axis along the title is corrected.
        const jx::Vec2T<int32_t> shift =
            horizontal ? jx::Vec2T<int32_t>{r.x - n.x, 0} : jx::Vec2T<int32_t>{0, r.y - n.y};
        context->pressPosition = {context->pressPosition.x + shift.x, context->pressPosition.y + shift.y};
        context->pointerPosition = {context->pointerPosition.x + shift.x,
                                    context->pointerPosition.y + shift.y};
        setRect(n);
        // Reparenting can cost the mover its capture, and without it the drag would end here. A
        // capture held by a part of the title also passes to the mover itself.
        if (context->captured != mover) QZWidget::setCapturedWidget(mover, 1, false);
    } else {
        setRect(n);
    }
    if (wasActive && guard)
        QZBaseActivatingWidget::activate(this, ActivateFlags::RestoreFocus, FocusReason::None);
}

void QZDockWindow::leavePlaceholder(bool quiet) {
    auto* parent = typedCast<QZDockSubLayout>(getParent());
    if (quiet || !parent) return;
    parent->cancelChildAnimation(this);
    bool liveSibling = false;
    for (QZWidget* c = parent->firstChild(); c; c = c->nextInList())
        if (c != this && !c->isDying()) liveSibling = true;
    if (parent->autoDelete == DockAutoDelete::Never && !liveSibling) return;
    auto* holder = new QZUndockAnimationPlaceHolder;
    holder->setId(jx::hashId("dockAnimationPlaceHolder"));
    holder->addCssClass(jx::hashId("dock-empty"));
    holder->setGravity(getGravity());
    // The constraints come back scaled for the display, while layout parameters are unscaled,
    // hence the conversion of each value by the DPI ratio.
    const PreferredSize size = getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    const DpiRatio ratio = getDpiRatio();
    LayoutParams params;
    params.minWidth = ratio.unscale(size.minWidth);
    params.prefWidth = ratio.unscale(size.prefWidth);
    params.maxWidth = ratio.unscale(size.maxWidth);
    params.minHeight = ratio.unscale(size.minHeight);
    params.prefHeight = ratio.unscale(size.prefHeight);
    params.maxHeight = ratio.unscale(size.maxHeight);
    holder->setLayoutParams(params);
    holder->setRect(getRect());
    // This also takes the window out of the layout, with info 0, so it counts as a permanent
    // removal.
    parent->replaceChild(holder, this, 0);
    QZWidget::die(holder);
}

// On a permanent removal from a split layout or tab group, an active window passes its activation
// on: to the next visible sibling, then the previous one, then the nearest activating ancestor.
// Temporary moves and other parents get the base handling. It relies on getParent still giving the
// old parent.
void QZDockWindow::onRemovedFromParent(uint32_t info) {
    QZWidget* parent = getParent();
    auto* layout = typedCast<QZDockSubLayout>(parent);
    const bool page = isDockTabPage(this);
    if (info != 0 || (!layout && !page)) {
        QZWindow::onRemovedFromParent(info);
        return;
    }
    if (!acceptsActivation() || !isActive()) return;
    if (!QZBaseActivatingWidget::deactivate(this, DeactivateFlags::BelowFirst)) return;
    UIContext* context = currentUIContext();
    // Focus is restored in the successor only if it was inside the window being removed; otherwise
    // it stays with whoever has it.
    const bool focusInside = context && context->focused && isAncestorOf(this, context->focused);
    const uint32_t flags = focusInside ? (ActivateFlags::KeepActiveChain | ActivateFlags::RestoreFocus)
                                       : ActivateFlags::KeepActiveChain;
    if (layout) {
        if (auto* next = typedCast<QZBaseActivatingWidget>(layout->nextVisibleChild(this))) {
            QZBaseActivatingWidget::activate(next, flags, FocusReason::None);
            return;
        }
        if (auto* previous = typedCast<QZBaseActivatingWidget>(layout->previousVisibleChild(this))) {
            QZBaseActivatingWidget::activate(previous, flags, FocusReason::None);
            return;
        }
    }
    for (QZWidget* w = parent; w; w = w->getParent())
        if (auto* activating = typedCast<QZBaseActivatingWidget>(w)) {
            QZBaseActivatingWidget::activate(activating, flags, FocusReason::None);
            return;
        }
}

bool QZDockWindow::animateShow() {
    if (isDockSubLayout(getParent())) return false;
    return QZWindow::animateShow();
}

// True means the hiding is taken care of here. A tab page is not animated; a window with live
// siblings closes its gap in the layout; the last one in a nested, deletable layout takes that
// layout down instead, so the animation runs one level up. Anything else hides like an ordinary
// window.
bool QZDockWindow::animateHide() {
    if (isDockTabPage(this)) return false;
    if (auto* layout = typedCast<QZDockSubLayout>(getParent())) {
        if (hasLiveChildren(layout)) {
            bool anyOther = false;
            for (QZWidget* c = layout->firstChild(); c; c = c->nextInList())
                if (c != this && !c->isDying()) anyOther = true;
            if (anyOther) {
                hideInLayoutAnimated(this);
                return true;
            }
        }
        QZWidget* grand = layout->getParent();
        if (layout->autoDelete != DockAutoDelete::Never && !layout->isDying() && isDockSubLayout(grand)) {
            QZWidget::die(layout);
            return true;
        }
    }
    return QZWindow::animateHide();
}

void QZDockWindow::setText(const jx::ImmutableString& text) {
    QZWindow::setText(text);
    if (QZDockTabContainer* group = getDockTabContainer(this)) group->setTabTitle(this, text);
}

// In a layout or tab group the content's own size is ignored, so that splitters can size the
// window freely between a small minimum and 10000. The minimum follows the display: 20 becomes 30
// at a ratio of 1.5. Only the dependency is kept from the base result.
PreferredSize QZDockWindow::getPreferredSize(uint32_t available) {
    PreferredSize size = QZWindow::getPreferredSize(available);
    if (!isDockSubLayout(getParent()) && !isDockTabPage(this)) return size;
    const int32_t minimum = getDpiRatio().scale(20);
    const int32_t preferred = scaledDockSize(this);
    return {minimum, preferred, 10000, minimum, preferred, 10000, size.dependency};
}

// --- Container window.

QZDockContainerWindow::QZDockContainerWindow() {
    setText("Container");
    rootLayout.setOuterRect(getPaddingRect());
    // insertChildRelative is needed here, as this class's addChildRelative forwards to rootLayout
    // and would add the layout to itself.
    insertChildRelative(&rootLayout, ChildRelation::Before, nullptr, 0);
}

// rootLayout is a member, not a heap child, so it must be detached before the base destructors
// deal with the remaining children. Its own children are deleted first, while the window is still
// whole.
QZDockContainerWindow::~QZDockContainerWindow() {
    rootLayout.deleteAllChildren();
    if (rootLayout.getParent() == this) removeChild(&rootLayout, kInvokeFromDestructor);
}

void QZDockContainerWindow::addChildRelative(QZWidget* child, int32_t relation, QZWidget* reference,
                                             uint32_t info) {
    rootLayout.addChildRelative(child, relation, reference, info);
}

QZWidget* QZDockContainerWindow::getContentRoot(QZWidget*) {
    return &rootLayout;
}

void QZDockContainerWindow::onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) {
    QZDockWindow::onPaddingRectChanged(oldPaddingRect);
    // The padding can also change while the layout is not attached, for example during
    // construction, and then there is nothing to resize.
    if (rootLayout.getParent() == this) rootLayout.setOuterRect(getPaddingRect());
}

// The maximised state is not tested here, but acceptsDrop also asks acceptsWindow, which refuses a
// maximised target. Once the container has content, drops go to the windows inside it.
bool QZDockContainerWindow::acceptsSide(int32_t side, QZDockWindow*) {
    return side == DockSide::Centre && rootLayout.getChildCount() == 0 && acceptsDocking;
}

QZID QZUndockAnimationPlaceHolder::getClassID() const {
    return jx::hashId("QZWidget");
}

jx::ImmutableString QZUndockAnimationPlaceHolder::getClassNameString() const {
    return jx::ImmutableString::fromLiteral("QZWidget");
}

// Runs when leavePlaceholder kills the widget. With live siblings the gap shrinks within the
// layout; without them a deletable nested layout dies as a whole, passing the animation up to its
// parent. False means there is nothing to animate.
bool QZUndockAnimationPlaceHolder::animateHide() {
    auto* parent = typedCast<QZDockSubLayout>(getParent());
    if (!parent) return false;
    if (hasLiveChildren(parent)) {
        hideInLayoutAnimated(this);
        return true;
    }
    QZWidget* grand = parent->getParent();
    if (parent->autoDelete != DockAutoDelete::Never && !parent->isDying() && grand && !grand->isDying() &&
        isDockSubLayout(grand)) {
        QZWidget::die(parent);
        return true;
    }
    return false;
}

// Puts the container window in the window's place, then moves the window into its root layout.
// Callers should hold their own guard on the window: if it dies during the move, the container
// window is still returned, only empty.
QZDockContainerWindow* wrapInContainerWindow(QZWidget* window) {
    if (!window) return nullptr;
    if (auto* carrier = typedCast<QZDockContainerWindow>(window)) return carrier;
    WidgetSafePtrT<QZWidget> guard(window);
    if (auto* base = typedCast<QZBaseWindow>(window))
        if (Viewport* viewport = base->getViewport()) currentViewportManager().raiseViewport(viewport);
    auto* carrier = new QZDockContainerWindow;
    {
        AnimationSuspendScope suspended(true);
        carrier->setAutoDelete(true);
        carrier->setRect(window->getRect());
        // The title bar stays off during the exchange and is switched on at the end, once the
        // window is inside.
        carrier->setWindowSetting(WindowSettings::TitleBar, false);
        if (QZWidget* parent = window->getParent()) {
            parent->insertChildRelative(carrier, ChildRelation::Before, window, kInvokeTemporary);
            auto* root = typedCast<QZViewportRoot>(window->getRoot());
            // A viewport root that hosts the window must point to the container window before the
            // window is removed, so that the platform window keeps its content.
            if (root && root->getHostedWindow() == window) root->setHostedWindow(carrier);
            if (guard && window->getParent()) window->getParent()->removeChild(window, 0);
        }
        if (guard)
            carrier->rootLayout.addChildRelative(window, ChildRelation::Before, nullptr, kInvokeTemporary);
    }
    carrier->setWindowSetting(WindowSettings::TitleBar, true);
    return carrier;
}

} // namespace qz
