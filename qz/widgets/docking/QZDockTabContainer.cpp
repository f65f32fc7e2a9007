// Dock tab groups: adding pages, dissolving a group down to its last page, closing a page from its tab and
// tearing a page out by dragging its tab.
#include "qz/widgets/docking/QZDockTabContainer.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/docking/QZDockWindow.h"

#include <algorithm>

namespace qz {

namespace {

// Keeps pages in a tab strip until one or none is left, then hands the remaining page to the
// group's parent and lets the group die. A tab finds its group through the strip it sits in, so a
// tab moved to the root has no group. Dragging runs in phases told apart by dragWindow: captured
// moves first test the threshold, startTearOut then moves tab and window into the root, later
// moves place both, and the release ends in endTearOut. Moving widgets can destroy the group or
// the window, so safe pointers are checked after such steps.
constexpr int32_t kTearOutMargin = 20; // of a released torn-out window that stays inside the root

// Null for a tab whose parent is not a strip, which is the case once it has been torn out into the
// root.
QZDockTabContainer* dockGroupOfTab(QZWidget* tab) {
    auto* strip = tab ? typedCast<QZTabButtonLayout>(tab->getParent()) : nullptr;
    return strip ? typedCast<QZDockTabContainer>(strip->getContainer()) : nullptr;
}

} // namespace

// --- Group.

QZDockTabContainer::QZDockTabContainer() {
    setAlign(AlignBottom);
    QZTabButtonLayout& tabs = getStrip();
    tabs.setMainAxisAlign(0);
    tabs.setDistribution(LayoutDistribution::Preferred);
    tabs.setGravity(3);
}

QZID QZDockTabContainer::getClassID() const {
    return jx::hashId("QZTabContainer");
}

void QZDockTabContainer::addTab(QZDockTabContainer* container, QZDockWindow* window) {
    if (!container || !window) return;
    // Has to come before the window is added, because as a page it gets its rect from the group.
    window->rememberFloatingRect();
    {
        AnimationSuspendScope suspended(true);
        container->addChildRelative(window, ChildRelation::Before, nullptr, 0);
    }
    // The tab exists only once the page has been added, and createTabButton sets no text, so the
    // title is copied here.
    if (QZWidget* tab = container->getTabButtonOf(window)) tab->setText(window->getText());
    window->setDocked(true);
    container->setCurrentWindow(window, false);
}

QZTabButton* QZDockTabContainer::createTabButton(QZWidget*) {
    auto* tab = new QZDockTabButton;
    tab->groupId = jx::hashId("tab");
    tab->setTextDirection(getTextDirection());
    tab->setButtonFlag(QZButton::kNoGroupSlide, getMovableTabs());
    return tab;
}

// Dissolves the group when at most one page is left. With two pages and one removed, the other is
// taken out of the content and replaces the group in its parent. Should the loop find a further
// page, the group has already left that parent, so the page goes in after the previous one.
// Without a parent the page stays where it is.
void QZDockTabContainer::onPageRemovedDone(QZWidget* page) {
    QZTabContainer::onPageRemovedDone(page);
    if (getTabCount() > 1) return;
    WidgetSafePtrT<QZWidget> self(this);
    if (QZWidget* parent = getParent()) {
        QZWidget* previous = nullptr;
        QZTabContainerContentRoot& pages = getContent();
        while (QZWidget* s = pages.firstChild()) {
            pages.removeChild(s, kInvokeTemporary);
            if (getParent() == parent)
                parent->replaceChild(s, this, kInvokeTemporary);
            else
                parent->insertChildRelative(s, ChildRelation::After, previous, kInvokeTemporary);
            previous = s;
            // Moving a page can destroy the group, and the loop condition would then touch a dead
            // object.
            if (!self) return;
        }
    }
    if (self && getTabCount() == 0) QZWidget::die(this);
}

// Overrides the limits of the base class, so the pages do not influence them. At a ratio of 2 the
// minimum is 60 and the default dock size doubles, while 0 and unset values pass unscaled. The
// maximum is not scaled.
PreferredSize QZDockTabContainer::getPreferredSize(uint32_t available) {
    PreferredSize size = QZTabContainer::getPreferredSize(available);
    const DpiRatio ratio = getDpiRatio();
    const int32_t minimum = ratio.scale(30);
    const int32_t dock = currentDefaults().defaultDockSize;
    const int32_t preferred = (dock == 0 || dock <= kUnsetSize) ? dock : ratio.scale(dock);
    size.minWidth = size.minHeight = minimum;
    size.prefWidth = size.prefHeight = preferred;
    size.maxWidth = size.maxHeight = 10000;
    return size;
}

// --- Tab button.

QZDockTabButton::QZDockTabButton() {
    addCssClass(jx::hashId("dock-tab"));
    closeButton.addCssClass(jx::hashId("dock-tab-close"));
    getLayout().insertChildRelative(&closeButton, ChildRelation::Before, nullptr, 0);
}

QZDockTabButton::~QZDockTabButton() {
    // The close button is a member, so it must leave the layout before it is destroyed along with
    // this object.
    if (QZWidget* parent = closeButton.getParent()) parent->removeChild(&closeButton, kInvokeFromDestructor);
}

QZID QZDockTabButton::getClassID() const {
    return jx::hashId("QZButton");
}

// False once the tab is outside a strip or its group links the page to another button. The release
// and capture handlers use this to recognise a leftover tab.
bool QZDockTabButton::isSomePagesTab() const {
    QZDockTabContainer* group = dockGroupOfTab(const_cast<QZDockTabButton*>(this));
    return group && group->findPageOfTabButton(this) != nullptr;
}

// Only the close button is reported as a child hit; the rest of the tab, whatever it contains,
// counts as the tab itself, so that presses and drags there reach it.
int32_t QZDockTabButton::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    if (QZButton::hitTest(point, flag) == HitCode::Miss) return HitCode::Miss;
    const jx::Vec2T<int32_t> inClose = closeButton.convertFromAncestor(point, this);
    return closeButton.hitTest(inClose, flag) != HitCode::Miss ? HitCode::WidgetAndChildren
                                                               : HitCode::WidgetOnly;
}

bool QZDockTabButton::animateHide() {
    QZWidget* parent = getParent();
    if (!parent) return false;
    const UIDefaults& defaults = currentDefaults();
    // In a strip, the strip runs the hide and deletes the tab at the end. A torn-out tab has the
    // root as its parent and fades out instead.
    if (auto* strip = typedCast<QZTabButtonLayout>(parent)) {
        strip->hideChildAnimated(this, LayoutEndAction::Delete, jx::Easing(uint32_t(defaults.tabEasing[1])),
                                 defaults.tabHideDuration);
        return true;
    }
    currentAnimationManager().startAnimation(new WidgetAnimationOpacity(this, 1.0f, 0.001f, true),
                                             jx::Easing::SmoothStep, 0.3, AnimationTiming::AtFrameTime);
    return true;
}

bool QZDockTabButton::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Click && event.target == &closeButton) {
        QZDockTabContainer* group = dockGroupOfTab(this);
        if (auto* page = group ? typedCast<QZDockWindow>(group->findPageOfTabButton(this)) : nullptr)
            QZWidget::die(page);
        return true;
    }
    UIContext* context = currentUIContext();
    const bool captured = context && context->captured == this;
    if (event.type == EventType::MouseMove && captured) {
        if (QZWidget* window = dragWindow.get()) {
            // The step is added to the current rect: with the press at (10, 8) and a move to (25,
            // 8), the tab shifts 15 to the right.
            const jx::Vec2T<int32_t> d{event.x - context->pressPosition.x,
                                       event.y - context->pressPosition.y};
            jx::RectT<int32_t> r = getRect();
            r.x += d.x;
            r.y += d.y;
            setRect(r);
            jx::RectT<int32_t> w = window->getRect();
            // The window is placed from the tab and not moved by its own step, so the two cannot
            // drift apart.
            w.x = r.x + dragOffset.x;
            w.y = r.y + dragOffset.y;
            window->setRect(w);
            return true;
        }
        // While the tab is in a group, captured moves go to startTearOut, which returns true even
        // below the threshold, so the base class does not see them.
        if (!dockGroupOfTab(this)) return QZTabButton::onEvent(event);
        return startTearOut(event);
    }
    // dragWindow reads as null if the window died during the drag; the release then goes to the
    // base class and the check below it.
    if (event.type == EventType::MouseUp && dragWindow) {
        endTearOut();
        return true;
    }
    const bool handled = QZTabButton::onEvent(event);
    // A tab whose page died while it was torn out has nowhere to go back to.
    if (event.type == EventType::MouseUp && !dragWindow && getParent() &&
        !isOfType<QZTabButtonLayout>(getParent()) && !isSomePagesTab())
        QZWidget::die(this);
    return handled;
}

void QZDockTabButton::onCaptureChanged(bool captured) {
    QZTabButton::onCaptureChanged(captured);
    // Covers a capture that ends without a release reaching onEvent. A tab that still holds its
    // window is left alone here.
    if (captured || dragWindow) return;
    QZWidget* parent = getParent();
    if (parent && !isOfType<QZTabButtonLayout>(parent) && !isSomePagesTab()) QZWidget::die(this);
}

bool QZDockTabButton::startTearOut(const WidgetEvent& event) {
    QZDockTabContainer* group = dockGroupOfTab(this);
    UIContext* context = currentUIContext();
    const UIDefaultsPair threshold = currentDefaults().dockDragThreshold;
    const int32_t distance = event.source != 0 ? threshold.second : threshold.first;
    // Both sides are squared distances, which saves a square root. Returning true consumes the
    // move, and the drag can still begin on a later one.
    if (!group || context->pointerTravelSquared < scaledDockSquare(this, distance)) return true;
    auto* window = typedCast<QZDockWindow>(group->findPageOfTabButton(this));
    if (!window) return true;

    // Both root rects are read before anything is moved, because they depend on the current place
    // in the tree.
    const jx::RectT<int32_t> windowRect = window->getRootRect();
    const jx::RectT<int32_t> tabRect = getRootRect();
    setValue(0);

    auto* replacement = new QZDockTabButton;
    // The replacement takes over this tab's size limits, so the strip does not jump when they are
    // swapped. Layout params are in unscaled units: at a ratio of 2, a preferred width of 120 px
    // is stored as 60.
    const PreferredSize size = getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
    const DpiRatio ratio = getDpiRatio();
    LayoutParams params;
    params.minWidth = ratio.unscale(size.minWidth);
    params.prefWidth = ratio.unscale(size.prefWidth);
    params.maxWidth = ratio.unscale(size.maxWidth);
    params.minHeight = ratio.unscale(size.minHeight);
    params.prefHeight = ratio.unscale(size.prefHeight);
    params.maxHeight = ratio.unscale(size.maxHeight);
    replacement->setLayoutParams(params);
    // Keep this button alive: it leaves the strip before the replacement takes its place.
    QZWidget* strip = getParent();
    // Fetched while the tab is still in the tree, since it is detached two lines further on.
    QZWidget* root = getRoot();
    strip->insertChildRelative(replacement, ChildRelation::After, this, 0);
    strip->removeChild(this, kInvokeTemporary);
    // Relinked before the page is removed, so that the group treats the replacement, and no longer
    // the dragged button, as the page's tab.
    group->setTabButtonOf(window, replacement);
    replacement->setVisibility(1);
    replacement->changeFlags(WidgetFlags::IgnoreInput, 0);
    QZWidget::die(replacement);

    WidgetSafePtrT<QZDockWindow> guard(window);
    // This can dissolve the group through onPageRemovedDone, so group and strip must not be used
    // after it. The guard tells whether the window survived.
    group->getContent().removeChild(window, 0);
    {
        AnimationSuspendScope suspended(true);
        root->insertChildRelative(this, ChildRelation::Before, nullptr, 0);
        if (guard) {
            // Page removal may have given the window a new parent, which it must leave before it
            // joins the root.
            if (QZWidget* parent = window->getParent()) parent->removeChild(window, kInvokeTemporary);
            window->setDocked(false);
            root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
            window->setRect(windowRect);
        }
        setRect(tabRect);
    }
    // Without a window no drag starts and dragWindow stays null, the state in which the release
    // and capture handlers let the tab die.
    if (!guard) return true;
    // A window at (100, 200) and a tab at (140, 180) give (-40, 20), which later moves add to the
    // tab's position.
    dragOffset = {windowRect.x - tabRect.x, windowRect.y - tabRect.y};
    QZWidget::setCapturedWidget(this, 1, false);
    // Set last, so moves take the dragging branch only once tab, window and offset are in place.
    dragWindow.set(window);
    return true;
}

void QZDockTabButton::endTearOut() {
    QZWidget* window = dragWindow.get();
    dragWindow.reset();
    QZWidget* root = getRoot();
    if (window && root) {
        const int32_t margin = getDpiRatio().scale(kTearOutMargin);
        const jx::RectT<int32_t> area = root->getPaddingRect();
        jx::RectT<int32_t> r = window->getRootRect();
        // Keeps the top left corner inside the root: with an area from 0 to 1000 and a margin of
        // 20, x ends up between 0 and 980. The inner max keeps the upper bound from falling below
        // the lower one, which std::clamp requires, when the root is narrower than the margin.
        r.x = std::clamp(r.x, area.x, area.x + std::max(0, area.w - margin));
        r.y = std::clamp(r.y, area.y, area.y + std::max(0, area.h - margin));
        AnimationSuspendScope suspended(true);
        // Removing and inserting again puts the window last among the root's children.
        if (QZWidget* parent = window->getParent()) parent->removeChild(window, kInvokeTemporary);
        window->setRect(r);
        if (auto* dock = typedCast<QZDockWindow>(window)) dock->setDocked(false);
        root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
    }
    // Reached even when the window or the root is gone, because the strip no longer holds this
    // button.
    QZWidget::die(this);
}

} // namespace qz
