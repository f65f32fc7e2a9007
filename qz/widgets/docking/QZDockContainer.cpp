// The dock container and its split layouts: auto-delete and collapse, docking along the outer edges, the
// edge buttons and the dock fade.
#include "qz/widgets/docking/QZDockContainer.h"

#include "jx/Hash.h"
#include "qz/base/Logger.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/UIDefaults.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetServices.h"
#include "qz/widgets/QZTabContainer.h"
#include "qz/widgets/docking/QZDockTabContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"

namespace qz {

namespace {

// Fades out end at this value and the tests for a finished fade out compare with it, so the two
// must stay the same.
constexpr float kFadedOut = 0.001f;
constexpr int32_t kSplitMinimum = 20;
constexpr int32_t kSlotButtonSize = 26;
constexpr int32_t kEdgeButtonLength = 48;
constexpr uint32_t kSplitGravity = 15;

jx::Easing easingOf(int32_t value) {
    return jx::Easing(uint32_t(value));
}

// The gravity of a new edge strip: its own edge with both ends of the crossing axis.
uint32_t stripGravity(int32_t side) {
    // The edge values are kSplitGravity, 15, less one bit: 13 lacks 2, 14 lacks 1, 7 lacks 8 and
    // 11 lacks 4. dockAtEdge later recognises a strip by this value. 0 stands for a side that is
    // no outer edge, which dockAtEdge refuses.
    switch (side) {
    case DockSide::Left:
        return 13;
    case DockSide::Right:
        return 14;
    case DockSide::Top:
        return 7;
    case DockSide::Bottom:
        return 11;
    default:
        return 0;
    }
}

bool placedFirst(int32_t side) {
    return side == DockSide::Left || side == DockSide::Top;
}

} // namespace

int32_t scaledDockSize(const QZWidget* widget) {
    const int32_t size = currentDefaults().defaultDockSize;
    // Zero and values at or below kUnsetSize are passed on unscaled, so the ratio cannot turn an
    // unset marker into another number.
    if (size == 0 || size <= kUnsetSize) return size;
    return widget->getDpiRatio().scale(size);
}

int64_t scaledDockSquare(const QZWidget* widget, int32_t distance) {
    return widget->getDpiRatio().scale(int32_t(int64_t(distance) * distance));
}

// --- Split layout.

QZDockSubLayout::QZDockSubLayout() : QZBoxLayout(0) {
    setGravity(kSplitGravity);
    setDistribution(LayoutDistribution::Gravity);
    setCrossAxisSize(2);
    setMainAxisAlign(0);
    setGapDragMode(1);
    changeFlags(WidgetFlags::NoActivateOnPress, 0);
}

// The mode decides what checkCollapse does later: Never keeps the split, Zero removes it once
// empty, and One also dissolves it when a single child is left, which takes the split's place. The
// new split has no parent, so the caller must insert it.
QZDockSubLayout* createDockSubLayout(int32_t mode) {
    auto* layout = new QZDockSubLayout;
    layout->autoDelete = mode;
    return layout;
}

// Both axes get the same limits. At a ratio of 1.5 the minimum of 20 becomes 30, while the
// preferred size comes from the scaled default dock size.
PreferredSize QZDockSubLayout::getPreferredContentSize(uint32_t) {
    const int32_t minimum = getDpiRatio().scale(kSplitMinimum);
    const int32_t preferred = scaledDockSize(this);
    return {minimum, preferred, 30000, minimum, preferred, 30000, 0};
}

// Docks a child, dissolving an auto-delete carrier on the way. If the carrier holds two or more
// children along the other axis, they move together into a new split; otherwise they join this
// layout directly. Into a layout of axis 0, a carrier with A and B on axis 1 arrives as one split
// holding both, and on axis 0 as two siblings.
void QZDockSubLayout::addChildRelative(QZWidget* child, int32_t relation, QZWidget* reference,
                                       uint32_t info) {
    auto* carrier = typedCast<QZDockContainerWindow>(child);
    if (carrier && carrier->getAutoDelete()) {
        QZDockSubLayout& inner = carrier->rootLayout;
        const int32_t count = inner.getChildCount();
        if (count >= 2 && getAxis() != inner.getAxis()) {
            QZDockSubLayout* split = nullptr;
            {
                // The scope covers the building of the split and has to end before
                // showInLayoutAnimated below, which does nothing while animations are suspended.
                AnimationSuspendScope suspended(true);
                split = createDockSubLayout(DockAutoDelete::One);
                split->setAxis(inner.getAxis());
                split->setGravity(kSplitGravity);
                insertChildRelative(split, relation, reference, info);
                while (QZWidget* x = inner.firstChild()) {
                    inner.removeChild(x, info);
                    // A child in the middle of its hide animation is still in the list. It is
                    // deleted here instead of being carried along, as its removal has taken it out
                    // of the layout that was hiding it.
                    if (qz::isDying(x))
                        delete x;
                    else
                        split->addChildRelative(x, ChildRelation::Before, nullptr, info);
                }
            }
            showInLayoutAnimated(split);
        } else {
            // One by one in their order: each goes after the previous one, or before the following one.
            while (QZWidget* x = relation == ChildRelation::After ? inner.lastChild() : inner.firstChild()) {
                inner.removeChild(x, info);
                if (qz::isDying(x)) {
                    delete x;
                    continue;
                }
                // Going through this method again marks a dock window as docked. With relation
                // After, reference R and children A, B, C, the order grows as R C, then R B C,
                // then R A B C, which keeps theirs.
                addChildRelative(x, relation, reference, info);
                showInLayoutAnimated(x);
            }
        }
        // Closed last, when its children have been moved out and would no longer go with it.
        QZBaseWindow::close(carrier);
        return;
    }
    if (auto* window = typedCast<QZDockWindow>(child)) window->setDocked(true);
    insertChildRelative(child, relation, reference, info);
}

void QZDockSubLayout::onChildRemovedDone(QZWidget* child, uint32_t info) {
    QZBoxLayout::onChildRemovedDone(child, info);
    // A removal with other info, such as kInvokeTemporary, is one step of moving a child
    // elsewhere. Collapsing then would destroy a split that is still being rearranged, and
    // checkCollapse itself would be entered again when it moves its last child up.
    if (info == 0) checkCollapse();
}

// Dissolves a split that has become superfluous. One that sits directly in a carrier window, or
// whose parent is not a split, stays even when empty, and this keeps the root layouts of carriers
// and containers in place.
void QZDockSubLayout::checkCollapse() {
    if (isDying() || (getParent() && getParent()->isDying())) return;
    if (autoDelete == DockAutoDelete::Never || getChildCount() >= 2) return;
    QZWidget* parentWidget = getParent();
    if (isDockContainerWindow(parentWidget)) return;
    QZDockSubLayout* parentSplit = typedCast<QZDockSubLayout>(parentWidget);
    if (!parentSplit || parentSplit->isDying()) return;

    // The calls below can end in the destruction of this layout, so the handle is checked before
    // members are used again.
    WidgetSafePtrT<QZWidget> self(this);
    if (autoDelete == DockAutoDelete::One && getChildCount() == 1) {
        QZWidget* only = firstChild();
        bool parentHiding = false;
        // Both animation states are read before endLayoutAnimation and the move, which would lose
        // them, and are used afterwards to resume the child's animation in its new parent.
        const bool parentAnimates = parentSplit->getChildAnimationHiding(this, &parentHiding);
        bool onlyHiding = false;
        const bool onlyAnimates = getChildAnimationHiding(only, &onlyHiding);
        endLayoutAnimation();
        removeChild(only, kInvokeTemporary);
        parentSplit->replaceChild(only, this, kInvokeTemporary);
        if (onlyAnimates) {
            const UIDefaults& defaults = currentDefaults();
            // An interrupted hide is started again unless the parent was already hiding this
            // layout; an interrupted show only if the parent was not animating this layout at all.
            if (onlyHiding && !(parentAnimates && parentHiding)) hideInLayoutAnimated(only);
            if (!onlyHiding && !parentAnimates)
                parentSplit->showChildAnimated(only, true, easingOf(defaults.tabEasing[0]),
                                               defaults.tabShowDuration);
        }
    }
    if (!self || getChildCount() != 0) return;

    WidgetAnimationManager& animations = currentWidgetAnimationManager();
    AnimationSuspendScope suspended(true);
    // Removal with info 0 makes a parent split run its own checkCollapse, so a chain of emptied
    // splits goes away from the inside out.
    if (QZWidget* parent = getParent()) parent->removeChild(this, 0);
    if (!self) return;
    animations.abortWidgetAnimations(this);
    if (!self) return;
    if (QZWidget* parent = getParent()) parent->removeChild(this, 0);
    if (!self) return;
    // This can be reached from the layout's own onChildRemovedDone, with its methods still on the
    // stack, so the deletion is scheduled instead of done here.
    animations.scheduleWidgetDelete(this);
}

// Answers true when something else takes care of the hiding. With live children in the parent
// split, this layout shrinks away among them. Without them the parent is told to die as a whole,
// provided it may be deleted and itself sits in a live split.
bool QZDockSubLayout::animateHide() {
    auto* parentSplit = typedCast<QZDockSubLayout>(getParent());
    if (!parentSplit) return false;
    if (hasLiveChildren(parentSplit)) {
        hideInLayoutAnimated(this);
        return true;
    }
    QZWidget* grand = parentSplit->getParent();
    if (parentSplit->autoDelete != DockAutoDelete::Never && !parentSplit->isDying() && grand &&
        !grand->isDying() && isDockSubLayout(grand)) {
        QZWidget::die(parentSplit);
        return true;
    }
    // The parent stays: the layout goes at once instead of lingering in it, dying.
    return false;
}

void QZDockSubLayout::fade(QZDockSubLayout* layout, bool show) {
    if (!layout || layout->isDying() || (layout->getParent() && layout->getParent()->isDying())) return;
    WidgetAnimationManager& animations = currentWidgetAnimationManager();
    auto* running = typedCast<WidgetAnimationOpacity>(
        animations.findAnimation(layout, WidgetAnimationOpacity::staticTypeID()));
    // This fade ends in the layout's deletion, and replacing it would cancel that.
    if (running && running->deleteWhenDone) return;
    // Read before the abort, which may change the opacity, so that the new fade continues from
    // what is on screen. A fade in that interrupts a fade out at 0.4 runs from 0.4 to 1.
    const float from = layout->opacity;
    animations.abortWidgetAnimationsOfType(layout, WidgetAnimationOpacity::staticTypeID());
    const float current = layout->opacity;
    if (show && current >= 1.0f) return;
    if (!show && current <= kFadedOut) {
        layout->setOpacity(kFadedOut);
        return;
    }
    auto* animation = new WidgetAnimationOpacity(layout, from, show ? 1.0f : kFadedOut, false);
    // A fade is aborted when its layout is destroyed; by then the layout is no QZDockSubLayout any more.
    animation->stopCallback = [layout](AnimationObject* a, bool aborted) {
        if (!aborted) layout->onFadeDone(a, aborted);
    };
    const UIDefaults& defaults = currentDefaults();
    currentAnimationManager().startAnimation(animation, jx::Easing::SmoothStep,
                                             defaults.dockAnimationDuration, AnimationTiming::AtFrameTime);
}

// Clears a layout once it has faded out; a finished fade in leaves the children as they are. In a
// container this applies to the root layout alone, which is then rebuilt around an empty main
// layout.
void QZDockSubLayout::onFadeDone(AnimationObject*, bool aborted) {
    if (aborted) return;
    if (auto* container = typedCast<QZDockContainer>(getParent())) {
        if (this != &container->rootLayout || opacity > kFadedOut) return;
        QZDockSubLayout& main = container->mainLayout;
        // The main layout is a member of the container, not a heap object, so it must leave the
        // tree before deleteAllChildren runs on the root layout.
        if (QZWidget* parent = main.getParent()) parent->removeChild(&main, 0);
        main.deleteAllChildren();
        deleteAllChildren();
        main.setOuterRect(getPaddingRect());
        insertChildRelative(&main, ChildRelation::Before, nullptr, 0);
        return;
    }
    if (opacity <= kFadedOut) deleteAllChildren();
}

// --- Layout animations and lookups.

void showInLayoutAnimated(QZWidget* widget) {
    AnimationManager* animations = currentAnimationManagerOrNull();
    // While animations are suspended the widget is left as inserted, with no show animation.
    if (!widget || !animations || animations->isSuspended()) return;
    auto* layout = typedCast<QZBoxLayout>(widget->getParent());
    if (!layout) return;
    const UIDefaults& defaults = currentDefaults();
    layout->showChildAnimated(widget, true, easingOf(defaults.tabEasing[0]), defaults.tabShowDuration);
}

void hideInLayoutAnimated(QZWidget* widget) {
    auto* layout = widget ? typedCast<QZBoxLayout>(widget->getParent()) : nullptr;
    if (!layout) return;
    bool hiding = false;
    // A hide already running is left to finish instead of being started over. The layout deletes
    // the widget at the end, so callers must not count on the pointer afterwards.
    if (layout->getChildAnimationHiding(widget, &hiding) && hiding) return;
    const UIDefaults& defaults = currentDefaults();
    layout->hideChildAnimated(widget, LayoutEndAction::Delete, easingOf(defaults.tabEasing[1]),
                              defaults.tabHideDuration);
}

void fadeInDockChain(QZWidget* widget) {
    auto* layout = typedCast<QZDockSubLayout>(widget);
    if (!layout) return;
    QZDockSubLayout::fade(layout, true);
    // Goes up while the parents are splits and stops at the first other widget, so an enclosing
    // container's own layouts are not reached.
    for (QZWidget* w = layout->getParent(); auto* up = typedCast<QZDockSubLayout>(w); w = w->getParent())
        QZDockSubLayout::fade(up, true);
}

QZDockContainer* findDockContainer(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->getParent())
        if (auto* container = typedCast<QZDockContainer>(w)) return container;
    return nullptr;
}

QZDockSubLayout* findDockSubLayout(QZWidget* widget) {
    for (QZWidget* w = widget; w; w = w->getParent())
        if (auto* layout = typedCast<QZDockSubLayout>(w)) return layout;
    return nullptr;
}

// Starts at the nearest split, the widget itself included, and climbs while the direct parent is a
// split. For a window in split B inside split A inside a container the answer is A.
// updateDropTarget compares these to tell whether two targets belong together.
QZDockSubLayout* findOutermostDockSubLayout(QZWidget* widget) {
    QZDockSubLayout* layout = findDockSubLayout(widget);
    while (layout && isDockSubLayout(layout->getParent()))
        layout = static_cast<QZDockSubLayout*>(layout->getParent());
    return layout;
}

QZDockSubLayout* getParentDockSubLayout(QZWidget* widget) {
    return widget ? typedCast<QZDockSubLayout>(widget->getParent()) : nullptr;
}

QZDockTabContainer* getDockTabContainer(QZWidget* widget) {
    // Expects the exact nesting of window, content root, root layout and tab container. A widget
    // deeper inside a docked window does not match and gets null.
    if (!widget || !isOfType<QZTabContainerContentRoot>(widget->getParent())) return nullptr;
    QZWidget* rootLayout = widget->getParent()->getParent();
    return rootLayout ? typedCast<QZDockTabContainer>(rootLayout->getParent()) : nullptr;
}

bool isDockContainerWindow(const QZWidget* widget) {
    return isOfType<QZDockContainerWindow>(widget);
}

bool isDockSubLayout(const QZWidget* widget) {
    return isOfType<QZDockSubLayout>(widget);
}

// --- Container.

QZDockContainer::QZDockContainer() {
    mainLayout.setGravity(kSplitGravity);
    rootLayout.setGravity(kSplitGravity);
    setGravity(kSplitGravity);
    // The order matters: the main layout takes its rectangle from the root layout's padding, which
    // has to be set first.
    rootLayout.setOuterRect(getPaddingRect());
    mainLayout.setOuterRect(rootLayout.getPaddingRect());
    LayoutParams params;
    params.maxWidth = 10000;
    params.maxHeight = 10000;
    mainLayout.setLayoutParams(params);
    rootLayout.setDistribution(LayoutDistribution::Available);
    rootLayout.setCrossAxisSize(2);
    rootLayout.insertChildRelative(&mainLayout, ChildRelation::Before, nullptr, 0);
    insertChildRelative(&rootLayout, ChildRelation::Before, nullptr, 0);
}

QZDockContainer::~QZDockContainer() {
    // The edge buttons are children of the root widget, not of this container, so they would
    // outlive it if not taken down here.
    hideEdgeButtons();
    // The main layout may sit in a wrapper split by now, so it is removed from whatever parent it
    // has. Both layouts are members and must be out of the tree before the code that deletes
    // children reaches them.
    if (QZWidget* parent = mainLayout.getParent()) parent->removeChild(&mainLayout, kInvokeFromDestructor);
    rootLayout.deleteAllChildren();
    removeChild(&rootLayout, kInvokeFromDestructor);
}

void QZDockContainer::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    rootLayout.setOuterRect(getPaddingRect());
}

QZWidget* QZDockContainer::getContentRoot(QZWidget*) {
    return &mainLayout;
}

// Puts a new split between the root layout and one of its children, so that a strip can be placed
// beside that child. Both moves of the child are marked temporary. Mode One lets the wrapper
// dissolve again when a single child remains, which then returns to the root layout.
QZDockSubLayout* QZDockContainer::wrapRootChild(QZWidget* inner, int32_t axis) {
    rootLayout.removeChild(inner, kInvokeTemporary);
    QZDockSubLayout* wrapper = createDockSubLayout(DockAutoDelete::One);
    wrapper->setAxis(axis);
    rootLayout.insertChildRelative(wrapper, ChildRelation::Before, nullptr, 0);
    wrapper->setGravity(kSplitGravity);
    wrapper->setDistribution(LayoutDistribution::Gravity);
    wrapper->setOuterRect(getPaddingRect());
    wrapper->insertChildRelative(inner, ChildRelation::Before, nullptr, kInvokeTemporary);
    return wrapper;
}

// Docks along an outer edge in a strip. A left dock first wraps the main layout on axis 0:
// root(H(strip, main)). A top dock then crosses that axis, so the whole of H is wrapped:
// root(V(strip, H(strip, main))), and the top strip runs along everything docked before. The
// centre has no strip gravity and is refused.
void QZDockContainer::dockAtEdge(QZDockWindow* window, int32_t side) {
    const uint32_t gravity = stripGravity(side);
    if (!window || gravity == 0) return;
    auto* first = typedCast<QZDockSubLayout>(rootLayout.firstChild());
    if (!first) {
        currentLogger()->logFormat(LogLevel::Error, LogPosition{},
                                   "QZDockContainer: the root layout holds no split; nothing docks");
        return;
    }
    // The floating rectangle has to be saved before the window leaves its parent and takes a
    // docked size.
    window->rememberFloatingRect();
    WidgetSafePtrT<QZDockWindow> guard(window);
    if (QZWidget* parent = window->getParent()) parent->removeChild(window, 0);
    if (!guard) return;
    // The removal may have collapsed the split the window left, up to the root's first child.
    first = typedCast<QZDockSubLayout>(rootLayout.firstChild());
    if (!first) return;
    const bool wasActive = window->isActive();
    const int32_t axis = dockSideAxis(side);
    const int32_t relation = placedFirst(side) ? ChildRelation::After : ChildRelation::Before;

    QZDockSubLayout::fade(&rootLayout, true);
    QZDockSubLayout* outer = nullptr;
    if (first == &mainLayout) {
        outer = wrapRootChild(&mainLayout, axis);
    } else {
        // With one child the axis arranges nothing yet, so it can be switched instead of adding
        // another wrapper.
        if (first->getChildCount() == 1) first->setAxis(axis);
        if (first->getAxis() == axis) {
            QZWidget* candidate = placedFirst(side) ? first->lastChild() : first->firstChild();
            auto* strip = typedCast<QZDockSubLayout>(candidate);
            // The gravity tells an edge strip from ordinary content, whose splits carry
            // kSplitGravity. A sole child is the content itself and does not pass for a strip.
            if (first->getChildCount() == 1 || !strip || strip->getGravity() != gravity) {
                strip = createDockSubLayout(DockAutoDelete::Zero);
                first->insertChildRelative(strip, relation, nullptr, 0);
                strip->setAxis(axis);
                strip->setGravity(gravity);
                strip->setDistribution(LayoutDistribution::Available);
            }
            strip->addChildRelative(window, relation, nullptr, 0);
        } else {
            outer = wrapRootChild(first, axis);
        }
    }
    if (outer) {
        QZDockSubLayout* strip = createDockSubLayout(DockAutoDelete::Zero);
        strip->setAxis(axis);
        outer->insertChildRelative(strip, relation, nullptr, kInvokeTemporary);
        strip->setGravity(gravity);
        strip->setDistribution(LayoutDistribution::Available);
        if (guard) strip->addChildRelative(window, ChildRelation::Before, nullptr, 0);
    }
    if (!guard) return;
    if (wasActive) QZBaseActivatingWidget::activate(window, ActivateFlags::RestoreFocus, FocusReason::None);
    window->showDocked(true);
    QZDockSubLayout::fade(&rootLayout, true);
}

// --- Edge buttons.

void QZDockContainer::showEdgeButtons() {
    const jx::RectT<int32_t> r = getPaddingRectInRoot();
    showEdgeButton(DockSide::Left, r, edgeButtonLeft);
    showEdgeButton(DockSide::Right, r, edgeButtonRight);
    showEdgeButton(DockSide::Top, r, edgeButtonTop);
    showEdgeButton(DockSide::Bottom, r, edgeButtonBottom);
}

void QZDockContainer::showEdgeButton(int32_t side, const jx::RectT<int32_t>& r,
                                     WidgetSafePtrT<QZWidget>& slot) {
    // A filled slot means the button is already up, which makes repeated calls harmless.
    if (slot) return;
    QZWidget* root = getRoot();
    if (!root) return;
    const DpiRatio ratio = getDpiRatio();
    const int32_t a = ratio.scale(kEdgeButtonLength);
    const int32_t b = ratio.scale(kSlotButtonSize);
    // An upright button swaps length and thickness: at a ratio of 1, left and right are 26 by 48,
    // top and bottom 48 by 26.
    const bool vertical = dockSideAxis(side) == 0; // left and right buttons stand upright
    const int32_t w = vertical ? b : a;
    const int32_t h = vertical ? a : b;
    jx::RectT<int32_t> to{0, 0, w, h};
    jx::RectT<int32_t> from{};
    static const char* const ids[] = {"dock_button_side_left", "dock_button_side_right",
                                      "dock_button_side_top", "dock_button_side_bottom"};
    int32_t index = 0;
    switch (side) {
    case DockSide::Left:
        // The button slides outward to its edge from one button size further in. For r = {100,
        // 100, 600, 400} at a ratio of 1, the left one ends at x = 100, y = 200 + 100 - 24 = 276
        // and starts at x = 126.
        to.x = r.x, to.y = r.h / 2 + r.y - h / 2;
        from = {to.x + w, to.y, w, h}, index = 0;
        break;
    case DockSide::Right:
        to.x = r.x + r.w - w, to.y = r.h / 2 + r.y - h / 2;
        from = {to.x - w, to.y, w, h}, index = 1;
        break;
    case DockSide::Top:
        to.x = r.w / 2 + r.x - w / 2, to.y = r.y;
        from = {to.x, to.y + h, w, h}, index = 2;
        break;
    default:
        to.x = r.w / 2 + r.x - w / 2, to.y = r.y + r.h - h;
        from = {to.x, to.y - h, w, h}, index = 3;
        break;
    }
    auto* button = new QZDockSlotButton;
    root->insertChildRelative(button, ChildRelation::Before, nullptr, 0);
    button->setOuterRect(to);
    // The release handler in QZDockWindow reads target and side. As the target is a container, the
    // drop goes to dockAtEdge.
    button->target.set(this);
    button->side = side;
    button->edge = true;
    button->addCssClass(jx::hashId("side"));
    button->setId(jx::hashId(ids[index]));
    const UIDefaults& defaults = currentDefaults();
    AnimationManager& animations = currentAnimationManager();
    animations.startAnimation(new WidgetAnimationRect(button, from, to),
                              easingOf(defaults.dockAnimationEasing), defaults.dockAnimationDuration,
                              AnimationTiming::AtFrameTime);
    animations.startAnimation(new WidgetAnimationOpacity(button, kFadedOut, 1.0f, false),
                              jx::Easing::SmoothStep, defaults.dockAnimationDuration,
                              AnimationTiming::AtFrameTime);
    slot.set(button);
}

void QZDockContainer::hideEdgeButtons() {
    WidgetSafePtrT<QZWidget>* slots[] = {&edgeButtonLeft, &edgeButtonTop, &edgeButtonRight,
                                         &edgeButtonBottom};
    // The buttons may linger in the root for their fade. Emptying the slots at once lets
    // showEdgeButtons create new ones meanwhile.
    for (WidgetSafePtrT<QZWidget>* slot : slots)
        QZWidget::die(slot->get());
    for (WidgetSafePtrT<QZWidget>* slot : slots)
        slot->reset();
}

PreferredSize QZDockContainer::QZDockSlotButton::getPreferredSize(uint32_t available) {
    PreferredSize size = QZButton::getPreferredSize(available);
    const int32_t side = getDpiRatio().scale(kSlotButtonSize);
    // The fixed size steps in per axis, where the base button asks for nothing; a size it does ask
    // for is kept.
    if (size.prefWidth <= 0) size.minWidth = size.prefWidth = side;
    if (size.prefHeight <= 0) size.minHeight = size.prefHeight = side;
    return size;
}

bool QZDockContainer::QZDockSlotButton::animateHide() {
    AnimationManager* animations = currentAnimationManagerOrNull();
    // Without an animation manager or a parent no fade can run, and false reports that none was
    // started.
    if (!animations || !getParent()) return false;
    animations->startAnimation(new WidgetAnimationOpacity(this, 1.0f, kFadedOut, true),
                               jx::Easing::SmoothStep, currentDefaults().dockAnimationDuration,
                               AnimationTiming::AtFrameTime);
    return true;
}

} // namespace qz
