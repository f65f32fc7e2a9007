// Dragging a widget by its mover.
#include "qz/widgets/QZMover.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"

#include <algorithm>

namespace qz {

// Moves the target, or the parent when no target is set, by the distance between pointer and press
// point. It acts only while enabled, with capture button 1 and the captured widget being this one
// or a descendant; other events pass on unhandled.
bool QZMover::onEvent(const WidgetEvent& event) {
    QZWidget* moved = target ? target : getParent();
    if (!moved) return false;
    if (event.type == EventType::MouseDown || event.type == EventType::TouchDown)
        changeState(StateBits::KeyEdit, false);
    if (!enabled || event.type != EventType::MouseMove) return false;
    UIContext* ui = currentUIContext();
    QZWidget* captured = getCapturedWidget();
    if (!ui || ui->captureButton != 1 || !captured) return false;
    bool inside = false;
    for (QZWidget* w = captured; w && !inside; w = w->getParent())
        inside = w == this;
    if (!inside) return false;
    const jx::RectT<int32_t> r = moved->getRect();
    const jx::Vec2T<int32_t> press = ui->pressPosition;
    const jx::Vec2T<int32_t> pointer = ui->pointerPosition;
    int32_t x = r.x + pointer.x - press.x;
    int32_t y = r.y + pointer.y - press.y;
    if (const QZWidget* parent = moved->getParent()) {
        // The grabbed point stays inside the parent.
        x = std::clamp(x, -press.x, std::max(-press.x, parent->getRect().w - press.x));
        y = std::clamp(y, -press.y, std::max(-press.y, parent->getRect().h - press.y));
    }
    moved->setRect({x, y, r.w, r.h});
    return true;
}

} // namespace qz
