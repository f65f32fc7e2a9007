// The filter response graph's paint: grid, spectrum, then the phase or magnitude view.
#include "qz/audio/widgets/QZFilterResponse.h"

#include "qz/audio/widgets/PlotBands.h"
#include "qz/graphics/render/DrawList.h"

#include <cmath>

namespace qz {

namespace {

constexpr uint32_t kResponseStrokeFlags = 0x19;
constexpr uint32_t kResponseFillFlags = 5;
constexpr float kResponseGridWidth = 1.0f;
// On the 20 Hz to 20 kHz axis these decades fall at about 0.23, 0.57 and 0.90 of the width.
constexpr double kGridHz[] = {100.0, 1000.0, 10000.0};

bool showsCutoff(int32_t kind) {
    return kind == 44 || kind == 45 || kind == 46;
}

// Point 0 sits on the left edge and point 255 on the right, so the 255 has to stay kPointCount -
// 1. Equal steps in i are equal frequency ratios, which keeps this in line with frequencyX: point
// 85 stands for 200 Hz, and both put it at one third of the width.
float pointX(const jx::RectT<int32_t>& r, int32_t i) {
    return float(r.x) + float(i) / 255.0f * float(r.w);
}

void strokeLine(DrawList& list, float x0, float y0, float x1, float y1, uint32_t color, float width) {
    list.beginPath();
    list.moveTo(x0, y0);
    list.lineTo(x1, y1);
    list.stroke(color, width, kResponseStrokeFlags);
}

} // namespace

QZFilterResponse::QZFilterResponse() {
    flags &= ~WidgetFlags::Focusable;
}

jx::RectT<int32_t> QZFilterResponse::innerRect() const {
    const jx::RectT<int32_t> p = getPaddingRect();
    return {p.x + 5, p.y + 5, p.w - 10, p.h - 10};
}

// The axis spans three decades, hence the division by log(1000); about 632 Hz lands in the middle.
// hz must be above zero, and a frequency below 20 Hz gives an x left of the rect.
float QZFilterResponse::frequencyX(const jx::RectT<int32_t>& inner, double hz) {
    return float(double(inner.x) + std::log(hz / 20.0) / std::log(1000.0) * double(inner.w));
}

void QZFilterResponse::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = innerRect();
    // The inset can leave a tiny or negative size: a padding rect 12 wide gives 2 here and draws
    // nothing.
    if (!hasResponse || r.w <= 2 || r.h <= 2) return;
    const float g = getDpiRatio().scaleFloat(lineWidth);
    paintGrid(*list, r);
    if (hasSpectrum && viewMode != Magnitude) paintSpectrum(*list, r);
    // The phase view without phase data falls back to the magnitude curve, still over the spectrum
    // if there is one.
    if (viewMode == PhaseOverSpectrum && hasPhase)
        paintPhase(*list, r, g);
    else
        paintMagnitude(*list, r, g);
}

void QZFilterResponse::paintGrid(DrawList& list, const jx::RectT<int32_t>& r) const {
    const float top = float(r.y), bottom = float(r.y + r.h);
    for (double hz : kGridHz) {
        const float x = frequencyX(r, hz);
        strokeLine(list, x, top, x, bottom, gridColor, kResponseGridWidth);
    }
    // 0 dB lies (18 - 0) / 60 = 0.3 of the way down, so this factor depends on kTopDb and
    // kBottomDb.
    const float zeroDb = float(r.y) + 0.3f * float(r.h);
    strokeLine(list, float(r.x), zeroDb, float(r.x + r.w), zeroDb, gridColor, kResponseGridWidth);
}

void QZFilterResponse::paintSpectrum(DrawList& list, const jx::RectT<int32_t>& r) const {
    const float bottom = float(r.y + r.h);
    list.beginPath();
    // The outline starts and ends on the floor, so closing it fills the area under the levels.
    list.moveTo(float(r.x), bottom);
    for (int32_t i = 0; i < kPointCount; ++i) {
        const float db = spectrumDb[i];
        // Unlike the curves, the spectrum is not limited; only a NaN level, which has no place, drops to the
        // floor.
        const float y = std::isnan(db) ? bottom : float(r.y) + (kTopDb - db) / 60.0f * float(r.h);
        list.lineTo(pointX(r, i), y);
    }
    list.lineTo(float(r.x + r.w), bottom);
    list.closePath();
    list.fill(spectrumColor, kResponseFillFlags);
}

void QZFilterResponse::paintPhase(DrawList& list, const jx::RectT<int32_t>& r, float width) const {
    const float mid = float(r.y) + float(r.h) / 2.0f;
    strokeLine(list, float(r.x), mid, float(r.x + r.w), mid, gridColor, kResponseGridWidth);
    // A new polyline starts at each wrap (neighbours more than 180° apart) and after a NaN; runs of a single
    // point draw nothing.
    int32_t start = 0;
    while (start < kPointCount) {
        if (std::isnan(phaseDeg[start])) {
            ++start;
            continue;
        }
        int32_t end = start + 1;
        // Each value is compared with the one before it, so end stops at the first point that
        // cannot join the run. With 170, 179, -178 the last step is 357, and -178 begins the next
        // polyline instead of drawing a line down the whole graph.
        while (end < kPointCount && !std::isnan(phaseDeg[end]) &&
               std::fabs(phaseDeg[end] - phaseDeg[end - 1]) <= 180.0f)
            ++end;
        if (end - start >= 2) {
            list.beginPath();
            for (int32_t i = start; i < end; ++i) {
                // 180° reaches the top edge and -180° the bottom.
                const float y = mid - phaseDeg[i] / 180.0f * float(r.h) / 2.0f;
                if (i == start)
                    list.moveTo(pointX(r, i), y);
                else
                    list.lineTo(pointX(r, i), y);
            }
            list.stroke(curveColor, width, kResponseStrokeFlags);
        }
        // end is at least start + 1, so the loop always advances; a NaN at end is skipped on the
        // next pass.
        start = end;
    }
}

void QZFilterResponse::paintMagnitude(DrawList& list, const jx::RectT<int32_t>& r, float width) const {
    const PlotYRange range{kBottomDb, kTopDb};
    // The comparison goes first and thinner, so the main curve stays on top where they cross.
    if (showCompare) plotValueCurve(list, r, range, compareDb, kPointCount, compareColor, 0.8f * width);
    plotValueCurve(list, r, range, magnitudeDb, kPointCount, curveColor, width);
    // Written as a negated comparison so that a NaN cutoff is turned away too, before frequencyX
    // takes its logarithm.
    if (!showsCutoff(filterKind) || !(cutoffHz > 0.0f)) return;
    const float x = frequencyX(r, double(cutoffHz));
    const float offset = x - float(r.x);
    // A cutoff off the axis draws no line rather than one at the edge: 10 Hz gives a negative
    // offset.
    if (!(offset >= 0.0f && offset <= float(r.w))) return;
    strokeLine(list, x, float(r.y), x, float(r.y + r.h), curveColor, width);
}

} // namespace qz
