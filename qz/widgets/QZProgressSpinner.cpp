// The spinner's turning.
#include "qz/widgets/QZProgressSpinner.h"

#include "qz/base/ThreadState.h"
#include "qz/core/RenderTransform.h"
#include "qz/core/UIContext.h"

#include <cmath>
#include <numbers>

namespace qz {

// Turns the widget through a repaint loop that setValue starts with one invalidation; a paint
// while spinning advances the stored angle, applies it as a render transform and asks for another
// paint. Clearing the flag ends the loop and keeps the last angle.
void QZProgressSpinner::setValue(int64_t value) {
    const uint8_t next = value > 0 ? 1 : 0;
    if (next == spinning) return;
    spinning = next;
    if (spinning) invalidatePaint();
}

void QZProgressSpinner::onPaint(DrawList*, const PaintProps&, const jx::RectT<int32_t>&) {
    if (!spinning) return;
    constexpr double kTurn = 2.0 * std::numbers::pi;
    UIContext* ui = currentUIContext();
    const double delta = ui ? ui->frameDelta : 0.0;
    // Without the remainder the float angle would grow and lose precision.
    angle = float(std::fmod(
        double(angle) + delta * currentDefaults().progressSpinnerPeriod * double(speed) * kTurn, kTurn));
    RenderTransform turn;
    turn.rotation = float(double(angle) * 180.0 / std::numbers::pi);
    turn.relativeCenter = {0.5f, 0.5f};
    setRenderTransform(turn);
    invalidatePaint();
}

} // namespace qz
