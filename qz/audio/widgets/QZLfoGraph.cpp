// The LFO shape and its operations, and the graph: samples, painting, point and step editing, the menu.
#include "qz/audio/widgets/QZLfoGraph.h"

#include "jx/Hash.h"
#include "qz/audio/widgets/GraphPointerEvents.h"
#include "qz/audio/widgets/PlotBands.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/models/MenuItem.h"
#include "qz/widgets/QZPopupWindow.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz {

namespace {

// Evaluates, edits and draws an LFO shape: points in order of x with levels from 0 to 1, each
// holding the curve of the segment to its right. The free functions work on the shape alone; the
// graph turns pointer events into calls to them and passes each edit through shapeEdited. A press
// records what is being dragged in dragPoint, curveSegment, selecting or lastStepCell, moves act
// on that, and the release clears it. The curve is painted from stored samples, the overlays from
// the points themselves. The context menu's clicks come back through onEvent and are told apart by
// item id.
constexpr uint32_t kLfoStrokeFlags = 0x19;
constexpr uint32_t kLfoFillFlags = 4;
// Points this close in x count as standing at one place, which is how a vertical step is stored:
// two points, one x.
constexpr float kSameX = 1e-4f;

// Limited to 0..1; NaN lies at 0.
float lfoUnit(float v) {
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

uint32_t lfoWithAlpha(uint32_t color, uint32_t alpha) {
    return (color & 0x00ffffffu) | alpha << 24;
}

void recomputeModulation(LfoShape& s) {
    s.hasModulation = false;
    for (int32_t i = 0; i < s.count; ++i)
        s.hasModulation = s.hasModulation || s.points[i].xModSource >= 0 || s.points[i].yModSource >= 0;
}

bool validIndex(const LfoShape& s, int32_t i) {
    return i >= 0 && i < s.count;
}

constexpr uint32_t kLfoCtrl = 1, kLfoShift = 2, kLfoAlt = 4;

} // namespace

// ---- The shape.

float lfoCurveShape(float t, float c) {
    if (std::fabs(c) < 1e-4f) return t;
    // The ends 0 and 1 stay fixed for every curve, so segments remain joined. At t 0.5 a curve of
    // 1 gives the exponent 0.25 and about 0.84; -1 gives the exponent 4 and 0.0625.
    return float(std::pow(double(t), std::pow(2.0, -2.0 * double(c))));
}

float evaluate(const LfoShape& s, float x) {
    if (s.count <= 0) return 0.0f;
    const LfoPoint* p = s.points;
    // Outside the points the first or last level holds.
    if (s.count == 1 || x <= p[0].x) return p[0].y;
    if (x >= p[s.count - 1].x) return p[s.count - 1].y;
    for (int32_t i = 0; i + 1 < s.count; ++i) {
        // The first segment whose right end reaches x is taken, so exactly on a vertical step the
        // level is the one before the jump.
        if (!(x <= p[i + 1].x)) continue;
        const float dx = p[i + 1].x - p[i].x;
        const float t = dx == 0.0f ? 0.0f : (x - p[i].x) / dx;
        return p[i].y + lfoCurveShape(t, p[i].curve) * (p[i + 1].y - p[i].y);
    }
    // Reached when a NaN makes the comparisons above fail.
    return p[s.count - 1].y;
}

int32_t insertPoint(LfoShape& s, float x, float y) {
    // A full shape is left as it is, and callers must expect the -1.
    if (s.count >= LfoShape::kMaxPoints) return -1;
    x = lfoUnit(x);
    y = lfoUnit(y);
    int32_t at = 0;
    // The strict comparison puts a new point before others at the same x: with points at 0, 0.5
    // and 1, inserting 0.5 returns 1.
    while (at < s.count && s.points[at].x < x)
        ++at;
    for (int32_t i = s.count; i > at; --i)
        s.points[i] = s.points[i - 1];
    s.points[at] = LfoPoint{x, y};
    ++s.count;
    // Keeps the mark on the same point after the shift; removePoint does the reverse.
    if (s.markedPoint >= at) ++s.markedPoint;
    return at;
}

void removePoint(LfoShape& s, int32_t index) {
    if (!validIndex(s, index)) return;
    if (s.markedPoint == index)
        s.markedPoint = -1;
    else if (s.markedPoint > index)
        --s.markedPoint;
    for (int32_t i = index; i + 1 < s.count; ++i)
        s.points[i] = s.points[i + 1];
    --s.count;
    s.points[s.count] = LfoPoint{};
    // The removed point may have been the last one with a modulation source, and the overlay's
    // bars depend on this flag.
    recomputeModulation(s);
}

void setPoint(LfoShape& s, int32_t index, float x, float y) {
    // Only limits the values and does not sort. The caller must keep x between the neighbours,
    // because evaluate and segmentAt rely on the order.
    if (!validIndex(s, index)) return;
    s.points[index].x = lfoUnit(x);
    s.points[index].y = lfoUnit(y);
}

// Together with lastPointAt this bounds the points sharing an x: different results mean a step
// with a left and a right level, equal ones a single point.
int32_t firstPointAt(const LfoShape& s, float x) {
    for (int32_t i = 0; i < s.count; ++i)
        if (std::fabs(s.points[i].x - x) <= kSameX) return i;
    return -1;
}

int32_t lastPointAt(const LfoShape& s, float x) {
    for (int32_t i = s.count - 1; i >= 0; --i)
        if (std::fabs(s.points[i].x - x) <= kSameX) return i;
    return -1;
}

int32_t segmentAt(const LfoShape& s, float x) {
    for (int32_t i = 0; i + 1 < s.count; ++i)
        if (s.points[i].x <= x && x < s.points[i + 1].x) return i;
    // An x that no segment holds, such as 1.0 at the right end, gets the last segment; fewer than
    // two points have none.
    return s.count >= 2 ? s.count - 2 : -1;
}

float snapToGrid(float v, int32_t n) {
    if (n <= 0) return v;
    // With 4 divisions 0.3 becomes round(1.2) / 4 = 0.25. A count of zero or less turns snapping
    // off.
    return std::clamp(std::round(float(n) * v) / float(n), 0.0f, 1.0f);
}

float falloffWeight(const LfoShape& s, int32_t a, int32_t b) {
    if (!validIndex(s, a) || !validIndex(s, b)) return 0.0f;
    const double d = std::fabs(double(s.points[b].x) - double(s.points[a].x));
    if (!(d < 1.0)) return 0.0f;
    // Half a cosine wave over the distance in x: 1 at the anchor, about 0.85 at a distance of
    // 0.25, 0.5 at 0.5, and 0 from 1 on.
    return float((std::cos(std::numbers::pi * d) + 1.0) / 2.0);
}

float moveWithFalloff(LfoShape& s, int32_t anchor, float dy) {
    if (!validIndex(s, anchor)) return 0.0f;
    // This pass only shortens dy until no weighted point leaves 0..1, so the group stops together
    // instead of flattening at the edge. A point at 0.9 with weight 0.5 cuts a dy of 0.4 to 0.1 /
    // 0.5 = 0.2.
    for (int32_t i = 0; i < s.count; ++i) {
        const float w = falloffWeight(s, anchor, i);
        if (!(w > 0.0f)) continue;
        const float y = s.points[i].y;
        if (y + w * dy > 1.0f)
            dy = (1.0f - y) / w;
        else if (y + w * dy < 0.0f)
            dy = -y / w;
    }
    for (int32_t i = 0; i < s.count; ++i) {
        // The weights depend on x alone, so changing levels here leaves them as the first pass saw
        // them. The clamp only takes up rounding.
        const float w = falloffWeight(s, anchor, i);
        if (w > 0.0f) s.points[i].y = std::clamp(s.points[i].y + w * dy, 0.0f, 1.0f);
    }
    return dy;
}

void moveSelected(LfoShape& s, const uint8_t* selected, float dy) {
    // Works like moveWithFalloff with a weight of 1 for each selected point: the one nearest its
    // limit decides how far all of them go. The array needs an entry for each point of the shape.
    for (int32_t i = 0; i < s.count; ++i) {
        if (!selected[i]) continue;
        const float y = s.points[i].y;
        if (y + dy > 1.0f)
            dy = 1.0f - y;
        else if (y + dy < 0.0f)
            dy = -y;
    }
    for (int32_t i = 0; i < s.count; ++i)
        if (selected[i]) s.points[i].y = std::clamp(s.points[i].y + dy, 0.0f, 1.0f);
}

void setStepEdge(LfoShape& s, float x, float y, bool isStart, bool sameCell) {
    const int32_t first = firstPointAt(s, x), last = lastPointAt(s, x);
    if (first < 0) {
        insertPoint(s, x, y);
        return;
    }
    // With two points at x each side has its own: a start edge moves the right one and an end edge
    // the left, so the neighbouring cell keeps its level. While the pointer stays in one cell, a
    // lone point is moved rather than split.
    if (sameCell || last > first) {
        setPoint(s, isStart ? last : first, x, y);
        return;
    }
    const float old = s.points[first].y;
    // One point is enough if the level hardly changes, or at the ends of the shape, where no
    // neighbouring cell needs the old level.
    if (std::fabs(old - y) <= 1e-6f || x <= 1e-4f || x >= 0.9999f) {
        setPoint(s, first, x, y);
        return;
    }
    const int32_t added = insertPoint(s, x, y);
    if (added < 0) return;
    // insertPoint normally lands in front of the old point and pushes it one up. It lands behind
    // if the old x is slightly smaller, as kSameX allows.
    const int32_t existing = added <= first ? first + 1 : first;
    const int32_t left = std::min(added, existing), right = std::max(added, existing);
    // A start edge keeps the old level on the left (the previous cell's end) and starts the cell on the
    // right; an end edge ends the cell on the left and keeps the old level on the right for the next cell.
    s.points[left].y = isStart ? old : lfoUnit(y);
    s.points[right].y = isStart ? lfoUnit(y) : old;
}

// ---- The graph.

QZLfoGraph::QZLfoGraph() {
    flags &= ~WidgetFlags::Focusable;
}

float QZLfoGraph::scaled(float v) const {
    const DpiRatio dpi = getDpiRatio();
    // An equal or unset ratio leaves v alone and avoids a division by zero; from 96 to 144, 9
    // becomes 13.5.
    return dpi.from == dpi.to || dpi.from == 0 ? v : v * float(dpi.to) / float(dpi.from);
}

jx::RectT<int32_t> QZLfoGraph::innerRect() const {
    const jx::RectT<int32_t> p = getPaddingRect();
    // A small widget gives a zero or negative size here, so the pointer code floors width and
    // height at 1 before dividing.
    return {p.x + 5, p.y + 5, p.w - 10, p.h - 10};
}

jx::Vec2T<float> QZLfoGraph::pointOnScreen(const LfoPoint& p) const {
    const jx::RectT<int32_t> r = innerRect();
    // Levels grow upwards and pixels downwards: in a height of 100 the level 0.25 lies 75 pixels
    // below the top.
    return {float(r.x) + p.x * float(r.w), float(r.y) + (1.0f - p.y) * float(r.h)};
}

QZID QZLfoGraph::shapeItemId(int32_t i) {
    static constexpr const char* kIds[8] = {"lfo-radio-0", "lfo-radio-1", "lfo-radio-2", "lfo-radio-3",
                                            "lfo-radio-4", "lfo-radio-5", "lfo-radio-6", "lfo-radio-7"};
    return jx::hashId(kIds[i >= 0 && i < 8 ? i : 0]);
}

void QZLfoGraph::regenerateSamples() {
    const LfoShape* s = shownShape();
    if (!s || s->count <= 0) {
        // Painting tries again while this is false and draws nothing if there is still no shape.
        samplesValid = false;
        return;
    }
    for (int32_t i = 0; i < kSampleCount; ++i) {
        // The remainder restarts the shape in each cycle: with 2 cycles, sample 128 is back at
        // phase 0 and sample 192 is at 0.5.
        float p = float(std::fmod(double(cycles) * i / 256.0, 1.0));
        // Direction 1 runs the shape backwards. Direction 2 runs it forth and back within one
        // cycle: phases 0.25 and 0.75 both read the shape at 0.5.
        if (direction == 1)
            p = 1.0f - p;
        else if (direction == 2)
            p = 1.0f - std::fabs(2.0f * p - 1.0f);
        // Levels of 0..1 become -1..1, the range the curve is plotted in.
        samples[i] = 2.0f * evaluate(*s, p) - 1.0f;
    }
    samplesValid = true;
}

int32_t QZLfoGraph::nearestPoint(float x, float y) const {
    const jx::RectT<int32_t> r = innerRect();
    const LfoShape* s = shownShape();
    if (r.w <= 1 || r.h <= 1 || !s) return -1;
    const float reach = scaled(9.0f);
    // Distances are compared squared, without a root. Starting from the reach makes points farther
    // away than that a miss.
    float best = reach * reach;
    int32_t hit = -1;
    for (int32_t i = 0; i < s->count; ++i) {
        const jx::Vec2T<float> p = pointOnScreen(s->points[i]);
        const float d = (p.x - x) * (p.x - x) + (p.y - y) * (p.y - y);
        if (d > best) continue;
        best = d; // a tie goes to the later point
        hit = i;
    }
    return hit;
}

int32_t QZLfoGraph::nearestPointByX(float x) const {
    const jx::RectT<int32_t> r = innerRect();
    const LfoShape* s = shownShape();
    if (r.w <= 1 || !s || s->count <= 0) return -1;
    int32_t hit = -1;
    // There is no reach limit here: with at least one point and enough width, a point is found,
    // which the context menu uses when the click hit none directly.
    float best = 0.0f;
    for (int32_t i = 0; i < s->count; ++i) {
        const float d = std::fabs(pointOnScreen(s->points[i]).x - x);
        if (hit >= 0 && !(d < best)) continue; // a tie stays with the earlier point
        best = d;
        hit = i;
    }
    return hit;
}

// ---- Painting.

void QZLfoGraph::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    if (!samplesValid) regenerateSamples();
    if (!samplesValid) return;
    const jx::RectT<int32_t> r = innerRect();
    if (r.w <= 2 || r.h <= 2) return;
    paintGrid(*list, r);
    const float mid = float(r.y) + float(r.h) / 2.0f;
    list->beginPath();
    list->moveTo(float(r.x), mid);
    list->lineTo(float(r.x + r.w), mid);
    list->stroke(gridColor, 1.0f, kLfoStrokeFlags);
    plotValueCurve(*list, r, {-1.0f, 1.0f}, samples, kSampleCount, curveColor,
                   getDpiRatio().scaleFloat(lineWidth));
    if (const LfoShape* s = shownShape()) paintOverlays(*list, r, *s);
    // A negative or NaN phase means no playhead.
    if (!(playPhase >= 0.0f)) return;
    const float c = float(std::max(cycles, 1));
    const float f = playPhase - std::floor(playPhase);
    // The playhead runs through the first cycle's share of the width: with 2 cycles, phase 0.5
    // stands at a quarter.
    const float x = float(r.x) + f / c * float(r.w);
    list->fillRect(x, float(r.y), 1.0f, float(r.h), lfoWithAlpha(playheadColor, (playheadColor >> 24) >> 2));
    const LfoShape* s = shownShape();
    if (!s) return;
    list->beginPath();
    list->circle(x, float(r.y) + (1.0f - evaluate(*s, f)) * float(r.h), scaled(2.4f));
    list->fill(playheadColor, kLfoFillFlags);
}

void QZLfoGraph::paintGrid(DrawList& list, const jx::RectT<int32_t>& r) const {
    if (gridX <= 1 && gridY <= 1) return;
    const uint32_t alpha = gridColor >> 24;
    const uint32_t faint = lfoWithAlpha(gridColor, alpha >> 2), strong = lfoWithAlpha(gridColor, alpha >> 1);
    // No more lines than pixels, whatever division the owner set.
    for (int32_t i = 1; i < gridX && gridX <= r.w; ++i)
        list.fillRect(float(r.x) + float(i) / float(gridX) * float(r.w), float(r.y), 1.0f, float(r.h),
                      (4 * int64_t(i)) % gridX == 0 ? strong : faint);
    for (int32_t i = 1; i < gridY && gridY <= r.h; ++i) {
        // Left out because onPaint draws that line itself, at full strength.
        if (gridY % 2 == 0 && i == gridY / 2) continue; // the centre line
        list.fillRect(float(r.x), float(r.y) + float(i) / float(gridY) * float(r.h), float(r.w), 1.0f, faint);
    }
}

void QZLfoGraph::paintOverlays(DrawList& list, const jx::RectT<int32_t>& r, const LfoShape& s) const {
    // Keeps the loops below inside the point array even if the owner's shape carries a bad count.
    const int32_t n = std::clamp(s.count, 0, LfoShape::kMaxPoints);
    if (editable) {
        for (int32_t i = 0; i < n; ++i) {
            const jx::Vec2T<float> p = pointOnScreen(s.points[i]);
            list.beginPath();
            list.circle(p.x, p.y, scaled(3.2f));
            list.fill(pointColor, kLfoFillFlags);
        }
    }
    if (falloffAnchor >= 0 && editable) {
        for (int32_t i = 0; i < n; ++i) {
            const float w = falloffWeight(s, falloffAnchor, i);
            if (!(w > 0.01f)) continue;
            // The colour shows the weight: 1 gives red 255, green 90, blue 60, and towards 0 it
            // turns to 60, 150, 255.
            const auto red = uint32_t(std::trunc(w * 195.0f + 60.0f));
            const auto green = uint32_t(std::trunc((1.0f - w) * 60.0f + 90.0f));
            const auto blue = uint32_t(std::trunc((1.0f - w) * 195.0f + 60.0f));
            const jx::Vec2T<float> p = pointOnScreen(s.points[i]);
            list.fillRect(p.x - 3.5f, p.y - 3.5f, 7.0f, 7.0f, 0xff000000u | blue << 16 | green << 8 | red);
        }
    }
    if (selecting || selectedCount > 0) {
        if (selecting) {
            // The band may be dragged in any direction, so its corner is the smaller of the two
            // ends on each axis.
            const float x0 = float(std::min(bandStart.x, bandEnd.x)),
                        y0 = float(std::min(bandStart.y, bandEnd.y));
            list.fillRect(x0, y0, float(std::abs(bandEnd.x - bandStart.x)),
                          float(std::abs(bandEnd.y - bandStart.y)), lfoWithAlpha(pointColor, 0x1c));
        }
        for (int32_t i = 0; i < n; ++i) {
            if (!selected[i]) continue;
            const jx::Vec2T<float> p = pointOnScreen(s.points[i]);
            list.fillRect(p.x - 4.0f, p.y - 4.0f, 8.0f, 8.0f, pointColor);
        }
    }
    const float c = float(std::max(cycles, 1));
    if (s.hasModulation) {
        const uint32_t bar = lfoWithAlpha(pointColor, 0x38);
        for (int32_t i = 0; i < n; ++i) {
            const LfoPoint& q = s.points[i];
            // Bars and mark are placed within the first cycle, hence the division by c.
            const float px = float(r.x) + q.x / c * float(r.w), py = float(r.y) + (1.0f - q.y) * float(r.h);
            if (q.yModSource >= 0 && q.yModDepth != 0.0f) {
                // The bar runs from the point to where the full depth would take it, cut at the
                // limits: a level of 0.8 with depth 0.5 ends at 1. A negative depth reaches the
                // other way, which the min and fabs below allow for.
                const float to = float(r.y) + (1.0f - lfoUnit(q.y + q.yModDepth)) * float(r.h);
                list.fillRect(px - 1.5f, std::min(py, to), 3.0f, std::fabs(to - py), bar);
            }
            if (q.xModSource >= 0 && q.xModDepth != 0.0f) {
                const float to = float(r.x) + lfoUnit(q.x + q.xModDepth) / c * float(r.w);
                list.fillRect(std::min(px, to), py - 1.5f, std::fabs(to - px), 3.0f, bar);
            }
        }
    }
    if (validIndex(s, s.markedPoint)) {
        const float x = float(r.x) + s.points[s.markedPoint].x / c * float(r.w);
        // Shades from the marked point to the end of the first cycle.
        list.fillRect(x, float(r.y), float(r.x) + float(r.w) / c - x, float(r.h),
                      lfoWithAlpha(pointColor, 0x14));
        list.fillRect(x, float(r.y), 1.6f, float(r.h), pointColor);
    }
}

// ---- Input.

int32_t QZLfoGraph::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    // With neither editing nor named shapes to offer, the pointer passes through to what lies
    // behind.
    if (!editable && shapeNameCount <= 0) return HitCode::Miss;
    return QZWidget::hitTest(point, flag) != HitCode::Miss ? HitCode::WidgetOnly : HitCode::Miss;
}

void QZLfoGraph::clearSelection() {
    std::fill(std::begin(selected), std::end(selected), uint8_t(0));
    selectedCount = 0;
}

void QZLfoGraph::shapeEdited() {
    // Sampled at once because onPaint does so only while the samples are invalid; without this the
    // old curve would stay on screen.
    regenerateSamples();
    invalidatePaint();
    if (onShapeChanged) onShapeChanged(&shape);
}

bool QZLfoGraph::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::ContextMenu && event.target == this) {
        openContextMenu(event);
        return true;
    }
    // Handled before the editable test, so the menu also works on a graph that cannot be edited.
    if (event.type == EventType::Click && event.getTargetID() == jx::hashId("popupmenu") &&
        handleMenuClick(event))
        return true;
    if (!editable) return QZWidget::onEvent(event);
    const float x = float(event.x), y = float(event.y);
    const bool press = isGraphPress(event), move = isGraphMove(event);
    const bool captured = move && isPointerCapturedBy(this, event);
    // Step mode comes before the point gestures and takes both presses and captured moves, so none
    // of them can start in it.
    if (stepMode != 0 && (press || captured)) return paintStep(x, y);
    if (press) return pressInPointMode(event, x, y);
    if (move && selecting) {
        updateBand(event.x, event.y);
        return true;
    }
    if (captured && dragPoint >= 0) return dragPointTo(x, y, event.modifiers);
    if (captured && curveSegment >= 0) return bendTo(y, event.modifiers);
    if (isGraphRelease(event)) {
        // The band changes no point, so its release reports nothing, and the points it caught stay
        // selected for the next drag.
        if (selecting) {
            selecting = false;
            invalidatePaint();
            return true;
        }
        if (dragPoint >= 0 || curveSegment >= 0 || lastStepCell >= 0) {
            // The indices are cleared before the callback, which therefore finds the gesture
            // finished. This report comes on top of those sent during the drag.
            falloffAnchor = dragPoint = curveSegment = lastStepCell = -1;
            if (onShapeChanged) onShapeChanged(&shape);
            return true;
        }
    }
    return QZWidget::onEvent(event);
}

bool QZLfoGraph::handleMenuClick(const WidgetEvent& event) {
    for (int32_t i = 0; i < shapeNameCount; ++i) {
        if (event.id != shapeItemId(i)) continue;
        // Without a callback the click counts as not handled, and onEvent goes on with it.
        if (!onShapeChosen) return false;
        onShapeChosen(i);
        return true;
    }
    if (event.id == jx::hashId("lfo-toggle")) {
        if (!onMenuToggle) return false;
        onMenuToggle();
        return true;
    }
    // Subtracted in signed 64 bits, so an id below the first entry turns negative and fails the
    // test instead of wrapping round. menuPoint is the point chosen when the menu opened.
    const int64_t entry = int64_t(event.id) - int64_t(kPointEntryId);
    if (entry >= 0 && entry < pointMenuCount && onPointMenu && menuPoint >= 0) {
        onPointMenu(menuPoint, int32_t(entry));
        return true;
    }
    return false;
}

bool QZLfoGraph::paintStep(float x, float y) {
    const jx::RectT<int32_t> r = innerRect();
    // Clamped, so a drag that leaves the graph goes on painting the nearest cell or level.
    const float u = std::clamp((x - float(r.x)) / float(std::max(r.w, 1)), 0.0f, 1.0f);
    const float v = std::clamp(1.0f - (y - float(r.y)) / float(std::max(r.h, 1)), 0.0f, 1.0f);
    const int32_t n = gridX > 0 ? gridX : 1;
    // With 8 divisions u 0.3 gives cell 2, from 0.25 to 0.375. At u 1 the product is n itself,
    // hence the limit.
    const int32_t cell = std::min(int32_t(std::trunc(float(n) * u)), n - 1);
    const float x0 = float(cell) / float(n), x1 = float(cell + 1) / float(n);
    // Mode 2 paints a ramp from 0 up to 1 in the cell and mode 3 one from 1 down to 0; other modes
    // paint a flat step at the pointer's level.
    const float startLevel = stepMode == 2 ? 0.0f : stepMode == 3 ? 1.0f : v;
    const float endLevel = stepMode == 2 ? 1.0f : stepMode == 3 ? 0.0f : v;
    // Runs backwards because removal moves later points down. Points on the cell's two edges are
    // spared, since setStepEdge needs them to keep the neighbours' levels.
    for (int32_t i = shape.count - 1; i >= 0; --i)
        if (shape.points[i].x > x0 + 1e-4f && shape.points[i].x < x1 - 1e-4f) removePoint(shape, i);
    const bool sameCell = cell == lastStepCell;
    setStepEdge(shape, x0, startLevel, true, sameCell);
    setStepEdge(shape, x1, endLevel, false, sameCell);
    // The middle of the cell finds its segment surely, while an edge may hold two points. The
    // segment is made straight, as an earlier bend would distort the step.
    const int32_t segment = segmentAt(shape, (x0 + x1) / 2.0f);
    if (segment >= 0) shape.points[segment].curve = 0.0f;
    lastStepCell = cell;
    clearSelection(); // indices moved
    shapeEdited();
    return true;
}

bool QZLfoGraph::pressInPointMode(const WidgetEvent& event, float x, float y) {
    const jx::RectT<int32_t> r = innerRect();
    const uint32_t mods = event.modifiers;
    const int32_t i = nearestPoint(x, y);
    // Tested before the double click and the drag, so ctrl with shift on a point only sets or
    // clears the mark.
    if (i >= 0 && (mods & kLfoCtrl) && (mods & kLfoShift)) {
        shape.markedPoint = shape.markedPoint == i ? -1 : i;
        shapeEdited();
        return true;
    }
    const float u = std::clamp((x - float(r.x)) / float(std::max(r.w, 1)), 0.0f, 1.0f);
    const float v = std::clamp(1.0f - (y - float(r.y)) / float(std::max(r.h, 1)), 0.0f, 1.0f);
    if (event.count >= 2) {
        // Only an inner point can be removed, which keeps the shape's two ends. A double click
        // anywhere else, an end point included, inserts one.
        if (i > 0 && i < shape.count - 1)
            removePoint(shape, i);
        else if (mods & kLfoAlt)
            insertPoint(shape, snapToGrid(u, gridX), snapToGrid(v, gridY));
        else
            insertPoint(shape, u, v);
        clearSelection(); // indices moved
        shapeEdited();
        return true;
    }
    if (i < 0) {
        const float curveY = float(r.y) + (1.0f - evaluate(shape, u)) * float(r.h);
        // Off the points, a press near the curve in height grabs the segment to bend it; farther
        // away it starts a selection band.
        if (std::fabs(y - curveY) <= scaled(10.0f)) {
            const int32_t segment = segmentAt(shape, u);
            if (segment < 0) return true;
            curveSegment = segment;
            // The bend is worked out from these starting values on each move, so rounding and
            // clamping do not add up along the drag.
            curveDragStartCurve = shape.points[segment].curve;
            curveDragStartY = y;
            return true;
        }
        selecting = true;
        bandStart = bandEnd = {event.x, event.y};
        clearSelection();
        invalidatePaint();
        return true;
    }
    const bool ctrl = mods & kLfoCtrl;
    falloffAnchor = ctrl ? i : -1;
    // Pressing a selected point keeps the selection, so the drag moves all of it; pressing another
    // drops it.
    if (!ctrl && !selected[i]) clearSelection();
    dragPoint = i;
    dragStartLevel = shape.points[i].y;
    return true;
}

bool QZLfoGraph::dragPointTo(float x, float y, uint32_t modifiers) {
    const int32_t i = dragPoint;
    if (!validIndex(shape, i)) return true;
    const jx::RectT<int32_t> r = innerRect();
    const bool alt = modifiers & kLfoAlt;
    const float u = std::clamp((x - float(r.x)) / float(std::max(r.w, 1)), 0.0f, 1.0f);
    const float v = std::clamp(1.0f - (y - float(r.y)) / float(std::max(r.h, 1)), 0.0f, 1.0f);
    float level = alt ? snapToGrid(v, gridY) : v;
    float nx = shape.points[i].x;
    // The first and last points move only in level, so the shape keeps its full width.
    if (i > 0 && i < shape.count - 1) {
        const float lo = shape.points[i - 1].x + 0.001f, hi = shape.points[i + 1].x - 0.001f;
        // Stays 0.001 clear of both neighbours to keep the points in order, after snapping too.
        // Neighbours closer than 0.002 make lo exceed hi, which std::clamp does not allow; here lo
        // wins.
        nx = std::max(lo, std::min(alt ? snapToGrid(u, gridX) : u, hi));
    }
    if (falloffAnchor >= 0) {
        moveWithFalloff(shape, falloffAnchor, level - dragStartLevel);
        // The next move starts from the level reached, not from the pointer's, as the limits may
        // have shortened this one.
        dragStartLevel = shape.points[i].y;
    } else if (selectedCount > 1 && selected[i]) {
        moveSelected(shape, selected, level - dragStartLevel);
        // Read back before setPoint, which would otherwise pull this point on to the pointer and
        // out of line with the others.
        level = shape.points[i].y;
        dragStartLevel = level;
        setPoint(shape, i, nx, level);
    } else {
        setPoint(shape, i, nx, level);
    }
    shapeEdited();
    return true;
}

bool QZLfoGraph::bendTo(float y, uint32_t modifiers) {
    const int32_t seg = curveSegment;
    if (seg < 0 || seg + 1 >= shape.count) return true;
    const jx::RectT<int32_t> r = innerRect();
    const bool rising = shape.points[seg].y <= shape.points[seg + 1].y;
    // Dragging over the full height changes the curve by 2, its whole range. The sign flips on a
    // falling segment, so that dragging up lifts the line there as well: 50 of 100 pixels up add 1
    // on a rising segment and take 1 off a falling one.
    const float value = curveDragStartCurve +
                        (rising ? 1.0f : -1.0f) * 2.0f * (curveDragStartY - y) / float(std::max(r.h, 1));
    if (modifiers & kLfoAlt) {
        for (int32_t j = 0; j + 1 < shape.count; ++j) {
            const bool up = shape.points[j].y <= shape.points[j + 1].y;
            // With alt all segments bend to the same side, so those running the opposite way get
            // the negated curve.
            shape.points[j].curve = std::clamp(up == rising ? value : -value, -1.0f, 1.0f);
        }
    } else {
        shape.points[seg].curve = std::clamp(value, -1.0f, 1.0f);
    }
    shapeEdited();
    return true;
}

void QZLfoGraph::updateBand(int32_t x, int32_t y) {
    bandEnd = {x, y};
    // The selection is rebuilt on each move, so points drop out when the band shrinks.
    clearSelection();
    const jx::RectT<int32_t> r = innerRect();
    const LfoShape* s = shownShape();
    if (s && r.w >= 2 && r.h >= 2) {
        const float x0 = float(std::min(bandStart.x, bandEnd.x)),
                    x1 = float(std::max(bandStart.x, bandEnd.x));
        const float y0 = float(std::min(bandStart.y, bandEnd.y)),
                    y1 = float(std::max(bandStart.y, bandEnd.y));
        for (int32_t i = 0; i < std::min(s->count, 256); ++i) {
            const jx::Vec2T<float> p = pointOnScreen(s->points[i]);
            if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) continue;
            selected[i] = 1;
            ++selectedCount;
        }
    }
    invalidatePaint();
}

// ---- Menu.

void QZLfoGraph::openContextMenu(const WidgetEvent& event) {
    // Kept until the click arrives, because handleMenuClick passes this point on to onPointMenu.
    menuPoint = nearestPoint(float(event.x), float(event.y));
    if (menuPoint < 0) menuPoint = nearestPointByX(float(event.x));
    jx::ImmutableString entries[kMaxPointEntries];
    int32_t entryCount = 0;
    if (menuPoint >= 0 && pointMenuEntries)
        entryCount = std::clamp(pointMenuEntries(menuPoint, entries, kMaxPointEntries), 0, kMaxPointEntries);
    if (shapeNameCount <= 0 && menuToggleText.length() == 0 && entryCount == 0) return;
    constexpr uint32_t kCheckMark = ItemFlags::kCheckKind1;
    const QZID toggleId = jx::hashId("lfo-toggle");
    // The shape names and the toggle are added only to an empty menu and stay for later openings;
    // just the point's entries are exchanged each time.
    if (menuSource.childCount(menuSource.rootIndex()) == 0) {
        for (int32_t i = 0; i < shapeNameCount; ++i) {
            const char* name = shapeNames ? shapeNames[i] : nullptr;
            menuSource.appendItem(
                new MenuItem(jx::ImmutableString(name ? name : ""), shapeItemId(i), kCheckMark));
        }
        if (menuToggleText.length() > 0)
            menuSource.appendItem(new MenuItem(menuToggleText, toggleId, kCheckMark));
        pointMenuCount = 0;
    }
    // These entries were made for the previous opening's point. The old count is needed to find
    // them, so it is replaced only after the new ones are in.
    for (int32_t k = 0; k < pointMenuCount; ++k)
        if (const ItemIndex old = menuSource.findChildById(kPointEntryId + QZID(k)); old.isValid())
            menuSource.removeItem(old, false);
    for (int32_t k = 0; k < entryCount; ++k)
        menuSource.appendItem(new MenuItem(entries[k], kPointEntryId + QZID(k), 0u));
    pointMenuCount = entryCount;
    const int32_t checked = currentShape ? currentShape() : -1;
    const ItemIndex root = menuSource.rootIndex();
    // The shape entries were appended first, so row i is shape i. The result -1, used without a
    // callback, leaves them all unchecked.
    for (int32_t i = 0; i < shapeNameCount; ++i)
        if (const ItemIndex item = menuSource.child(i, root); item.isValid())
            menuSource.setItemFlags(item, ItemFlags::kChecked, i == checked);
    if (const ItemIndex toggle = menuSource.findChildById(toggleId); toggle.isValid())
        menuSource.setItemFlags(toggle, ItemFlags::kChecked, menuToggleState ? menuToggleState() : false);
    // The id given here is the one onEvent looks for in clicks. The menu gets a pointer to the
    // graph's own item source, not a local one.
    QZMenuWindow::popupContextMenu(event.target ? event.target : this, jx::hashId("popupmenu"), &menuSource,
                                   {event.x, event.y});
}

} // namespace qz
