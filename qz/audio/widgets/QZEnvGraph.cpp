// The envelope graph: curve shapes and paths, geometry, painting, node and curve drags, zoom, and the menu.
#include "qz/audio/widgets/QZEnvGraph.h"

#include "jx/Hash.h"
#include "qz/audio/widgets/GraphPointerEvents.h"
#include "qz/core/ToolkitContext.h"
#include "qz/graphics/render/DrawList.h"
#include "qz/models/MenuItem.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/text/TextMeasure.h"
#include "qz/widgets/QZPopupWindow.h"
#include "qz/widgets/menus/QZMenuWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace qz {

namespace {

constexpr uint32_t kEnvStrokeFlags = 0x19;
constexpr uint32_t kEnvFillFlags = 4;
constexpr uint32_t kEnvShapeFillFlags = 5;
constexpr uint32_t kEnvLabelFlags = 0x12;
constexpr uint32_t kEnvUnitFlags = 0x11;
// An even count puts a vertex at t = 9/18 = 0.5, so the curve handle from handleCentre lies on a
// drawn vertex and not beside a chord.
constexpr int32_t kCurveSegments = 18;
// Must stay in ascending order: timeGridStep takes the first entry that is large enough and falls
// back to 32 beats past the end.
constexpr double kBeatFractions[] = {0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0};

// A level limited to 0..1; a NaN level lies at 0.
float unitLevel(float v) {
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}

// Left squared so that the hit tests compare it with a squared reach and need no root.
float squaredDistance(float x, float y, jx::Vec2T<float> p) {
    return (x - p.x) * (x - p.x) + (y - p.y) * (y - p.y);
}

// The point of a curve segment at t = 0.5. Painting and hit testing both call this, so a handle is
// grabbed where it is drawn.
jx::Vec2T<float> handleCentre(jx::Vec2T<float> a, jx::Vec2T<float> b, float exponent) {
    return {a.x + (b.x - a.x) / 2.0f, a.y + curveShape(0.5f, exponent) * (b.y - a.y)};
}

// Right and bottom edges are exclusive, so an empty rect contains no point.
bool insideRect(const jx::RectT<int32_t>& r, float x, float y) {
    return x >= float(r.x) && x < float(r.x + r.w) && y >= float(r.y) && y < float(r.y + r.h);
}

} // namespace

// ---- Curves and paths.

float curveShape(float t, float c) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    const double td = t, cd = c;
    // Near zero both numerator and denominator vanish, so the straight line, which is the limit,
    // is returned instead of 0/0.
    if (std::fabs(cd) < 1e-4) return t;
    if (cd > 0.0) return float((1.0 - std::exp(-cd * td)) / (1.0 - std::exp(-cd)));
    // The same curve as the branch above, multiplied through by exp(c). With c negative no
    // exponent here is positive, so a steep curve can't overflow.
    return float((std::exp(cd) - std::exp((1.0 - td) * cd)) / (std::exp(cd) - 1.0));
}

// Turns a curvature in -1..1 into the exponent for curveShape. The 0.01 term gives curvature 0 a
// slight bow, an exponent of about 0.097, and fades out towards both ends.
float curveExponent(float curvature) {
    const double u = curvature;
    // The clamp keeps atanh finite at full curvature; there the exponent reaches about 54.6 in
    // either direction.
    const double v = std::clamp(u + 0.01 * (1.0 - u * u), -0.99996, 0.99996);
    double c = 10.102 * std::atanh(v);
    if (v > 0.0) c *= 1.0 - 0.04 * (1.0 - v * v);
    return float(c);
}

// Starts at i = 1 because the path's current point must already be (x0, y0); the last step has t =
// 1 and ends on the target point.
void addCurveSegment(DrawList& list, float x0, float y0, float x1, float y1, float exponent) {
    for (int32_t i = 1; i <= kCurveSegments; ++i) {
        const float t = float(i) / float(kCurveSegments);
        list.lineTo(x0 + t * (x1 - x0), y0 + curveShape(t, exponent) * (y1 - y0));
    }
}

// Attack, decay and release are curved, the hold between p[1] and p[2] is straight. The caller
// begins the path and decides whether to close, fill or stroke it.
void addEnvelopePath(DrawList& list, const EnvelopePoints& pts, float attackExponent, float decayExponent,
                     float releaseExponent) {
    const auto* p = pts.p;
    list.moveTo(p[0].x, p[0].y);
    addCurveSegment(list, p[0].x, p[0].y, p[1].x, p[1].y, attackExponent);
    list.lineTo(p[2].x, p[2].y);
    addCurveSegment(list, p[2].x, p[2].y, p[3].x, p[3].y, decayExponent);
    list.lineTo(p[4].x, p[4].y);
    addCurveSegment(list, p[4].x, p[4].y, p[5].x, p[5].y, releaseExponent);
}

// ---- Geometry.

QZEnvGraph::QZEnvGraph() {
    flags &= ~WidgetFlags::Focusable;
}

float QZEnvGraph::scaled(float v) const {
    const DpiRatio dpi = getDpiRatio();
    // A zero source DPI leaves the value unscaled rather than dividing by it. From 96 to 144, 10
    // becomes 15.
    return dpi.from == dpi.to || dpi.from == 0 ? v : v * float(dpi.to) / float(dpi.from);
}

float QZEnvGraph::strokeWidth(float width) const {
    return getDpiRatio().scaleFloat(width);
}

jx::RectT<int32_t> QZEnvGraph::graphRect() const {
    const jx::RectT<int32_t> p = getPaddingRect();
    // Takes a fixed 6 pixels off each side plus a scaled strip at the bottom, where paintGrid puts
    // the time labels. A small widget can yield a zero or negative size, which onPaint rejects.
    return {p.x + 6, p.y + 6, p.w - 12, p.h - int32_t(std::trunc(scaled(10.0f))) - 12};
}

jx::RectT<int32_t> QZEnvGraph::lockButtonRect() const {
    const jx::RectT<int32_t> p = getPaddingRect();
    const auto side = int32_t(std::trunc(scaled(9.0f)));
    return {int32_t(std::trunc(float(p.x + p.w) - scaled(9.0f) - scaled(4.0f))),
            int32_t(std::trunc(float(p.y) + scaled(4.0f))), side, side};
}

// Runs from just below the lock down to the bottom edge of graphRect, with the same truncation of
// the label strip. The height never drops below 4.
jx::RectT<int32_t> QZEnvGraph::zoomStripRect() const {
    const jx::RectT<int32_t> p = getPaddingRect();
    const jx::RectT<int32_t> l = lockButtonRect();
    const int32_t y = l.y + l.h + int32_t(std::trunc(scaled(4.0f)));
    const int32_t h = std::max(4, p.y + p.h - int32_t(std::trunc(scaled(10.0f))) - 6 - y);
    return {l.x, y, l.w, h};
}

// Pixels per millisecond. Fitted, the whole envelope fills the width: 1000 ms over 500 pixels
// gives 0.5. Unlocked at zoom 4 the same envelope gives 2, so the first 250 ms fill the width. The
// lower limits prevent a division by zero when all times are 0.
float QZEnvGraph::mainScale(const jx::RectT<int32_t>& g) const {
    float total = std::max(0.001f, attackMs + holdMs + decayMs + releaseMs);
    if (!fitToWidth) total = total / std::max(zoom, 0.001f);
    return float(g.w) / std::max(total, 0.001f);
}

// Lays the stages end to end from the left edge, each starting at the x where the previous one
// ended. Level 1 is the top edge: with the top at 6 and a height of 100, a sustain of 0.25 lies at
// y = 81. The start and end levels come from the widget itself, so ghosts share them.
EnvelopePoints QZEnvGraph::computePoints(const jx::RectT<int32_t>& g, float attack, float hold, float decay,
                                         float sustain, float release, float k) const {
    EnvelopePoints out;
    auto* p = out.p;
    const float gx = float(g.x), gy = float(g.y), gh = float(g.h);
    p[0] = {gx, gy + gh - gh * unitLevel(startLevel)};
    p[1] = {p[0].x + attack * k, gy};
    p[2] = {p[1].x + hold * k, gy};
    p[3] = {p[2].x + decay * k, gy + (1.0f - unitLevel(sustain)) * gh};
    // Sustain has no duration, so its start and end coincide and the release begins at the decay's
    // end point.
    p[4] = p[3];
    p[5] = {p[4].x + release * k, gy + gh - gh * unitLevel(endLevel)};
    out.scale = k;
    return out;
}

EnvelopePoints QZEnvGraph::mainPoints() const {
    const jx::RectT<int32_t> g = graphRect();
    return computePoints(g, attackMs, holdMs, decayMs, sustainLevel, releaseMs, mainScale(g));
}

// Returns the nearest node within reach, or -1. The numbers follow the candidate order: 0 attack
// peak, 1 decay end, 2 release end, 3 start. notifyNodeGesture and onDragMove switch on the same
// numbers, so the order must change in all three together.
int32_t QZEnvGraph::hitTestNode(float x, float y) const {
    const EnvelopePoints pts = mainPoints();
    const float reach = scaled(11.0f);
    float best = reach * reach;
    int32_t hit = -1;
    const jx::Vec2T<float> candidates[4] = {pts.p[1], pts.p[3], pts.p[5], pts.p[0]};
    for (int32_t node = 0; node < 4; ++node) {
        const float d = squaredDistance(x, y, candidates[node]);
        if (d > best) continue;
        // With no attack time and a start level of 1, for example, nodes 0 and 3 coincide and the
        // start node is picked.
        best = d; // a tie goes to the later candidate
        hit = node;
    }
    return hit;
}

// Unlike hitTestNode this returns the first handle in reach, not the nearest, so attack precedes
// decay and decay precedes release where they crowd together.
int32_t QZEnvGraph::hitTestCurveHandle(float x, float y) const {
    const EnvelopePoints pts = mainPoints();
    const float reach = scaled(8.0f);
    const jx::Vec2T<float> centres[3] = {handleCentre(pts.p[0], pts.p[1], curveExponent(attackCurve)),
                                         handleCentre(pts.p[2], pts.p[3], curveExponent(decayCurve)),
                                         handleCentre(pts.p[4], pts.p[5], curveExponent(releaseCurve))};
    for (int32_t i = 0; i < 3; ++i)
        if (squaredDistance(x, y, centres[i]) <= reach * reach) return i;
    return -1;
}

// Picks a round step that splits the span into roughly five parts. In beats, 4000 ms at 120 bpm is
// 1.6 beats per part, which rounds up to 2 beats or 1000 ms.
double QZEnvGraph::timeGridStep(double spanMs, bool beats, float bpm) {
    double step = 0.0;
    if (beats) {
        const double msPerBeat = 60000.0 / std::max(double(bpm), 1.0);
        const double q = spanMs / msPerBeat / 5.0;
        double fraction = 32.0;
        for (double f : kBeatFractions) {
            if (f < q) continue;
            fraction = f;
            break;
        }
        step = msPerBeat * fraction;
    } else {
        const double d = spanMs / 5.0;
        // The power of ten at or below the wanted step, which leaves r between 1 and 10 for
        // ordinary spans. A span of 900 ms wants 180, so p = 100, r = 1.8 and the step is 200 ms.
        const double p = std::pow(10.0, std::floor(std::log10(std::max(d, 0.001))));
        const double r = d / p;
        step = p * (r < 1.5 ? 1.0 : r < 3.5 ? 2.0 : r < 7.5 ? 5.0 : 10.0);
    }
    return std::max(step, 0.001);
}

// ---- Painting.

void QZEnvGraph::onPaint(DrawList* list, const PaintProps&, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> g = graphRect();
    if (g.w <= 4 || g.h <= 4) return;
    const float k = mainScale(g);
    const EnvelopePoints pts = computePoints(g, attackMs, holdMs, decayMs, sustainLevel, releaseMs, k);
    paintGrid(*list, g, k);
    const jx::RectT<int32_t> p = getPaddingRect();
    // The clip is as wide as the graph but as tall as the padding rect: a zoomed envelope is cut
    // at the sides, while dots at level 1 may reach above the graph's top edge.
    list->pushRoundedClip(float(g.x), float(p.y), float(g.w), float(p.h), 0.0f, 0.0f, 0.0f, 0.0f);
    paintEnvelope(*list, g, pts);
    paintMarkers(*list, g, pts);
    list->popRoundedClip();
    // Drawn after the clip is popped because the button extends past the graph's right edge.
    paintLock(*list);
    if (!fitToWidth) paintZoomChevrons(*list);
}

void QZEnvGraph::paintGrid(DrawList& list, const jx::RectT<int32_t>& g, float k) const {
    const double kk = std::max(double(k), 1e-6);
    const double spanMs = double(g.w) / kk;
    const double msPerBeat = 60000.0 / std::max(double(tempoBpm), 1.0);
    const double step = timeGridStep(spanMs, tempoGrid, tempoBpm);
    Font* font = toolkitContext()->fonts.getFont(resolvedFont,
                                                 FontRegistry::kFallBackToDefault | FontRegistry::kCreate);
    const TextDrawParams text(font, textColor, kEnvLabelFlags);
    const float labelY = float(g.y + g.h) + scaled(1.0f);
    const float labelGap = scaled(4.0f);
    if (spanMs > step) {
        // Far enough left that the first label always passes the overlap test.
        double lastRight = -1e9;
        // At most one line per pixel, whatever tempo or span the owner set.
        int32_t lines = 0;
        for (double t = step; t < spanMs && lines <= g.w; t += step, ++lines) {
            const double x = double(g.x) + t * kk;
            list.fillRect(float(x), float(g.y), 1.0f, float(g.h), gridColor);
            // Without a font the grid lines are still drawn; only the labels are left out.
            if (!font) continue;
            char label[24];
            if (tempoGrid)
                std::snprintf(label, sizeof(label), "%g", t / msPerBeat);
            else if (t >= 1000.0)
                std::snprintf(label, sizeof(label), "%g s", t / 1000.0);
            else
                std::snprintf(label, sizeof(label), "%g ms", t);
            const double width = measureText(text, label);
            // The label is measured as centred on its line. A label that would crowd the last one
            // drawn is dropped, and lastRight then stays as it was, so the next label is compared
            // with one that is really on screen.
            if (x - width / 2.0 < lastRight + labelGap) continue;
            drawText(list, text, float(x), labelY, label);
            lastRight = x + width / 2.0;
        }
    }
    if (font && tempoGrid)
        drawText(list, TextDrawParams(font, textColor, kEnvUnitFlags), float(g.x + 1), labelY, "beats");
    // Gives back the font obtained above, once the last text that uses it has been drawn.
    if (font) GlyphRunSource::release(font);
}

void QZEnvGraph::paintEnvelope(DrawList& list, const jx::RectT<int32_t>&, const EnvelopePoints& pts) const {
    const float ghostWidth = strokeWidth(0.7f * lineWidth);
    // Ghosts go first so that the live envelope covers them. They use the live scale, not one
    // fitted to their own length, so that their times can be compared on the same axis.
    for (int32_t i = 0; i < std::clamp(ghostCount, 0, kMaxGhosts); ++i) {
        const EnvelopeShape& s = ghosts[i];
        const EnvelopePoints gp = computePoints(graphRect(), s.attackMs, s.holdMs, s.decayMs, s.sustainLevel,
                                                s.releaseMs, pts.scale);
        list.beginPath();
        addEnvelopePath(list, gp, curveExponent(s.attackCurve), curveExponent(s.decayCurve),
                        curveExponent(s.releaseCurve));
        list.stroke(ghostColor, ghostWidth, kEnvStrokeFlags);
    }
    const float a = curveExponent(attackCurve), d = curveExponent(decayCurve),
                r = curveExponent(releaseCurve);
    list.beginPath();
    addEnvelopePath(list, pts, a, d, r);
    // Closing joins the release end straight to the start point, so the lower edge of the fill
    // slopes when the two levels differ.
    list.closePath();
    list.fill(fillColor, kEnvShapeFillFlags);
    // The path is built again and left open, so the stroke doesn't draw that closing edge.
    list.beginPath();
    addEnvelopePath(list, pts, a, d, r);
    list.stroke(curveColor, strokeWidth(lineWidth), kEnvStrokeFlags);
    const float dot = scaled(3.4f);
    for (int32_t i : {1, 3, 5}) {
        list.beginPath();
        list.circle(pts.p[i].x, pts.p[i].y, dot);
        list.fill(handleColor, kEnvFillFlags);
    }
    const jx::Vec2T<float> handles[3] = {handleCentre(pts.p[0], pts.p[1], a),
                                         handleCentre(pts.p[2], pts.p[3], d),
                                         handleCentre(pts.p[4], pts.p[5], r)};
    for (const jx::Vec2T<float>& h : handles) {
        list.beginPath();
        list.circle(h.x, h.y, scaled(2.9f));
        list.stroke(handleColor, scaled(1.3f), kEnvStrokeFlags);
    }
}

void QZEnvGraph::paintMarkers(DrawList& list, const jx::RectT<int32_t>& g, const EnvelopePoints& pts) const {
    // The marker colour with a quarter of its alpha: 0xFF becomes 0x3F.
    const uint32_t halo = (markerColor & 0x00ffffffu) | ((markerColor >> 24) >> 2) << 24;
    for (int32_t i = 0; i < std::clamp(markerCount, 0, kMaxMarkers); ++i) {
        const EnvelopeMarker& m = markers[i];
        // Maps a stage to the pair of points it runs between: attack, decay, sustain, then release
        // for 3 and above. The hold has no stage of its own. Sustain has no width, so its marker
        // stays at one x whatever its position.
        const int32_t from = m.stage <= 0 ? 0 : m.stage == 1 ? 2 : m.stage == 2 ? 3 : 4;
        const int32_t to = m.stage <= 0 ? 1 : m.stage == 1 ? 3 : m.stage == 2 ? 4 : 5;
        const jx::Vec2T<float> a = pts.p[from], b = pts.p[to];
        const float x = a.x + unitLevel(m.position) * (b.x - a.x);
        // The height comes from the marker's own level, not from the drawn curve, so a marker can
        // sit off the line.
        const float y = float(g.y) + (1.0f - unitLevel(m.level)) * float(g.h);
        list.beginPath();
        list.circle(x, y, scaled(5.2f));
        list.fill(halo, kEnvFillFlags);
        list.beginPath();
        list.circle(x, y, scaled(2.6f));
        list.fill(markerColor, kEnvFillFlags);
    }
}

void QZEnvGraph::paintLock(DrawList& list) const {
    const jx::RectT<int32_t> l = lockButtonRect();
    const float s = float(l.w);
    const float cx = float(l.x) + s / 2.0f;
    const float bw = 0.78f * s, bh = 0.52f * s;
    const float left = cx - bw / 2.0f, top = float(l.y) + s - bh;
    const float radius = 0.34f * bw;
    const float width = scaled(1.1f);
    list.beginPath();
    for (int32_t j = 0; j <= 8; ++j) {
        // Sweeps from pi to 2 pi. As y grows downwards, the sine's negative values arch above the
        // body: j = 4 gives the top point, one radius over it.
        const double angle = (1.0 + j / 8.0) * std::numbers::pi;
        const float x = cx + radius * float(std::cos(angle)), y = top + radius * float(std::sin(angle));
        if (j == 0)
            list.moveTo(x, y);
        else
            list.lineTo(x, y);
    }
    list.stroke(textColor, width, kEnvStrokeFlags);
    list.beginPath();
    list.roundedRect(left, top, bw, bh, scaled(1.3f));
    // A filled body means the view is fitted to the width; an outline means it can be zoomed.
    if (fitToWidth)
        list.fill(textColor, kEnvFillFlags);
    else
        list.stroke(textColor, width, kEnvStrokeFlags);
}

void QZEnvGraph::paintZoomChevrons(DrawList& list) const {
    const jx::RectT<int32_t> z = zoomStripRect();
    const float cx = float(z.x) + float(z.w) / 2.0f, hw = 0.28f * float(z.w);
    const float y1 = float(z.y) + 0.16f * float(z.h), y2 = float(z.y) + 0.84f * float(z.h);
    const float width = scaled(1.1f);
    list.beginPath();
    list.moveTo(cx - hw, y1 + hw);
    list.lineTo(cx, y1);
    list.lineTo(cx + hw, y1 + hw);
    list.stroke(textColor, width, kEnvStrokeFlags);
    list.beginPath();
    list.moveTo(cx - hw, y2 - hw);
    list.lineTo(cx, y2);
    list.lineTo(cx + hw, y2 - hw);
    list.stroke(textColor, width, kEnvStrokeFlags);
}

// ---- Input.

int32_t QZEnvGraph::hitTest(jx::Vec2T<int32_t> point, bool flag) {
    // Each hit the base class reports becomes WidgetOnly; a miss stays a miss.
    return QZWidget::hitTest(point, flag) != HitCode::Miss ? HitCode::WidgetOnly : HitCode::Miss;
}

// Returns a reference so that a drag can write through it. Indices other than 0 and 1 select the
// release curve.
float& QZEnvGraph::curveOf(int32_t index) {
    return index == 0 ? attackCurve : index == 1 ? decayCurve : releaseCurve;
}

// Opens or closes the gesture for each parameter the node moves. Decay end and release end carry a
// time and a level, so both get a pair; the set must match what onDragMove reports.
void QZEnvGraph::notifyNodeGesture(int32_t node, bool begin) {
    if (!onParamGesture) return;
    switch (node) {
    case 0:
        onParamGesture(Attack, begin);
        break;
    case 1:
        onParamGesture(Decay, begin);
        onParamGesture(Sustain, begin);
        break;
    case 2:
        onParamGesture(Release, begin);
        onParamGesture(EndLevel, begin);
        break;
    case 3:
        onParamGesture(StartLevel, begin);
        break;
    default:
        break;
    }
}

bool QZEnvGraph::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::ContextMenu && event.target == this) {
        openContextMenu(event);
        return true;
    }
    // Menu choices come back as clicks whose target ID is the one given to popupContextMenu in
    // openContextMenu.
    if (event.type == EventType::Click && event.getTargetID() == jx::hashId("popupmenu")) {
        if (event.id == jx::hashId("env-grid")) {
            tempoGrid = !tempoGrid;
            invalidatePaint();
            return true;
        }
        if (event.id == jx::hashId("env-menu-toggle") && onMenuToggle) {
            onMenuToggle();
            return true;
        }
        return QZWidget::onEvent(event);
    }
    const float x = float(event.x), y = float(event.y);
    if (isGraphPress(event)) return onPress(x, y) || QZWidget::onEvent(event);
    // Moves count only while this widget holds the pointer; otherwise they go on to the base
    // class.
    if (isGraphMove(event) && isPointerCapturedBy(this, event) && onDragMove(x, y)) return true;
    if (isGraphRelease(event) && onRelease()) return true;
    return QZWidget::onEvent(event);
}

// Tests nodes first, then curve handles, lock and zoom strip. The order matters because these
// areas can overlap: a release end near the top right corner lies within reach of the lock button.
// At most one drag starts per press.
bool QZEnvGraph::onPress(float x, float y) {
    dragNode = hitTestNode(x, y);
    if (dragNode >= 0) {
        notifyNodeGesture(dragNode, true);
        return true;
    }
    const int32_t handle = hitTestCurveHandle(x, y);
    if (handle >= 0) {
        dragCurve = handle;
        dragStartY = y;
        // The value and y at the press are kept so that the drag is measured from them; grabbing a
        // handle off its centre causes no jump.
        dragStartCurve = curveOf(handle);
        if (onCurveGesture) onCurveGesture(handle, true);
        return true;
    }
    if (insideRect(lockButtonRect(), x, y)) {
        fitToWidth = !fitToWidth;
        // Fitting resets the zoom, so the next unlock starts with the whole envelope in view.
        if (fitToWidth) zoom = 1.0f;
        invalidatePaint();
        return true;
    }
    if (!fitToWidth && insideRect(zoomStripRect(), x, y)) {
        zoomDragging = true;
        zoomDragStartY = y;
        zoomDragStartZoom = zoom;
        return true;
    }
    return false;
}

bool QZEnvGraph::onDragMove(float x, float y) {
    const jx::RectT<int32_t> g = graphRect();
    const float h = float(std::max(g.h, 1));
    if (zoomDragging) {
        // Exponential in the distance from the press: a drag up by the full graph height
        // multiplies the starting zoom by 8, half the height by about 2.8.
        zoom = std::clamp(zoomDragStartZoom * float(std::pow(8.0, double(zoomDragStartY - y) / double(h))),
                          1.0f, 200.0f);
        invalidatePaint();
        return true;
    }
    // The points are those before this move. While fitted, a changed time also changes the scale,
    // so they must be computed afresh for each move.
    const EnvelopePoints pts = mainPoints();
    if (dragNode >= 0) {
        const float k = std::max(pts.scale, 1e-6f);
        const float level = std::clamp(1.0f - (y - float(g.y)) / h, 0.0f, 1.0f);
        auto notify = [this](int32_t index, float value) {
            if (onParamChanged) onParamChanged(index, value);
        };
        switch (dragNode) {
        case 0:
            // Time is the distance from the stage's own start divided by pixels per millisecond:
            // 50 pixels at 0.5 is 100 ms. std::clamp requires each range's min not to exceed its
            // max.
            attackMs = std::clamp((x - pts.p[0].x) / k, attackRange.min, attackRange.max);
            notify(Attack, attackMs);
            break;
        case 1:
            decayMs = std::clamp((x - pts.p[2].x) / k, decayRange.min, decayRange.max);
            // Both members are stored before either notification, so a callback that reads the
            // widget sees a matching pair.
            sustainLevel = level;
            notify(Decay, decayMs);
            notify(Sustain, sustainLevel);
            break;
        case 2:
            releaseMs = std::clamp((x - pts.p[4].x) / k, releaseRange.min, releaseRange.max);
            endLevel = level;
            notify(Release, releaseMs);
            notify(EndLevel, endLevel);
            break;
        default:
            startLevel = level;
            notify(StartLevel, startLevel);
            break;
        }
        invalidatePaint();
        return true;
    }
    if (dragCurve >= 0) {
        const int32_t from = dragCurve == 0 ? 0 : dragCurve == 1 ? 2 : 4;
        // Positive curvature bows a rising segment up but a falling one down. Flipping the sign
        // for falling or level segments makes the handle follow the pointer.
        const float sign = pts.p[from + 1].y < pts.p[from].y ? 1.0f : -1.0f;
        // Dragging up a quarter of the height adds 0.25 * 1.6 = 0.4 on a rising segment and
        // subtracts it on a falling one.
        const float value = std::clamp(dragStartCurve + (dragStartY - y) * sign / h * 1.6f, -1.0f, 1.0f);
        curveOf(dragCurve) = value;
        if (onCurveChanged) onCurveChanged(dragCurve, value);
        invalidatePaint();
        return true;
    }
    return false;
}

bool QZEnvGraph::onRelease() {
    // Zoom is view state rather than a parameter, so its drag ends without a gesture callback.
    if (zoomDragging) {
        zoomDragging = false;
        return true;
    }
    if (dragNode >= 0) {
        const int32_t node = dragNode;
        // The node's callbacks run while dragNode is still set, whereas the curve branch clears
        // dragCurve first and passes a copy.
        notifyNodeGesture(node, false);
        dragNode = -1;
        return true;
    }
    if (dragCurve >= 0) {
        const int32_t index = dragCurve;
        dragCurve = -1;
        if (onCurveGesture) onCurveGesture(index, false);
        return true;
    }
    return false;
}

// ---- Menu.

void QZEnvGraph::openContextMenu(const WidgetEvent& event) {
    constexpr uint32_t kCheckMark = ItemFlags::kCheckKind1;
    const QZID gridId = jx::hashId("env-grid"), toggleId = jx::hashId("env-menu-toggle");
    // The items are built only while the menu is empty, so menuToggleText has to be set before the
    // first opening.
    if (menuSource.childCount(menuSource.rootIndex()) == 0) {
        menuSource.appendItem(new MenuItem(jx::ImmutableString("Tempo Grid"), gridId, kCheckMark));
        if (menuToggleText.length() > 0)
            menuSource.appendItem(new MenuItem(menuToggleText, toggleId, kCheckMark));
    }
    // Check marks are refreshed at each opening, since the items persist while tempoGrid and the
    // owner's state may change in between.
    if (const ItemIndex grid = menuSource.findChildById(gridId); grid.isValid())
        menuSource.setItemFlags(grid, ItemFlags::kChecked, tempoGrid);
    if (const ItemIndex toggle = menuSource.findChildById(toggleId); toggle.isValid())
        menuSource.setItemFlags(toggle, ItemFlags::kChecked, menuToggleState ? menuToggleState() : false);
    QZMenuWindow::popupContextMenu(event.target ? event.target : this, jx::hashId("popupmenu"), &menuSource,
                                   {event.x, event.y});
}

} // namespace qz
