/*
 * Turns a merged WindowSet into live widgets and animates the switch to it. collectDockWidgets
 * comes first: it takes the current arrangement apart and keeps its split layouts, tab containers
 * and tab buttons in three pools. apply then rebuilds the widget tree with animations suspended,
 * drawing on those pools, and walks the same set again to start moves, fades and expansions.
 * releaseUnused disposes of what the pools still hold, so it belongs after apply. Building binds
 * widgets to the nodes, and animating relies on these bindings and on the merge flags to tell what
 * appears, stays or leaves.
 */
#include "qz/widgets/windowsets/WindowSetApplier.h"

#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/widgets/QZTabButton.h"
#include "qz/widgets/QZTabContainer.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/docking/QZDockContainer.h"
#include "qz/widgets/docking/QZDockTabContainer.h"
#include "qz/widgets/docking/QZDockWindow.h"
#include "qz/widgets/windowsets/WindowManager.h"

#include <algorithm>

namespace qz {

// One shared object, created on first use. It is read each time a move, an expansion or a
// contraction is started, so a change counts from the next one on.
WindowSetAnimationSettings& WindowSetAnimationSettings::current() {
    static WindowSetAnimationSettings settings;
    return settings;
}

jx::RectT<int32_t> WindowSetFitting::workArea(const jx::RectT<int32_t>& padding, DpiRatio ratio) {
    // The sums are done in 64 bits, so extreme positions and sizes cannot overflow before they are
    // clamped at the end.
    const int64_t inset = ratio.scale(10);
    const int64_t least = ratio.scale(40);
    int64_t x = int64_t(padding.x) + inset, y = int64_t(padding.y) + inset;
    int64_t w = int64_t(padding.w) - 2 * inset, h = int64_t(padding.h) - 2 * inset;
    // An area that got too small is widened around its centre. At a ratio of 1, a width of 50 at x
    // 0 shrinks to 30 at x 10 and then becomes 40 at x 5.
    if (w < least) {
        x -= (least - w) / 2;
        w = least;
    }
    if (h < least) {
        y -= (least - h) / 2;
        h = least;
    }
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp32(x), clamp32(y), clamp32(w), clamp32(h)};
}

jx::RectT<int32_t> WindowSetFitting::fitWindowRect(const jx::RectT<int32_t>& saved,
                                                   const jx::RectT<int32_t>& windowRect,
                                                   const jx::RectT<int32_t>& area, DpiRatio ratio) {
    // The saved rectangle counts only when both sizes are positive; otherwise position and size
    // both come from the window's current one.
    const jx::RectT<int32_t>& from = saved.w > 0 && saved.h > 0 ? saved : windowRect;
    const int64_t least = ratio.scale(30);
    int64_t x = from.x, y = from.y;
    const int64_t w = std::max<int64_t>(from.w, least), h = std::max<int64_t>(from.h, least);
    const int64_t left = area.x, top = area.y;
    const int64_t right = left + std::max<int64_t>(area.w, 0), bottom = top + std::max<int64_t>(area.h, 0);
    x = std::max(x, left);
    y = std::max(y, top);
    // The right and bottom limits are applied last and win over left and top. In an area from 10
    // to 110, a width of 60 at 80 just moves to 50. A width of 150 at 50 moves to -40, and the cut
    // below leaves 10 to 110.
    if (x + w > right) x = right - w;
    if (y + h > bottom) y = bottom - h;
    // The part inside the area; an empty rect at the clamped position when nothing is.
    const int64_t x0 = std::clamp(x, left, right), y0 = std::clamp(y, top, bottom);
    const int64_t x1 = std::clamp(x + w, left, right), y1 = std::clamp(y + h, top, bottom);
    return {int32_t(x0), int32_t(y0), int32_t(std::max<int64_t>(x1 - x0, 0)),
            int32_t(std::max<int64_t>(y1 - y0, 0))};
}

// ---------------------------------------------------------------------------------------------------------
// The applier.

namespace {

using Node = WindowSet::Node;

// Used by startOpacity for its fades; unlike the durations in the settings, it is not multiplied
// by timeScale.
constexpr double kSwitchFadeDuration = 0.2;
// The opacity an appearing window starts from. animate also takes a dock layout at or below this
// value as hidden.
constexpr float kSwitchFadedOut = 0.001f;

// Null counts as not live, so a node whose widget is gone and one whose widget is dying are
// treated alike.
bool isLive(const QZWidget* w) {
    return w && !w->isDying();
}

// Looks no further up than the direct parent. The widget must not be null.
bool isDyingOrInDying(const QZWidget* w) {
    return w->isDying() || (w->getParent() && w->getParent()->isDying());
}

// Taken out of its parent as a move: split layouts do not collapse and tab groups do not dissolve.
void detach(QZWidget* w) {
    if (QZWidget* parent = w->getParent()) parent->removeChild(w, kInvokeTemporary);
}

// Pages go into a tab container's content root as moves too: the applier links them to its own tab
// buttons, so the container must not make or reuse buttons of its own.
void append(QZWidget* parent, QZWidget* child) {
    // Detached explicitly, so that leaving the old parent is a move as well; a widget just created
    // has no parent to leave.
    detach(child);
    const uint32_t info = typedCast<QZTabContainerContentRoot>(parent) ? kInvokeTemporary : 0;
    parent->addChildRelative(child, ChildRelation::Before, nullptr, info);
}

// False without a UI context or platform window support. collectNode asks this to leave such
// windows attached where they are.
bool inOwnNativeWindow(const QZWidget* w) {
    UIContext* ui = currentUIContext();
    return ui && ui->viewports.supportsPlatformWindows() && typedCast<QZWindow>(w) && w->getViewport();
}

// The asking node is left out, since its own binding is no conflict.
bool boundElsewhere(const WindowSet& set, uint16_t node, const QZWidget* window) {
    bool found = false;
    set.forEachDescendant(set.root(), [&](uint16_t h) {
        if (h != node && set.data(h).widget.get() == window) found = true;
    });
    return found;
}

// Axis 0 reads the X extent, any other value the Y extent.
double extentAlong(const Node& n, int32_t axis) {
    return axis ? n.extentY : n.extentX;
}

void startOpacity(QZWidget* w, float from, float to, bool deleteWhenDone, AnimationTiming timing) {
    WidgetAnimationManager& animations = currentWidgetAnimationManager();
    // A fade already running on the widget is ended first; otherwise two animations would write
    // its opacity at the same time.
    animations.abortWidgetAnimationsOfType(w, WidgetAnimationOpacity::staticTypeID());
    currentAnimationManager().startAnimation(new WidgetAnimationOpacity(w, from, to, deleteWhenDone),
                                             jx::Easing::SmoothStep, kSwitchFadeDuration, timing);
}

// The resumed item of a child in its layout's animation continues from the extent and progress captured
// before the switch, so a window caught mid-animation does not jump.
void resumeItem(QZBoxLayout* layout, QZWidget* child, const Node& n, bool hiding) {
    const double extent = extentAlong(n, layout->getAxis());
    WidgetAnimationLayout* anim = layout->anim;
    // Without a captured extent, or when the layout has no running record for the child, the
    // animation stays as the layout started it.
    if (extent == WindowSet::kUnsetExtent || !anim) return;
    const int32_t index = anim->getItemIndex(child);
    if (index < 0) return;
    const int32_t record = anim->items[size_t(index)].animIndex;
    if (record < 0) return;
    // Two different indices are in play: currentSizes goes by the item's index, itemAnimations by
    // the record index stored in that item.
    if (size_t(index) < anim->currentSizes.size()) anim->currentSizes[size_t(index)] = extent;
    LayoutItemAnimation& item = anim->itemAnimations[size_t(record)];
    item.startSize = extent;
    item.anchorProgress = kLayoutUnset;
    if (hiding) item.targetSize = 0.0;
    item.fromPresence = hiding ? 1.0 : 0.0;
    // The captured progress is taken over only when the layout runs along the axis the child's
    // parent had at capture. On another axis the extent still resumes, but the presence starts
    // from plain 1 or 0.
    if (uint32_t(layout->getAxis()) == n.parentAxis) {
        item.start = anim->time;
        item.fromPresence = n.progress;
    }
}

} // namespace

// Pops from the back until a live widget turns up. Dead and dying entries are dropped on the way,
// and null tells the caller to create a widget instead.
template <class T>
T* WindowSetApplier::takeLast(std::vector<WidgetSafePtrT<T>>& list) {
    while (!list.empty()) {
        T* w = list.back().get();
        list.pop_back();
        if (isLive(w)) return w;
    }
    return nullptr;
}

// What is left in the pools was claimed by no node of the new arrangement. Entries whose widget
// has already gone read as null and are skipped, and the emptied lists keep leftovers out of the
// next switch.
void WindowSetApplier::releaseUnused() {
    for (auto& w : sublayouts)
        if (QZWidget* p = w.get()) QZWidget::die(p);
    for (auto& w : tabContainers)
        if (QZWidget* p = w.get()) QZWidget::die(p);
    for (auto& w : tabButtons)
        if (QZWidget* p = w.get()) QZWidget::die(p);
    sublayouts.clear();
    tabContainers.clear();
    tabButtons.clear();
}

// --- Collecting.

void WindowSetApplier::collectDockWidgets(WindowSet& current) {
    if (current.isValidHandle(current.root())) collectNode(current, current.root());
}

// Ends layout animations and empties the tab strip first, then detaches and visits the children,
// and pools the node's own widget last. By then the widgets bound below it have been taken out, so
// a pooled container does not bring old windows along.
void WindowSetApplier::collectNode(WindowSet& set, uint16_t node) {
    QZWidget* own = set.data(node).widget.get();
    if (auto* split = typedCast<QZDockSubLayout>(own)) {
        split->endLayoutAnimation();
        // The content root can be the split layout itself, whose animation has just been ended.
        if (auto* box = typedCast<QZBoxLayout>(split->getContentRoot(nullptr)); box && box != split)
            box->endLayoutAnimation();
    }
    if (auto* tabs = typedCast<QZDockTabContainer>(own)) {
        tabs->setCurrentWindow(nullptr, false);
        QZTabButtonLayout& strip = tabs->getStrip();
        strip.endLayoutAnimation();
        while (QZWidget* c = strip.firstChild()) {
            if (auto* button = typedCast<QZDockTabButton>(c)) tabButtons.emplace_back(button);
            strip.removeChild(c, 0);
        }
    }
    QZWidget* root = manager.rootWidget.get();
    QZWidget* main = manager.mainDockContainer.get();
    for (uint16_t c = set.links(node).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        QZWidget* w = set.data(c).widget.get();
        // The root widget, the main dock container and windows in a native window of their own
        // keep their place. The nodes below them are still collected.
        if (w && w->getParent() && w != root && w != main && !inOwnNativeWindow(w)) detach(w);
        collectNode(set, c);
    }
    Node& n = set.data(node);
    // The kind test keeps the central area's layout out of the pool. It is part of the dock
    // container, so it must neither be reused as an ordinary split nor die in releaseUnused.
    if (auto* split = typedCast<QZDockSubLayout>(own); split && n.kind == WindowSet::Layout) {
        sublayouts.emplace_back(split);
        // The binding is dropped because the pool may hand this widget to a quite different node.
        n.widget.set(nullptr);
    } else if (auto* tabs = typedCast<QZDockTabContainer>(own)) {
        tabContainers.emplace_back(tabs);
        n.widget.set(nullptr);
    }
}

// --- Building.

void WindowSetApplier::apply(WindowSet& merged) {
    if (QZDockContainer* dock = manager.mainDockContainer.get()) {
        // Widgets still inside belong to no node of the merged set.
        dock->mainLayout.deleteAllChildren();
        QZWidget* parent = dock->mainLayout.getParent();
        // mainLayout is part of the dock container, so it is lifted out before rootLayout deletes
        // its children, and put back afterwards. Left inside, it would be deleted with them.
        if (parent) parent->removeChild(&dock->mainLayout, kInvokeTemporary);
        dock->rootLayout.deleteAllChildren();
        if (parent)
            dock->rootLayout.insertChildRelative(&dock->mainLayout, ChildRelation::Before, nullptr, 0);
    }
    // The whole tree is built before anything is animated, since showChild and hideChild work
    // through the layout that is by then the widget's parent.
    buildTopLevel(merged);
    animate(merged);
}

void WindowSetApplier::buildTopLevel(WindowSet& set) {
    // Showing and placing windows starts no animations of its own while this lives. It must end
    // before animate runs, because showChild does nothing while animations are suspended.
    AnimationSuspendScope suspended(true);
    for (uint16_t c = set.links(set.root()).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        Node& n = set.data(c);
        // A leaving node without a live widget has nothing to fade out, so its whole subtree is
        // passed over.
        if ((n.flags & WindowSet::kRemoved) && !isLive(n.widget.get())) continue;
        switch (n.kind) {
        case WindowSet::DockContainer:
            if (QZDockContainer* dock = manager.mainDockContainer.get()) {
                n.widget.set(dock);
                buildChildren(&dock->rootLayout, set, c);
            }
            break;
        case WindowSet::ContainerWindow: {
            auto* box = typedCast<QZDockContainerWindow>(n.widget.get());
            const bool created = !box;
            if (box) {
                // A widget that already exists is not new, whatever the merge decided. With the
                // flag cleared, animateWindow moves it from where it is instead of fading it in at
                // its target.
                n.flags &= uint8_t(~WindowSet::kInserted);
            } else {
                box = new QZDockContainerWindow;
                n.widget.set(box);
            }
            box->setAutoDelete(n.autoDelete != 0);
            buildWindow(set, c, box, created);
            break;
        }
        case WindowSet::Window: {
            QZWindow* window = typedCast<QZWindow>(n.widget.get());
            const bool created = !window;
            if (window) {
                n.flags &= uint8_t(~WindowSet::kInserted);
            } else {
                window = manager.showWindowById(n.id);
                // When no window comes up for the id, the node stays unbound: its children are not
                // built and animate skips it.
                if (!window) break;
                set.data(c).widget.set(window);
            }
            buildWindow(set, c, window, created);
            break;
        }
        default:
            break;
        }
    }
}

void WindowSetApplier::buildWindow(WindowSet& set, uint16_t node, QZWindow* window, bool created) {
    const Node& n = set.data(node);
    window->setGravity(1 | 4);
    window->setAxis(int32_t(n.axis));
    window->setWindowSetting(WindowSettings::Docked, false);
    if (auto* dock = typedCast<QZDockWindow>(window); dock && dock->isDocked()) dock->setDocked(false);
    // Only a window created for this switch is put straight at its target. One that was already
    // there keeps its rectangle for now, so that animateWindow has a position to move it from.
    if (created) window->setRect(fitWindowRect(n, window));
    buildChildren(window->getContentRoot(nullptr), set, node);
    // Saved state goes only into a newly created window, and only after its children are in place.
    // A window that was already open keeps the state it has.
    if (WindowUIStateHandler* handler = window->getUIStateHandler();
        created && handler && !set.data(node).uiState.empty())
        handler->restoreUIState(set.data(node).uiState);
    // Takes in new windows as well as those collectNode detached. A window that kept its parent is
    // left there.
    if (!window->getParent())
        manager.rootWidget->insertChildRelative(window, ChildRelation::Before, nullptr, 0);
}

void WindowSetApplier::buildChildren(QZWidget* parent, WindowSet& set, uint16_t node) {
    for (uint16_t c = set.links(node).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        Node& n = set.data(c);
        // A leaving node whose widget is gone is still built when it has child nodes, because
        // windows below it may be live and need a parent to animate in.
        if ((n.flags & WindowSet::kRemoved) && !isLive(n.widget.get()) &&
            set.links(c).firstChild == jx::kNoNode)
            continue;
        QZWidget* built = nullptr;
        switch (n.kind) {
        case WindowSet::DockContainerMain: {
            QZDockSubLayout* split = typedCast<QZDockSubLayout>(n.widget.get());
            // An unbound central node falls back on the dock container's own layout. Without a
            // main dock container, nothing below the node is built.
            if (!split && manager.mainDockContainer) split = &manager.mainDockContainer->mainLayout;
            if (!split) break;
            n.widget.set(split);
            split->setAxis(int32_t(n.axis));
            split->setGravity(15);
            buildChildren(split, set, c);
            built = split;
            break;
        }
        case WindowSet::Tabs:
            buildTabs(parent, set, c);
            break;
        case WindowSet::ContainerWindow: {
            auto* box = typedCast<QZDockContainerWindow>(n.widget.get());
            if (!box) {
                box = new QZDockContainerWindow;
                n.widget.set(box);
            }
            box->setGravity(uint32_t(n.gravity));
            box->setAxis(int32_t(n.axis));
            box->setAutoDelete(n.autoDelete != 0);
            buildChildren(box->getContentRoot(nullptr), set, c);
            built = box;
            break;
        }
        case WindowSet::Layout: {
            // Any pooled layout will do, whichever node it served before; that is why its
            // auto-delete mode, axis and gravity are all written again here.
            QZDockSubLayout* split = takeLast(sublayouts);
            if (!split) split = createDockSubLayout(n.autoDelete);
            n.widget.set(split);
            split->autoDelete = n.autoDelete;
            split->setAxis(int32_t(n.axis));
            split->setGravity(uint32_t(n.gravity));
            buildChildren(split, set, c);
            built = split;
            break;
        }
        case WindowSet::Window:
            if (QZWidget* w = buildDockWindow(set, c)) {
                w->setGravity(uint32_t(n.gravity));
                append(parent, w);
                // buildTabs sets the rectangle of a page directly, so animations still running on
                // the window are ended when it becomes a page.
                if (typedCast<QZTabContainerContentRoot>(parent))
                    currentWidgetAnimationManager().abortWidgetAnimations(w);
            }
            break;
        default:
            break;
        }
        // Tabs and windows are attached in their own cases and leave this pointer null. A widget
        // already under the right parent is not taken out again.
        if (built && built->getParent() != parent) append(parent, built);
    }
}

QZWidget* WindowSetApplier::buildDockWindow(WindowSet& set, uint16_t node) {
    Node& n = set.data(node);
    // A dock window already bound to the node is used as it is; the steps below are for nodes that
    // have none.
    if (auto* dock = typedCast<QZDockWindow>(n.widget.get())) return dock;
    QZDockWindow* dock = nullptr;
    {
        AnimationSuspendScope suspended(true);
        // The cast also turns a window of another type into null, which then leads to the
        // placeholder below.
        dock = typedCast<QZDockWindow>(manager.showWindowById(n.id));
    }
    // At its instance limit a kind answers with a window it already shows, which may be bound to another
    // node of this set: one window never stands in two places.
    if (dock && boundElsewhere(set, node, dock)) dock = nullptr;
    if (dock) {
        // Showing the window may have given it a parent already; the caller appends it where the
        // node stands.
        detach(dock);
    } else {
        // The placeholder carries the id of the window it stands in for, so the node always ends
        // up with a widget and its place in the layout is kept.
        dock = new WindowManager::PlaceholderWindow;
        dock->id = n.id;
    }
    set.data(node).widget.set(dock);
    return dock;
}

// Builds the pages into the content root first, then gives them buttons in the same order, and
// hooks the finished group into its parent last.
void WindowSetApplier::buildTabs(QZWidget* parent, WindowSet& set, uint16_t node) {
    QZDockTabContainer* tabs = takeLast(tabContainers);
    if (!tabs) tabs = new QZDockTabContainer;
    set.data(node).widget.set(tabs);
    tabs->setGravity(15);
    tabs->getStrip().deleteAllChildren();
    QZTabContainerContentRoot& content = tabs->getContent();
    buildChildren(&content, set, node);
    const jx::RectT<int32_t> pageRect = content.getPaddingRect();
    for (QZWidget* page = content.firstChild(); page; page = page->nextInList()) {
        page->setRect(pageRect);
        page->setVisibility(2);
        if (auto* dock = typedCast<QZDockWindow>(page)) dock->setDocked(true);
        // Pooled buttons served other pages before, so the text is set again whether the button is
        // reused or new.
        QZWidget* button = takeLast(tabButtons);
        if (!button) button = tabs->createTabButton(page);
        button->setText(page->getText());
        append(&tabs->getStrip(), button);
        tabs->setTabButtonOf(page, button);
    }
    for (QZWidget* page = content.firstChild(); page; page = page->nextInList()) {
        // The first page that is not dying becomes the current one. When all of them are dying,
        // none is selected.
        if (page->isDying()) continue;
        tabs->setCurrentWindow(page, true);
        break;
    }
    append(parent, tabs);
}

// --- Animating.

void WindowSetApplier::animate(WindowSet& set) {
    QZDockContainer* dock = manager.mainDockContainer.get();
    for (uint16_t c = set.links(set.root()).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        const Node& n = set.data(c);
        if (!isLive(n.widget.get())) continue;
        if (n.kind == WindowSet::DockContainer) {
            // When the dock area is still faded out, its children are placed quietly, as the fade
            // below brings the area in as a whole.
            if (dock)
                animateChildren(set, c, dock->rootLayout.opacity <= kSwitchFadedOut,
                                (n.flags & WindowSet::kAllLeaves) != 0);
        } else if (n.kind == WindowSet::ContainerWindow || n.kind == WindowSet::Window) {
            animateWindow(set, c);
        }
    }
    if (!dock || set.dockContainer == jx::kNoNode || !set.isValidHandle(set.dockContainer)) return;
    const Node& container = set.data(set.dockContainer);
    // With no children, or only leaving ones, the entire dock area fades out. The return leaves
    // the central layout's opacity untouched in that case.
    if (set.links(set.dockContainer).firstChild == jx::kNoNode || (container.flags & WindowSet::kAllLeaves)) {
        QZDockSubLayout::fade(&dock->rootLayout, false);
        return;
    }
    QZDockSubLayout::fade(&dock->rootLayout, true);
    if (set.dockContainerMain != jx::kNoNode && set.isValidHandle(set.dockContainerMain)) {
        const Node& main = set.data(set.dockContainerMain);
        // The central area is judged on its own: it fades out when nothing in it stays, even
        // though the dock area around it remains visible.
        QZDockSubLayout::fade(&dock->mainLayout, set.links(set.dockContainerMain).firstChild != jx::kNoNode &&
                                                     !(main.flags & WindowSet::kAllLeaves));
    }
}

void WindowSetApplier::animateWindow(WindowSet& set, uint16_t node) {
    const Node& n = set.data(node);
    QZWidget* window = n.widget.get();
    if (n.flags & WindowSet::kRemoved) {
        // The children go first, and hiding them may take the window along, so its pointer is read
        // again afterwards.
        animateChildren(set, node, false, true);
        window = set.data(node).widget.get();
        if (!window || isDyingOrInDying(window)) return;
        if (set.data(node).viewport) {
            // A native window has nothing to fade: it closes with the switch.
            if (QZWidget* parent = window->getParent()) parent->removeChild(window, 0);
            delete window;
            return;
        }
        // Starts from the current opacity, so a window caught in the middle of a fade does not
        // flash. The animation deletes the window when it is done.
        startOpacity(window, window->opacity, 0.0f, true, AnimationTiming::AtFrameTime);
        return;
    }
    const jx::RectT<int32_t> target = fitWindowRect(n, window);
    if (n.flags & WindowSet::kInserted) {
        // A new window takes its final rectangle at once and its children are placed quietly, so
        // it appears as one piece.
        window->setRect(target);
        animateChildren(set, node, true, false);
        if (QZWidget* w = set.data(node).widget.get())
            startOpacity(w, kSwitchFadedOut, 1.0f, false, AnimationTiming::AtFrameTime);
        return;
    }
    if (window->getRect() != target) {
        const WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
        // An earlier move is ended first; the new one then starts from the rectangle the window
        // has at this moment.
        currentWidgetAnimationManager().abortWidgetAnimationsOfType(window,
                                                                    WidgetAnimationRect::staticTypeID());
        auto* move = new WidgetAnimationRect(window, window->getRect(), target);
        move->mode = RectAnimationMode::FromToCentered;
        currentAnimationManager().startAnimation(move, settings.moveEasing,
                                                 settings.moveDuration * settings.timeScale,
                                                 AnimationTiming::AtFrameTime);
    }
    animateChildren(set, node, false, false);
    // Brings a staying window back to full opacity from wherever an interrupted fade left it. The
    // binding is read again because animating the children may have deleted the window.
    if (QZWidget* w = set.data(node).widget.get()) fadeIn(w, set.data(node));
}

// Walks bottom-up and animates the children before their parent. quiet means that an ancestor is
// appearing as a whole, removing that one is leaving as a whole; in both cases the ancestor
// carries the motion and its content starts none of its own.
void WindowSetApplier::animateChildren(WindowSet& set, uint16_t node, bool quiet, bool removing) {
    for (uint16_t c = set.links(node).firstChild; c != jx::kNoNode; c = set.links(c).nextSibling) {
        const Node& n = set.data(c);
        QZWidget* w = n.widget.get();
        if (!isLive(w)) continue;
        if (n.kind == WindowSet::DockContainerMain) {
            animateChildren(set, c, quiet, removing);
            // Hiding a child may have taken its parent along (a tab group left with one page dissolves).
            w = set.data(c).widget.get();
            if (!w) continue;
            showChild(w, false, set, c);
            // The central layout's animation is paused while it has no children or all of its
            // content is leaving.
            if (auto* split = typedCast<QZDockSubLayout>(w))
                split->setAnimationPaused(set.links(c).firstChild == jx::kNoNode ||
                                          (n.flags & WindowSet::kAllLeaves));
            continue;
        }
        if (n.kind != WindowSet::Tabs && n.kind != WindowSet::Window &&
            n.kind != WindowSet::ContainerWindow && n.kind != WindowSet::Layout)
            continue;
        const uint8_t flags = n.flags;
        // For a new split holding two new windows, the split itself is fresh and expands, while
        // the windows below get quiet and are just placed. If the split also holds a window that
        // was there before, kKeepsContent is set and the new windows expand one by one.
        const bool quietBelow =
            quiet || ((flags & WindowSet::kInserted) && !(flags & WindowSet::kKeepsContent));
        const bool removingBelow = removing || (flags & WindowSet::kRemoved);
        animateChildren(set, c, quietBelow, removingBelow);
        w = set.data(c).widget.get();
        if (!w) continue;
        if (flags & WindowSet::kRemoved) {
            // Receives the outer removing value, not removingBelow, so the topmost leaving node
            // contracts and those under it follow along.
            hideChild(w, n, removing);
        } else {
            const bool fresh =
                (flags & WindowSet::kInserted) && !quiet && !(flags & WindowSet::kKeepsContent);
            showChild(w, fresh, set, c);
        }
        // The child may have been deleted by its hiding.
        QZWidget* still = set.data(c).widget.get();
        if (!still) continue;
        // A container whose content all leaves has its layout animation paused; any other
        // container gets it resumed here.
        const bool pause = removingBelow || (flags & WindowSet::kAllLeaves);
        if (n.kind == WindowSet::ContainerWindow) {
            if (auto* box = typedCast<QZDockContainerWindow>(still))
                box->rootLayout.setAnimationPaused(pause);
        } else if (n.kind == WindowSet::Layout) {
            if (auto* split = typedCast<QZDockSubLayout>(still)) {
                // Checking for collapse can destroy the split, so it is paused only if this guard
                // still holds it.
                WidgetSafePtrT<QZDockSubLayout> alive(split);
                split->invalidate(3, true);
                split->checkCollapse();
                if (alive) alive->setAnimationPaused(pause);
            }
        }
    }
}

void WindowSetApplier::showChild(QZWidget* widget, bool fresh, const WindowSet& set, uint16_t node) {
    QZWidget* parent = widget->getParent();
    const AnimationManager* animations = currentAnimationManagerOrNull();
    const uint16_t parentNode = set.links(node).parent;
    // Counts nodes, not live widgets. A window whose sibling is leaving is therefore not alone and
    // may still expand, while a true only child has no sibling to push aside.
    const bool only = parentNode != jx::kNoNode && set.links(parentNode).firstChild == node &&
                      set.links(node).nextSibling == jx::kNoNode;
    const Node& n = set.data(node);
    auto* layout = typedCast<QZBoxLayout>(parent);
    // Beyond these cases, a child is animated only if it is fresh or was caught in mid-animation
    // when the set was captured. Without a box layout as parent there is no item to animate.
    if (isDyingOrInDying(widget) || (animations && animations->isSuspended()) || only || !layout ||
        (!fresh && !n.animating))
        return;
    const WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
    layout->showChildAnimated(widget, true, settings.expandEasing,
                              settings.expandDuration * settings.timeScale);
    // The expansion has to be started first, as resumeItem adjusts the record it creates. A fresh
    // child has nothing to resume.
    if (!fresh) resumeItem(layout, widget, n, false);
}

void WindowSetApplier::hideChild(QZWidget* widget, const Node& node, bool removing) {
    QZWidget* parent = widget->getParent();
    const AnimationManager* animations = currentAnimationManagerOrNull();
    auto* layout = typedCast<QZBoxLayout>(parent);
    if (layout && !(animations && animations->isSuspended())) {
        if (removing) {
            // An ancestor is already leaving with this child, so a child at rest needs nothing.
            // One caught in mid-animation goes on: with animMode 0 it keeps expanding, with any
            // other mode it falls through to the contraction below.
            if (!node.animating) return;
            if (node.animMode == 0) {
                const WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
                layout->showChildAnimated(widget, true, settings.expandEasing,
                                          settings.expandDuration * settings.timeScale);
                resumeItem(layout, widget, node, false);
                return;
            }
        }
        const WindowSetAnimationSettings& settings = WindowSetAnimationSettings::current();
        // The layout deletes the widget at the end of the contraction, so it stays bound to its
        // node until then.
        layout->hideChildAnimated(widget, LayoutEndAction::Delete, settings.contractEasing,
                                  settings.contractDuration * settings.timeScale);
        resumeItem(layout, widget, node, true);
        return;
    }
    // Without a box layout, or while animations are suspended, the widget goes at once. It is left
    // alone when a leaving ancestor or a dying parent takes it along.
    if (removing || widget->isDying()) return;
    if (!parent || !parent->isDying()) QZWidget::die(widget);
}

void WindowSetApplier::fadeIn(QZWidget* widget, const Node& node) {
    const float from = (node.flags & WindowSet::kInserted) ? kSwitchFadedOut : widget->opacity;
    startOpacity(widget, from, 1.0f, false, AnimationTiming::AtFirstUpdate);
}

// --- Geometry.

jx::RectT<int32_t> WindowSetApplier::getWorkArea() const {
    // Prefers the dock container's area and falls back on the root widget's. With neither, the
    // area is empty and fitted windows come out with no size.
    if (QZDockContainer* dock = manager.mainDockContainer.get())
        return WindowSetFitting::workArea(dock->getPaddingRectInRoot(), dock->getDpiRatio());
    const QZWidget* root = manager.rootWidget.get();
    return root ? WindowSetFitting::workArea(root->getPaddingRect(), root->getDpiRatio())
                : jx::RectT<int32_t>{};
}

// Without a window, the default DPI ratio applies and the fallback rectangle is empty, so the
// node's saved rectangle alone decides.
jx::RectT<int32_t> WindowSetApplier::fitWindowRect(const Node& node, const QZWidget* window) const {
    const DpiRatio ratio = window ? window->getDpiRatio() : DpiRatio{};
    return WindowSetFitting::fitWindowRect({node.x, node.y, node.w, node.h},
                                           window ? window->getRect() : jx::RectT<int32_t>{}, getWorkArea(),
                                           ratio);
}

} // namespace qz
