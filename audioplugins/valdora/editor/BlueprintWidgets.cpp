// The lamp toggle, the key LED and the gain-reduction needle of the blueprint editor.
#include "audioplugins/valdora/editor/BlueprintWidgets.h"

#include "audioplugins/valdora/ValdoraDSP.h"
#include "audioplugins/valdora/editor/NeedleWidgets.h"
#include "audioplugins/valdora/editor/SpriteWidgets.h"

#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"

#include <cmath>
#include <numbers>

namespace valdora {

namespace blueprint_widgets {

// Paints the lamp and the LED from vector shapes scaled to the widget's current size, and leaves
// the needle's drawing to its base class. The lamp takes its state from its own value, while the
// LED and the needle read the DSP through meterSource. Each frame, followDsp compares the DSP's
// present value with the one last painted or targeted and acts only on a difference. Glows are
// stacks of overlapping translucent shapes, laid down before the face that covers their middle.
constexpr uint32_t kFillAntiAliased = 4;
constexpr uint32_t kStrokeRoundAntiAliased = 21;
constexpr uint32_t kRgbMask = 0x00ffffffu;
constexpr int kGlowRings = 4;

constexpr uint32_t kLampBase = 0xb41a1917;
constexpr uint32_t kLampGlow = 0xa8e2f6;
constexpr uint32_t kLampFaceLit = 0xffc2e6f2, kLampFaceDark = 0xff75726e;
constexpr uint32_t kLampRimLit = 0xffe0f8ff, kLampRimDark = 0xff928f8a;
constexpr uint32_t kLampLegend = 0xff171614;
// Legend weight: bit 3 of the weight field, the lower weight bits and the italic bit cleared.
constexpr uint32_t kLegendClearedBits = 0x17;
constexpr uint32_t kLegendWeightBit = 0x8;
constexpr uint32_t kLegendFlags = qz::TextDrawParams::kAlignCenter | qz::TextDrawParams::kMiddle;
constexpr uint32_t kSnapEachGlyph = 1;

constexpr uint32_t kLedGlow = 0x303bff;
constexpr uint32_t kLedLit = 0xff303bff, kLedDark = 0xff22244a;
constexpr uint32_t kLedHighlight = 0xffa6b0ff;
constexpr uint32_t kLedRim = 0xff171614;

// `rgb` with the alpha trunc(a * 255).
uint32_t withAlpha(uint32_t rgb, double a) {
    // The mask drops whatever the top byte of `rgb` held, so an opaque colour works too. `a` must
    // lie in 0 to 1: 0.044 gives 11.22, hence alpha 11.
    return (rgb & kRgbMask) | uint32_t(std::trunc(a * 255.0)) << 24;
}

void fillDisc(qz::DrawList* list, float cx, float cy, float r, uint32_t color) {
    list->beginPath();
    list->circle(cx, cy, r);
    list->fill(color, kFillAntiAliased);
}

void drawLegend(qz::DrawList* list, const qz::FontDescription& widgetFont, const char* text, float w,
                float h) {
    // A copy, so the size and weight set here leave the widget's own font alone. The size follows
    // the width only: a lamp 100 wide gets a 23 px legend.
    qz::FontDescription description = widgetFont;
    description.setSizePx(0.23f * w);
    description.word = (description.word & ~kLegendClearedBits) | kLegendWeightBit;
    qz::Font* font = qz::toolkitContext()->fonts.getFont(description, qz::FontRegistry::kFallBackToDefault |
                                                                          qz::FontRegistry::kCreate);
    // Without a font the lamp simply stays without its legend.
    if (font == nullptr) return;
    qz::TextDrawParams params(font, kLampLegend, kLegendFlags);
    qz::GlyphRunSource::release(font); // the registry's answer is counted; the params hold their own
    params.pixelSnapping = kSnapEachGlyph;
    qz::drawText(*list, params, w / 2.0f, h / 2.0f, text);
}

} // namespace blueprint_widgets

void LampButton::onPaint(qz::DrawList* list, const qz::PaintProps&, const jx::RectT<int32_t>&) {
    namespace bw = blueprint_widgets;
    const float w = float(rect.w), h = float(rect.h);
    const bool lit = getValueDouble() != 0.0;
    const float r = 0.06f * h;
    list->beginPath();
    list->roundedRect(0.0f, 0.0f, w, h, r);
    list->fill(bw::kLampBase, bw::kFillAntiAliased);
    if (lit) {
        // From the largest ring inwards, each fill overlapping the ones before it, so the glow
        // builds up towards the lamp. Ring 4 reaches 6 units outside the widget with alpha 2 of
        // 255, ring 1 reaches 1.5 units with alpha 11. Adding g to the corner radius keeps the
        // rounded corners concentric.
        for (int n = bw::kGlowRings; n >= 1; --n) {
            const float g = 1.5f * float(n);
            list->beginPath();
            list->roundedRect(-g, -g, w + 2.0f * g, h + 2.0f * g, g + r);
            list->fill(bw::withAlpha(bw::kLampGlow, (1.0 - n / 5.0) * 0.055), bw::kFillAntiAliased);
        }
    }
    // The face is inset by 4.5% of the height on all sides, which leaves a border of the base and
    // glow visible around it.
    const float i = 0.045f * h;
    list->beginPath();
    list->roundedRect(i, i, w - 2.0f * i, h - 2.0f * i, r);
    list->fill(lit ? bw::kLampFaceLit : bw::kLampFaceDark, bw::kFillAntiAliased);
    list->beginPath();
    list->roundedRect(i + 0.5f, i + 0.5f, w - 2.0f * i - 1.0f, h - 2.0f * i - 1.0f, r);
    list->stroke(lit ? bw::kLampRimLit : bw::kLampRimDark, 1.5f, bw::kStrokeRoundAntiAliased);
    if (label != nullptr) bw::drawLegend(list, resolvedFont, label, w, h);
}

// The empty body is what suppresses the check box's own label and mark; forwarding to the base
// would paint them over the lamp.
void LampButton::paintChildrenOffset(qz::DrawList*, const qz::PaintProps&, const jx::RectT<int32_t>&,
                                     qz::QZWidget*) {}

void KeyLed::onPaint(qz::DrawList* list, const qz::PaintProps&, const jx::RectT<int32_t>&) {
    namespace bw = blueprint_widgets;
    const float w = float(rect.w), h = float(rect.h);
    const float cx = w / 2.0f, cy = h / 2.0f, r = std::min(w, h) / 2.0f;
    // Read once, so that the state drawn and the state stored in shownLit agree even if the DSP
    // changes it during the paint; followDsp then notices the change on the next frame.
    const bool lit = keyLit(meterSource);
    if (lit) {
        for (int n = bw::kGlowRings; n >= 1; --n)
            bw::fillDisc(list, cx, cy, r + 2.0f * float(n),
                         bw::withAlpha(bw::kLedGlow, (1.0 - n / 5.0) * 0.1));
    }
    bw::fillDisc(list, cx, cy, r, lit ? bw::kLedLit : bw::kLedDark);
    if (lit) bw::fillDisc(list, cx - 0.2f * r, cy - 0.2f * r, 0.26f * r, bw::kLedHighlight);
    list->beginPath();
    list->circle(cx, cy, r - 0.5f);
    list->stroke(bw::kLedRim, 1.2f, bw::kStrokeRoundAntiAliased);
    shownLit = lit;
}

void KeyLed::followDsp() {
    if (keyLit(meterSource) != shownLit) invalidatePaint();
}

void GrNeedle::onPaint(qz::DrawList* list, const qz::PaintProps& props, const jx::RectT<int32_t>& clip) {
    // Set before the base paints, so even a paint that followDsp did not cause aims at the DSP's
    // current value.
    gauge.setTarget(gainReductionOf(meterSource));
    list->pushRoundedClip(0.0f, 0.0f, float(rect.w), float(rect.h), 0.0f, 0.0f, 0.0f, 0.0f);
    QZNeedleMeter::onPaint(list, props, clip);
    list->popRoundedClip();
}

void GrNeedle::followDsp() {
    const float gainReduction = gainReductionOf(meterSource);
    // NaN compares unequal to everything, so without the finite test it would be passed on every
    // frame.
    if (std::isfinite(gainReduction) && gainReduction != gauge.target) setValueDouble(gainReduction);
}

float GrNeedle::needleAngle() const {
    return gauge.valueToAngle(gauge.shown) * 180.0f / std::numbers::pi_v<float>;
}

} // namespace valdora
