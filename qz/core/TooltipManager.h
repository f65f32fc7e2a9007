// qz::TooltipManager: shows the tooltip of the widget under the pointer after a delay, lets it follow the
// pointer or sit beside its widget, hides it when the pointer leaves, on a click and after a fixed time, and
// lets a widget pin a tooltip window of its own. The manager lives in every UI context; the tooltip window
// (qz::QZTooltip, a popup window) lives with the window widgets, so the manager reaches it through
// TooltipWindowI and makes new ones through the toolkit context's createTooltip.
#pragma once

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"
#include "jx/Signal.h"
#include "qz/core/MessageHandler.h"
#include "qz/core/WidgetSafePtr.h"

#include <cstdint>

namespace qz {

class QZWidget;
class TooltipManager;
class UIContext;
class WidgetEvent;

// What the manager asks of a tooltip window. The fields are the manager's bookkeeping on the window.
class TooltipWindowI {
public:
    virtual ~TooltipWindowI() = default;
    virtual QZWidget* asWidget() = 0;
    virtual QZWidget* getTooltipTarget() const = 0;
    virtual void retarget(QZWidget* target) = 0;
    // Stores the anchor point (root coordinates), leaves beside mode, goes into the target's root and is
    // placed; false without a target.
    virtual bool showAtPointer(jx::Vec2T<int32_t> rootPoint) = 0;
    // The rectangle (root coordinates) of the tooltip placed at a root point.
    virtual jx::RectT<int32_t> placeAtPointer(jx::Vec2T<int32_t> rootPoint) = 0;
    // Placement beside a rectangle (root coordinates) on a side (1 above, otherwise below) with a gap (-1:
    // the default gap); false without a target or root.
    virtual bool showBeside(const jx::RectT<int32_t>& rect, int32_t side, int32_t gap) = 0;
    // Moves the tooltip into the root of `widget` when its parent is another one, adopting its style.
    virtual void moveIntoRootOf(QZWidget* widget) = 0;
    virtual void updatePlacement() = 0;
    // The window's close sequence.
    virtual void closeTooltip() = 0;

    jx::Vec2T<int32_t> anchor{};
    TooltipManager* manager = nullptr; // null once the manager detached
    uint8_t besideMode = 0;
    uint8_t fixed = 0;             // placed beside its widget: does not follow the pointer
    uint8_t followWhilePinned = 0; // a pinned tooltip follows the pointer only with it
    uint8_t custom = 0;            // supplied by its widget or pinned by a caller
};

// What QZWidget::getTooltip answers into: the text and, optionally, a tooltip window of the widget's own.
struct TooltipInfo {
    jx::ImmutableString text;
    TooltipWindowI* window = nullptr;
};

// Application thread only.
class TooltipManager : public MessageHandler {
public:
    explicit TooltipManager(UIContext* context);
    ~TooltipManager() override;

    // At UI context start: listens to the widget-event signal.
    void connect();
    // At UI context stop and teardown: disconnects both callbacks, lets go of the shown tooltip (hiding
    // it) and deletes every pending message.
    void detach();
    bool isConnected() const noexcept { return widgetEventSlot.isConnected(); }

    // Deletes a pending show.
    void cancelPendingTooltip();
    // Closes the shown tooltip, if any, recording the close time.
    void hideTooltip();
    // hideTooltip when the shown tooltip's target is `widget`.
    void closeTooltipOf(const QZWidget* widget);
    // The shown tooltip when its target is `widget`, else null.
    TooltipWindowI* getTooltipFor(const QZWidget* widget) const;
    // Shows a caller's tooltip at a root point until closeTooltipOf or hideTooltip; null only hides.
    void showPinnedTooltip(TooltipWindowI* tooltip, jx::Vec2T<int32_t> rootPoint);

    TooltipWindowI* getShownTooltip() const;
    bool isPinned() const noexcept { return pinned != 0; }
    QZWidget* getCandidate() const noexcept { return candidate.get(); }
    // The widget itself or its nearest ancestor with a tooltip; null when `hovered` is inside the shown
    // tooltip.
    QZWidget* findTooltipWidget(QZWidget* hovered) const;

    void onMessageReceived(Message& message) override;

private:
    void onWidgetEvent(QZWidget* widget, const WidgetEvent& event, bool& handled);
    void onFrame();
    void scheduleHide();
    void showFor(QZWidget* widget);
    // Forgets the shown tooltip, clears pinned, disconnects the per-frame callback, deletes pending hides
    // and closes the tooltip (recording the close time).
    void closeShown();
    void setShown(TooltipWindowI* tooltip);

    UIContext* context;
    jx::Slot<QZWidget*, const WidgetEvent&, bool&> widgetEventSlot;
    jx::Slot<> frameSlot;
    double lastCloseTime = -1e9;
    double lastMoveTime = 0.0;
    TooltipWindowI* shown = nullptr;
    WidgetSafePtrT<QZWidget> shownWidget; // the shown tooltip's widget: shown is valid while it lives
    WidgetSafePtrT<QZWidget> candidate;
    WidgetSafePtrT<QZWidget> lastHovered;
    uint8_t pinned = 0;
};

} // namespace qz
