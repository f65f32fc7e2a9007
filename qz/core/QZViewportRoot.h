// qz::QZViewportRoot: the root widget of every viewport. It either shows an activation panel that fills it
// (the main viewport, a viewport without a window) or hosts exactly one window that fills it (a window in a
// native window of its own): the window's life and the viewport's are tied together, drags on the hosted
// window become native moves and resizes, floating windows stay reachable after a resize, and the root
// remembers the last focused widget of its viewport.
#pragma once

#include "qz/core/QZBaseActivatingWidget.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetListener.h"
#include "qz/core/WidgetSafePtr.h"

namespace qz {

class QZBaseWindow;
struct Viewport;

// Application thread only.
class QZViewportRoot : public QZWidget, public WidgetListener {
    QZOBJECT(QZViewportRoot, QZWidget)

public:
    // The panel, accepting activation, fills the root as its first child.
    explicit QZViewportRoot(Viewport* viewport);
    // The panel leaves the tree, the hosted window is let go of.
    ~QZViewportRoot() override;

    // Hosts `window` (null: nothing, which shows the panel again and closes the viewport).
    void setHostedWindow(QZBaseWindow* window);
    QZBaseWindow* getHostedWindow() const noexcept { return hosted; }
    // After the native window exists: the hosted window follows the viewport's frame mode.
    void applyViewportFrame();
    // Whether a visible child that is not covered by a window filling the root needs paint.
    bool needsPaint() const;

    Viewport* getViewportRecord() const noexcept { return viewport; }
    QZWindowPanel* getPanel() noexcept { return &panel; }
    // The last focused widget inside this root.
    void rememberFocus(QZWidget* widget) { focusMemory.set(widget); }
    QZWidget* getRememberedFocus() const noexcept { return focusMemory.get(); }

    // Empty the root but keep the panel (a part of the root): its children go, it stays.
    void deleteAllChildren() override;
    void removeAllChildren() override;

    bool onEvent(const WidgetEvent& event) override;
    void onChildRemoved(QZWidget* child, uint32_t info) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    // The hosted window when it is a child, else the panel when it is a child, else the root.
    QZWidget* getContentRoot(QZWidget* child) override;

    void onWidgetDelete(QZWidget* widget) override;
    bool onWidgetDying(QZWidget* widget) override;

private:
    void releaseHosted(bool repaint);
    void applyFrameTo(QZBaseWindow* window);

    QZWindowPanel panel;
    WidgetSafePtrT<QZWidget> focusMemory;
    Viewport* viewport;
    QZBaseWindow* hosted = nullptr;
};

} // namespace qz
