// qz::ViewportManager: the viewports of one UI context in a 65-handle pool (handle 0 is the invisible root
// of the viewport tree), their tree by parent viewport, the main viewport, lookups, the per-frame
// bookkeeping and teardown. Native windows are created through the backend's viewport interface.
#pragma once

#include "jx/Geometry.h"
#include "qz/base/HandlePool.h"
#include "qz/core/Viewport.h"

#include <cstdint>
#include <vector>

namespace qz {

class QZWidget;
class UIContext;
struct MonitorInfo;
struct WindowSettingsRecord;

// Application thread of its UI context only.
class ViewportManager {
public:
    static constexpr uint16_t kCapacity = 65;

    explicit ViewportManager(UIContext* context);
    ~ViewportManager();
    ViewportManager(const ViewportManager&) = delete;
    ViewportManager& operator=(const ViewportManager&) = delete;

    // A new viewport, last child of the tree root, with a root widget sized (0, 0, width, height); null
    // when the pool is full.
    Viewport* allocateViewport(int32_t width, int32_t height);
    void setMainViewport(uint16_t handle);
    // The record of a live viewport; null for 0, 0xFFFF and free handles.
    Viewport* getViewport(uint16_t handle);
    Viewport* getMainViewport() { return getViewport(mainViewport_); }
    QZWidget* getMainViewportRoot();
    // The viewport whose root is the widget's root; null when none.
    Viewport* findViewportOfWidget(QZWidget* widget);
    Viewport* getParentViewport(const Viewport* viewport);
    bool supportsPlatformWindows() const;
    // The native window's title and size; without an interface of the UI context the backend's own
    // viewport interface serves.
    void setPlatformTitle(Viewport* viewport, const char* title);
    void setPlatformSize(Viewport* viewport, jx::Vec2T<int32_t> size);
    // The native window's position and settings record; nothing without an interface.
    void setPlatformPosition(Viewport* viewport, jx::Vec2T<int32_t> position);
    void updatePlatformWindow(Viewport* viewport, const WindowSettingsRecord& settings);
    // The viewport under a desktop point: the backend's answer when it can give one (capability 0x2),
    // else the front-most hit among viewports that take input; null without a viewport interface or
    // without capability 0x4.
    Viewport* findViewportAtScreenPoint(int32_t x, int32_t y);
    // A viewport with a native window of its own for `window` (a window, popup or drag image), placed
    // where the window shows now, as the first child of `parent` (of the tree root when null). A window
    // becomes the root's hosted window; another widget fills the root. Null when the pool is full.
    Viewport* createWindowViewport(QZWidget* window, uint32_t flags, Viewport* parent);
    // The viewport with the native focus; null when none.
    Viewport* getActiveViewport() const noexcept { return activeViewport_; }
    // Activation remembers the focus of the viewport it leaves, releases its keys and capture, raises
    // the new one and gives it back its remembered focus; deactivating the active one leaves none active.
    void setActiveViewport(Viewport* viewport, bool active);
    // Once per frame: tells the listeners when the active viewport changed since the last report.
    void reportActiveViewport();
    // Whether `ancestor` lies above `viewport` in the viewport tree (not the viewport itself).
    bool isViewportAncestor(const Viewport* ancestor, const Viewport* viewport) const;

    // --- The native windows, through the backend's viewport interface (nothing without one).
    bool hasPlatformInterface() const;
    // The monitor of the viewport's window: the only one when one is known, else the backend's answer.
    const MonitorInfo* getMonitorOf(Viewport* viewport);
    int32_t getShowState(Viewport* viewport);
    void setShowState(Viewport* viewport, int32_t state);
    jx::Vec2T<int32_t> getPlatformPosition(Viewport* viewport);
    void setPlatformRect(Viewport* viewport, jx::Vec2T<int32_t> position, jx::Vec2T<int32_t> size);
    void focusPlatformWindow(Viewport* viewport);
    // A native move grabbing the window at a point of the root.
    void beginPlatformMove(Viewport* viewport, jx::Vec2T<int32_t> rootPoint);
    // A native resize from the bottom-right corner, no smaller than the root's minimum size.
    void beginPlatformResize(Viewport* viewport);
    void endPlatformMove(Viewport* viewport);
    void endPlatformResize(Viewport* viewport);

    // The viewport needs layout and paint at the next frame.
    void markDirty(Viewport* viewport);
    // Brings the viewport (after its parent, up to the tree root) to the front of its siblings: it gets the
    // next activation number and stays below its TopMost siblings unless it is TopMost itself.
    void raiseViewport(Viewport* viewport);
    // The viewport and its siblings in stacking order, bottom first.
    std::vector<uint16_t> siblingOrder(const Viewport* viewport) const;

    // Closing the main viewport asks the UI context to close; any other viewport and its descendants
    // are destroyed at the next update.
    void closeViewport(Viewport* viewport);
    // Destroys the viewport's native window and the viewport at once (its children move to its parent);
    // for the main viewport it only asks the UI context to close.
    void removeViewport(Viewport* viewport) {
        if (viewport && isLive(viewport->handle)) destroyViewport(viewport->handle);
    }
    // Per frame: destroys closed viewports and sizes every root to its window less the insets.
    void update();
    // Teardown: destroys every viewport; the manager stays usable with no main viewport.
    void destroyAll();

    // Live viewports, excluding the tree root: positions 1 .. count-1 of the pool, in dense order.
    uint16_t positionCount() const noexcept { return pool_.count(); }
    Viewport* viewportAtPosition(uint16_t position) { return &records_[pool_.handleAt(position)]; }
    bool isLive(uint16_t handle) const noexcept { return handle != 0 && pool_.isValid(handle); }

    // Moves on with every allocation and destruction; the UI context reports changes once per frame.
    uint32_t changeCounter() const noexcept { return changeCounter_; }
    uint32_t reportedChangeCounter = 0;

private:
    struct Node {
        uint16_t parent = kInvalidHandle;
        uint16_t firstChild = kInvalidHandle;
        uint16_t lastChild = kInvalidHandle;
        uint16_t next = kInvalidHandle;
        uint16_t prev = kInvalidHandle;
        uint16_t childCount = 0;
    };

    void appendChild(uint16_t parent, uint16_t child);
    // Moves the child to its stacking place among its siblings.
    void placeAmongSiblings(uint16_t child);
    void unlinkNode(uint16_t handle);
    void resetRecord(uint16_t handle);
    void destroyViewport(uint16_t handle);
    void markClosed(uint16_t handle);
    void allocateRootNode();
    bool isDescendant(uint16_t handle, uint16_t ancestor) const;

    UIContext* context_;
    HandlePool<kCapacity> pool_;
    Node nodes_[kCapacity];
    Viewport records_[kCapacity];
    uint16_t rootNode_ = kInvalidHandle;
    uint16_t mainViewport_ = kInvalidHandle;
    Viewport* activeViewport_ = nullptr;
    Viewport* reportedActive_ = nullptr;
    int32_t activationCounter_ = 0;
    uint32_t changeCounter_ = 0;
};

} // namespace qz
