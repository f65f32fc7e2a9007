// The sprite knob and the sprite "In" switch.
#include "audioplugins/valdora/editor/ParamSpriteWidgets.h"

#include "audioplugins/valdora/editor/SpriteWidgets.h"

#include <algorithm>
#include <cmath>

namespace valdora {

namespace param_sprite_widgets {

// Draws a knob and a switch by picking one frame of an image strip: the knob's frame follows its
// normalized position, the switch's its value and pressed state. Both hand the index to
// drawStripFrame.
constexpr int32_t kKnobFrames = 128;
constexpr float kKnobStripSweep = 270.0f;
constexpr int32_t kKnobColumns = 3;
constexpr int32_t kSwitchFrames = 4;
constexpr uint32_t kStatePressed = 0x20;
constexpr uint32_t kStateChildPressed = 0x80;

} // namespace param_sprite_widgets

int32_t SpriteKnob::stripFrame() const {
    const float p = float(getNormalizedPosition());
    // The strip spans 270 degrees, the knob only its own sweep, centred on the strip's middle.
    // With a sweep of 240, position 0 is -120 degrees and frame 7, position 1 is frame 120. The
    // clamp holds a wider sweep at the end frames.
    const float degrees = (p - 0.5f) * sweep;
    const long frame =
        std::lround((degrees + param_sprite_widgets::kKnobStripSweep / 2.0f) /
                    param_sprite_widgets::kKnobStripSweep * float(param_sprite_widgets::kKnobFrames - 1));
    return int32_t(std::clamp<long>(frame, 0, param_sprite_widgets::kKnobFrames - 1));
}

void SpriteKnob::onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) {
    changeFlags(qz::WidgetFlags::NoBackground, 0);
    // When no strip frame could be drawn, the knob falls back to ParamKnob's painting.
    if (!drawStripFrame(this, list, stripFrame(), param_sprite_widgets::kKnobFrames, 0.0f, 0.0f,
                        float(rect.w), float(rect.h), param_sprite_widgets::kKnobColumns))
        ParamKnob::onPaint(list, props, clip);
}

void SpriteKnob::onResized(int32_t oldWidth, int32_t oldHeight) {
    QZWidget::onResized(oldWidth, oldHeight);
    changeFlags(qz::WidgetFlags::NoBackground, 0);
}

int32_t SpriteInSwitch::stripFrame() const {
    const uint32_t state = getEffectiveState(this, 0);
    const bool pressed =
        (state & (param_sprite_widgets::kStatePressed | param_sprite_widgets::kStateChildPressed)) != 0;
    const bool lit = getValueDouble() != 0.0;
    // Frames: 0 off, 1 on, 2 off and pressed, 3 on and pressed.
    return (lit ? 1 : 0) + (pressed ? 2 : 0);
}

void SpriteInSwitch::onPaint(qz::DrawList* list, const qz::PaintProps&, const jx::RectT<int32_t>&) {
    // The switch covers 168 x 66 units of a larger 564 x 385 frame, whose artwork therefore
    // extends past the widget on every side.
    const float sx = float(rect.w) / 168.0f, sy = float(rect.h) / 66.0f;
    drawStripFrame(this, list, stripFrame(), param_sprite_widgets::kSwitchFrames, -212.0f * sx, -212.0f * sy,
                   564.0f * sx, 385.0f * sy, 1);
}

void SpriteInSwitch::paintChildrenOffset(qz::DrawList*, const qz::PaintProps&, const jx::RectT<int32_t>&,
                                         qz::QZWidget*) {}

} // namespace valdora
