// The blueprint editor's own widgets, drawn with vector shapes over the SVG panel: the lamp toggle, the
// sidechain key LED and the gain-reduction needle. The LED and the needle read the DSP's meter values
// when they paint; the editor asks them once per frame to repaint when those values changed.
#pragma once

#include "plugin/ParamWidgets.h"

#include "qz/audio/widgets/QZNeedleMeter.h"

namespace valdora {

class ValdoraDSP;

// A parameter toggle drawn as a lamp: a dark base, a face lit pale blue when on (with a soft glow
// around it) and an optional legend. The check box's own label and mark never paint.
class LampButton final : public qza::ParamCheckBox {
    QZOBJECT(LampButton, qza::ParamCheckBox)

public:
    void onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) override;
    void paintChildrenOffset(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip,
                             qz::QZWidget* first) override;

    const char* label = nullptr; // a constant text, or none
};

// A round red LED, lit while the DSP's last block had a sidechain.
class KeyLed final : public qz::QZWidget {
    QZOBJECT(KeyLed, qz::QZWidget)

public:
    void onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) override;
    // Once per frame: repaints when the DSP's key state is no longer the one shown.
    void followDsp();

    const ValdoraDSP* meterSource = nullptr;
    bool shownLit = false;
};

// A needle meter whose target is the DSP's gain reduction, clipped to its own rectangle.
class GrNeedle final : public qz::QZNeedleMeter {
    QZOBJECT(GrNeedle, qz::QZNeedleMeter)

public:
    void onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) override;

    // The needle's angle in degrees for the gauge's shown value (clockwise, 0 straight up).
    float needleAngle() const;
    // Once per frame: a changed gain reduction of the DSP becomes the meter's value.
    void followDsp();

    const ValdoraDSP* meterSource = nullptr;
};

} // namespace valdora
