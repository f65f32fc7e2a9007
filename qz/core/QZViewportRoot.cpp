// QZViewportRoot (declared in qz/core/QZViewportRoot.h): hosting a window, the tie between the hosted
// window's life and the viewport's, native moves and resizes, pulling floating windows back after a
// resize, and the paint need of a root covered by a window.
#include "qz/core/QZViewportRoot.h"

#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qz {

namespace {

// Lets one window fill the root of a viewport, with a built-in panel taking that place when there
// is none. setHostedWindow makes the switch between the two, and getContentRoot tells which of
// them takes new content. The root listens to the hosted window, so the window's death closes the
// viewport, while its removal first looks for another window to host. Mouse events that reach the
// root from the window's chrome start and end native moves and resizes.
constexpr uint32_t kRootFillsGravity =
    GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom;
// What stays visible of a floating window pulled back into a shrunk root, at 96 DPI.
constexpr int32_t kVisibleEdge = 20;

// The chrome classes live above the core: they are told apart by their class names.
bool isChromeOf(const QZWidget* widget, const char* className, const QZWidget* window) {
    // The class name must match exactly, so a derived class with a name of its own does not count.
    // A null widget answers false.
    return widget && std::strcmp(widget->getClassName(), className) == 0 && isSelfOrAncestor(window, widget);
}

} // namespace

QZViewportRoot::QZViewportRoot(Viewport* viewport) : viewport(viewport) {
    // Keeps the insertion of the panel from starting an animation.
    AnimationSuspendScope quiet(true);
    panel.setAcceptsActivation(true);
    panel.setGravity(kRootFillsGravity);
    panel.changeFlags(WidgetFlags::IgnoreDirectInput, 0);
    panel.setRect({0, 0, rect.w, rect.h});
    insertChildRelative(&panel, ChildRelation::After, nullptr, 0);
}

QZViewportRoot::~QZViewportRoot() {
    releaseHosted(false);
    focusMemory.reset();
    // The panel is a member, not a heap object, so it has to leave its parent before the base
    // class disposes of the remaining children.
    if (QZWidget* parent = panel.getParent()) parent->removeChild(&panel, 0);
}

void QZViewportRoot::releaseHosted(bool repaint) {
    QZBaseWindow* window = hosted;
    if (!window) return;
    // Cleared before the window is touched, so callbacks caused by the settings change below
    // already see a root without a window.
    hosted = nullptr;
    window->removeListener(this);
    window->setViewportHandle(QZBaseWindow::kNoViewport);
    window->setWindowSettings(window->getWindowSettings() &
                              ~(WindowSettings::NoAnimation | WindowSettings::NativeFrame));
    if (repaint) window->invalidatePaint();
}

// Marks the window as hosted through its settings word. The default 0x211F becomes 0x391F when the
// viewport's frame bit is set and 0x291F when it is not; releaseHosted takes both bits off again.
void QZViewportRoot::applyFrameTo(QZBaseWindow* window) {
    uint32_t settings = window->getWindowSettings() | WindowSettings::NoAnimation;
    if (viewport && (viewport->frameWord & 1)) {
        settings |= WindowSettings::NativeFrame;
    } else {
        settings &= ~WindowSettings::NativeFrame;
    }
    window->setWindowSettings(settings);
}

void QZViewportRoot::setHostedWindow(QZBaseWindow* window) {
    if (hosted == window) return;
    // Read before releaseHosted clears the field. A root that never had a window keeps its
    // viewport when null is set.
    const bool hadWindow = hosted != nullptr;
    releaseHosted(true);
    hosted = window;
    if (window) {
        if (panel.getParent() == this) removeChild(&panel, 0);
        window->setViewportHandle(viewport ? viewport->handle : QZBaseWindow::kNoViewport);
        applyFrameTo(window);
        window->setGravity(kRootFillsGravity);
        window->setRect({0, 0, rect.w, rect.h});
        window->addListener(this);
        window->invalidatePaint();
    } else {
        if (panel.getParent() != this) {
            // The panel may have been moved under another widget, so it is taken from there first.
            if (QZWidget* parent = panel.getParent()) parent->removeChild(&panel, 0);
            panel.setRect({0, 0, rect.w, rect.h});
            insertChildRelative(&panel, ChildRelation::After, firstChild(), 0);
        }
        // A viewport of a window lives exactly as long as its window.
        if (hadWindow && viewport && viewport->context) viewport->context->viewports.closeViewport(viewport);
    }
    invalidatePaint();
}

// Has to run after the frame bit in frameWord changes, since the window's NativeFrame setting is a
// copy of it.
void QZViewportRoot::applyViewportFrame() {
    if (hosted) applyFrameTo(hosted);
}

void QZViewportRoot::onWidgetDelete(QZWidget* widget) {
    if (widget != hosted) return;
    // The window is half destroyed: forget it without touching it.
    hosted = nullptr;
    setHostedWindow(nullptr);
    if (viewport && viewport->context) viewport->context->viewports.closeViewport(viewport);
}

bool QZViewportRoot::onWidgetDying(QZWidget* widget) {
    if (widget != hosted) return false;
    if (viewport && viewport->context) {
        // Destroying the viewport deletes the window with its root.
        viewport->context->viewports.closeViewport(viewport);
    } else {
        setHostedWindow(nullptr);
    }
    return true;
}

void QZViewportRoot::onChildRemoved(QZWidget* child, uint32_t info) {
    QZWidget::onChildRemoved(child, info);
    // A child removed by its own destructor is no longer whole, so neither its owned windows nor
    // its settings are touched here.
    if (child != hosted || hosted == nullptr || (info & kInvokeFromDestructor)) return;
    QZBaseWindow* removed = hosted;
    // Owned floating windows with native windows of their own stay reachable in the main viewport.
    UIContext* context = viewport ? viewport->context : nullptr;
    QZWidget* mainRoot = context ? context->viewports.getMainViewportRoot() : nullptr;
    if (mainRoot && mainRoot != this) {
        for (QZBaseWindow* owned = removed->getFirstOwned(); owned;) {
            // Read before the window moves, so the walk does not depend on what the move does to
            // the list.
            QZBaseWindow* next = owned->getNextOwned();
            const bool docked = owned->getWindowSettings() & WindowSettings::Docked;
            if (owned->getViewport() && !docked && !owned->isDyingInTree()) {
                // The windows it owns go first, so that the owner is then inserted above them.
                owned->moveOwnedWindowsInto(mainRoot);
                AnimationSuspendScope quiet(true);
                if (QZWidget* parent = owned->getParent()) parent->removeChild(owned, 0);
                mainRoot->insertChildRelative(owned, ChildRelation::Before, nullptr, 0);
            }
            owned = next;
        }
    }
    // The first remaining window other than the panel takes over. If there is none,
    // setHostedWindow gets null, which brings the panel back and closes the viewport.
    QZBaseWindow* nextHosted = nullptr;
    for (QZWidget* w = firstChild(); w && !nextHosted; w = w->nextInList()) {
        if (w == &panel || w == removed) continue;
        nextHosted = typedCast<QZBaseWindow>(w);
    }
    setHostedWindow(nextHosted);
}

// The panel is emptied but must not be deleted with the other children, so it is taken out for the
// base call and put back afterwards, unless a callback has given it a parent in the meantime.
void QZViewportRoot::deleteAllChildren() {
    panel.deleteAllChildren();
    const bool panelShown = panel.getParent() == this;
    if (panelShown) removeChild(&panel, 0);
    QZWidget::deleteAllChildren();
    if (panelShown && !panel.getParent()) insertChildRelative(&panel, ChildRelation::After, nullptr, 0);
}

void QZViewportRoot::removeAllChildren() {
    panel.removeAllChildren();
    const bool panelShown = panel.getParent() == this;
    if (panelShown) removeChild(&panel, 0);
    QZWidget::removeAllChildren();
    if (panelShown && !panel.getParent()) insertChildRelative(&panel, ChildRelation::After, nullptr, 0);
}

QZWidget* QZViewportRoot::getContentRoot(QZWidget* child) {
    (void)child;
    // The parent is checked because hosted can still be set when the window has already left the
    // root. With neither window nor panel in place, the root itself takes the content.
    if (hosted && hosted->getParent() == this) return hosted;
    if (panel.getParent() == this) return &panel;
    return this;
}

bool QZViewportRoot::onEvent(const WidgetEvent& event) {
    if (!hosted || !viewport || !viewport->context) return false;
    UIContext* context = viewport->context;
    ViewportManager& viewports = context->viewports;
    switch (event.type) {
    case EventType::MouseDown: {
        if (event.button != 1 || !context->captured) return false;
        const QZWidget* window = isWindowWidget(hosted) ? hosted : nullptr;
        const QZWidget* grip = event.target;
        // Only a grip that is a direct child of the hosted window resizes the viewport; one that
        // belongs to a window nested deeper does not.
        if (!window || !isChromeOf(grip, "QZResizer", window) || grip->getParent() != window) return false;
        viewports.beginPlatformResize(viewport);
        return true;
    }
    case EventType::MouseUp:
        if (viewport->resizing) {
            viewports.endPlatformResize(viewport);
            return true;
        }
        if (viewport->moving) {
            viewports.endPlatformMove(viewport);
            if (viewport->flags & ViewportFlags::NoDecoration) viewports.focusPlatformWindow(viewport);
            return true;
        }
        return false;
    case EventType::MouseMove: {
        if (!context->captured) return false;
        // A native move or resize is already running: the event is consumed without starting
        // another.
        if (viewport->moving || viewport->resizing) return true;
        const QZWidget* window = isWindowWidget(hosted) ? hosted : nullptr;
        const bool dragMoves = hosted->getWindowSettings() & WindowSettings::DragMoves;
        // With DragMoves a drag from anywhere in the window moves it; otherwise the capture must
        // be in the window's mover.
        if (!dragMoves && !(window && isChromeOf(context->captured, "QZMover", window))) return false;
        const UIDefaults& defaults = context->defaults();
        const bool touch = context->pointerFlags & PointerFlags::TouchCapture;
        const int64_t distance = getDpiRatio().scale(touch ? defaults.dragDistanceY : defaults.dragDistanceX);
        // Compares squares, which needs no root. A threshold of 4 at scale 1.5 is 6: a travel of
        // (3, 4) gives 25, below 36, and does nothing, while (6, 0) gives 36 and starts the move.
        if (context->pointerTravelSquared < distance * distance) return false;
        viewports.beginPlatformMove(viewport, context->pressRootPosition);
        return true;
    }
    default:
        return false;
    }
}

void QZViewportRoot::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    const int32_t width = rect.w, height = rect.h;
    // A root without area leaves the windows where they are; pulling them in would lose their
    // positions.
    if (width <= 0 || height <= 0) return;
    const int32_t dpi = int32_t(std::lround(double(getScaleFactor()) * 96.0));
    // At scale 1.5 the dpi is 144 and the edge 20 * 144 / 96 = 30 pixels.
    const int32_t g = kVisibleEdge * dpi / 96;
    for (QZWidget* child = firstChild(); child; child = child->nextInList()) {
        auto* window = typedCast<QZBaseWindow>(child);
        // The hosted window carries NoAnimation from applyFrameTo, so it is passed over here too.
        if (!window || (window->getWindowSettings() & (WindowSettings::Docked | WindowSettings::NoAnimation)))
            continue;
        jx::RectT<int32_t> r = window->getRect();
        if (window->getWindowSettings() & WindowSettings::Centered) {
            r.x = (width - r.w) / 2;
            r.y = (height - r.h) / 2;
        }
        // In a root 800 wide with g = 20, a window 300 wide at x = -290 moves to -280, and one at
        // 790 moves to 780. The outer max keeps x and y at 0 when the root is smaller than the
        // edge. The top never goes above 0, unlike the left side, which may.
        if (r.x + r.w < g) r.x = g - r.w;
        r.y = std::max(r.y, 0);
        if (r.x > width - g) r.x = std::max(width - g, 0);
        if (r.y > height - g) r.y = std::max(height - g, 0);
        window->setRect(r);
    }
}

// Looks from the topmost child down for a visible, fully opaque window that covers the whole root.
// Children below it cannot be seen, so only that window and those above it are asked for paint
// marks.
bool QZViewportRoot::needsPaint() const {
    const jx::RectT<int32_t> whole{0, 0, rect.w, rect.h};
    const auto visible = [](const QZWidget* w) { return w->getVisibility() == 0; };
    const QZWidget* start = nullptr;
    for (const QZWidget* w = lastChild(); w && !start; w = w->prevInList()) {
        if (!visible(w) || w->opacity < 1.0f || !typedCast<QZBaseWindow>(w)) continue;
        const jx::RectT<int32_t> r = w->getRect();
        // Clipped to the root first, so a window that reaches past the edges still counts as
        // covering: x = -5 with width 820 covers a root 800 wide.
        const int32_t x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
        const int32_t x1 = std::min(r.x + r.w, whole.w), y1 = std::min(r.y + r.h, whole.h);
        if (x0 == 0 && y0 == 0 && x1 == whole.w && y1 == whole.h) start = w;
    }
    // Nothing covers the root, so all children are checked.
    if (!start) start = firstChild();
    // A child that was just hidden or faded out counts too: what it showed must be painted away.
    for (const QZWidget* w = start; w; w = w->nextInList()) {
        if (w->getFlags() & WidgetFlags::PaintMarks) return true;
    }
    return false;
}

} // namespace qz
