// qz::QZDockWindow, the tool window that floats, sits docked in a split layout or is a page of a dock tab
// group, with its docking operations and its title-bar docking drag; qz::QZDockContainerWindow, a floating
// window holding a dock tree of its own; qz::QZUndockAnimationPlaceHolder, which closes the gap an
// undocked window leaves.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/QZWindow.h"
#include "qz/widgets/docking/QZDockContainer.h"

#include <cstdint>

namespace qz {

class QZDockContainerWindow;

// Application thread only.
class QZDockWindow : public QZWindow {
    QZOBJECT(QZDockWindow, QZWindow)

public:
    QZDockWindow();
    // Clears the drag's target buttons, preview and edge buttons.
    ~QZDockWindow() override;

    // Moves the window into a widget (normally a split layout) at the place given as for
    // insertChildRelative.
    virtual void dockInto(QZWidget* target, int32_t relation, QZWidget* reference);
    virtual void dockIntoContainer(QZDockContainer* container);
    // Docks beside the target (sides 1, 2, 4, 8) or onto it as a tab (16); false, changing nothing, when
    // refused.
    virtual bool dockTo(QZWidget* target, int32_t side);
    // Makes a docked window float in its root, moved by the offset; quiet leaves no placeholder.
    virtual void undock(bool quiet, jx::Vec2T<int32_t> offset);
    virtual void leavePlaceholder(bool quiet);
    virtual void showDocked(bool show);
    virtual void setDocked(bool docked);
    virtual bool getAcceptsDocking() const { return acceptsDocking; }
    virtual void setAcceptsDocking(bool accepts) { acceptsDocking = accepts; }
    // Dockable, and not shown in a modal platform window of its own.
    virtual bool canDock() const;
    virtual void setDockable(bool on) { dockable = on; }
    virtual bool acceptsDrop(int32_t side, QZDockWindow* window) {
        return acceptsSide(side, window) && acceptsWindow(window);
    }
    // Asked of a target: whether the window may dock onto it at all.
    virtual bool acceptsWindow(QZDockWindow* window);
    virtual bool acceptsSide(int32_t side, QZDockWindow* window);

    bool isDocked() const noexcept { return docked; }
    bool isDockable() const noexcept { return dockable; }
    // floatingRect = the rect, while the window floats in its root.
    void rememberFloatingRect();
    jx::RectT<int32_t> getFloatingRect() const noexcept { return floatingRect; }
    void setFloatingRect(const jx::RectT<int32_t>& r) noexcept { floatingRect = r; }

    // --- The docking drag (DockDrag.cpp).
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void updateDrag();
    void updateDropTarget(jx::Vec2T<int32_t> point, QZWidget* root);
    void showSlotButtons(int32_t sides);
    void hoverSlotButton(bool on);
    void clearDropUi();
    void hideContainerEdgeButtons();
    void onMoved(int32_t oldX, int32_t oldY) override;
    bool isDragStarted() const noexcept { return dragStarted; }
    void setDragStarted(bool on) noexcept { dragStarted = on; }

    // --- Widget operations.
    // Styled as a window, and named so wherever its CSS type is shown.
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    void onRemovedFromParent(uint32_t info) override;
    bool animateShow() override;
    bool animateHide() override;
    void setText(const jx::ImmutableString& text) override;
    PreferredSize getPreferredSize(uint32_t available) override;

    WidgetSafePtrT<QZWidget> dropTarget;
    WidgetSafePtrT<QZWidget> candidateTarget;
    WidgetSafePtrT<QZWidget> dropContainer;
    WidgetSafePtrT<QZWidget> candidateContainer;
    WidgetSafePtrT<QZWidget> slotButtons;
    WidgetSafePtrT<QZWidget> hoveredSlotButton;
    WidgetSafePtrT<QZWidget> regionIndicator;

protected:
    void resetDragState();
    // The pointer capture lies on the title bar (the mover or a part of it).
    bool moverHoldsCapture() const;
    void leaveSlotButton();
    // The floating container window whose root layout holds only this window's tab group; null otherwise.
    QZDockContainerWindow* soleGroupCarrier();
    // A press on the title goes to the carrier's mover, which then moves the carrier.
    void handPressTo(QZDockContainerWindow* carrier, const WidgetEvent& event);

    jx::RectT<int32_t> floatingRect{};
    double targetTime = 0.0;
    bool docked = false;
    bool acceptsDocking = true;
    bool dockable = true;
    bool dragStarted = false;

private:
    // What every docking starts with; answers whether the window was active.
    bool beginDocking(QZWidget* target);
    void finishDocking(bool wasActive);
    // Beside R in P, wrapping R into a crossing split when P runs along the other axis.
    void dockBeside(QZDockSubLayout* layout, QZWidget* reference, int32_t side);
    bool joinTabGroup(QZDockTabContainer* group, QZDockTabContainer* carried, QZDockSubLayout* layout,
                      bool wasActive);
};

// Application thread only.
class QZDockContainerWindow : public QZDockWindow {
    QZOBJECT(QZDockContainerWindow, QZDockWindow)

public:
    QZDockContainerWindow();
    ~QZDockContainerWindow() override;

    // Children added to the window go into rootLayout.
    void addChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) override;
    QZWidget* getContentRoot(QZWidget* child) override;
    void setAxis(int32_t axis) override { rootLayout.setAxis(axis); }
    int32_t getAxis() const override { return rootLayout.getAxis(); }
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    // Only onto the centre of an empty container window.
    bool acceptsSide(int32_t side, QZDockWindow* window) override;

    bool getAutoDelete() const noexcept { return autoDelete; }
    bool setAutoDelete(bool on) {
        const bool old = autoDelete;
        autoDelete = on;
        return old;
    }

    QZDockSubLayout rootLayout;

private:
    bool autoDelete = false;
};

// Takes the place of an undocked window in its split layout and dies at once, so that its hide animation
// closes the gap.
class QZUndockAnimationPlaceHolder : public QZWidget {
    QZOBJECT(QZUndockAnimationPlaceHolder, QZWidget)

public:
    QZID getClassID() const override;
    jx::ImmutableString getClassNameString() const override;
    bool animateHide() override;
};

// The window inside a new auto-delete container window that takes its place; a container window is its
// own wrapper.
QZDockContainerWindow* wrapInContainerWindow(QZWidget* window);

} // namespace qz
