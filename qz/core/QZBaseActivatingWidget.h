// qz::QZBaseActivatingWidget: the base of every widget that can be a UI context's active window (windows,
// window panels, the viewport root), and qz::QZWindowPanel, a plain panel that can be active. Activation
// marks the active widget and its accepting activating ancestors selected, raises floating windows, keeps
// the UI context's most-recently-activated list and remembers per window which widget had the focus.
#pragma once

#include "qz/core/ActivationList.h"
#include "qz/core/FocusNavigation.h"
#include "qz/core/QZResourceWidget.h"

#include <cstdint>

namespace qz {

// Flags of QZBaseActivatingWidget::activate.
namespace ActivateFlags {
inline constexpr uint32_t KeepActiveChain = 0x1; // do not deactivate the current active chain first
inline constexpr uint32_t NoRaise = 0x2;
inline constexpr uint32_t RestoreFocus = 0x4;
} // namespace ActivateFlags

// Flags of QZBaseActivatingWidget::deactivate.
namespace DeactivateFlags {
inline constexpr uint32_t WholeChain = 0x1; // the whole active chain; activation goes to no ancestor
inline constexpr uint32_t BelowFirst = 0x2; // an ancestor of the active widget: the chain below it first
} // namespace DeactivateFlags

// Application thread only.
class QZBaseActivatingWidget : public QZResourceWidget {
    QZOBJECT(QZBaseActivatingWidget, QZResourceWidget)

public:
    // A group root without a default focus ring.
    QZBaseActivatingWidget();
    // Leaves the activation list and the active chain.
    ~QZBaseActivatingWidget() override;

    virtual void onContentLoaded(bool loaded) { (void)loaded; }
    virtual void setAcceptsActivation(bool accepts) { (void)accepts; }
    virtual bool acceptsActivation() const { return false; }
    virtual bool isMaximized() const { return false; }
    // Windows maximise or restore; nothing when the state is already the wanted one, or for other
    // activating widgets.
    virtual void setMaximized(bool maximized) { (void)maximized; }
    virtual void onActivated() {}
    // Sets or clears the selected state (windows also mark their title).
    virtual void setActiveState(bool active);
    // Brings a window to the front of its siblings; nothing for other activating widgets.
    virtual void bringToFront() {}

    // Makes w (or, when it does not accept activation, its nearest accepting activating logical ancestor)
    // the active widget.
    static void activate(QZBaseActivatingWidget* w, uint32_t flags, FocusReason reason);
    // Takes the selected state from w (and, with flags, from the chain around it); true when the active
    // widget changed because of it.
    static bool deactivate(QZBaseActivatingWidget* w, uint32_t flags);
    static QZBaseActivatingWidget* getActive();
    static void setActive(QZBaseActivatingWidget* widget);
    // Gives the focus back inside w: its remembered focus, else its first focusable widget.
    static bool restoreFocus(QZBaseActivatingWidget* w, FocusReason reason, bool remember);
    // Remembers `widget` as w's focus, and w as the focus of the floating window around a docked w.
    static void rememberFocus(QZBaseActivatingWidget* w, QZWidget* widget);

    // The nearest logical ancestor that is an activating widget (accepting activation, when asked).
    QZBaseActivatingWidget* findActivatingParent(bool requireAccepting) const;
    QZWidget* getFocusWidget() const noexcept { return rememberedFocus.get(); }
    // Whether the widget is the active one or an activating ancestor of it.
    bool isActive() const noexcept;

    // A permanent insertion as the last child of an accepting widget activates it.
    void onAddedToParent(uint32_t info) override;
    // A permanent removal of the active widget hands activation to the most recent remaining one.
    void onRemovedFromParent(uint32_t info) override;

private:
    WidgetSafePtrT<QZWidget> rememberedFocus;
    ActivationEntry entry;
};

// Application thread only.
class QZWindowPanel : public QZBaseActivatingWidget {
    QZOBJECT(QZWindowPanel, QZBaseActivatingWidget)

public:
    void setAcceptsActivation(bool accepts) override { accept = accepts ? 1 : 0; }
    bool acceptsActivation() const override { return accept != 0; }

private:
    uint8_t accept = 0;
};

} // namespace qz
