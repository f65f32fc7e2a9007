// The resize grip's hit area and its resize notifications.
#include "qz/widgets/QZResizer.h"

#include "qz/widgets/ChangedEvent.h"

namespace qz {

namespace {

constexpr int32_t kGripSlack = 3;

} // namespace

int32_t QZResizer::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    if (point.x < rect.w - point.y - kGripSlack) return HitCode::Miss;
    return QZWidget::hitTest(point, flag);
}

void QZResizer::onCaptureChanged(bool captured) {
    if (enabled) sendChanged(this, captured);
}

void QZResizer::setEnabled(bool on) {
    if (uint8_t(on) == enabled) return;
    enabled = on ? 1 : 0;
    if (getParent() && getCapturedWidget() == this) sendChanged(this, on);
}

} // namespace qz
