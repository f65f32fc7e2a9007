// The resize grip's hit area and its resize notifications.
#include "qz/widgets/QZResizer.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/QZWindow.h"

#include <algorithm>

namespace qz {

namespace {

// Turns drags on a corner grip into size changes of the parent QZWindow. A press on a window with
// its own viewport starts a platform resize; without one, mouse moves under this widget's capture
// set the window's rect. Capture changes go out as Changed events while the grip is enabled.
constexpr int32_t kGripSlack = 3;

} // namespace

int32_t QZResizer::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    // With a width of 16 the row y = 4 misses below x = 16 - 4 - 3 = 9 and can hit from 9 on.
    if (point.x < rect.w - point.y - kGripSlack) return HitCode::Miss;
    return QZWidget::hitTest(point, flag);
}

bool QZResizer::onEvent(const WidgetEvent& event) {
    auto* window = typedCast<QZWindow>(getParent());
    UIContext* context = currentUIContext();
    if (!enabled || !window || !context || event.target != this || window->isMaximized()) return false;
    Viewport* own = window->getViewport();
    if (event.type == EventType::MouseDown) {
        // A window of its own resizes natively.
        if (event.button != 1 || !own) return false;
        context->viewports.beginPlatformResize(own);
        return true;
    }
    if (event.type != EventType::MouseMove || own || context->captured != this) return false;
    const jx::Vec2T<int32_t> minimum = window->getMinResizeSize();
    const jx::RectT<int32_t> r = window->getRect();
    const int32_t w = std::max(r.w + context->pointerPosition.x - context->pressPosition.x, minimum.x);
    const int32_t h = std::max(r.h + context->pointerPosition.y - context->pressPosition.y, minimum.y);
    window->setRect({r.x, r.y, w, h});
    return true;
}

void QZResizer::onCaptureChanged(bool captured) {
    if (enabled) sendChanged(this, captured);
}

void QZResizer::setEnabled(bool on) {
    if (uint8_t(on) == enabled) return;
    enabled = on ? 1 : 0;
    // Outside a drag nothing is sent. Disabling during a drag reports its end here, since
    // onCaptureChanged stays silent once enabled is 0.
    if (getParent() && getCapturedWidget() == this) sendChanged(this, on);
}

} // namespace qz
