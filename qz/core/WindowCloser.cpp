// WindowCloser (declared in qz/core/WindowCloser.h): the close sequence of a UI context's viewports.
#include "qz/core/WindowCloser.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetSafePtr.h"

namespace qz {

namespace {

const QZID kContinueClose = jx::hashId("ContinueClose");
constexpr uint32_t kClosableSettings = WindowSettings::TitleBar | WindowSettings::CloseButton;

// Windows with an owner are passed over, and so are dying ones. continueClose relies on the
// latter: it searches again after a window starts dying and would otherwise find the same window
// forever.
bool isClosable(QZWidget* widget) {
    auto* window = typedCast<QZBaseWindow>(widget);
    if (!window || window->isDyingInTree() || window->getOwner()) return false;
    return (window->getWindowSettings() & kClosableSettings) == kClosableSettings;
}

} // namespace

WindowCloser::~WindowCloser() {
    forgetAwaited();
}

void WindowCloser::forgetAwaited() {
    if (awaited_) awaited_->removeListener(this);
    awaited_ = nullptr;
}

// Goes from the last child to the first and searches inside a child before testing the child
// itself, so nested windows are asked before the window that contains them.
QZBaseWindow* WindowCloser::findClosableWindow(QZWidget* widget) {
    if (!widget) return nullptr;
    for (QZWidget* child = widget->lastChild(); child; child = child->prevInList()) {
        if (QZBaseWindow* inside = findClosableWindow(child)) return inside;
        if (isClosable(child)) return static_cast<QZBaseWindow*>(child);
    }
    return nullptr;
}

// A viewport already marked as closing wins. Otherwise, while everything closes, the one at the
// highest position is taken: with main, A and B at positions 1 to 3, all with roots and none
// marked, successive calls give B, then A once B is removed, then main. Outside a full close, no
// mark means null.
Viewport* WindowCloser::nextViewportToClose() {
    ViewportManager& viewports = context_->viewports;
    Viewport* main = viewports.getMainViewport();
    Viewport* last = nullptr;
    for (uint16_t position = 1; position < viewports.positionCount(); ++position) {
        Viewport* viewport = viewports.viewportAtPosition(position);
        if (viewport == main || !viewport->root) continue;
        if (viewport->closing) return viewport;
        last = viewport;
    }
    if (!closeAll_) return nullptr;
    return last ? last : main;
}

void WindowCloser::closeViewport(Viewport* viewport) {
    if (!viewport) return;
    if (awaited_ || closeAll_) cancel(awaited_);
    forgetAwaited();
    if (viewport == context_->viewports.getMainViewport()) {
        // Must be set before the call below, which otherwise answers null when no viewport is
        // marked.
        closeAll_ = 1;
        closing_ = nextViewportToClose();
    } else {
        closing_ = viewport;
    }
    if (!closing_) return;
    closing_->closing = 1;
    continueClose(closing_);
}

// Handles one window per pass and moves to the next viewport when none is left. It returns early
// when a window has to be waited for or has refused; onMessageReceived picks up a wait later.
void WindowCloser::continueClose(Viewport* viewport) {
    ViewportManager& viewports = context_->viewports;
    while (viewport && !awaited_) {
        if (QZBaseWindow* window = findClosableWindow(viewport->root)) {
            // Closing may delete the window during the call. The guard turns null then, so
            // `window` must not be used before the guard is tested.
            WidgetSafePtrT<QZWidget> guard(window);
            QZBaseWindow::close(window);
            // A refusal cancelled the sequence.
            if (closing_ != viewport) return;
            if (!guard) continue;
            // The window is on its way out, so its animations are cut short and the search goes on
            // without waiting for it.
            if (window->isDyingInTree()) {
                context_->widgetAnimations.abortWidgetAnimations(window);
                continue;
            }
            awaited_ = window;
            window->addListener(this);
            return;
        }
        closing_ = nullptr;
        // The main viewport is not removed here; the context is only asked to close, which ends
        // the sequence.
        if (viewport == viewports.getMainViewport()) {
            viewport->closing = 0;
            closeAll_ = 0;
            context_->closeRequested = 1;
            return;
        }
        viewports.removeViewport(viewport);
        viewport = nextViewportToClose();
        if (!viewport) return;
        closing_ = viewport;
        viewport->closing = 1;
    }
}

void WindowCloser::onMessageReceived(Message& message) {
    if (message.id != kContinueClose || awaited_) return;
    // forgetViewport may have cleared the closing viewport while the message was queued, so the
    // next one is chosen again. If none remains, cancel resets the leftover state.
    Viewport* viewport = closing_ ? closing_ : nextViewportToClose();
    if (!viewport) {
        cancel(nullptr);
        return;
    }
    closing_ = viewport;
    viewport->closing = 1;
    continueClose(viewport);
}

void WindowCloser::onWidgetDelete(QZWidget* widget) {
    if (widget != awaited_) return;
    awaited_ = nullptr; // the widget empties its listener list itself
    // Posted rather than continued directly, because the widget's destructor is still running at
    // this point.
    postMessage(kContinueClose);
}

bool WindowCloser::onWidgetDying(QZWidget* widget) {
    if (widget != awaited_) return false;
    // Unlinking before the message is posted means the later deletion of this widget does not
    // notify the closer and post a second one.
    forgetAwaited();
    context_->widgetAnimations.abortWidgetAnimations(widget);
    postMessage(kContinueClose);
    return false;
}

void WindowCloser::forgetViewport(Viewport* viewport) {
    if (viewport && closing_ == viewport) closing_ = nullptr;
}

void WindowCloser::cancel(QZWidget* window) {
    // While everything closes, any window cancels the sequence. Otherwise a window that is not the
    // awaited one must lie in the closing viewport, so a refusal elsewhere leaves the sequence
    // alone.
    if (!closeAll_ && window && window != awaited_) {
        if (!closing_ || context_->viewports.findViewportOfWidget(window) != closing_) return;
    }
    // A queued "ContinueClose" would otherwise restart the sequence after it was cancelled.
    deleteAllMessages();
    forgetAwaited();
    closing_ = nullptr;
    closeAll_ = 0;
    ViewportManager& viewports = context_->viewports;
    // A mark left behind would make nextViewportToClose pick that viewport again.
    for (uint16_t position = 1; position < viewports.positionCount(); ++position)
        viewports.viewportAtPosition(position)->closing = 0;
}

void cancelWindowClose(QZWidget* window) {
    if (UIContext* context = currentUIContext()) context->windowCloser.cancel(window);
}

} // namespace qz
