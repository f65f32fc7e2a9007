// Switching the live window arrangement to a saved window set, and the process-wide settings that time
// the switch's animations.
#pragma once

#include "jx/Easing.h"
#include "jx/Geometry.h"
#include "qz/core/DpiScaling.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/windowsets/WindowSet.h"

#include <cstdint>
#include <vector>

namespace qz {

class QZDockSubLayout;
class QZDockTabButton;
class QZDockTabContainer;
class QZWidget;
class QZWindow;
class WindowManager;

// One record per process, read when each animation of a switch starts (never stored in a layout file);
// the "Window Layouts" window edits the time scale and the expansion and contraction curves.
struct WindowSetAnimationSettings {
    double timeScale = 1.0; // multiplies every duration below
    double expandDuration = 0.5;
    jx::Easing expandEasing = jx::Easing::EaseOutSine;
    double contractDuration = 0.5;
    jx::Easing contractEasing = jx::Easing::EaseOutSine;
    jx::Easing moveEasing = jx::Easing::EaseOutSine;
    double moveDuration = 0.5;
    uint8_t regroupRemoved = 1; // keep a disappearing container around the windows it held
    uint8_t regroupAxes = 1;    // keep or recreate the old grouping when a split axis changes
    uint8_t reorderRuns = 1;    // reorder sibling runs to keep kept windows in place

    // Application thread only.
    static WindowSetAnimationSettings& current();
};

// The geometry of a switch's floating windows: where the windows may go and where each one goes.
struct WindowSetFitting {
    // The area inset by 10 px on every side; a side below 40 px grows to 40 px about its centre (both
    // scaled by the ratio).
    static jx::RectT<int32_t> workArea(const jx::RectT<int32_t>& padding, DpiRatio ratio);
    // The saved rect when it has a positive size, else the window's current one: raised to 30 x 30 px
    // (scaled), pushed inside the work area from the left and top, then from the right and bottom, and
    // clipped to it. Computed in 64 bits: rects read from a file may lie anywhere in the 32-bit range.
    static jx::RectT<int32_t> fitWindowRect(const jx::RectT<int32_t>& saved,
                                            const jx::RectT<int32_t>& windowRect,
                                            const jx::RectT<int32_t>& area, DpiRatio ratio);
};

// Carries one switch on the live widgets: the dock widgets of the current arrangement are taken apart and
// kept for reuse, the merged set is built from them (and from windows kept, opened or stood in for), and
// every move, arrival and departure is animated. Lives on the stack of WindowManager::applySet.
class WindowSetApplier {
public:
    explicit WindowSetApplier(WindowManager& manager) : manager(manager) {}
    // Deletes the reusable widgets that the switch did not take.
    ~WindowSetApplier() { releaseUnused(); }
    WindowSetApplier(const WindowSetApplier&) = delete;
    WindowSetApplier& operator=(const WindowSetApplier&) = delete;

    // On a fresh capture of the live arrangement: detaches every node's widget from its parent and files
    // the split layouts, tab containers and tab buttons for reuse; windows stay bound to their nodes.
    void collectDockWidgets(WindowSet& current);
    // Builds the merged set onto the widget tree with animations suspended, then starts the animations.
    void apply(WindowSet& merged);
    void releaseUnused();

    // The area floating windows are kept inside, from the dock container or else the root.
    jx::RectT<int32_t> getWorkArea() const;
    jx::RectT<int32_t> fitWindowRect(const WindowSet::Node& node, const QZWidget* window) const;

    WindowManager& manager;
    std::vector<WidgetSafePtrT<QZDockSubLayout>> sublayouts;
    std::vector<WidgetSafePtrT<QZDockTabContainer>> tabContainers;
    std::vector<WidgetSafePtrT<QZDockTabButton>> tabButtons;

private:
    void collectNode(WindowSet& set, uint16_t node);
    void buildTopLevel(WindowSet& set);
    void buildWindow(WindowSet& set, uint16_t node, QZWindow* window, bool created);
    void buildChildren(QZWidget* parent, WindowSet& set, uint16_t node);
    void buildTabs(QZWidget* parent, WindowSet& set, uint16_t node);
    QZWidget* buildDockWindow(WindowSet& set, uint16_t node);
    void animate(WindowSet& set);
    void animateWindow(WindowSet& set, uint16_t node);
    void animateChildren(WindowSet& set, uint16_t node, bool quiet, bool removing);
    void hideChild(QZWidget* widget, const WindowSet::Node& node, bool removing);
    void showChild(QZWidget* widget, bool fresh, const WindowSet& set, uint16_t node);
    void fadeIn(QZWidget* widget, const WindowSet::Node& node);

    template <class T>
    static T* takeLast(std::vector<WidgetSafePtrT<T>>& list);
};

} // namespace qz
