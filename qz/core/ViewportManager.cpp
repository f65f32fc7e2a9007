// The viewport pool of a UI context: allocation, the viewport tree, lookups, per-frame bookkeeping.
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

// Keeps a context's viewports in a fixed pool where one handle indexes both the record (records_)
// and its place in the tree (nodes_). A root node without a viewport takes the first pool position
// and is the parent of newly allocated viewports, so walks over the pool start at position 1.
// Siblings are linked from back to front, and raising a viewport gives it a new activation number
// and moves it in that list. Closing only sets a mark; the next update() destroys the marked
// viewports. Allocating and destroying raise changeCounter_, from which UIContext::beginFrame
// learns that the set changed.
uint16_t viewportDpi(const Viewport& viewport) {
    const float product = std::clamp(viewport.osScale * viewport.userScale, 1.0f / 128.0f, 128.0f);
    const long dpi = std::lround(product * 96.0f); // half away from zero
    return static_cast<uint16_t>(std::clamp<long>(dpi, 1, 0x3000));
}

// The factor is 1/96. Starting from the rounded DPI keeps scales on whole steps: 144 gives 1.5,
// and a product of 1.333 becomes 128 DPI and so about 1.3333.
float viewportScale(const Viewport& viewport) {
    return static_cast<float>(viewportDpi(viewport)) * 0.010416667f;
}

ViewportManager::ViewportManager(UIContext* context) : context_(context) {
    // Each record knows its own handle and context from the start; resetRecord puts both back when
    // it clears one.
    for (uint16_t h = 0; h < kCapacity; ++h) {
        records_[h].context = context;
        records_[h].handle = h;
    }
    // Must be the first allocation, so that the root node takes position 0.
    allocateRootNode();
}

ViewportManager::~ViewportManager() {
    destroyAll();
}

void ViewportManager::allocateRootNode() {
    rootNode_ = pool_.allocate();
    nodes_[rootNode_] = Node{};
}

// Returns null when the pool is full. The new viewport starts as the last, and so frontmost, child
// of the root node.
Viewport* ViewportManager::allocateViewport(int32_t width, int32_t height) {
    const uint16_t handle = pool_.allocate();
    if (handle == kInvalidHandle) return nullptr;
    // The slot may have been used before, so its old links are wiped before it is linked in.
    nodes_[handle] = Node{};
    appendChild(rootNode_, handle);
    Viewport& viewport = records_[handle];
    viewport.width = width;
    viewport.height = height;
    // The record owns this widget until resetRecord deletes it.
    viewport.root = new QZViewportRoot(&viewport);
    viewport.root->setRect({0, 0, width, height});
    ++changeCounter_;
    return &viewport;
}

void ViewportManager::setMainViewport(uint16_t handle) {
    // The old main viewport is looked up before the handle changes, so two records never keep the
    // mark. Setting the same handle again clears the mark and sets it back.
    if (Viewport* old = getMainViewport()) old->isMain = 0;
    mainViewport_ = handle;
    if (Viewport* now = getMainViewport()) now->isMain = 1;
}

Viewport* ViewportManager::getViewport(uint16_t handle) {
    // A handle whose slot has been released gives null rather than a cleared record.
    if (!isLive(handle)) return nullptr;
    return &records_[handle];
}

QZWidget* ViewportManager::getMainViewportRoot() {
    Viewport* main = getMainViewport();
    return main ? main->root : nullptr;
}

// A viewport root names its record directly, which is accepted only while that record is live and
// still points back to this root. Other roots are found by searching the pool.
Viewport* ViewportManager::findViewportOfWidget(QZWidget* widget) {
    if (!widget) return nullptr;
    QZWidget* root = widget->getRoot();
    if (auto* viewportRoot = typedCast<QZViewportRoot>(root)) {
        Viewport* viewport = viewportRoot->getViewportRecord();
        if (viewport && isLive(viewport->handle) && viewport->root == root) return viewport;
    }
    for (uint16_t position = 1; position < pool_.count(); ++position) {
        Viewport* viewport = viewportAtPosition(position);
        if (viewport->root == root) return viewport;
    }
    return nullptr;
}

Viewport* ViewportManager::getParentViewport(const Viewport* viewport) {
    if (!viewport) return nullptr;
    return getViewport(nodes_[viewport->handle].parent);
}

// Needs both the setting and a platform interface; hasPlatformInterface ignores the setting.
bool ViewportManager::supportsPlatformWindows() const {
    return context_->defaults().separateNativeWindows != 0 && context_->viewportInterface != nullptr;
}

bool ViewportManager::hasPlatformInterface() const {
    return context_->viewportInterface != nullptr;
}

// The child must not be linked anywhere else. Its own child links are left alone, which
// placeAmongSiblings relies on.
void ViewportManager::appendChild(uint16_t parent, uint16_t child) {
    Node& p = nodes_[parent];
    Node& c = nodes_[child];
    c.parent = parent;
    c.prev = p.lastChild;
    c.next = kInvalidHandle;
    if (p.lastChild != kInvalidHandle) {
        nodes_[p.lastChild].next = child;
    } else {
        p.firstChild = child;
    }
    p.lastChild = child;
    ++p.childCount;
}

// Moves a child to the place its TopMost flag and activation call for. Among siblings with
// activations 3 and 8 and a TopMost one with 1, a child raised to 9 lands behind the TopMost one
// and in front of the other two.
void ViewportManager::placeAmongSiblings(uint16_t child) {
    const uint16_t parent = nodes_[child].parent;
    if (parent == kInvalidHandle) return;
    const auto topMost = [this](uint16_t handle) {
        return (records_[handle].flags & ViewportFlags::TopMost) != 0;
    };
    // Whether `other` belongs above the child: TopMost over the rest, then the later activation.
    const auto above = [&](uint16_t other) {
        if (topMost(other) != topMost(child)) return topMost(other);
        // Equal activations do not count as above, so the child goes in front of its equals.
        return records_[other].activation > records_[child].activation;
    };
    const Node children = nodes_[child]; // unlinking forgets the child's own children
    unlinkNode(child);
    nodes_[child].firstChild = children.firstChild;
    nodes_[child].lastChild = children.lastChild;
    nodes_[child].childCount = children.childCount;
    uint16_t before = nodes_[parent].firstChild;
    while (before != kInvalidHandle && !above(before))
        before = nodes_[before].next;
    // Nothing belongs above the child, so it becomes the frontmost sibling.
    if (before == kInvalidHandle) {
        appendChild(parent, child);
        return;
    }
    Node& c = nodes_[child];
    Node& b = nodes_[before];
    c.parent = parent;
    c.next = before;
    c.prev = b.prev;
    if (b.prev != kInvalidHandle)
        nodes_[b.prev].next = child;
    else
        nodes_[parent].firstChild = child;
    // Done last, because the old b.prev was still needed to link the neighbour on the other side.
    b.prev = child;
    ++nodes_[parent].childCount;
}

// The search starts at the parent, so a viewport is not its own descendant.
bool ViewportManager::isDescendant(uint16_t handle, uint16_t ancestor) const {
    for (uint16_t h = nodes_[handle].parent; h != kInvalidHandle && h < kCapacity; h = nodes_[h].parent)
        if (h == ancestor) return true;
    return false;
}

Viewport* ViewportManager::findViewportAtScreenPoint(int32_t x, int32_t y) {
    BackendViewportI* platform = context_->viewportInterface;
    const uint32_t capabilities = toolkitContext()->platform.capabilities;
    if (!platform || !(capabilities & 0x4)) return nullptr;
    // With this capability the platform answers by itself; otherwise the tree is searched below.
    if (capabilities & 0x2) return platform->findViewportAt(context_, x, y);
    Viewport* best = nullptr;
    // Pre-order from the tree root's first child: children before the next sibling.
    uint16_t stack[kCapacity];
    // A node is pushed at most once, by its parent or its previous sibling, so kCapacity entries
    // are enough.
    int32_t depth = 0;
    if (rootNode_ != kInvalidHandle && nodes_[rootNode_].firstChild != kInvalidHandle)
        stack[depth++] = nodes_[rootNode_].firstChild;
    while (depth > 0) {
        const uint16_t handle = stack[--depth];
        // The sibling is pushed before the child, so the child is taken first. Both are pushed
        // before the tests below, so a skipped viewport does not hide its children.
        if (nodes_[handle].next != kInvalidHandle) stack[depth++] = nodes_[handle].next;
        if (nodes_[handle].firstChild != kInvalidHandle) stack[depth++] = nodes_[handle].firstChild;
        Viewport& v = records_[handle];
        if (!isLive(handle) || !v.root || (v.flags & ViewportFlags::NoInputs) || v.moving || v.resizing)
            continue;
        // Computed in double because the difference of two extreme 32-bit coordinates could
        // overflow.
        double px = double(x) - v.x;
        double py = double(y) - v.y;
        if (v.logicalWidth != v.width || v.logicalHeight != v.height) {
            // One ratio serves both axes, as in Viewport::windowToRoot: a root 1500 wide in a
            // window of 1000 units turns an offset of 100 into 150.
            const double scale = v.width < 1 || v.logicalWidth < 1 ? 1.0 : double(v.width) / v.logicalWidth;
            px = std::round(px * scale);
            py = std::round(py * scale);
        }
        const jx::RectT<int32_t> r = v.root->getRect();
        // The right and bottom edges are excluded: with x = 0 and w = 100, 99 hits and 100 does
        // not. The rectangle leaves out the insets, so points there miss too.
        if (px < r.x || py < r.y || px >= double(r.x) + r.w || py >= double(r.y) + r.h) continue;
        if (best) {
            // A child window lies over its parent; otherwise TopMost, then the later activation wins.
            const bool descendant = isDescendant(handle, best->handle);
            if (!descendant) {
                if (isDescendant(best->handle, handle)) continue;
                const bool top = v.flags & ViewportFlags::TopMost;
                const bool bestTop = best->flags & ViewportFlags::TopMost;
                // When both have the same TopMost state, a tie in activation keeps the viewport
                // found earlier.
                if (top != bestTop ? !top : v.activation <= best->activation) continue;
            }
        }
        best = &v;
    }
    return best;
}

void ViewportManager::raiseViewport(Viewport* viewport) {
    if (!viewport || !isLive(viewport->handle)) return;
    // The parent is raised first, so the child ends with the larger activation number.
    if (Viewport* parent = getParentViewport(viewport)) raiseViewport(parent);
    viewport->activation = ++activationCounter_;
    placeAmongSiblings(viewport->handle);
}

// Returns a copy of the handles from back to front, the viewport's own included, so later
// reordering does not affect it. A null or dead viewport gives an empty list.
std::vector<uint16_t> ViewportManager::siblingOrder(const Viewport* viewport) const {
    std::vector<uint16_t> order;
    if (!viewport || !isLive(viewport->handle)) return order;
    const uint16_t parent = nodes_[viewport->handle].parent;
    for (uint16_t h = nodes_[parent].firstChild; h != kInvalidHandle; h = nodes_[h].next)
        order.push_back(h);
    return order;
}

void ViewportManager::unlinkNode(uint16_t handle) {
    Node& n = nodes_[handle];
    // A node without a parent is in no list, so there is nothing to take out.
    if (n.parent == kInvalidHandle) return;
    Node& p = nodes_[n.parent];
    if (n.prev != kInvalidHandle)
        nodes_[n.prev].next = n.next;
    else
        p.firstChild = n.next;
    if (n.next != kInvalidHandle)
        nodes_[n.next].prev = n.prev;
    else
        p.lastChild = n.prev;
    --p.childCount;
    // Clears the child links as well; placeAmongSiblings saves and restores them around this call.
    n = Node{};
}

// Destruction waits for update(), so the record and its widgets remain valid for the rest of the
// current work. Closing the main viewport asks the whole context to close instead.
void ViewportManager::closeViewport(Viewport* viewport) {
    if (!viewport || !isLive(viewport->handle)) return;
    if (viewport->handle == mainViewport_) {
        context_->closeRequested = 1;
        return;
    }
    markClosed(viewport->handle);
}

// Marks the whole subtree, because destroyViewport on its own would keep the children and move
// them to the parent.
void ViewportManager::markClosed(uint16_t handle) {
    records_[handle].closed = 1;
    for (uint16_t child = nodes_[handle].firstChild; child != kInvalidHandle; child = nodes_[child].next)
        markClosed(child);
}

void ViewportManager::update() {
    uint16_t closed[kCapacity];
    uint16_t closedCount = 0;
    for (uint16_t position = 1; position < pool_.count(); ++position) {
        Viewport* viewport = viewportAtPosition(position);
        if (viewport->closed) {
            // Handles are collected first because destroying releases pool entries, which must not
            // happen during this walk.
            closed[closedCount++] = viewport->handle;
            continue;
        }
        if (!viewport->root) continue;
        // Insets are left, top, right, bottom: a width of 800 with 8 on both sides gives x = 8 and
        // a root width of 784.
        const jx::RectT<int32_t> wanted{viewport->insets[0], viewport->insets[1],
                                        viewport->width - viewport->insets[0] - viewport->insets[2],
                                        viewport->height - viewport->insets[1] - viewport->insets[3]};
        // An unchanged rectangle is skipped, so an idle viewport is not marked for paint each
        // frame.
        if (wanted == viewport->root->rect) continue;
        viewport->root->setRect(wanted);
        viewport->needsUpdate = 1;
    }
    std::sort(closed, closed + closedCount);
    for (uint16_t i = 0; i < closedCount; ++i)
        destroyViewport(closed[i]);
}

void ViewportManager::resetRecord(uint16_t handle) {
    Viewport& viewport = records_[handle];
    // Released while the record still holds the list's handle, which the reset below erases.
    context_->retainedLists.release(viewport.paintList);
    QZWidget* root = viewport.root;
    viewport = Viewport{};
    viewport.context = context_;
    viewport.handle = handle;
    // Deleted last, so code run by the widget's destructor finds a cleared record instead of a
    // pointer to a half-destroyed root.
    delete root;
}

void ViewportManager::markDirty(Viewport* viewport) {
    if (!viewport) return;
    viewport->needsUpdate = 1;
    context_->needsFrame = 1;
}

void ViewportManager::destroyViewport(uint16_t handle) {
    if (!isLive(handle)) return;
    // The main viewport is not destroyed here; only destroyAll removes it.
    if (handle == mainViewport_) {
        context_->closeRequested = 1;
        return;
    }
    // Pointers to this record must go, because the slot may later serve another viewport.
    if (activeViewport_ == &records_[handle]) activeViewport_ = nullptr;
    if (reportedActive_ == &records_[handle]) reportedActive_ = nullptr;
    context_->windowCloser.forgetViewport(&records_[handle]);
    // The children stay alive: they move, in order, to the end of the parent's children.
    const uint16_t parent = nodes_[handle].parent;
    while (nodes_[handle].firstChild != kInvalidHandle) {
        const uint16_t child = nodes_[handle].firstChild;
        unlinkNode(child);
        appendChild(parent, child);
        // New numbers given in list order keep the moved children in the same order among
        // themselves.
        records_[child].activation = ++activationCounter_;
    }
    Viewport& viewport = records_[handle];
    // The backend receives the record, so the native window goes before the record is reset.
    if (viewport.windowRequested && context_->viewportInterface)
        context_->viewportInterface->destroyWindow(&viewport);
    // No queued input may outlive its viewport.
    context_->toolkit()->purgeQueuedInput(&viewport);
    // Otherwise a later viewport that reuses the handle would count as being under the pointer.
    if (context_->viewportUnderPointer == handle) context_->viewportUnderPointer = 0xFFFF;
    unlinkNode(handle);
    resetRecord(handle);
    // Released after unlinking and resetting, so the slot is clean by the time it can be handed
    // out again.
    pool_.release(handle);
    ++changeCounter_;
}

void ViewportManager::destroyAll() {
    // Native windows first, children before their parents (later allocations are deeper or later).
    if (BackendViewportI* platform = context_->viewportInterface) {
        // The decrement is part of the test: a count of 4 visits positions 3, 2 and 1, and never
        // the root node at 0.
        for (uint16_t position = pool_.count(); position-- > 1;) {
            Viewport& viewport = records_[pool_.handleAt(position)];
            if (viewport.windowRequested && !viewport.isMain) platform->destroyWindow(&viewport);
        }
    }
    // Takes entries from the end, so the root node goes last.
    while (pool_.count() > 0) {
        const uint16_t handle = pool_.handleAt(pool_.count() - 1);
        // The root node has no viewport, so only its node and pool slot need clearing.
        if (handle != rootNode_) resetRecord(handle);
        nodes_[handle] = Node{};
        pool_.release(handle);
    }
    mainViewport_ = kInvalidHandle;
    activeViewport_ = nullptr;
    reportedActive_ = nullptr;
    ++changeCounter_;
    // Leaves the manager ready for new viewports, with a root node again at the first position.
    allocateRootNode();
}

} // namespace qz
