// The widget base class: construction, destruction, listeners, die, and the base bodies of the passes
// the frame step drives.
#include "qz/core/QZWidget.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AttributeSet.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetConnection.h"
#include "qz/css/StyleAnimationStates.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleOwner.h"

#include <cstdint>

namespace qz {

QZWidget::QZWidget() {
    // A new widget starts with its style unresolved, so the style pass does not answer "up to
    // date" for it before its first match.
    flags = WidgetFlags::StyleDirty;
    // The 5 is the left bit (1) plus the top bit (4), the same value as GravityBits::Default;
    // shifted by 24 it gives 0x5000000, inside GravityMask.
    flags2 = 5u << WidgetFlags2::GravityShift;
    // What the style engine asks of a widget through its style key's owner pointer, installed with the
    // first widget.
    static const bool styleAccessInstalled = [] {
        css::StyleOwnerAccess access;
        access.isOwnStyleRoot = [](const void* owner) {
            // The cast back from void* is valid because styleKey.owner is set from a QZWidget
            // pointer in this constructor. Storing a pointer to a derived class there would break
            // it for classes with several bases.
            return (static_cast<const QZWidget*>(owner)->flags2 & WidgetFlags2::OwnStyleRoot) != 0;
        };
        access.attributeContains = &AttributeSet::contains;
        access.attributeValueHash = &AttributeSet::valueHash;
        access.attributeSetHash = &AttributeSet::hash;
        css::installStyleOwnerAccess(access);
        return true;
    }();
    (void)styleAccessInstalled;
    styleKey.owner = this;
    UIContext* context = currentUIContext();
    // Without a current context the widget keeps its field defaults: scale 1, an empty resolved
    // font and no FontResolved mark.
    if (!context) return;
    resolvedFont = context->currentFont;
    // The context's current font wins, then the registry default. If both are empty, FontResolved
    // stays off and the font still counts as unresolved.
    if (resolvedFont.isEmpty()) resolvedFont = context->toolkit()->fonts.defaultDescription();
    if (!resolvedFont.isEmpty()) flags |= WidgetFlags::FontResolved;
    scale = context->currentScale;
    ++context->liveWidgetCount;
}

QZWidget::~QZWidget() {
    UIContext* context = currentUIContext();
    if (context) {
        // The context's raw pointers are cleared first, so nothing called further down can reach
        // this half-destroyed widget through them. No focus, hover or capture hook is called here.
        if (context->hovered == this) context->hovered = nullptr;
        if (context->captured == this) context->captured = nullptr;
        if (context->focused == this) context->focused = nullptr;
        context->markChainsDirty(this);
    }
    if (parent) {
        // Derived parts are already gone, so virtual calls on this widget now reach the QZWidget
        // bodies; the info value lets the receivers tell this removal from an ordinary one.
        parent->removeChild(this, kInvokeFromDestructor);
        parent = nullptr;
    }
    // Dead must be set before notifyDelete: from here addListener refuses, so a callback cannot
    // register a listener that would miss the deletion.
    flags |= WidgetFlags::Dying | WidgetFlags::Dead;
    if (context) {
        --context->liveWidgetCount;
        if (flags & WidgetFlags::TouchHeld) context->touchSlots.removeWidget(this);
        // Listeners and the destroyed signal run after the parent link is cut but before this
        // destructor deletes the children.
        notifyDelete();
        context->signals.widgetDestroyed.emit(this);
        context->widgetAnimations.abortWidgetAnimations(this);
    }
    // Inside a destructor this call resolves to QZWidget's own version, so an override such as
    // QZViewportRoot's, which keeps its panel, does not take part.
    deleteAllChildren();
    eventHandlers.clear();
    if (context && (flags2 & WidgetFlags2::HasKineticScroller)) {
        context->kineticScroll.removeWidget(this);
        flags2 &= ~WidgetFlags2::HasKineticScroller;
    }
    if (flags2 & WidgetFlags2::HasTooltip) {
        toolkitContext()->removeTooltip(this);
        flags2 &= ~WidgetFlags2::HasTooltip;
    }
    releaseLayoutParams();
    // The handle is signed with -1 for none; without the test the cast would turn -1 into 65535
    // and release that as a record.
    if (renderTransformHandle != -1) RenderTransform::release(static_cast<uint16_t>(renderTransformHandle));
    renderTransformHandle = -1;
    connection_pool::release(connectionHandle);
    connectionHandle = 0xFFFF;
    AttributeSet::release(styleKey);
    css::releaseWidgetAnimationStates(this);
    // A parentless widget holds its own reference to its style context (taken when it left its parent,
    // or when it became a style root).
    if (css::StyleContext* style = styleKey.context) {
        // The style node goes back while the reference still holds the context; releasing the
        // reference comes last because it may be the final one.
        style->releaseWidgetStyleNode(styleKey);
        styleKey.context = nullptr;
        style->release();
    }
    if (context && retainedListHandle != 0xFFFF) {
        context->retainedLists.release(retainedListHandle);
        retainedListHandle = 0xFFFF;
    }
}

QZID QZWidget::getClassID() const {
    return jx::hashId(getClassName());
}

jx::ImmutableString QZWidget::getClassNameString() const {
    return jx::ImmutableString::fromLiteral(getClassName());
}

bool QZWidget::onEvent(const WidgetEvent&) {
    return false;
}
void QZWidget::onFocusChanged(bool, int32_t) {}
void QZWidget::onCaptureChanged(bool) {}
void QZWidget::onHoverChanged(bool, int32_t) {}
void QZWidget::onChildAdded(QZWidget*, uint32_t) {}
void QZWidget::onChildRemoved(QZWidget*, uint32_t) {}
void QZWidget::onChildRemovedDone(QZWidget*, uint32_t) {}
void QZWidget::onAddedToParent(uint32_t) {}
void QZWidget::onRemovedFromParent(uint32_t) {}
void QZWidget::onRemovedFromParentDone(QZWidget*, uint32_t) {}
void QZWidget::onScaleFactorChanged(float) {}
void QZWidget::onMoved(int32_t, int32_t) {}
void QZWidget::onChildVisibilityChanged(QZWidget*, uint32_t) {}
QZWidget* QZWidget::getContentRoot(QZWidget*) {
    return this;
}
void QZWidget::setValue(int64_t) {}
void QZWidget::setText(const jx::ImmutableString&) {}

void QZWidget::setValueDouble(double value) {
    // Doubles outside the 64-bit range (and NaN) would make the conversion undefined; they saturate.
    constexpr double kTwo63 = 9223372036854775808.0;
    // Only NaN differs from itself; it becomes 0. Other values in range lose their fraction toward
    // zero, so -2.7 gives -2.
    if (!(value == value)) value = 0.0;
    if (value >= kTwo63) {
        setValue(INT64_MAX);
    } else if (value <= -kTwo63) {
        setValue(INT64_MIN);
    } else {
        setValue(static_cast<int64_t>(value));
    }
}

// The stored level only rises. Level 2 on a widget at 1 drops the size cache, stores 2 and answers
// 1; level 1 on a widget at 3 changes nothing and still answers 1. The field has two bits, so a
// level above 3 would spill into the layout mode bits.
int32_t QZWidget::invalidateLayoutLevel(int32_t level) {
    if (level > 1) flags &= ~WidgetFlags::SizeCacheValid;
    if (level > getLayoutLevel()) {
        flags2 = (flags2 & ~WidgetFlags2::LayoutLevelMask) |
                 (static_cast<uint32_t>(level) << WidgetFlags2::LayoutLevelShift);
    }
    return level == 3 ? 3 : 1;
}

// Dying is set on the widget itself and not copied to its descendants, hence the walk up.
bool QZWidget::isDyingInTree() const noexcept {
    for (const QZWidget* w = this; w; w = w->getParent()) {
        if (w->flags & WidgetFlags::Dying) return true;
    }
    return false;
}

QZWidget* QZWidget::getRoot() {
    QZWidget* root = this;
    while (root->getParent())
        root = root->getParent();
    return root;
}

// Invisible (1) and gone (2) both count as hidden. A widget without a parent is judged on its own
// values alone.
bool QZWidget::isVisibleInTree() const {
    for (const QZWidget* w = this; w; w = w->getParent()) {
        if (w->getVisibility() != 0 || w->opacity <= 0.0f) return false;
    }
    return true;
}

MouseCursor QZWidget::getEffectiveMouseCursor() const {
    for (const QZWidget* w = this; w; w = w->getParent()) {
        if (!(w->flags2 & WidgetFlags2::InheritMouseCursor)) return w->getMouseCursor();
    }
    return {};
}

// --- Listeners.

bool QZWidget::addListener(WidgetListener* listener) {
    // Only Dead refuses; a widget that is merely dying still takes listeners.
    if (!listener || (flags & WidgetFlags::Dead)) return false;
    return listeners.addLast(listener);
}

void QZWidget::removeListener(WidgetListener* listener) {
    listeners.remove(listener);
}

void QZWidget::notifyDelete() {
    jx::LinkListOf<WidgetListener>::Iterator it(listeners);
    while (WidgetListener* listener = it.getAndStep())
        listener->onWidgetDelete(this);
    listeners.removeAll();
}

// The listener call stands left of the ||, so every listener is told even after an earlier one
// answered true; swapping the operands would skip the later ones.
bool QZWidget::notifyDying() {
    bool takenOver = false;
    jx::LinkListOf<WidgetListener>::Iterator it(listeners);
    while (WidgetListener* listener = it.getAndStep())
        takenOver = listener->onWidgetDying(this) || takenOver;
    return takenOver;
}

void QZWidget::notifyChildAdded(QZWidget* child, uint32_t info) {
    jx::LinkListOf<WidgetListener>::Iterator it(listeners);
    while (WidgetListener* listener = it.getAndStep())
        listener->onChildAdded(this, child, info);
}

void QZWidget::notifyChildRemoved(QZWidget* child, uint32_t info) {
    jx::LinkListOf<WidgetListener>::Iterator it(listeners);
    while (WidgetListener* listener = it.getAndStep())
        listener->onChildRemoved(this, child, info);
}

void QZWidget::notifyFocus(bool focused, int32_t reason) {
    jx::LinkListOf<WidgetListener>::Iterator it(listeners);
    while (WidgetListener* listener = it.getAndStep())
        listener->onFocusChanged(this, focused, reason);
}

// As in notifyDying, one listener consuming the event does not keep it from the rest.
bool QZWidget::notifyEvent(const WidgetEvent& event) {
    bool consumed = false;
    jx::LinkListOf<WidgetListener>::Iterator it(listeners);
    while (WidgetListener* listener = it.getAndStep())
        consumed = listener->onWidgetEvent(this, event) || consumed;
    return consumed;
}

// --- Life.

void QZWidget::die(QZWidget* widget) {
    if (!widget || widget->isDying()) return;
    // Set before any callback, so a nested die on the same widget returns at once.
    widget->flags |= WidgetFlags::Dying;
    // Hooks and listeners may delete the widget themselves; the guard notices.
    WidgetSafePtrT<QZWidget> guard(widget);
    // The windows a window owns go first.
    if (auto* window = dynamic_cast<QZBaseWindow*>(widget)) window->closeOwnedWindows();
    if (!guard) return;
    widget->onDie();
    if (!guard) return;
    bool takenOver = widget->notifyDying();
    if (!guard) return;
    if (UIContext* context = currentUIContext()) context->signals.widgetDying.emit(widget, takenOver);
    if (!guard) return;
    guard.reset();
    // A takeover counts only while the widget still has a parent; a parentless one is deleted
    // below even if a listener claimed it.
    if (takenOver && widget->getParent()) return; // whoever took it over deletes it later
    // Detaching before the delete lets the removal hooks run on the complete object, with info 0;
    // left to the destructor, derived overrides on this widget would no longer be reached.
    if (!takenOver && widget->getParent()) widget->getParent()->removeChild(widget, 0);
    delete widget;
}

} // namespace qz
