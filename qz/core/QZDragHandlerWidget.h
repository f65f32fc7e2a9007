// qz::QZDragHandlerWidget: in-toolkit drag and drop. The handler sits on top of the source's root, holds
// the pointer capture, follows the pointer with an optional preview, sends DragEnter, DragOver, DragLeave
// and DragDrop to the widgets under the pointer, and tells the preview which effect the target allows.
#pragma once

#include "qz/core/DragData.h"
#include "qz/core/MessageHandler.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetSafePtr.h"

#include <memory>

namespace qz {

struct Viewport;

// Application thread only.
class QZDragHandlerWidget : public QZWidget, public MessageHandler {
    QZOBJECT(QZDragHandlerWidget, QZWidget)

public:
    // The id of the watchdog message that ends a drag whose capture or platform drag went away.
    static constexpr uint32_t kCheckMessage = 0x0DD21060;
    // The delay between two watchdog checks, in seconds.
    static constexpr double kCheckInterval = 0.25;

    // Starts a drag from `source`: the handler goes on top of the source's root at the pointer plus
    // `offset`, takes the focus and the pointer capture, owns `payload` and adopts `preview` (taken from its
    // parent). Null without a source.
    static QZDragHandlerWidget* beginDrag(QZWidget* source, std::unique_ptr<TypedObject> payload,
                                          QZWidget* preview, jx::Vec2T<int32_t> offset);

    // Follows the pointer (root coordinates): DragLeave and DragEnter when the widget under it changes,
    // else DragOver; the handler moves along; the preview hears the effect the target allows.
    void update(jx::Vec2T<int32_t> rootPoint);
    // update, then DragDrop to the target (focused first, or its nearest ancestor that takes the focus),
    // and the handler dies.
    void drop(jx::Vec2T<int32_t> rootPoint);

    DragData& dragData() noexcept { return drag_.data; }
    QZWidget* currentTarget() const noexcept { return target_.get(); }

    // The source while it lives, so that events bubble to the source's window.
    QZWidget* getLogicalParent() const override;
    // MouseMove follows the pointer, MouseUp drops; both consumed. Nothing while dying.
    bool onEvent(const WidgetEvent& event) override;
    void onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip) override;
    // Fade in on insertion and out (then deletion) on death, unless animations are suspended.
    bool animateShow() override;
    bool animateHide() override;
    // Keeps the handler in every layout pass while it drags; once the capture (or the platform drag) is
    // gone, asks the watchdog to look at once.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    // The target hears DragLeave; the capture is given back.
    void onDie() override;
    // Leaving its own native window's root for good closes that window.
    void onRemovedFromParent(uint32_t info) override;
    ~QZDragHandlerWidget() override;

    // The viewport of the preview's native window of its own while the handler fills its root; null
    // while the preview is drawn in the source's window.
    Viewport* ownWindow() const;
    void onMessageReceived(Message& message) override;

private:
    QZDragHandlerWidget(QZWidget* source, std::unique_ptr<TypedObject> payload, jx::Vec2T<int32_t> offset);

    bool dragEnded() const;
    void send(QZWidget* target, uint32_t type, jx::Vec2T<int32_t> rootPoint);
    void showEffect();

    void closeOwnWindow();

    WidgetSafePtrT<QZWidget> target_;
    DragDataObject drag_;
    uint16_t ownViewport_ = 0xFFFF; // the handle of the viewport made for the preview, 0xFFFF none
};

} // namespace qz
