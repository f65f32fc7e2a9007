// The viewport manager's native windows: creating the viewport of a window, activation of viewports, and
// the requests it forwards to the backend's viewport interface.
#include "qz/core/ViewportManager.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/BackendI.h"
#include "qz/core/QZBaseWindow.h"
#include "qz/core/QZViewportRoot.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"

#include <algorithm>
#include <cmath>

namespace qz {

namespace {

constexpr uint32_t kHostedFillsGravity =
    GravityBits::Left | GravityBits::Right | GravityBits::Top | GravityBits::Bottom;
// A window asks for a native window of its own when it has one owner-raised setting without Docked.
constexpr uint32_t kOwnWindowMask = WindowSettings::RaiseWithOwner | WindowSettings::Docked;

} // namespace

// Works in a fixed sequence: reserve and link the record, measure the window in its present tree,
// move it under the new root, create the native window, run one frame's worth of work, then show
// it. Measuring has to come before the move, because the window's rectangle, the viewport showing
// it and the pointer offset all refer to the old root. A null window or a full pool returns before
// the window or the tree is touched.
Viewport* ViewportManager::createWindowViewport(QZWidget* window, uint32_t flags, Viewport* parent) {
    if (!window) return nullptr;
    const uint16_t handle = pool_.allocate();
    if (handle == kInvalidHandle) return nullptr;
    nodes_[handle] = Node{};
    // First child of the parent's node: placeAmongSiblings below gives it its stacking place.
    const uint16_t parentNode = parent && isLive(parent->handle) ? parent->handle : rootNode_;
    // A parent that is null or no longer live falls back to the tree root, so the new node is
    // linked in either case.
    appendChild(parentNode, handle);
    // The record lives in a fixed array, so this reference and the returned pointer stay at the
    // same address while the recursive calls below allocate more viewports.
    Viewport& viewport = records_[handle];
    auto* root = new QZViewportRoot(&viewport);
    viewport.root = root;
    viewport.windowRequested = 1;
    ++changeCounter_;

    BackendViewportI* platform = context_->viewportInterface;
    const jx::RectT<int32_t> r = window->getRootRect();
    // Drag-out: a window the held left button is dragging keeps following the pointer in its new native
    // window, held where the pointer holds it now.
    const bool dragOut = context_->captured && context_->captureButton == 1 &&
                         (window->getFlags2() & WidgetFlags2::PressChain);
    // The grab point is relative to the window's top-left corner: with the pointer at (130, 60)
    // and the window at (100, 50) it is (30, 10).
    const jx::Vec2T<int32_t> grab{context_->pointerRootPosition.x - r.x,
                                  context_->pointerRootPosition.y - r.y};
    // A window already in a tree takes its size, scales and desktop position from the viewport
    // that shows it now.
    if (window->getParent()) {
        Viewport* shower = findViewportOfWidget(window);
        if (shower && platform) {
            // Refreshes the stored position of the showing viewport, since the new position is
            // computed from it.
            const jx::Vec2T<int32_t> at = platform->getWindowPosition(shower);
            shower->x = at.x;
            shower->y = at.y;
        }
        viewport.width = r.w;
        viewport.height = r.h;
        if (shower) {
            const jx::Vec2T<int32_t> logical = shower->rootToWindow({r.w, r.h});
            const jx::Vec2T<int32_t> offset = shower->rootToWindow({r.x, r.y});
            viewport.logicalWidth = logical.x;
            viewport.logicalHeight = logical.y;
            // The desktop position is the showing window's position plus the converted offset; an
            // unset coordinate counts as 0. With the showing window at x 400 and a converted
            // offset of 100, the new window starts at x 500.
            viewport.x = (shower->x == kUnsetPosition ? 0 : shower->x) + offset.x;
            viewport.y = (shower->y == kUnsetPosition ? 0 : shower->y) + offset.y;
            viewport.osScale = shower->osScale;
            viewport.userScale = shower->userScale;
        } else {
            viewport.logicalWidth = r.w;
            viewport.logicalHeight = r.h;
        }
    } else {
        // A window without a parent has no place to copy: it borrows the main viewport's scales,
        // and an empty rectangle leaves the record's size as it was.
        const Viewport* main = getMainViewport();
        if (main) {
            viewport.osScale = main->osScale;
            viewport.userScale = main->userScale;
        }
        if (r.w > 0 && r.h > 0) {
            const float os = viewport.osScale <= 0.0f ? 1.0f : viewport.osScale;
            viewport.width = r.w;
            viewport.height = r.h;
            // Logical size is the root size divided by the OS scale, rounded: 300 wide at scale
            // 1.5 gives 200. A scale of zero or less counts as 1, which avoids dividing by zero.
            viewport.logicalWidth = int32_t(std::lround(double(r.w) / os));
            viewport.logicalHeight = int32_t(std::lround(double(r.h) / os));
        }
    }
    const int32_t width = std::max(viewport.width, 0), height = std::max(viewport.height, 0);
    // The insets run left, top, right, bottom: a width of 300 with left and right insets of 10
    // gives a root at x 10 that is 280 wide.
    root->setRect({viewport.insets[0], viewport.insets[1], width - viewport.insets[0] - viewport.insets[2],
                   height - viewport.insets[1] - viewport.insets[3]});
    root->setScaleFactor(viewportScale(viewport), false);

    context_->widgetAnimations.abortWidgetAnimations(window);
    auto* baseWindow = typedCast<QZBaseWindow>(window);
    {
        // Animations stay suspended only for the reparenting in this block; they are updated again
        // further down, before the first layout.
        AnimationSuspendScope quiet(&context_->animations);
        if (QZWidget* oldParent = window->getParent()) oldParent->removeChild(window, 0);
        root->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
        if (baseWindow) {
            root->setHostedWindow(baseWindow);
            if (dragOut) baseWindow->setWindowSetting(WindowSettings::Maximized, false);
        } else {
            window->setGravity(kHostedFillsGravity);
            window->setOuterRect(root->getPaddingRect());
        }
    }

    // The parent is raised before the new viewport draws its own activation number, so the child
    // ends up with the higher one.
    if (parent) raiseViewport(parent);
    viewport.activation = ++activationCounter_;
    placeAmongSiblings(handle);

    if (baseWindow && (baseWindow->getWindowSettings() & WindowSettings::TopMost))
        flags |= ViewportFlags::TopMost;
    // createWindow receives only the record and the parent, so flags, size, position and scales
    // have to be stored by this point.
    viewport.flags = flags;
    if (platform) platform->createWindow(&viewport, parent);
    window->invalidatePaint();
    if (baseWindow && platform) {
        // The local string keeps the characters behind c_str() alive for the duration of the call.
        const jx::ImmutableString title = baseWindow->getText();
        platform->setWindowTitle(&viewport, title.c_str());
    }
    viewport.syncRoot();

    // The first frame of the new window is ready before it shows.
    context_->messageQueue.processMessages();
    context_->animations.update();
    context_->kineticScroll.update(0.0);
    const FontDescription noFont{};
    // Style is resolved before the font, which is read from the root's own CSS description, and
    // both come before the layout that depends on them.
    root->resolveStyle(nullptr, noFont, 0, 0, 0, 0);
    root->resolveFontFrom(root->getCssFontDescription(), true);
    root->layoutNow();
    markDirty(&viewport);
    if (platform) platform->showWindow(&viewport, true);
    // The native move starts once the window is shown, and a dragged window is never maximized
    // here.
    if (dragOut)
        beginPlatformMove(&viewport, grab);
    else if (platform && baseWindow && (baseWindow->getWindowSettings() & WindowSettings::Maximized))
        platform->setShowState(&viewport, ShowState::Maximized);

    // Owned windows that want native windows of their own follow their owner.
    if (baseWindow) {
        // Each owned window that qualifies becomes a child viewport of this one through recursion,
        // which also brings along the windows it owns itself. RaiseWithOwner must be set and
        // Docked clear: with both set, the masked value differs and the window is skipped, as is
        // one that already has a viewport.
        for (QZBaseWindow* owned = baseWindow->getFirstOwned(); owned; owned = owned->getNextOwned()) {
            const uint32_t settings = owned->getWindowSettings();
            if ((settings & kOwnWindowMask) != WindowSettings::RaiseWithOwner || owned->getViewport())
                continue;
            if (isSelfOrAncestor(window, owned) || owned->isDyingInTree()) continue;
            const uint32_t ownedFlags = ViewportFlags::NoDecoration | ViewportFlags::NoActivate |
                                        ((settings & WindowSettings::TopMost) ? ViewportFlags::TopMost : 0);
            // The result is ignored: when the pool is full, the owned window simply stays where it
            // is.
            createWindowViewport(owned, ownedFlags, &viewport);
        }
    }
    return &viewport;
}

bool ViewportManager::isViewportAncestor(const Viewport* ancestor, const Viewport* viewport) const {
    // Handle 0 is not live, so the tree root is never reported as an ancestor.
    if (!ancestor || !viewport || !isLive(ancestor->handle) || !isLive(viewport->handle)) return false;
    return isDescendant(viewport->handle, ancestor->handle);
}

// Activating null is allowed: it runs the leaving steps for the current viewport and then leaves
// none active. The tooltip is hidden even when the viewport is already active.
void ViewportManager::setActiveViewport(Viewport* viewport, bool active) {
    if (!viewport && !active) return;
    context_->tooltips.hideTooltip();
    if (active && viewport == activeViewport_) return;
    // Deactivation cleans up the viewport it names, even if another one is active by then.
    Viewport* leaving = active ? activeViewport_ : viewport;
    if (leaving && isLive(leaving->handle)) {
        // Focus has to be remembered before it is cleared below, or there would be nothing to give
        // back on the next activation.
        context_->rememberWindowFocus(leaving);
        ToolkitContext* toolkit = context_->toolkit();
        toolkit->addReleaseHeldKeys(leaving);
        toolkit->addCancelCapture(leaving);
        toolkit->addCancelCapture(leaving, true);
        QZWidget* focused = context_->focused;
        // Focus is cleared only if it lies in the viewport being left; focus under another root is
        // untouched.
        if (focused && leaving->root && focused->getRoot() == leaving->root)
            QZWidget::setFocus(nullptr, FocusReason::None, false);
    }
    if (!active) {
        // A late deactivation does no harm to a newer activation: if B became active before A is
        // deactivated, B stays active.
        if (viewport == activeViewport_) activeViewport_ = nullptr;
        return;
    }
    if (!viewport || !isLive(viewport->handle)) {
        activeViewport_ = nullptr;
        return;
    }
    activeViewport_ = viewport;
    // As at creation, the parent is raised first so that this viewport gets the later activation
    // number.
    if (Viewport* parent = getParentViewport(viewport)) raiseViewport(parent);
    viewport->activation = ++activationCounter_;
    placeAmongSiblings(viewport->handle);
    if (auto* root = typedCast<QZViewportRoot>(viewport->root)) {
        if (QZWidget* remembered = root->getRememberedFocus())
            QZWidget::setFocus(remembered, FocusReason::Programmatic, false);
    }
}

void ViewportManager::reportActiveViewport() {
    if (reportedActive_ == activeViewport_) return;
    Viewport* previous = reportedActive_;
    // Updated before the signal, so a listener that calls this again does not repeat the report,
    // and a change it makes is reported by a later call. A switch from A to B and back between two
    // calls reports nothing.
    reportedActive_ = activeViewport_;
    context_->signals.viewportChanged.emit(activeViewport_, previous);
}

const MonitorInfo* ViewportManager::getMonitorOf(Viewport* viewport) {
    const std::vector<MonitorInfo>& monitors = context_->toolkit()->monitors;
    if (!viewport || monitors.empty()) return nullptr;
    // With a single monitor the answer needs no viewport interface. The pointer refers into the
    // toolkit's vector, so it should not be kept across changes to that list.
    if (monitors.size() == 1) return &monitors.front();
    BackendViewportI* platform = context_->viewportInterface;
    return platform ? static_cast<const MonitorInfo*>(platform->getMonitor(viewport)) : nullptr;
}

int32_t ViewportManager::getShowState(Viewport* viewport) {
    BackendViewportI* platform = context_->viewportInterface;
    return platform && viewport ? platform->getShowState(viewport) : 0;
}

void ViewportManager::setShowState(Viewport* viewport, int32_t state) {
    if (BackendViewportI* platform = context_->viewportInterface; platform && viewport)
        platform->setShowState(viewport, state);
}

jx::Vec2T<int32_t> ViewportManager::getPlatformPosition(Viewport* viewport) {
    BackendViewportI* platform = context_->viewportInterface;
    // Without an interface the result is (0, 0), which callers cannot tell from a window at the
    // desktop origin.
    return platform && viewport ? platform->getWindowPosition(viewport) : jx::Vec2T<int32_t>{0, 0};
}

void ViewportManager::setPlatformRect(Viewport* viewport, jx::Vec2T<int32_t> position,
                                      jx::Vec2T<int32_t> size) {
    if (BackendViewportI* platform = context_->viewportInterface; platform && viewport)
        platform->setWindowRect(viewport, position, size);
}

void ViewportManager::focusPlatformWindow(Viewport* viewport) {
    if (BackendViewportI* platform = context_->viewportInterface; platform && viewport)
        platform->focusWindow(viewport);
}

// The point is relative to the root's own corner, so the root's origin is added before conversion:
// (30, 10) in a root at (10, 10) becomes (40, 20).
void ViewportManager::beginPlatformMove(Viewport* viewport, jx::Vec2T<int32_t> rootPoint) {
    BackendViewportI* platform = context_->viewportInterface;
    if (!platform || !viewport || !viewport->root) return;
    viewport->moving = 1;
    const jx::RectT<int32_t> r = viewport->root->getRect();
    platform->beginMove(viewport, viewport->rootToWindow({rootPoint.x + r.x, rootPoint.y + r.y}));
    viewport->root->invalidatePaint();
}

void ViewportManager::beginPlatformResize(Viewport* viewport) {
    BackendViewportI* platform = context_->viewportInterface;
    if (!platform || !viewport) return;
    viewport->resizing = 1;
    jx::Vec2T<int32_t> minimum{0, 0};
    if (QZWidget* root = viewport->root) {
        auto* viewportRoot = typedCast<QZViewportRoot>(root);
        QZBaseWindow* hosted = viewportRoot ? viewportRoot->getHostedWindow() : nullptr;
        jx::Vec2T<int32_t> least = hosted ? hosted->getMinResizeSize() : jx::Vec2T<int32_t>{-1, -1};
        // One negative component discards the hosted window's minimum as a whole: (200, -1) falls
        // back to the root's measured minimum on both axes.
        if (least.x < 0 || least.y < 0) {
            const PreferredSize c =
                root->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
            least = {c.minWidth, c.minHeight};
        }
        minimum = viewport->rootToWindow(least);
    }
    // The pointer's distance from the bottom-right corner, in window pixels.
    const jx::Vec2T<int32_t> pointer = viewport->rootToWindow(context_->pointerRootPosition);
    const jx::Vec2T<int32_t> size =
        viewport->rootToWindow({std::max(viewport->width, 0), std::max(viewport->height, 0)});
    // A pointer at (290, 195) in a 300 by 200 window gives (10, 5); past the right or bottom edge
    // the distance is clamped to 0.
    const jx::Vec2T<int32_t> distance{std::max(size.x - pointer.x, 0), std::max(size.y - pointer.y, 0)};
    platform->beginResize(viewport, distance, minimum);
}

void ViewportManager::endPlatformMove(Viewport* viewport) {
    if (!viewport) return;
    // The flag is cleared even without an interface. The backend's end call names no viewport.
    viewport->moving = 0;
    if (BackendViewportI* platform = context_->viewportInterface) platform->endMove();
}

void ViewportManager::endPlatformResize(Viewport* viewport) {
    if (!viewport) return;
    viewport->resizing = 0;
    if (BackendViewportI* platform = context_->viewportInterface) platform->endResize();
}

} // namespace qz
