// The gain-reduction needle of the sprite panel: the needle and its shadow turning over the panel artwork.
// It reads the DSP's gain reduction when it paints and repaints every frame while the needle moves, which
// drives its ballistics; at rest it waits until the editor finds the DSP's value changed.
#pragma once

#include "qz/audio/widgets/NeedleGauge.h"
#include "qz/core/QZWidget.h"

namespace valdora {

class ValdoraDSP;

// The DSP's gain reduction in dB (0 without a DSP).
float gainReductionOf(const ValdoraDSP* meterSource);

// The needle and shadow images turned about their pivots within a 624 x 396 design frame: 0 to 20 dB of
// gain reduction swing the needle from -38° to +38°. The pointer passes through.
class SpriteNeedle final : public qz::QZWidget {
    QZOBJECT(SpriteNeedle, qz::QZWidget)

public:
    SpriteNeedle();

    void onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;

    // The needle's angle in degrees for the gauge's shown value (clockwise, 0 straight up).
    float needleAngle() const;
    // Once per frame: repaints when the DSP's gain reduction is no longer the gauge's target.
    void followDsp();

    const ValdoraDSP* meterSource = nullptr;
    qz::NeedleGauge gauge;
    // The child whose CSS class gives the shadow image.
    qz::QZWidget* shadowHolder = nullptr;
    double lastPaintTime = -1.0;
};

} // namespace valdora
