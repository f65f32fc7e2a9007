// The in-toolkit drag handler: start, pointer tracking with drag events, drop, and the watchdog that ends
// a drag whose capture or platform drag went away.
#include "qz/core/QZDragHandlerWidget.h"

#include "jx/Hash.h"
#include "qz/base/ThreadState.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetAnimation.h"
#include "qz/graphics/render/DrawCommands.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>

namespace qz {

namespace {

using Point = jx::Vec2T<int32_t>;

// Carries one drag as a widget on top of the source's root. beginDrag sets the handler up and
// gives it the capture; after that onEvent turns mouse moves into update and the release into
// drop, and both reach other widgets through send. target_ holds the widget that last heard
// DragEnter, so that its DragLeave or DragDrop can follow. Two further paths, a repeating delayed
// message and the layout pass, test dragEnded, so the handler also dies when no mouse event comes
// to end the drag.
constexpr uint32_t kEffectNone = jx::hashId("DropEffect-None");
constexpr uint32_t kEffectCopy = jx::hashId("DropEffect-Copy");
constexpr uint32_t kEffectMove = jx::hashId("DropEffect-Move");
constexpr uint32_t kHandlerColor = 0x4D0080FF;
constexpr double kFadeSeconds = 0.2;
constexpr float kHiddenOpacity = 0.001f;
// A drag preview's own window: above everything, see-through, never activated and not in the task bar.
constexpr uint32_t kPreviewViewportFlags = ViewportFlags::Transparency | ViewportFlags::PopupWindow |
                                           ViewportFlags::TopMost | ViewportFlags::NoTaskBarIcon |
                                           ViewportFlags::NoActivate;

} // namespace

QZDragHandlerWidget::QZDragHandlerWidget(QZWidget* source, std::unique_ptr<TypedObject> payload,
                                         Point offset) {
    flags |= WidgetFlags::Focusable | WidgetFlags::IgnoreInput;
    flags2 |= WidgetFlags2::NoDefaultFocus;
    DragData& data = drag_.data;
    data.payload = std::move(payload);
    data.source.set(source);
    data.preferredEffect = DropEffect::Move;
    data.offsetX = offset.x;
    data.offsetY = offset.y;
    // Records whether a platform drag runs at the start. dragEnded needs this: a drag that began
    // without one must not end because there is none.
    data.external = currentDragState().externalDrag;
}

QZDragHandlerWidget* QZDragHandlerWidget::beginDrag(QZWidget* source, std::unique_ptr<TypedObject> payload,
                                                    QZWidget* preview, Point offset) {
    UIContext* context = currentUIContext();
    if (!source || !context) return nullptr;
    QZWidget* root = source->getRoot();
    auto* handler = new QZDragHandlerWidget(source, std::move(payload), offset);
    root->insertChildRelative(handler, ChildRelation::Before, nullptr, 0);
    handler->invalidate(1, true);
    // Starts the chain of watchdog checks; each check that finds the drag alive posts the next
    // one.
    handler->postMessageDelayed(kCheckMessage, nullptr, kCheckInterval);

    Point size{1, 1};
    if (preview) {
        if (QZWidget* parent = preview->getParent()) parent->removeChild(preview, 0);
        handler->insertChildRelative(preview, ChildRelation::Before, nullptr, 0);
        const PreferredSize wanted =
            preview->getSizeConstraints(packAvailable(kUnrestrictedSize, kUnrestrictedSize));
        preview->setRect({0, 0, wanted.prefWidth, wanted.prefHeight});
        // Only the handler's size is raised to 1: a preview that wants 0 by 30 keeps that rect
        // inside a handler of 1 by 30.
        size = {std::max(wanted.prefWidth, 1), std::max(wanted.prefHeight, 1)};
    }
    const Point pointer = context->pointerRootPosition;
    // With the pointer at (100, 50) and an offset of (-8, -8) the handler starts at (92, 42).
    handler->setRect({pointer.x + offset.x, pointer.y + offset.y, size.x, size.y});

    QZWidget::setFocus(handler, FocusReason::None, false);
    if (context->captured != handler)
        QZWidget::setCapturedWidget(handler, 0, (context->pointerFlags & PointerFlags::TouchCapture) != 0);

    // A preview that may leave the window the drag started in gets a native window of its own.
    const bool nativePreviews = (toolkitContext()->options & ToolkitOptions::NativeDragPreviews) != 0;
    // If no viewport can be made, ownViewport_ stays 0xFFFF and the preview is drawn in the
    // source's root.
    if (preview && nativePreviews && context->viewports.supportsPlatformWindows()) {
        Viewport* shower = context->viewports.findViewportOfWidget(root);
        if (Viewport* own = context->viewports.createWindowViewport(handler, kPreviewViewportFlags, shower))
            handler->ownViewport_ = own->handle;
    }
    return handler;
}

QZWidget* QZDragHandlerWidget::getLogicalParent() const {
    QZWidget* source = drag_.data.source.get();
    return source ? source : getParent();
}

// The point passes through screen coordinates because the handler's root and the target's differ
// once the handler has a window of its own. The event points at drag_ itself, so effects a target
// writes there are what showEffect reads afterwards.
void QZDragHandlerWidget::send(QZWidget* target, uint32_t type, Point rootPoint) {
    const Point local = target->convertFromScreen(getRoot()->convertToScreen(rootPoint));
    WidgetEvent event(type);
    event.x = local.x;
    event.y = local.y;
    event.payload = &drag_;
    event.dragReference = this;
    dispatchEvent(target, event);
}

void QZDragHandlerWidget::update(Point rootPoint) {
    if (isDying()) return;
    // Receivers of drag events may delete the handler, so self is tested after the sends and
    // before members are used again.
    WidgetSafePtrT<QZWidget> self(this);
    QZWidget* under = getRoot()->findWidgetUnderPoint(rootPoint, this);
    if (QZWidget* target = target_.get()) {
        if (target == under) {
            send(target, EventType::DragOver, rootPoint);
            // The target is unchanged: clearing under skips the DragEnter branch below.
            under = nullptr;
        } else {
            // Cleared before the event goes out: if the receiver makes the handler die, onDie
            // finds no target and sends no second DragLeave.
            target_.reset();
            send(target, EventType::DragLeave, rootPoint);
        }
        if (!self) return;
    }
    if (under) {
        // A new target starts from no permission, so what the previous one allowed does not carry
        // over.
        drag_.data.allowedEffects = DropEffect::None;
        target_.set(under);
        send(under, EventType::DragEnter, rootPoint);
        if (!self) return;
    }
    const Point placed{rootPoint.x + drag_.data.offsetX, rootPoint.y + drag_.data.offsetY};
    // In a native window the handler fills the root, so the window moves and the handler's rect
    // stays as it is.
    if (Viewport* own = ownWindow()) {
        const Point screen = getRoot()->convertToScreen(placed);
        own->x = screen.x;
        own->y = screen.y;
        currentViewportManager().setPlatformPosition(own, screen);
    } else {
        setRect({placed.x, placed.y, rect.w, rect.h});
    }
    showEffect();
}

// Intersects what the target allows with what the source prefers. If nothing is shared, the
// allowed effect wins: allowed Copy with preferred Move shows Copy, and only allowed 0 shows None.
// Allowed Copy and Move with preferred Move shows Move.
void QZDragHandlerWidget::showEffect() {
    QZWidget* preview = firstChild();
    if (!preview) return;
    const int32_t allowed = drag_.data.allowedEffects;
    uint32_t id = 0;
    switch (allowed & drag_.data.preferredEffect) {
    case DropEffect::None:
        id = allowed == 0 ? kEffectNone : (allowed & DropEffect::Move) ? kEffectMove : kEffectCopy;
        break;
    case DropEffect::Copy:
        id = kEffectCopy;
        break;
    case DropEffect::Move:
        id = kEffectMove;
        break;
    default:
        return; // both: the preview keeps what it shows
    }
    WidgetEvent event(EventType::Custom);
    event.id = id;
    dispatchEvent(preview, event);
}

void QZDragHandlerWidget::drop(Point rootPoint) {
    WidgetSafePtrT<QZWidget> self(this);
    // A last update makes target_ match the release point, not the last move.
    update(rootPoint);
    if (!self) return;
    if (QZWidget* target = target_.get()) {
        QZWidget::focusFirstInChain(target, FocusReason::None);
        if (!self) return;
        // Moving the focus can delete the target, so it is read again from the safe pointer.
        if ((target = target_.get())) {
            // Cleared first, so that onDie sends no DragLeave to a target that got the drop.
            target_.reset();
            send(target, EventType::DragDrop, rootPoint);
            if (!self) return;
        }
    }
    QZWidget::die(this);
}

bool QZDragHandlerWidget::onEvent(const WidgetEvent& event) {
    // Events that bubble up from the preview have another target and are left alone.
    if (event.target != this || isDying()) return false;
    if (event.type != EventType::MouseMove && event.type != EventType::MouseUp) return false;
    const Point rootPoint = convertToRoot({event.x, event.y});
    if (event.type == EventType::MouseMove) {
        update(rootPoint);
    } else {
        drop(rootPoint);
    }
    return true;
}

void QZDragHandlerWidget::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> box = getPaddingRect();
    list->beginPath();
    list->roundedRectI(box, getScaleFactor());
    list->fill(kHandlerColor, pmw::kFillAntiAlias);
}

bool QZDragHandlerWidget::animateShow() {
    AnimationManager& animations = currentAnimationManager();
    if (animations.isSuspended()) return false;
    animations.startAnimation(new WidgetAnimationOpacity(this, kHiddenOpacity, 1.0f, false),
                              jx::Easing::SmoothStep, kFadeSeconds, AnimationTiming::AtFirstUpdate);
    return true;
}

bool QZDragHandlerWidget::animateHide() {
    AnimationManager& animations = currentAnimationManager();
    if (animations.isSuspended()) return false;
    // Fades from the current opacity, so hiding during an unfinished fade-in does not jump.
    animations.startAnimation(new WidgetAnimationOpacity(this, opacity, kHiddenOpacity, true),
                              jx::Easing::SmoothStep, kFadeSeconds, AnimationTiming::AtFirstUpdate);
    return true;
}

bool QZDragHandlerWidget::dragEnded() const {
    return getCapturedWidget() != this || (drag_.data.external && !currentDragState().externalDrag);
}

// While the drag runs, each pass invalidates the handler again to be visited by the next. Once it
// has ended, death is left to a message instead of happening in the middle of layout.
void QZDragHandlerWidget::onLayout(const LayoutArea& area, bool force, bool transformed) {
    QZWidget::onLayout(area, force, transformed);
    if (isDying()) return;
    if (!dragEnded()) {
        invalidate(1, true);
        return;
    }
    // checkPosted keeps repeated passes from queuing more than one immediate check;
    // onMessageReceived clears it.
    if (drag_.data.checkPosted) return;
    drag_.data.checkPosted = 1;
    postMessage(kCheckMessage);
}

void QZDragHandlerWidget::onMessageReceived(Message& message) {
    if (message.id != kCheckMessage || isDying()) return;
    if (dragEnded()) {
        QZWidget::die(this);
        return;
    }
    drag_.data.checkPosted = 0;
    postMessageDelayed(kCheckMessage, nullptr, kCheckInterval);
}

Viewport* QZDragHandlerWidget::ownWindow() const {
    UIContext* context = currentUIContext();
    if (!context || ownViewport_ == 0xFFFF) return nullptr;
    Viewport* own = context->viewports.getViewport(ownViewport_);
    QZWidget* parent = getParent();
    // The viewport counts only while the handler sits directly in its top root. After a move to
    // another tree the answer is null, and update places the handler by its rect again.
    return own && parent && own->root == parent && parent->getParent() == nullptr ? own : nullptr;
}

void QZDragHandlerWidget::closeOwnWindow() {
    Viewport* own = ownWindow();
    // Forgotten before closing, so a nested call made while the viewport closes finds nothing to
    // close.
    ownViewport_ = 0xFFFF;
    if (own) currentViewportManager().closeViewport(own);
}

void QZDragHandlerWidget::onRemovedFromParent(uint32_t info) {
    QZWidget::onRemovedFromParent(info);
    if (info == 0) closeOwnWindow();
}

QZDragHandlerWidget::~QZDragHandlerWidget() {
    closeOwnWindow();
}

void QZDragHandlerWidget::onDie() {
    deleteMessage(kCheckMessage);
    if (getCapturedWidget() == this) QZWidget::releaseCapture(this);
    QZWidget* target = target_.get();
    if (!target) return;
    target_.reset();
    // The handler's origin is the pointer plus the offset, so minus the offset is the pointer:
    // origin (92, 42) with offset (-8, -8) gives (100, 50).
    send(target, EventType::DragLeave, convertToRoot({-drag_.data.offsetX, -drag_.data.offsetY}));
}

} // namespace qz
