// The product's parameter controls: the film-strip knob and "In" switch of the sprite panel, and the lamp
// toggle of the blueprint panel. They carry their parameter like any parameter widget and are bound by the
// same walk.
#pragma once

#include "plugin/ParamWidgets.h"

namespace valdora {

// A knob drawn as one frame of a 128-frame strip covering 270°: a shorter sweep uses the middle of the
// strip. Without its image it paints as a plain knob.
class SpriteKnob final : public qza::ParamKnob {
    QZOBJECT(SpriteKnob, qza::ParamKnob)

public:
    void onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;

    // The strip frame for the knob's position.
    int32_t stripFrame() const;

    float sweep = 270.0f;
};

// The "In" push switch: out or pushed in, lit or not, from a 4-frame strip whose 564 x 385 frames reach
// 212 design units left of and above the 168 x 66 hit area. The check box's own parts never paint.
class SpriteInSwitch final : public qza::ParamCheckBox {
    QZOBJECT(SpriteInSwitch, qza::ParamCheckBox)

public:
    void onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void paintChildrenOffset(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip,
                             qz::QZWidget* first) override;

    // 0 out and unlit, 1 out and lit, 2 pushed in and unlit, 3 pushed in and lit.
    int32_t stripFrame() const;
};

} // namespace valdora
