// The product's own widgets that show images and meters: the panel plate, the sidechain key LED, and the
// strip-frame drawing the sprite widgets share. The sprite widgets take their image from
// the background image their CSS class gives them and paint only their region of it (no CSS background).
#pragma once

#include "qz/core/QZWidget.h"

namespace valdora {

class ValdoraDSP;

// Draws frame `index` (clamped to 0 .. count - 1) of the widget's state image, a strip of `count` frames
// laid down columns (frames down a column, then the next of `columns`), into {x, y, width, height}. False
// when nothing was drawn: no image, no frames, or an empty image.
bool drawStripFrame(const qz::QZWidget* widget, qz::DrawList* list, int32_t index, int32_t count, float x,
                    float y, float width, float height, int32_t columns);

// The panel artwork, whole, stretched over the widget.
class SpritePlate final : public qz::QZWidget {
    QZOBJECT(SpritePlate, qz::QZWidget)

public:
    void onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) override;
};

// The key LED strip (off, on, glow): lit while the DSP's last block had a sidechain; the glow is added over
// the lit frame. It repaints when the key state changes and lets the pointer through.
class SpriteKeyLed final : public qz::QZWidget {
    QZOBJECT(SpriteKeyLed, qz::QZWidget)

public:
    void onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) override;
    int32_t hitTest(jx::Vec2T<int32_t> point, bool flag) override;
    // Once per frame: repaints when the DSP's key state is no longer the one shown.
    void followDsp();

    const ValdoraDSP* meterSource = nullptr;
    bool shownLit = false;
};

// Whether the DSP's last block had a sidechain (false without a DSP).
bool keyLit(const ValdoraDSP* meterSource);

} // namespace valdora
