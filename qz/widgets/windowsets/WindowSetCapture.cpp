// Capture: the live arrangement of the manager's windows as a window set, each node bound to its widget
// and carrying the geometry that the layout file stores and a switch animates from.
#include "qz/widgets/windowsets/WindowManager.h"

#include "jx/Arena.h"
#include "jx/ScratchContainers.h"
#include "qz/base/Logger.h"
#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/core/WidgetAnimationLayout.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockTabContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"

#include <algorithm>
#include <limits>

namespace qz {

namespace {

// A fade to below this opacity takes the widget out of sight.
constexpr float kFadedOut = 0.001f;

// Passed by const reference through the helpers below; the set is a reference member, so they
// still append nodes to it.
struct CaptureContext {
    WindowManager& manager;
    WindowSet& set;
    QZDockContainer* dockContainer = nullptr;
    // Compared by address in captureLayout to tell the central area's node from an ordinary split
    // layout. Null when the manager has no main dock container.
    QZDockSubLayout* mainLayout = nullptr;
    // Fallback for widgets whose parent is no box layout and so has no spacing to ask for; 0
    // without a main layout.
    double spacing = 0.0;
    bool skipLeaving = false;
};

// True when the widget is dying, when its box layout is animating it out, or when a listed fade
// will delete it or take it out of sight. The layout's answer covers its own child only, so the
// fades are searched as well.
bool isLeaving(QZWidget* widget) {
    if (widget->isDyingInTree()) return true;
    if (auto* box = typedCast<QZBoxLayout>(widget->getParent())) {
        bool hiding = false;
        if (box->getChildAnimationHiding(widget, &hiding) && hiding) return true;
    }
    // A fade-out may run while the fade-in is still listed, so every fade of the widget counts.
    jx::LinkListOf<WidgetAnimationObject>& list = currentWidgetAnimationManager().widgetAnimationList();
    for (WidgetAnimationObject* a = list.first(); a; a = a->jx::LinkOf<WidgetAnimationObject>::nextInList()) {
        auto* fade = a->target == widget ? typedCast<WidgetAnimationOpacity>(a) : nullptr;
        // A fade that deletes its widget counts whatever opacity it ends at; otherwise the end
        // value decides, so a fade to 0 counts and one to 0.5 does not.
        if (fade && (fade->deleteWhenDone || fade->to < kFadedOut)) return true;
    }
    return false;
}

// Dying, under a dying parent, or (when asked) on its way out.
bool skipped(const CaptureContext& c, QZWidget* widget) {
    // Dying widgets are left out even when the caller did not ask to skip leaving ones.
    if (widget->isDyingInTree()) return true;
    return c.skipLeaving && isLeaving(widget);
}

// The id a window is stored under. A placeholder keeps an id of its own even if the registry has
// no entry for it or excludes it, so the window it stands in for is not lost from the set. A real
// window needs an open record with an entry that is not excluded; otherwise the result is 0.
uint32_t windowId(const CaptureContext& c, QZWidget* widget) {
    const WindowRegistry& registry = c.manager.registry;
    if (typedCast<WindowManager::PlaceholderWindow>(widget)) {
        const WindowRegistry::Entry* e = registry.entry(registry.find(widget->id));
        return e && !(e->flags & WindowRegistry::ExcludeFromSets) ? e->id : widget->id;
    }
    const WindowManager::OpenWindow* record = c.manager.findOpenWindow(widget);
    const WindowRegistry::Entry* e = record ? registry.entry(record->entry) : nullptr;
    return e && !(e->flags & WindowRegistry::ExcludeFromSets) ? e->id : 0;
}

// The text the window's UI-state handler saves; empty without a handler.
jx::ImmutableString savedUIState(QZWindow* window) {
    WindowUIStateHandler* handler = window->getUIStateHandler();
    return handler ? handler->saveUIState() : jx::ImmutableString();
}

// Stores the root rect, unlike measure, which works from getRect. placeNative replaces x and y
// afterwards for natively hosted windows, so it has to run after this.
void bind(WindowSet::Node& n, QZWidget* widget) {
    const jx::RectT<int32_t> r = widget->getRootRect();
    n.x = r.x;
    n.y = r.y;
    n.w = r.w;
    n.h = r.h;
    n.gravity = int32_t(widget->getGravity());
    n.widget.set(widget);
}

// Fills the node's layout weight, animation state and extents, which include one spacing. The node
// must already be linked and its parent measured, because the extent across the axis is taken from
// the parent. With axis 1, spacing 4, a 200 x 100 rect and nothing else known, extentY becomes 104
// and extentX 204.
void measure(const CaptureContext& c, WindowSet::Ref ref, QZWidget* widget) {
    WindowSet& set = c.set;
    WindowSet::Node& n = set.data(ref.handle);
    n.weight = 1.0;
    n.progress = 1.0;
    n.elapsedRatio = 0.0;
    const jx::RectT<int32_t> r = widget->getRect();
    auto* box = typedCast<QZBoxLayout>(widget->getParent());
    if (!box) {
        n.extentX = r.w + c.spacing;
        n.extentY = r.h + c.spacing;
        return;
    }
    const uint32_t axis = uint32_t(box->getAxis());
    const double spacing = box->getSpacing();
    n.parentAxis = axis;
    n.weight = box->getChildWeight(widget);
    // References into the node, so that the assignments below serve both axes: "along" is the
    // extent in the box's own direction, "across" the other one.
    double& along = axis == 1 ? n.extentY : n.extentX;
    double& across = axis == 1 ? n.extentX : n.extentY;
    // An item the layout animation knows may have a rect that is still changing. Its target size
    // is therefore preferred, and the rect is used below only if that leaves the extent unset.
    if (WidgetAnimationLayout* anim = box->getLayoutAnimation(); anim && anim->hasItemState(widget)) {
        const LayoutItemState s = anim->getItemState(widget);
        n.animating = s.animating;
        // 2 is an item being hidden, 1 one that animates without hiding, 0 one at rest.
        n.animMode = s.animating ? (s.hide ? 2 : 1) : 0;
        n.progress = s.animating ? s.presence : 1.0;
        if (s.targetSize != kLayoutUnset) along = s.targetSize;
        // The duration test avoids a division by zero; 0.1 s into a 0.5 s animation gives 0.2.
        if (s.animating && s.duration > 0.0) n.elapsedRatio = s.time / s.duration;
    }
    if (along == kLayoutUnset) along = spacing + (axis == 1 ? r.h : r.w);
    const uint16_t parent = set.links(ref.handle).parent;
    const double parentAcross = parent == jx::kNoNode
                                    ? kLayoutUnset
                                    : (axis == 1 ? set.data(parent).extentX : set.data(parent).extentY);
    // Children of one box share its extent across the axis, so the parent's value wins over the
    // child's own rect where it is known.
    across = parentAcross != kLayoutUnset ? parentAcross : spacing + (axis == 1 ? r.w : r.h);
}

// A new node of the kind bound to the widget, appended under parent; empty when the nodes ran out.
WindowSet::Ref appendNode(const CaptureContext& c, uint16_t parent, uint8_t kind, QZWidget* widget) {
    const WindowSet::Ref ref = c.set.newNode();
    if (ref.isEmpty()) return ref;
    c.set.appendChild(parent, ref.handle);
    WindowSet::Node& n = c.set.data(ref.handle);
    n.kind = kind;
    bind(n, widget);
    return ref;
}

// Walks the layout depth first, adding a node under parent for each child of a known kind and
// descending into its content. A null layout counts as done. False means only that the nodes ran
// out; nodes made so far stay in the set.
bool captureLayout(const CaptureContext& c, QZWidget* layout, uint16_t parent) {
    if (!layout) return true;
    auto* split = typedCast<QZDockSubLayout>(layout);
    for (QZWidget* child = layout->firstChild(); child; child = child->nextInList()) {
        // Skipping a child drops its whole subtree, since the descent happens further down.
        if (skipped(c, child)) continue;
        // Only a dock split layout gives its children a drag scale; tab pages and other content
        // get 1.
        const double dragScale = split ? split->getChildWeight(child) : 1.0;
        WindowSet::Ref ref;
        QZWidget* inner = nullptr;
        if (auto* box = typedCast<QZDockContainerWindow>(child)) {
            ref = appendNode(c, parent, WindowSet::ContainerWindow, child);
            if (ref.isEmpty()) return false;
            c.set.data(ref.handle).axis = uint32_t(box->getAxis());
            c.set.data(ref.handle).autoDelete =
                box->getAutoDelete() ? DockAutoDelete::One : DockAutoDelete::Never;
            inner = &box->rootLayout;
        } else if (auto* tabs = typedCast<QZDockTabContainer>(child)) {
            ref = appendNode(c, parent, WindowSet::Tabs, child);
            if (ref.isEmpty()) return false;
            c.set.data(ref.handle).tabIndex = int32_t(tabs->getValue());
            inner = &tabs->getContent();
        } else if (auto* window = typedCast<QZWindow>(child)) {
            ref = appendNode(c, parent, WindowSet::Window, child);
            if (ref.isEmpty()) return false;
            // May be 0. A docked window without an id still gets its node here, whereas capture
            // drops a floating one.
            c.set.data(ref.handle).id = windowId(c, child);
            c.set.data(ref.handle).uiState = savedUIState(window);
        } else if (auto* sub = typedCast<QZDockSubLayout>(child)) {
            ref = appendNode(c, parent,
                             sub == c.mainLayout ? WindowSet::DockContainerMain : WindowSet::Layout, child);
            if (ref.isEmpty()) return false;
            c.set.data(ref.handle).axis = uint32_t(sub->getAxis());
            c.set.data(ref.handle).autoDelete = sub->autoDelete;
            inner = sub;
        } else {
            // Widgets of other kinds get no node, and nothing beneath them is searched.
            continue;
        }
        c.set.data(ref.handle).dragScale = dragScale;
        // Must come before the recursion: the children read this node's extents when they are
        // measured.
        measure(c, ref, child);
        if (!captureLayout(c, inner, ref.handle)) return false;
    }
    // Reached once the central area's children are all captured; running out of nodes inside it
    // returns earlier and leaves it unrecorded.
    if (c.set.data(parent).kind == WindowSet::DockContainerMain)
        c.set.setDockContainerMain(c.set.node(parent));
    return true;
}

// Whether the window sits in a dock tree (the main container or a container window) rather than floating.
bool isDockedSomewhere(const CaptureContext& c, QZWidget* parent) {
    // Climbs from the parent and stops at the first dock host or at the root. A window in a tab
    // container inside a container window gives true, one directly under the root gives false.
    for (QZWidget* w = parent; w; w = w->getParent()) {
        if (w == c.dockContainer || typedCast<QZDockContainerWindow>(w)) return true;
        if (w == c.manager.rootWidget.get()) return false;
    }
    return false;
}

// A window hosted by a native window of its own animates nothing (the viewport sets NoAnimation), so a
// window that animates is not taken as hosted even while a viewport record still names it.
bool hasOwnViewport(QZBaseWindow* window) {
    UIContext* ui = currentUIContext();
    return (window->getWindowSettings() & WindowSettings::NoAnimation) && ui &&
           ui->viewports.supportsPlatformWindows() && window->getViewport();
}

// A top-level node of a window in a native window of its own stands at that native window's position.
void placeNative(WindowSet::Node& n, QZBaseWindow* window) {
    if (!hasOwnViewport(window)) return;
    const Viewport* v = window->getViewport();
    // Only the position is replaced; width and height stay as bind stored them.
    n.viewport = 1;
    n.x = v->x;
    n.y = v->y;
}

// A floating container window and its dock tree, as a top-level node; false when the nodes ran out.
bool captureContainerWindow(const CaptureContext& c, QZDockContainerWindow* box,
                            ScratchVector<uint16_t>& topLevel) {
    // Brings the layout up to date before any rect of the tree is read.
    box->rootLayout.layoutNow();
    const WindowSet::Ref ref = c.set.newNode();
    if (ref.isEmpty()) return false;
    WindowSet::Node& n = c.set.data(ref.handle);
    n.kind = WindowSet::ContainerWindow;
    bind(n, box);
    n.axis = uint32_t(box->getAxis());
    n.flags = WindowSet::kInserted;
    n.autoDelete = box->getAutoDelete() ? DockAutoDelete::One : DockAutoDelete::Never;
    placeNative(n, box);
    // Listed before the dock tree is captured, so a tree cut short by running out of nodes is
    // still linked to the root later.
    topLevel.push_back(ref.handle);
    return captureLayout(c, &box->rootLayout, ref.handle);
}

// Activation of the window's viewport, larger meaning later in the order. A node without a window
// or viewport gets the lowest value and sorts first.
int64_t raiseOrder(const WindowSet::Node& n) {
    auto* window = typedCast<QZBaseWindow>(n.widget.get());
    const Viewport* v = window ? window->getViewport() : nullptr;
    return v ? v->activation : std::numeric_limits<int64_t>::min();
}

} // namespace

// Collects floating windows and container windows as unlinked nodes, sorts them, links them under
// the root and adds the main dock tree last. The set is cleared first and stays empty without a
// root widget. When nodes run out the later stages are cut short, but what was collected is still
// linked, and an error is logged.
void WindowSet::capture(WindowManager& manager, WindowSet& set, bool skipLeaving) {
    set.clear();
    QZWidget* root = manager.rootWidget.get();
    if (!root) return;
    CaptureContext c{manager, set};
    c.dockContainer = manager.mainDockContainer.get();
    c.mainLayout = c.dockContainer ? &c.dockContainer->mainLayout : nullptr;
    c.spacing = c.mainLayout ? c.mainLayout->getSpacing() : 0.0;
    c.skipLeaving = skipLeaving;

    ScratchVector<uint16_t> topLevel(jx::Arena::current());
    topLevel.reserve(size_t(manager.openWindowCount()) + 8);
    bool complete = true;
    for (int32_t i = 0; i < manager.openWindowCount() && complete; ++i) {
        WindowManager::OpenWindow& r = manager.openWindowAt(i);
        const WindowRegistry::Entry* e = manager.registry.entry(r.entry);
        QZWindow* window = r.window;
        // A record without a registry entry is let through here because it may belong to a
        // placeholder, whose id is worked out below.
        if ((e && (e->flags & WindowRegistry::ExcludeFromSets)) || !window || window->isDying()) continue;
        QZWidget* parent = window->getParent();
        if (!parent || parent->isDyingInTree() || (skipLeaving && isLeaving(window))) continue;
        // Docked windows are captured through their dock tree; taking them here too would put them
        // in the set twice.
        if (isDockedSomewhere(c, parent)) continue;
        const uint32_t id = e                                                     ? e->id
                            : typedCast<WindowManager::PlaceholderWindow>(window) ? windowId(c, window)
                                                                                  : 0;
        if (id == 0) continue;
        const Ref ref = set.newNode();
        if (ref.isEmpty()) {
            complete = false;
            break;
        }
        Node& n = set.data(ref.handle);
        bind(n, window);
        n.id = id;
        n.uiState = savedUIState(window);
        placeNative(n, window);
        topLevel.push_back(ref.handle);
    }
    for (QZWidget* child = root->firstChild(); child && complete; child = child->nextInList()) {
        auto* box = typedCast<QZDockContainerWindow>(child);
        if (box && !skipped(c, child)) complete = captureContainerWindow(c, box, topLevel);
    }
    // A container window dragged out of the root lives in a native window of its own, outside the root's
    // children; its docked windows were left to it above, so it is captured here with them.
    if (UIContext* ui = currentUIContext(); ui && ui->viewports.supportsPlatformWindows()) {
        for (uint16_t p = 1; p < ui->viewports.positionCount() && complete; ++p) {
            auto* box = typedCast<QZDockContainerWindow>(ui->viewports.viewportAtPosition(p)->hostedWindow());
            // Container windows that are children of the root were captured by the loop above; the
            // parent test keeps them from being added again.
            if (box && box->getParent() != root && !skipped(c, box))
                complete = captureContainerWindow(c, box, topLevel);
        }
    }

    // Orders the nodes from back to front: windows inside the root first, by stacking, then
    // natively hosted ones by activation. The test for distinct widgets keeps the comparison
    // strict, as std::sort requires.
    std::sort(topLevel.begin(), topLevel.end(), [&set](uint16_t a, uint16_t b) {
        const Node& na = set.data(a);
        const Node& nb = set.data(b);
        if (na.viewport != nb.viewport) return nb.viewport != 0;
        if (na.viewport) return raiseOrder(na) < raiseOrder(nb);
        QZWidget* wa = na.widget.get();
        QZWidget* wb = nb.widget.get();
        return wa && wb && wa != wb && QZWidget::isAbove(wb, wa);
    });
    // Linking waits until now because the order of the root's children is what carries the
    // stacking order.
    for (uint16_t h : topLevel)
        set.appendChild(set.root(), h);

    if (complete && c.dockContainer) {
        // Added after the floating nodes, so the dock container is the root's last child.
        const Ref ref = appendNode(c, set.root(), DockContainer, c.dockContainer);
        if (ref.isEmpty()) {
            complete = false;
        } else {
            set.setDockContainer(ref);
            // Starts from the container's root layout, not the main layout, so that the side
            // layouts around the central area are captured too.
            complete = captureLayout(c, &c.dockContainer->rootLayout, ref.handle);
        }
    }
    if (!complete)
        currentLogger()->logFormat(LogLevel::Error, {},
                                   "[WindowSet] Capture ran out of nodes; the set is partial");
}

} // namespace qz
