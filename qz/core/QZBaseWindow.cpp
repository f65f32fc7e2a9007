// QZBaseWindow: settings word, close sequence, owner list and fades; telling windows apart by class name.
#include "qz/core/QZBaseWindow.h"

#include "jx/Easing.h"
#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetAnimation.h"

#include <string_view>

namespace qz {

namespace {

const QZID kDockedWindowClass = jx::hashId("docked");
constexpr double kBaseWindowFadeSeconds = 0.2;

} // namespace

bool isWindowWidget(const QZWidget* widget) {
    const char* names[kMaxClassChain];
    // The chain has depth + 1 names, so the depth must stay below the array size; a deeper class
    // counts as no window.
    if (!widget || widget->getTypeDepth() >= kMaxClassChain) return false;
    widget->getClassNameChain(names);
    for (int i = 0; i <= widget->getTypeDepth(); ++i)
        if (std::string_view(names[i]) == "QZWindow") return true;
    return false;
}

QZBaseWindow::~QZBaseWindow() {
    // Each pass unlinks the head before deleting it, so the loop advances and the owned window's
    // destructor finds no owner to unlink from. That destructor deletes its own owned windows in
    // turn.
    while (QZBaseWindow* owned = firstOwned) {
        owned->unlinkFromOwner();
        if (QZWidget* parent = owned->getParent()) parent->removeChild(owned, 0);
        delete owned;
    }
    unlinkFromOwner();
}

void QZBaseWindow::setWindowSettings(uint32_t value) {
    if (value == settings) return;
    const uint32_t old = settings;
    // Stored before the hooks run, so onSettingsChanged sees the new word in the member and gets
    // the old one as its argument.
    settings = value;
    // The exclusive-or keeps only the changed bits, so the class is touched only when Docked
    // flips.
    if ((old ^ value) & WindowSettings::Docked) {
        if (value & WindowSettings::Docked) {
            addCssClass(kDockedWindowClass);
        } else {
            removeClass(kDockedWindowClass);
        }
    }
    onSettingsChanged(old);
    onPaddingRectChanged(QZWidget::getPaddingRect());
    invalidate(3, true);
}

void QZBaseWindow::setTitleBarShown(bool on, bool instant) {
    const uint32_t value =
        on ? (settings | WindowSettings::TitleBar) : (settings & ~WindowSettings::TitleBar);
    if (value == settings) return;
    if (!instant) {
        setWindowSettings(value);
        return;
    }
    // The instant path writes the word directly: onSettingsChanged is not called, and the title
    // bar's value is set while animations are suspended.
    settings = value;
    if (QZWidget* titleBar = getTitleBarContainer()) {
        AnimationSuspendScope suspended(true);
        titleBar->setValue(on ? 1 : 0);
    }
    onPaddingRectChanged(QZWidget::getPaddingRect());
}

void QZBaseWindow::close(QZBaseWindow* window) {
    if (!window || window->closing || window->isDying()) return;
    // Set during the query so that a handler calling close on the same window returns at once
    // instead of asking again.
    window->closing = 1;
    WidgetSafePtrT<QZWidget> guard(window);
    CloseRequest request{window, 0, 0};
    window->onCloseQuery(request);
    if (!guard) return;
    // The answer starts at 0, so a window whose handler leaves it alone, or that has no handler,
    // closes. 2 cancels, and a larger value leaves the window open without calling
    // cancelWindowClose.
    if (request.answer <= 1) {
        window->doClose();
    } else if (request.answer == 2) {
        cancelWindowClose(window);
    }
    // A window that survives can be asked again; the guard comes first because doClose may have
    // deleted it.
    if (guard && !window->isDying()) window->closing = 0;
}

void QZBaseWindow::onCloseQuery(CloseRequest& request) {
    if (closeQueryHandler && *closeQueryHandler) (*closeQueryHandler)(request);
}

void QZBaseWindow::doClose() {
    QZWidget::die(this);
}

Viewport* QZBaseWindow::getViewport() const {
    if (viewportHandle == kNoViewport) return nullptr;
    UIContext* context = currentUIContext();
    return context ? context->viewports.getViewport(viewportHandle) : nullptr;
}

void QZBaseWindow::setOwner(QZBaseWindow* window, QZBaseWindow* owner) {
    if (!window || window->owner == owner || owner == window) return;
    // Refuses a cycle, which would make walks along the owners endless: if A owns B, making B the
    // owner of A finds A on the way up and changes nothing.
    for (QZBaseWindow* o = owner; o; o = o->owner) {
        if (o == window) return;
    }
    window->unlinkFromOwner();
    if (!owner) return;
    window->owner = owner;
    // New windows go in at the head, so the list runs from newest to oldest.
    window->nextOwned = owner->firstOwned;
    owner->firstOwned = window;
}

void QZBaseWindow::unlinkFromOwner() {
    if (!owner) return;
    // Walking the links rather than the windows lets the head and a later entry be removed by the
    // same assignment.
    for (QZBaseWindow** link = &owner->firstOwned; *link; link = &(*link)->nextOwned) {
        if (*link != this) continue;
        *link = nextOwned;
        break;
    }
    owner = nullptr;
    nextOwned = nullptr;
}

void QZBaseWindow::closeOwnedWindows() {
    // A death unlinks the window (or leaves it dying in the list when its removal was taken over), and its
    // hooks may close others: the list is searched again from its head after each one.
    for (;;) {
        QZBaseWindow* next = nullptr;
        for (QZBaseWindow* owned = firstOwned; owned && !next; owned = owned->nextOwned) {
            const QZWidget* parent = owned->getParent();
            // Skipping windows that are dying, or whose parent is, lets the loop end although they
            // may still be in the list.
            if (!owned->isDying() && !(parent && parent->isDying())) next = owned;
        }
        if (!next) return;
        QZWidget::die(next);
    }
}

void QZBaseWindow::moveOwnedWindowsInto(QZWidget* container) {
    if (!container) return;
    for (QZBaseWindow* owned = firstOwned; owned;) {
        QZBaseWindow* next = owned->nextOwned;
        const bool docked = owned->settings & WindowSettings::Docked;
        // A window with its own viewport, a docked one or a dying one stays where it is, and so do
        // the windows it owns, since the recursion is inside this branch.
        if (!owned->getViewport() && !docked && !owned->isDyingInTree()) {
            owned->moveOwnedWindowsInto(container);
            // Covers both the removal and the insertion, so that the move itself plays no
            // animation. The owner links are not touched.
            AnimationSuspendScope quiet(true);
            if (QZWidget* parent = owned->getParent()) parent->removeChild(owned, 0);
            container->insertChildRelative(owned, ChildRelation::Before, nullptr, 0);
            owned->bringToFront();
        }
        owned = next;
    }
}

void QZBaseWindow::addChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) {
    const jx::RectT<int32_t> r = child ? child->getRect() : jx::RectT<int32_t>{};
    // An all-zero rectangle is taken as "not placed yet": such a child fills the padding
    // rectangle, while one with any non-zero value keeps its own.
    if (child && r.x == 0 && r.y == 0 && r.w == 0 && r.h == 0) child->setOuterRect(getPaddingRect());
    QZWidget::addChildRelative(child, relation, reference, info);
}

bool QZBaseWindow::mayAnimate() const {
    AnimationManager* animations = currentAnimationManagerOrNull();
    return animations && !animations->isSuspended() && !(settings & WindowSettings::NoAnimation);
}

bool QZBaseWindow::animateShow() {
    // False tells the caller that no fade was started and the opacity is unchanged.
    if (!mayAnimate()) return false;
    currentAnimationManager().startAnimation(new WidgetAnimationOpacity(this, kHiddenOpacity, 1.0f, false),
                                             jx::Easing::SmoothStep, kBaseWindowFadeSeconds,
                                             AnimationTiming::AtFirstUpdate);
    return true;
}

bool QZBaseWindow::animateHide() {
    if (!mayAnimate()) return false;
    // Starts from the current opacity, so a window hidden halfway through its fade-in at 0.4
    // continues from 0.4 instead of jumping to 1.
    currentAnimationManager().startAnimation(new WidgetAnimationOpacity(this, opacity, kHiddenOpacity, true),
                                             jx::Easing::SmoothStep, kBaseWindowFadeSeconds,
                                             AnimationTiming::AtFirstUpdate);
    return true;
}

} // namespace qz
