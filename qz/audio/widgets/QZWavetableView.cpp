// The wavetable view: the column pass of the sample view, painting of its three modes, and the sample-view
// and drawing input.
#include "qz/audio/widgets/QZWavetableView.h"

#include "qz/audio/widgets/GraphPointerEvents.h"
#include "qz/graphics/render/DrawList.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Set where SSE2 is known at compile time; other targets use the scalar loop in columnMinMax by
// itself.
#define QZ_WAVETABLE_SSE2 1
#endif

namespace qz {

namespace {

constexpr uint32_t kWaveStrokeFlags = 0x19;
constexpr uint32_t kWaveFillFlags = 5;
constexpr uint32_t kWaveAlt = 4;

// Replaces the top byte and keeps the other 24 bits: 0xff336699 with alpha 0x2d becomes
// 0x2d336699.
uint32_t waveWithAlpha(uint32_t color, uint32_t alpha) {
    return (color & 0x00ffffffu) | (alpha & 0xffu) << 24;
}

// Min and max of data[a, b), folded into lo and hi; four lanes at a time where SSE2 exists.
void columnMinMax(const float* data, int64_t a, int64_t b, float& lo, float& hi) {
    int64_t i = a;
#ifdef QZ_WAVETABLE_SSE2
    // Short columns go straight to the scalar loop, where setting up and folding the vectors would
    // not pay off.
    if (b - a >= 16) {
        __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
        // A second pair of accumulators lets the two loads of a step proceed without waiting for
        // each other. All start from the incoming lo and hi, so earlier values stay part of the
        // result.
        __m128 vlo2 = vlo, vhi2 = vhi;
        for (; i + 8 <= b; i += 8) {
            // Unaligned loads, because a column can begin at any frame.
            const __m128 x0 = _mm_loadu_ps(data + i), x1 = _mm_loadu_ps(data + i + 4);
            vlo = _mm_min_ps(vlo, x0);
            vhi = _mm_max_ps(vhi, x0);
            vlo2 = _mm_min_ps(vlo2, x1);
            vhi2 = _mm_max_ps(vhi2, x1);
        }
        // _mm_store_ps requires 16-byte alignment.
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, _mm_min_ps(vlo, vlo2));
        _mm_store_ps(h, _mm_max_ps(vhi, vhi2));
        lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
        hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
    }
#endif
    // Finishes what the vector loop left, at most 7 frames, or does the whole column when it was
    // short: 21 frames are 16 in vectors and 5 here.
    for (; i < b; ++i) {
        lo = std::min(lo, data[i]);
        hi = std::max(hi, data[i]);
    }
}

void strokeSegment(DrawList& list, float x0, float y0, float x1, float y1, uint32_t color, float width) {
    list.beginPath();
    list.moveTo(x0, y0);
    list.lineTo(x1, y1);
    list.stroke(color, width, kWaveStrokeFlags);
}

} // namespace

void reduceSampleColumns(const float* data, int64_t count, float viewStart, float viewEnd, int32_t n,
                         float* mins, float* maxs) {
    // The output arrays are left untouched in this case.
    if (!data || count < 1 || n < 1) return;
    // A NaN or infinite view would make the bounds meaningless; such a view shows the whole sample.
    if (!std::isfinite(viewStart) || !std::isfinite(viewEnd)) viewStart = 0.0f, viewEnd = 1.0f;
    // Limiting the width to four sample lengths keeps the integer products below within range for
    // extreme views.
    const double viewFrames =
        std::clamp(double(viewEnd - viewStart) * double(count), -4.0 * double(count), 4.0 * double(count));
    // At least one frame per column, so neighbouring columns start on different frames before
    // clamping. A reversed view also ends up with this minimum.
    const int64_t span = std::max(int64_t(std::trunc(viewFrames)), int64_t(n));
    const int64_t first = int64_t(std::trunc(std::clamp(double(viewStart), -4.0, 4.0) * double(count)));
    for (int32_t i = 0; i < n; ++i) {
        // 64-bit products: span × n exceeds 32 bits for samples longer than a few million frames.
        const int64_t a = std::clamp<int64_t>(first + span * i / n, 0, count - 1);
        // a is at most count - 1, so the column holds at least one frame and never reads past the
        // end. With 3 frames and 4 columns, the last column clamps to [2, 3) and repeats the final
        // sample.
        const int64_t b = std::min(std::max(first + span * (i + 1) / n, a + 1), count);
        // Starting values that the first sample replaces, as long as samples lie within plus or
        // minus 1e9.
        float lo = 1e9f, hi = -1e9f;
        columnMinMax(data, a, b, lo, hi);
        mins[i] = lo;
        maxs[i] = hi;
    }
}

QZWavetableView::QZWavetableView() {
    flags &= ~WidgetFlags::Focusable;
}

// Converts a 96-dpi style length by the ratio to / from: with 96 and 144, 6 becomes 9. A zero from
// returns the value unscaled instead of dividing by it.
float QZWavetableView::scaled(float v) const {
    const DpiRatio dpi = getDpiRatio();
    return dpi.from == dpi.to || dpi.from == 0 ? v : v * float(dpi.to) / float(dpi.from);
}

float QZWavetableView::baseWidth() const {
    return getDpiRatio().scaleFloat(lineWidth);
}

// Painting and hit testing both use this rect, so what is drawn and what is clicked agree. A
// widget narrower than 12 pixels gives a negative size, which is why callers test the width or
// height before dividing by it.
jx::RectT<int32_t> QZWavetableView::innerRect() const {
    const jx::RectT<int32_t> p = getPaddingRect();
    return {p.x + 6, p.y + 6, p.w - 12, p.h - 12};
}

float QZWavetableView::fractionX(const jx::RectT<int32_t>& r, float s) const {
    const float view = viewEnd - viewStart;
    const float q = view <= 1e-9f ? 0.0f : (s - viewStart) / view;
    return float(r.x) + float(r.w) * q;
}

// The inverse of fractionX, clamped to the sample. It divides by the width, so callers must have
// checked that the rect is at least one pixel wide.
float QZWavetableView::fractionAt(const jx::RectT<int32_t>& r, float x) const {
    return std::clamp(viewStart + (x - float(r.x)) / float(r.w) * (viewEnd - viewStart), 0.0f, 1.0f);
}

// Accepts the ends in either order and keeps the view inside 0 to 1 and at least 0.002 wide.
void QZWavetableView::setView(float a, float b) {
    float hi = std::min(1.0f, std::max(a, b)), lo = std::max(0.0f, std::min(a, b));
    if (hi - lo < 0.002f) hi = lo + 0.002f;
    // Widening at the right end can push past 1: 0.9995 to 1 first becomes 0.9995 to 1.0015 and is
    // then set to 0.998 to 1.
    if (hi > 1.0f) {
        hi = 1.0f;
        lo = 0.998f;
    }
    if (lo == viewStart && hi == viewEnd) return;
    viewStart = lo;
    viewEnd = hi;
    invalidatePaint();
}

// Finds the nearest slice line closer than 6 scaled pixels, or -1. Index 0 is skipped, as it is
// when painting, so the first slice can be neither dragged nor removed here. On a tie the lower
// index wins.
int32_t QZWavetableView::hitSlice(float x) const {
    const jx::RectT<int32_t> r = innerRect();
    if (!slicePositions || sliceCount < 2 || sliceLength < 2 || r.w < 2) return -1;
    float best = scaled(6.0f);
    int32_t hit = -1;
    for (int32_t i = 1; i < sliceCount; ++i) {
        const float d = std::fabs(fractionX(r, float(slicePositions[i]) / float(sliceLength)) - x);
        if (!(d < best)) continue;
        best = d;
        hit = i;
    }
    return hit;
}

// Returns 0 for the start marker, 1 for the end marker and -1 for neither, the numbering
// dragMarker and the marker callbacks use. At equal distance the start marker wins.
int32_t QZWavetableView::hitMarker(float x, float y) const {
    const jx::RectT<int32_t> r = innerRect();
    const float reach = scaled(7.0f);
    if (r.w < 2 || y < float(r.y) - reach || y > float(r.y + r.h) + reach) return -1;
    const float ds = std::fabs(fractionX(r, startMarker) - x), de = std::fabs(fractionX(r, endMarker) - x);
    if (ds <= reach && ds <= de) return 0;
    return de <= reach ? 1 : -1;
}

// ---- Painting.

void QZWavetableView::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = innerRect();
    if (r.w <= 4 || r.h <= 4) return;
    if (zoneMode)
        paintZones(*list, r);
    else if (sampleMode && sampleData && sampleCount > 1)
        paintSample(*list, r);
    else if (wavetableMode)
        paintWavetable(*list, r);
}

void QZWavetableView::paintZones(DrawList& list, const jx::RectT<int32_t>& r) const {
    const float f = baseWidth();
    for (int32_t i = 0; i < std::min(zoneCount, kMaxZones); ++i) {
        const float x0 = float(r.x) + float(zoneLow[i]) / 128.0f * float(r.w);
        // The high key belongs to the zone, hence the + 1: keys 60 to 71 on a width of 1280 run
        // from 600 to 720.
        const float x1 = float(r.x) + float(zoneHigh[i] + 1) / 128.0f * float(r.w);
        const bool active = currentKey >= zoneLow[i] && currentKey <= zoneHigh[i];
        list.beginPath();
        list.rect(x0 + 1.5f, float(r.y) + 0.2f * float(r.h), x1 - x0 - 3.0f, 0.6f * float(r.h));
        list.fill(active ? waveWithAlpha(accentColor, 0x8c) : waveWithAlpha(dimColor, 0x24), kWaveFillFlags);
        list.stroke(active ? lineColor : waveWithAlpha(dimColor, 0x8c), f, kWaveStrokeFlags);
    }
    // A negative key means that none is sounding; otherwise the line goes through the middle of
    // its key, 605 for key 60 at that width.
    if (currentKey < 0) return;
    const float x = float(r.x) + (float(currentKey) + 0.5f) / 128.0f * float(r.w);
    strokeSegment(list, x, float(r.y), x, float(r.y + r.h), lineColor, 1.3f * f);
}

void QZWavetableView::paintSample(DrawList& list, const jx::RectT<int32_t>& r) {
    // At least two columns are needed, since columnX divides by n - 1.
    if (r.w < 2) return;
    const int32_t n = std::min(r.w, kMaxColumns);
    // The reduction is repeated only when the pointer, length, column count or view differs from
    // the last one, so moving markers or the play position reuses the columns. Samples rewritten
    // under the same pointer do not alter the key by themselves.
    if (columnKey.data != sampleData || columnKey.count != sampleCount || columnKey.columns != n ||
        columnKey.viewStart != viewStart || columnKey.viewEnd != viewEnd) {
        reduceSampleColumns(sampleData, sampleCount, viewStart, viewEnd, n, columnMin, columnMax);
        columnKey = {sampleData, sampleCount, n, viewStart, viewEnd};
    }
    // A sample of 1 reaches 46 percent of the height above the middle, which leaves a small margin
    // at both edges.
    const float mid = float(r.y) + float(r.h) / 2.0f, amp = 0.46f * float(r.h);
    auto columnX = [&](int32_t i) { return float(r.x) + float(i) / float(n - 1) * float(r.w); };
    // The area is one closed polygon: along the maxima from left to right, then back along the
    // minima.
    list.beginPath();
    for (int32_t i = 0; i < n; ++i) {
        if (i == 0)
            list.moveTo(columnX(i), mid - amp * columnMax[i]);
        else
            list.lineTo(columnX(i), mid - amp * columnMax[i]);
    }
    for (int32_t i = n - 1; i >= 0; --i)
        list.lineTo(columnX(i), mid - amp * columnMin[i]);
    list.closePath();
    list.fill(waveWithAlpha(areaColor, 0x2d), kWaveFillFlags);
    const float f = baseWidth();
    // The two outlines are stroked as separate open paths, so no vertical line appears at the left
    // and right ends of the area.
    for (const float* values : {columnMax, columnMin}) {
        list.beginPath();
        for (int32_t i = 0; i < n; ++i) {
            if (i == 0)
                list.moveTo(columnX(i), mid - amp * values[i]);
            else
                list.lineTo(columnX(i), mid - amp * values[i]);
        }
        list.stroke(lineColor, f, kWaveStrokeFlags);
    }
    paintSampleOverlay(list, r);
}

void QZWavetableView::paintSampleOverlay(DrawList& list, const jx::RectT<int32_t>& r) const {
    const float f = baseWidth();
    const float left = float(r.x), right = float(r.x + r.w), top = float(r.y), bottom = float(r.y + r.h);
    // Clamping to the rect makes the shading right for markers out of view: a start marker left of
    // the view shades nothing, one beyond its right end shades everything.
    const float startX = std::clamp(fractionX(r, startMarker), left, right);
    const float endX = std::clamp(fractionX(r, endMarker), left, right);
    if (startX - left > 0.5f) list.fillRect(left, top, startX - left, float(r.h), 0x80000000u);
    if (right - endX > 0.5f) list.fillRect(endX, top, right - endX, float(r.h), 0x80000000u);
    // An empty or reversed selection, or one entirely outside the view, is skipped.
    if (selectionStart < selectionEnd && selectionEnd > viewStart && selectionStart < viewEnd) {
        const float a = std::clamp(fractionX(r, selectionStart), left, right);
        const float b = std::clamp(fractionX(r, selectionEnd), left, right);
        list.fillRect(a, top, b - a, float(r.h), waveWithAlpha(selectionColor, 0x22));
        strokeSegment(list, a, top, a, bottom, selectionColor, 0.8f * f);
        strokeSegment(list, b, top, b, bottom, selectionColor, 0.8f * f);
        // The fade line covers a share of half the selection: 0.5 on a 200-pixel selection gives
        // 50 pixels, rising from the bottom to the top at the right edge.
        const float w = selectionFade * (b - a) / 2.0f;
        if (selectionFade > 0.0f && w > 0.5f) {
            list.beginPath();
            for (int32_t i = 0; i < 16; ++i) {
                const float t = float(i) / 15.0f;
                const float x = b - w + t * w, y = bottom + t * (top - bottom);
                if (i == 0)
                    list.moveTo(x, y);
                else
                    list.lineTo(x, y);
            }
            list.stroke(selectionColor, f, kWaveStrokeFlags);
        }
    }
    const float tab = scaled(3.0f);
    for (const float marker : {startMarker, endMarker}) {
        // The small tolerance keeps a marker that sits on the edge of the view visible despite
        // float rounding.
        if (marker < viewStart - 1e-6f || marker > viewEnd + 1e-6f) continue;
        const float x = fractionX(r, marker);
        strokeSegment(list, x, top, x, bottom, lineColor, 1.2f * f);
        list.fillRect(x - tab, top, 2.0f * tab, 2.5f * tab, lineColor);
    }
    if (slicePositions && sliceCount > 1 && sliceLength > 1) {
        for (int32_t i = 1; i < sliceCount; ++i) {
            const float p = float(slicePositions[i]) / float(sliceLength);
            // The negated test drops positions at 0 and 1, where a line would only mark the
            // sample's ends.
            if (!(p > 0.0f && p < 1.0f) || p < viewStart || p > viewEnd) continue;
            const float x = fractionX(r, p);
            strokeSegment(list, x, top, x, bottom, markColor, 0.9f * f);
        }
    }
    // A negative level means there is no level line, and onSamplePress uses the same rule before
    // it lets the line be grabbed.
    if (level >= 0.0f) {
        const float y = top + float(r.h) * (1.0f - level);
        strokeSegment(list, left, y, right, y, markColor, 1.2f * f);
    }
    if (playPosition >= 0.0f && playPosition <= 1.0f && playPosition >= viewStart &&
        playPosition <= viewEnd) {
        const float x = fractionX(r, playPosition);
        strokeSegment(list, x, top, x, bottom, playColor, f);
    }
}

// z is the depth, 0 at the back and 1 at the front. At 0 the curve runs from 30 to 95 percent of
// the width with its base at 12 percent of the height; at 1 it fills the width with its base at 74
// percent.
void QZWavetableView::drawFrame(DrawList& list, const float* frame, float z, uint32_t color,
                                float width) const {
    const jx::RectT<int32_t> r = innerRect();
    const float left = float(r.x) + 0.3f * float(r.w) * (1.0f - z);
    const float span = (1.0f - 0.05f * (1.0f - z)) * float(r.w) + float(r.x) - left;
    const float base = float(r.y) + (0.62f * z + 0.12f) * float(r.h);
    // Dividing by the peak shrinks loud tables to fit, while the floor of 1 keeps quiet ones at
    // their true size.
    const float gain = (0.13f * z + 0.07f) * float(r.h) / std::max(peak, 1.0f);
    list.beginPath();
    for (int32_t i = 0; i < kFramePoints; ++i) {
        const float x = left + float(i) / 127.0f * span, y = base - gain * frame[i];
        if (i == 0)
            list.moveTo(x, y);
        else
            list.lineTo(x, y);
    }
    list.stroke(color, width, kWaveStrokeFlags);
}

void QZWavetableView::paintWavetable(DrawList& list, const jx::RectT<int32_t>& r) const {
    const float f = baseWidth();
    // Painted from back to front: the background frames, the table's frames over them, and the
    // current frame last and thickest, so it stays readable.
    if (perspective) {
        for (int32_t i = 0; i < kBackgroundFrames; ++i) {
            const float depth = float(i) / 27.0f;
            drawFrame(list, backgroundFrames[i], depth,
                      waveWithAlpha(dimColor, uint32_t(std::trunc(depth * 90.0f + 30.0f))), 0.85f * f);
        }
        const int32_t count = std::clamp(frameCount, 0, kMaxFrames);
        for (int32_t i = 0; i < count; ++i) {
            // A single frame is placed at the front, which also avoids dividing by zero.
            const float depth = count == 1 ? 1.0f : float(i) / float(count - 1);
            drawFrame(list, frames[i], depth,
                      waveWithAlpha(accentColor, uint32_t(std::trunc(depth * 120.0f + 120.0f))), f);
        }
        // A negative depth is treated as the back of the stack.
        drawFrame(list, currentFrame, std::max(currentDepth, 0.0f), lineColor, 1.7f * f);
    } else {
        const float g = 0.42f * float(r.h) / std::max(peak, 1.0f);
        const float mid = float(r.y) + float(r.h) / 2.0f, bottom = float(r.y + r.h);
        auto pointX = [&](int32_t i) { return float(r.x) + float(i) / 127.0f * float(r.w); };
        list.beginPath();
        // The fill starts and ends on the bottom edge, so the area under the curve is shaded
        // rather than the area around the middle line.
        list.moveTo(float(r.x), bottom);
        for (int32_t i = 0; i < kFramePoints; ++i)
            list.lineTo(pointX(i), mid - g * currentFrame[i]);
        list.lineTo(float(r.x + r.w), bottom);
        list.closePath();
        list.fill(waveWithAlpha(areaColor, 0x28), kWaveFillFlags);
        list.beginPath();
        for (int32_t i = 0; i < kFramePoints; ++i) {
            if (i == 0)
                list.moveTo(pointX(i), mid - g * currentFrame[i]);
            else
                list.lineTo(pointX(i), mid - g * currentFrame[i]);
        }
        list.stroke(lineColor, 1.4f * f, kWaveStrokeFlags);
    }
    // One voice has no spread to show, and the formula below divides by voiceCount - 1. Three
    // voices at spread 1 sit at the centre and 45 percent of the width to either side.
    if (voiceCount <= 1) return;
    for (int32_t i = 0; i < std::min(voiceCount, 256); ++i) {
        const float x = float(r.x) + float(r.w) / 2.0f +
                        0.45f * float(r.w) * voiceSpread * (2.0f * float(i) / float(voiceCount - 1) - 1.0f);
        strokeSegment(list, x, float(r.y) + 0.06f * float(r.h), x, float(r.y) + 0.94f * float(r.h),
                      voiceColor, 0.5f * f);
    }
}

// ---- Input.

int32_t QZWavetableView::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    return QZWidget::hitTest(point, flag) != HitCode::Miss ? HitCode::WidgetOnly : HitCode::Miss;
}

// The context menu comes first in every mode. Sample mode then hides drawing, and a press toggles
// the perspective only when neither of them applies. Events the sample and drawing handlers
// decline go on to the base class.
bool QZWavetableView::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::ContextMenu && onContextMenu) {
        onContextMenu(this);
        return true;
    }
    if (sampleMode) return onSampleEvent(event) || QZWidget::onEvent(event);
    if (onDrawValue) return onDrawEvent(event) || QZWidget::onEvent(event);
    if (isGraphPress(event)) {
        perspective = !perspective;
        invalidatePaint();
        return true;
    }
    return QZWidget::onEvent(event);
}

bool QZWavetableView::onSampleEvent(const WidgetEvent& event) {
    const float x = float(event.x), y = float(event.y);
    if (isGraphPress(event)) return onSamplePress(event, x, y);
    // Moves count only while this widget holds the pointer, so hovering changes nothing.
    if (isGraphMove(event) && isPointerCapturedBy(this, event)) return onSampleMove(x, y);
    if (!isGraphRelease(event)) return false;
    // The release ends the drag that the press began. State is cleared before a callback runs, so
    // the callback finds the view idle.
    if (dragSlice >= 0) {
        dragSlice = -1;
        return true;
    }
    if (levelDragging) {
        levelDragging = false;
        if (onLevelGesture) onLevelGesture(false);
        return true;
    }
    if (zoomDragging) {
        zoomDragging = false;
        return true;
    }
    if (dragMarker >= 0) {
        const int32_t marker = dragMarker;
        dragMarker = -1;
        if (onMarkerGesture) onMarkerGesture(marker, false);
        return true;
    }
    return false;
}

// The order decides which target wins where several overlap: slices, markers, the level line, and
// finally zooming on free ground.
bool QZWavetableView::onSamplePress(const WidgetEvent& event, float x, float y) {
    const jx::RectT<int32_t> r = innerRect();
    if (onSliceMoved || onSliceAdd || onSliceRemove) {
        const int32_t i = hitSlice(x);
        // With the modifier held, a press on a slice line removes it and one elsewhere adds a
        // slice. It is consumed even if the matching callback is not set, so it cannot start a
        // drag.
        if ((event.modifiers & kWaveAlt) && r.w >= 2) {
            if (i >= 0) {
                if (onSliceRemove) onSliceRemove(i);
            } else if (onSliceAdd) {
                onSliceAdd(fractionAt(r, x));
            }
            return true;
        }
        if (i >= 0 && onSliceMoved) {
            dragSlice = i;
            return true;
        }
    }
    dragMarker = markersLocked ? -1 : hitMarker(x, y);
    if (dragMarker >= 0) {
        if (onMarkerGesture) onMarkerGesture(dragMarker, true);
        return true;
    }
    if (level >= 0.0f && std::fabs(y - (float(r.y) + float(r.h) * (1.0f - level))) <= scaled(4.0f)) {
        levelDragging = true;
        if (onLevelGesture) onLevelGesture(true);
        return true;
    }
    // Returning false hands the press to the base class.
    if (zoomLocked || !sampleData || sampleCount < 2) return false;
    zoomDragging = true;
    zoomDragStart = {event.x, event.y};
    zoomStartView = {viewStart, viewEnd};
    // The sample position under the pointer at the press, together with the starting view, is what
    // later moves are computed from.
    zoomAnchor = r.w < 1 ? viewStart : viewStart + (x - float(r.x)) / float(r.w) * (viewEnd - viewStart);
    return true;
}

bool QZWavetableView::onSampleMove(float x, float y) {
    const jx::RectT<int32_t> r = innerRect();
    if (zoomDragging) {
        if (r.w < 2 || r.h < 2) return true;
        const float startSpan = zoomStartView.max - zoomStartView.min;
        // Vertical travel scales the view by powers of 4: dragging down a full height widens it
        // four times, and dragging up half a height halves it, so 0.4 becomes 0.2.
        const float span = std::clamp(
            float(std::pow(4.0, double(y - float(zoomDragStart.y)) / double(r.h))) * startSpan, 0.002f, 1.0f);
        const float t = startSpan <= 1e-9f ? 0.0f : (zoomAnchor - zoomStartView.min) / startSpan;
        // The anchor keeps its relative place and horizontal travel pans. From view 0.2 to 0.6
        // with anchor 0.4 and a new width of 0.2, the start is 0.3; a tenth of the width to the
        // right makes it 0.28. Working from the press state keeps rounding from building up over
        // many moves.
        float start =
            std::max(0.0f, zoomAnchor - t * span - (x - float(zoomDragStart.x)) / float(r.w) * span);
        // Slides the view back inside the sample without narrowing it.
        if (start + span > 1.0f) start = 1.0f - span;
        setView(start, start + span);
        return true;
    }
    if (dragSlice >= 0) {
        // The new position is only reported; this method does not write to slicePositions. The
        // level below is handled the same way.
        if (onSliceMoved && r.w >= 1) onSliceMoved(dragSlice, fractionAt(r, x));
        return true;
    }
    if (levelDragging) {
        if (r.h >= 2 && onLevelChanged)
            onLevelChanged(std::clamp((float(r.y + r.h) - y) / float(r.h), 0.0f, 1.0f));
        return true;
    }
    if (dragMarker < 0) return false;
    if (r.w < 1) return true;
    float p = fractionAt(r, x);
    // The filter can move the position, for example to a grid. An answer outside 0 to 1, or NaN,
    // leaves the pointer's position in force.
    if (markerFilter) {
        const float filtered = markerFilter(dragMarker, p);
        if (filtered >= 0.0f && filtered <= 1.0f) p = filtered;
    }
    float value = 0.0f;
    // Applied after the filter so that it cannot break the gap of 0.01 between the markers: with
    // the end at 0.5, dragging the start to 0.7 stops it at 0.49.
    if (dragMarker == 0)
        value = startMarker = std::max(0.0f, std::min(endMarker - 0.01f, p));
    else
        value = endMarker = std::min(1.0f, std::max(startMarker + 0.01f, p));
    if (onMarkerChanged) onMarkerChanged(dragMarker, value);
    invalidatePaint();
    return true;
}

// Calls onDrawValue without testing it, so it may be entered only when that callback is set, as
// onEvent ensures.
bool QZWavetableView::onDrawEvent(const WidgetEvent& event) {
    if (isGraphRelease(event) && drawing) {
        drawing = false;
        if (onDrawGesture) onDrawGesture(false);
        return true;
    }
    const bool press = isGraphPress(event);
    const bool move = (event.type == EventType::MouseMove || event.type == EventType::TouchMove) && drawing;
    if (!press && !move) return false;
    const jx::RectT<int32_t> r = innerRect();
    if (r.w < 2 || r.h < 2) return true;
    const float u = (float(event.x) - float(r.x)) / float(r.w),
                v = (float(event.y) - float(r.y)) / float(r.h);
    // The top edge is 1 and the bottom -1, so a quarter of the way down gives 0.5. The lower limit
    // is applied here and the upper one in the call below.
    const float value = std::max(-1.0f, 1.0f - 2.0f * v);
    if (press) {
        // The gesture is announced before the first value, so a listener can open an edit that the
        // release closes.
        drawing = true;
        if (onDrawGesture) onDrawGesture(true);
    }
    const int32_t columns = std::max(drawColumns, 1);
    // Keeping u just under 1 puts the right edge in the last column: with 16 columns, 0.5 gives 8
    // and 1 gives 15.
    const int32_t column =
        std::clamp(int32_t(std::trunc(float(columns) * std::clamp(u, 0.0f, 0.99999f))), 0, columns - 1);
    // Reports the column under the pointer and nothing between two events, so a fast stroke can
    // skip columns.
    onDrawValue(column, std::min(value, 1.0f));
    return true;
}

} // namespace qz
