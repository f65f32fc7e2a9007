// The meter scale: label texts and widths, the insets that keep the end labels inside, and the drawing.
#include "qz/audio/widgets/MeterScale.h"

#include "qz/graphics/render/DrawList.h"
#include "qz/text/Font.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"

#include <iomanip>
#include <sstream>

namespace qz {

namespace {

// Turns tick values into label texts, measures them, and draws them centred at mapped x positions
// with a small bar before the negative ones. The steps run in order: updateLabels fills texts and
// widths and flags the layout, updateLayout turns half the end widths into insets, and
// paintLabels, being const, draws from whatever those two left. A new font only sets a flag, so
// nothing is measured again until updateLabels runs.
constexpr uint32_t kScaleMeasureFlags = TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop;
constexpr uint32_t kScaleLabelFlags = TextDrawParams::kAlignCenter | TextDrawParams::kMiddle;
// The bar of a negative value: 4 × 1 pixels, its right end 2 pixels left of the label.
constexpr float kBarWidth = 4.0f, kBarGap = 2.0f;

std::string fixedTwoDecimals(float v) {
    std::ostringstream out;
    out << std::fixed << std::setprecision(2) << v;
    return out.str();
}

} // namespace

MeterScale::~MeterScale() {
    setFont(nullptr);
}

void MeterScale::setFont(Font* f) {
    if (f == font) return;
    // The new font gains its use before the old one loses its own; the pointer is swapped last.
    if (f) f->addRef();
    if (font) GlyphRunSource::release(font);
    font = f;
    labelsDirty = true;
}

float MeterScale::position(float v) const {
    if (positionFn) return positionFn(v);
    // Equal ends would divide by zero. A single tick is both front and back, so it sits at the
    // left inset.
    if (ticks.empty() || ticks.front() == ticks.back()) return 0.0f;
    return (v - ticks.front()) / (ticks.back() - ticks.front());
}

void MeterScale::updateLabels() {
    if (!labelsDirty) return;
    labels.resize(ticks.size());
    labelWidths.resize(ticks.size());
    for (size_t i = 0; i < ticks.size(); ++i) {
        labels[i] = labelFn ? labelFn(ticks[i]) : fixedTwoDecimals(ticks[i]);
        labelWidths[i] = 0.0f;
        if (font)
            labelWidths[i] = measureText(TextDrawParams(font, textColor, kScaleMeasureFlags), labels[i]);
    }
    labelsDirty = false;
    layoutDirty = true;
}

void MeterScale::updateLayout() {
    if (!layoutDirty || ticks.empty()) return;
    leftInset = labelWidths.empty() ? 0.0f : labelWidths.front() * 0.5f;
    rightInset = labelWidths.empty() ? 0.0f : labelWidths.back() * 0.5f;
    // With a width of 200 and end labels 30 and 20 wide, the insets are 15 and 10 and 175 remains.
    // Code that changes bounds must set layoutDirty to get here.
    usableWidth = bounds.w - leftInset - rightInset;
    layoutDirty = false;
}

float MeterScale::labelX(size_t i) const {
    return leftInset + bounds.x + position(ticks[i]) * usableWidth;
}

void MeterScale::paintLabels(DrawList& list) const {
    const float cy = bounds.y + 0.5f * bounds.h;
    for (size_t i = 0; i < ticks.size(); ++i) {
        const float x = labelX(i);
        const float width = i < labelWidths.size() ? labelWidths[i] : 0.0f;
        if (ticks[i] < 0.0f)
            list.fillRect(x - 0.5f * width - kBarGap - kBarWidth, cy - 0.5f, kBarWidth, 1.0f, tickColor);
        if (font && i < labels.size()) {
            TextDrawParams params(font, textColor, kScaleLabelFlags);
            drawText(list, params, x, cy, labels[i]);
        }
    }
}

} // namespace qz
