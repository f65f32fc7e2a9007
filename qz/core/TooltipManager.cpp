// The tooltip manager of a UI context (declared in qz/core/TooltipManager.h): its pointer watching,
// per-frame check, delayed show, hide and auto-close messages.
#include "qz/core/TooltipManager.h"

#include "jx/Hash.h"
#include "qz/core/QZWidget.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"

namespace qz {

namespace {

// Turns widget events, frame ticks and delayed messages into at most one shown tooltip.
// onWidgetEvent maps the hovered widget to the one that has a tooltip and posts a delayed show;
// onMessageReceived passes that to showFor, which checks the pointer again before it opens or
// reuses a window and starts the auto-close. Hiding goes through closeShown, which resets the
// shared state before the window closes. The candidate remembers which widget was last considered,
// so the same widget is not scheduled twice.
const uint32_t kShowMessage = jx::hashId("tooltip-show");
const uint32_t kHideMessage = jx::hashId("tooltip-hide");
const uint32_t kAutoCloseMessage = jx::hashId("tooltip-auto-close");

// Pointer moves closer than this to the last one keep the per-frame check from running.
constexpr double kFrameCheckQuiet = 0.05;

// The payload of the manager's messages: the candidate widget (show) or the tooltip's widget (hide,
// auto-close). A weak pointer: either may be gone when the message fires.
class TTMsgParam : public MessageData {
    QZOBJECT(TTMsgParam, MessageData)

public:
    explicit TTMsgParam(QZWidget* widget) : widget(widget) {}
    WidgetSafePtrT<QZWidget> widget;
};

std::unique_ptr<MessageData> param(QZWidget* widget) {
    return std::make_unique<TTMsgParam>(widget);
}

double now() {
    return currentTimeSeconds();
}

} // namespace

TooltipManager::TooltipManager(UIContext* context) : MessageHandler(context), context(context) {
    widgetEventSlot.setCallback(this, &TooltipManager::onWidgetEvent);
    frameSlot.setCallback(this, &TooltipManager::onFrame);
}

TooltipManager::~TooltipManager() {
    // Only the slots are dropped here; closing the shown tooltip and deleting messages is the work
    // of detach.
    widgetEventSlot.disconnect();
    frameSlot.disconnect();
}

void TooltipManager::connect() {
    widgetEventSlot.connect(&context->signals.widgetEvent);
}

void TooltipManager::detach() {
    widgetEventSlot.disconnect();
    frameSlot.disconnect();
    // Must come before closeShown, which forgets the tooltip: its close sequence then already runs
    // with a null manager.
    if (TooltipWindowI* tip = getShownTooltip()) tip->manager = nullptr;
    closeShown();
    deleteAllMessages();
}

TooltipWindowI* TooltipManager::getShownTooltip() const {
    // The raw pointer may outlive its window, so read it through this method; the weak widget
    // pointer turns null when the window is deleted.
    return shownWidget ? shown : nullptr;
}

void TooltipManager::setShown(TooltipWindowI* tooltip) {
    shown = tooltip;
    shownWidget.set(tooltip ? tooltip->asWidget() : nullptr);
}

void TooltipManager::cancelPendingTooltip() {
    deleteMessage(kShowMessage);
}

void TooltipManager::hideTooltip() {
    closeShown();
}

void TooltipManager::closeShown() {
    TooltipWindowI* tip = getShownTooltip();
    // Forgotten before closeTooltip runs, so a call back into the manager finds nothing shown and
    // cannot close the same window twice.
    setShown(nullptr);
    pinned = 0;
    frameSlot.disconnect();
    // A pending auto-close stays queued; onMessageReceived ignores it unless its window is still
    // the shown one.
    deleteMessage(kHideMessage);
    if (!tip) return;
    lastCloseTime = now();
    tip->closeTooltip();
}

void TooltipManager::closeTooltipOf(const QZWidget* widget) {
    TooltipWindowI* tip = getShownTooltip();
    if (tip && tip->getTooltipTarget() == widget) hideTooltip();
}

TooltipWindowI* TooltipManager::getTooltipFor(const QZWidget* widget) const {
    TooltipWindowI* tip = getShownTooltip();
    return tip && tip->getTooltipTarget() == widget ? tip : nullptr;
}

void TooltipManager::showPinnedTooltip(TooltipWindowI* tooltip, jx::Vec2T<int32_t> rootPoint) {
    deleteMessage(kShowMessage);
    // Has to precede the lines below, since closeShown clears pinned and disconnects the frame
    // slot.
    hideTooltip();
    if (!tooltip) return;
    setShown(tooltip);
    tooltip->manager = this;
    tooltip->custom = 1;
    candidate.set(tooltip->getTooltipTarget());
    pinned = 1;
    tooltip->showAtPointer(rootPoint);
    frameSlot.connect(&context->signals.frameCallbacks);
}

QZWidget* TooltipManager::findTooltipWidget(QZWidget* hovered) const {
    TooltipWindowI* tip = getShownTooltip();
    // Over the tooltip itself there is no candidate, so onWidgetEvent treats the pointer as having
    // left the widget.
    if (tip && isSelfOrAncestor(tip->asWidget(), hovered)) return nullptr;
    for (QZWidget* w = hovered; w; w = w->getParent()) {
        // A null argument only asks whether there is a tooltip; showFor asks again with a
        // TooltipInfo to get the content.
        if (w->getTooltip(nullptr)) return w;
    }
    return nullptr;
}

void TooltipManager::onWidgetEvent(QZWidget* widget, const WidgetEvent& event, bool&) {
    // A click leaves candidate and lastHovered as they are, so the tooltip does not return while
    // the pointer stays on the same widget. Pinned tooltips survive clicks.
    if ((event.type == EventType::MouseDown || event.type == EventType::MouseUp) && !pinned) {
        hideTooltip();
        deleteAllMessages();
    }
    if (event.type != EventType::MouseMove || context->captured) return;
    const UIDefaults& defaults = context->defaults();
    const bool follow = defaults.tooltipFollowsPointer != 0;
    lastMoveTime = now();
    TooltipWindowI* tip = getShownTooltip();
    const jx::Vec2T<int32_t> pointer = widget->convertToRoot({event.x, event.y});
    if (follow && tip && !tip->fixed && (!pinned || tip->followWhilePinned)) {
        tip->anchor = pointer;
        tip->asWidget()->setOuterRect(tip->placeAtPointer(pointer));
    }
    QZWidget* hovered = context->hovered;
    // Moves within one hovered widget end here; everything below runs only when the hovered widget
    // changes.
    if (hovered == lastHovered.get()) return;
    lastHovered.set(hovered);
    QZWidget* found = findTooltipWidget(hovered);
    if (!pinned) {
        if (found && found != candidate.get()) {
            deleteAllMessages();
            // The short delay applies when the pointer comes straight from another candidate, or,
            // in follow mode, while a tooltip is up or was closed recently. With tooltipTimes[4]
            // at 0.5 and a close at 10.0, entering at 10.3 uses tooltipTimes[3], entering at 10.6
            // uses tooltipTimes[1]. The old candidate must be read before it is replaced below.
            const bool quick = candidate.get() != nullptr ||
                               (follow && (tip || now() - lastCloseTime < defaults.tooltipTimes[4]));
            postMessageDelayed(kShowMessage, param(found),
                               quick ? defaults.tooltipTimes[3] : defaults.tooltipTimes[1]);
            candidate.set(found);
            return;
        }
        if (!found) {
            deleteMessage(kShowMessage);
            scheduleHide();
        } else if (tip && !follow) {
            // The pointer is still within the same candidate, but a tooltip that does not follow
            // closes once the pointer is too far from its anchor. With a scaled tolerance of 4, an
            // offset of (0, 4) gives 16 and keeps it, (3, 3) gives 18 and closes it. The 64-bit
            // products avoid overflow.
            const int32_t tolerance = found->getDpiRatio().scale(int32_t(defaults.tooltipSize.first));
            const int64_t dx = int64_t(pointer.x) - tip->anchor.x, dy = int64_t(pointer.y) - tip->anchor.y;
            if (dx * dx + dy * dy > int64_t(tolerance) * tolerance) {
                hideTooltip();
                deleteAllMessages();
            }
        }
    }
    // Also reached while pinned, so the candidate keeps tracking the pointer without any show
    // being posted.
    candidate.set(found);
}

void TooltipManager::scheduleHide() {
    TooltipWindowI* tip = getShownTooltip();
    if (!tip) return;
    const UIDefaults& defaults = context->defaults();
    if (defaults.tooltipTimes[2] > 0.0 && defaults.tooltipFollowsPointer) {
        // onFrame may call this on many frames in a row; a hide already waiting keeps its original
        // time.
        if (!getMessageByID(kHideMessage))
            postMessageDelayed(kHideMessage, param(tip->asWidget()), defaults.tooltipTimes[2]);
        return;
    }
    hideTooltip();
}

void TooltipManager::onFrame() {
    TooltipWindowI* tip = getShownTooltip();
    // Waits until the pointer has rested: after a move at 2.00, a frame at 2.03 is skipped and one
    // at 2.06 checks. This catches a target that moved or went away under a still pointer, which
    // brings no move event.
    if (!tip || pinned || now() - lastMoveTime < kFrameCheckQuiet) return;
    QZWidget* target = tip->getTooltipTarget();
    if (!target) {
        hideTooltip();
        deleteAllMessages();
        return;
    }
    QZWidget* under = target->getRoot()->findChildAt(context->pointerRootPosition, true, tip->asWidget());
    if (isSelfOrAncestor(target, under)) return;
    deleteMessage(kShowMessage);
    scheduleHide();
}

void TooltipManager::onMessageReceived(Message& message) {
    // The cast is unchecked and precedes the id test, so every message posted to this manager must
    // carry a TTMsgParam or no data.
    auto* data = static_cast<TTMsgParam*>(message.data.get());
    QZWidget* widget = data ? data->widget.get() : nullptr;
    if (message.id == kShowMessage) {
        if (widget) showFor(widget);
        return;
    }
    if (message.id != kHideMessage && message.id != kAutoCloseMessage) return;
    TooltipWindowI* tip = getShownTooltip();
    // Ignores a message left over from an earlier window, which would otherwise close the one that
    // replaced it.
    if (tip && widget == tip->asWidget()) closeShown();
}

void TooltipManager::showFor(QZWidget* widget) {
    // The pointer may have moved on during the delay, so the show counts only if the same widget
    // would be found now.
    if (findTooltipWidget(context->hovered) != widget) return;
    TooltipInfo info;
    if (!widget->getTooltip(&info)) return;
    // Also removes the auto-close of a window about to be reused; it would still match that window
    // and close it early.
    deleteAllMessages();
    const UIDefaults& defaults = context->defaults();
    const bool follow = defaults.tooltipFollowsPointer != 0;
    const jx::RectT<int32_t> widgetRect = widget->getRootRect();
    const jx::Vec2T<int32_t> anchor =
        context->hovered ? context->pointerRootPosition : jx::Vec2T<int32_t>{widgetRect.x, widgetRect.y};
    const bool wantsFixed = (widget->getFlags2() & WidgetFlags2::TooltipBeside) != 0;
    TooltipWindowI* tip = getShownTooltip();
    // A window that brings its own content cannot be refilled for another widget, nor can the
    // shared one stand in for it.
    if (tip && (info.window || tip->custom)) {
        closeShown();
        tip = nullptr;
    }
    // Reuses the open window instead of closing and creating one. Placement is updated last, when
    // target, anchor, text and root are all the new ones.
    if (tip && follow && !wantsFixed) {
        if (!info.text.view().empty()) {
            tip->retarget(widget);
            tip->anchor = anchor;
            tip->besideMode = 0;
            tip->asWidget()->setText(info.text);
            tip->moveIntoRootOf(widget);
            tip->updatePlacement();
            postMessageDelayed(kAutoCloseMessage, param(tip->asWidget()), defaults.tooltipTimes[0]);
            frameSlot.connect(&context->signals.frameCallbacks);
            return;
        }
        closeShown();
        tip = nullptr;
    }
    if (tip) closeShown();
    // A tooltip of a few words or none: an empty text shows nothing.
    if (!info.window && info.text.view().empty()) return;
    // The toolkit may have no factory set; then only widgets that supply their own window get a
    // tooltip.
    auto create = context->toolkit()->createTooltip;
    TooltipWindowI* window = info.window ? info.window : (create ? create(widget) : nullptr);
    if (!window) return;
    setShown(window);
    window->manager = this;
    window->custom = info.window ? 1 : 0;
    window->fixed = wantsFixed ? 1 : 0;
    if (!info.window) window->asWidget()->setText(info.text);
    const bool placed = wantsFixed ? window->showBeside(widgetRect, 2, widget->tooltipPlacement)
                                   : window->showAtPointer(anchor);
    // The manager deletes a window it could not place, even one supplied by the widget. Going
    // around closeShown leaves lastCloseTime alone, so a tooltip that never appeared does not
    // shorten the next delay.
    if (!placed) {
        setShown(nullptr);
        delete window->asWidget();
        return;
    }
    postMessageDelayed(kAutoCloseMessage, param(window->asWidget()), defaults.tooltipTimes[0]);
    frameSlot.connect(&context->signals.frameCallbacks);
}

} // namespace qz
