// The ruler: unit conversion, range setters, painting of ticks and time labels, and drag zoom and pan.
#include "qz/widgets/QZRuler.h"

#include "jx/Hash.h"
#include "qz/base/QZNode.h"
#include "qz/core/DpiScaling.h"
#include "qz/core/InflateContext.h"
#include "qz/core/PaintProps.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/properties/ResourceKeys.h"
#include "qz/text/Font.h"
#include "qz/text/FontRegistry.h"
#include "qz/text/TextDrawParams.h"
#include "qz/text/TextLayout.h"
#include "qz/widgets/ChangedEvent.h"
#include "qz/widgets/RulerScale.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string_view>

namespace qz {

namespace {

// Maps the visible part of a value range onto a strip of pixels, paints ticks and time labels for
// it, and lets drags zoom and pan it. View and full range are kept in ruler units, which are
// logarithmic for frequency and MIDI notes while the log scale is on. A drag runs from onEvent
// through dragZoomPan to applyZoomPan, which holds the view inside the full range, stores it and
// sends Changed; the range setters store without sending. Painting reads the stored view and draws
// no ticks or labels when it is empty.
constexpr double kMinSpan = 0.00000001;
constexpr double kMinZoomSpan = 1e-10;
constexpr double kZoomPixelsPerRange = 250.0;
constexpr double kA4 = 440.0;
constexpr double kOctaveOffset = 5.75;
constexpr double kA4Note = 69.0;
constexpr int32_t kTickLengths[3] = {2, 3, 5}; // small, medium, large
constexpr float kTickAlphas[3] = {0.5f, 0.5f, 0.7f};
// The resource names of RulerType, by value.
constexpr std::string_view kRulerTypeNames[] = {"pixels", "time", "frequency", "midinote", "custom"};
constexpr double kLabelOffsetX = 8.0;
constexpr double kLabelOffsetY = 3.0;
constexpr uint32_t kLabelFlags = TextDrawParams::kAlignLeft | TextDrawParams::kLineBoxTop;
constexpr size_t kLabelChars = 64;

// Scales only the top byte and leaves the colour bits alone: alpha 255 at 0.5 gives 127.5, rounded
// to 128. The cap keeps a factor above 1 from spilling out of the byte.
uint32_t scaleAlpha(uint32_t argb, float factor) {
    const uint32_t a = uint32_t(std::lround(float(argb >> 24) * factor));
    return (argb & 0x00FFFFFFu) | (std::min(a, 255u) << 24);
}

int32_t scaled(double v, double k) {
    return int32_t(std::lround(v * k));
}

} // namespace

QZRuler::QZRuler() {
    addCssClass(jx::hashId("window-background"));
}

double QZRuler::dpiRatio() const {
    return double(getScaleFactor());
}

// The floor keeps log2 finite for zero and negative input. With the log scale on, 880 Hz is one
// octave above 440, so it becomes 6.75 for Frequency and 81 for MidiNote; other types pass through
// unchanged.
double QZRuler::toRulerUnits(double natural) const {
    if (!logScale) return natural;
    const double hz = std::max(natural, kMinSpan);
    if (type == RulerType::Frequency) return std::log2(hz / kA4) + kOctaveOffset;
    if (type == RulerType::MidiNote) return 12.0 * std::log2(hz / kA4) + kA4Note;
    return natural;
}

// Inverse of toRulerUnits under the same type and log setting, except that input floored there
// comes back as kMinSpan.
double QZRuler::toNaturalUnits(double ruler) const {
    if (!logScale) return ruler;
    if (type == RulerType::Frequency) return kA4 * std::exp2(ruler - kOctaveOffset);
    if (type == RulerType::MidiNote) return kA4 * std::exp2((ruler - kA4Note) / 12.0);
    return ruler;
}

void QZRuler::storeView(double start, double end) {
    if (start == viewStart && end == viewEnd) return;
    viewStart = start;
    viewEnd = end;
    invalidatePaint();
}

// Converts with the type and log setting of the moment, so both must be set before the ranges.
void QZRuler::setRanges(double vs, double ve, double fs, double fe) {
    fullStart = toRulerUnits(fs);
    fullEnd = toRulerUnits(fe);
    storeView(toRulerUnits(vs), toRulerUnits(ve));
}

// Unlike setRanges this converts nothing: the view pair is in ruler units too.
double QZRuler::setFullRangeClampView(double vs, double ve, double fs, double fe, bool clamp) {
    fullStart = fs;
    fullEnd = fe;
    if (clamp) {
        // std::clamp needs its bounds in order, hence the min and max for a reversed full range.
        vs = std::clamp(vs, std::min(fs, fe), std::max(fs, fe));
        // The end is capped first and then raised, so the view never becomes empty: in a full
        // range of 0 to 10, a view of 8 to 12 becomes 8 to 10, while 12 to 15 becomes 10 to 10 +
        // kMinSpan.
        ve = std::max(std::min(ve, fe), vs + kMinSpan);
    }
    storeView(vs, ve);
    return viewEnd;
}

void QZRuler::setLogScale(bool on) {
    if (uint8_t(on) == logScale) return;
    // Both conversions read logScale, so the natural values must be taken before the flag flips;
    // setRanges then converts them back under the new setting.
    double vs = toNaturalUnits(viewStart), ve = toNaturalUnits(viewEnd);
    double fs = toNaturalUnits(fullStart), fe = toNaturalUnits(fullEnd);
    logScale = on ? 1 : 0;
    if (logScale) {
        // A logarithm needs positive values. The starts are raised first because the ends are
        // measured from them.
        vs = std::max(vs, kMinSpan);
        fs = std::max(fs, kMinSpan);
        ve = std::max(ve, vs + kMinSpan);
        fe = std::max(fe, fs + kMinSpan);
    }
    setRanges(vs, ve, fs, fe);
}

void QZRuler::setType(RulerType t) {
    if (t == type) return;
    type = t;
    invalidatePaint();
}

void QZRuler::setTicksAtBottom(bool on) {
    ticksAtBottom = on ? 1 : 0;
    invalidatePaint();
}

void QZRuler::onInflate(InflateContext& context) {
    QZNode* node = context.node;
    Logger* logger = context.logger;
    if (node) {
        const jx::ImmutableString name = node->getValueStringOrEmpty("type", logger);
        // The index is cast to RulerType, so the names must stay in the enum's order.
        for (size_t i = 0; i < std::size(kRulerTypeNames); ++i)
            if (name.view() == kRulerTypeNames[i]) setType(RulerType(i));
    }
    setTicksAtBottom(readBoolKey(node, "ticks-at-bottom", ticksAtBottom != 0, logger));
    QZWidget::onInflate(context);
}

void QZRuler::setAxis(int32_t a) {
    axis = a;
    invalidatePaint();
}

bool QZRuler::onEvent(const WidgetEvent& event) {
    if (event.target != this) return false;
    switch (event.type) {
    case EventType::MouseDown:
    case EventType::MouseUp:
    case EventType::TouchDown:
    case EventType::TouchUp:
        return true;
    case EventType::MouseMove:
        // Without the capture a mere hover would zoom and pan. Touch moves arrive at the case
        // below without this check.
        if (getCapturedWidget() != this) return false;
        [[fallthrough]];
    case EventType::TouchMove:
        dragZoomPan(double(event.extra[0]), double(event.extra[1]), double(event.x));
        return true;
    default:
        return false;
    }
}

void QZRuler::dragZoomPan(double dx, double dy, double x) {
    const double k = dpiRatio();
    const LogRange zoomRange{1.0, maxZoom};
    // Zoom is full span over view span: 100 over 25 is 4. The lower bound avoids dividing by an
    // empty view.
    const double z = std::fabs(fullEnd - fullStart) / std::max(viewEnd - viewStart, kMinZoomSpan);
    // Without room to zoom the zoom stays as it is, so that a pan keeps a view narrower than the full range.
    double next = z;
    if (maxZoom > 1.0) {
        // The drag is added to the zoom's place in the logarithmic range, not to the zoom itself.
        // At a DPI ratio of 2 it takes 500 pixels instead of 250 to move that place by 1.
        next = logRangeMap(zoomRange, logRangeUnmap(zoomRange, z) + dy / (kZoomPixelsPerRange * k));
        next = next > maxZoom ? maxZoom : std::max(next, 1.0);
    }
    const double pan = noPan ? 0.0 : dx;
    if (next == z && pan == 0.0) return;
    const double w = rect.w < 2 ? 1.0 : double(rect.w);
    // The anchor is where the pointer was before this pan: x = 110, pan = 10 and w = 200 give a
    // fraction of 0.5, and the 10 pixels are applied afterwards.
    applyZoomPan(next, (x - pan) / w, pan);
}

void QZRuler::applyZoomPan(double z, double b, double c) {
    // The value under the anchor, which the zoom holds in place. For a view and full range of 0 to
    // 100, z = 2 and b = 0.25 it is 25; the new span is 50 and the view 12.5 to 62.5, where 25 is
    // again a quarter of the way in.
    const double a = viewStart + (viewEnd - viewStart) * b;
    const double current = std::fabs(fullEnd - fullStart) / std::max(viewEnd - viewStart, kMinZoomSpan);
    // An unchanged zoom keeps the span exactly rather than recomputing it through a division.
    const double s = z == current ? viewEnd - viewStart
                                  : (fullEnd - fullStart) / std::clamp(z, 1.0, std::max(maxZoom, 1.0));
    double start = a - s * b;
    double end = 0.0;
    if (start >= fullStart) {
        end = a + (1.0 - b) * s;
        // Past either end the view slides back with its span unchanged, so the anchor gives way
        // rather than the zoom.
        if (end > fullEnd) {
            end = fullEnd;
            start = fullEnd - s;
        }
    } else {
        start = fullStart;
        end = fullStart + s;
    }
    // Pixels to ruler units: a span of 50 on 200 pixels moves by 2.5 for c = 10. It is subtracted,
    // so the content follows the pointer.
    const double d = (end - start) * c / std::max(double(rect.w), 1.0);
    start -= d;
    end -= d;
    // The overshoot is moved to the other end to keep the span: -2.5 to 47.5 becomes 0 to 50.
    if (start < fullStart) {
        end += fullStart - start;
        start = fullStart;
    } else if (end > fullEnd) {
        start -= end - fullEnd;
        end = fullEnd;
    }
    // A pan against the edge of the full range ends here, so listeners hear only of real changes.
    if (start == viewStart && end == viewEnd) return;
    storeView(start, end);
    sendChanged(this, false);
}

void QZRuler::drawTick(RulerTicks& ticks, const jx::RectT<int32_t>& r, int kind, double position) const {
    const jx::RectT<int32_t>& g = ticks.rects[kind];
    // To the nearest pixel: a tick computed a hair below its whole pixel still lands on it.
    // Held inside the int range: a far-off tick (a low frequency on a narrow high view) is merely clipped.
    constexpr double kFar = 1e9;
    const int32_t p = int32_t(std::floor(std::clamp(position, -kFar, kFar) + 0.5));
    jx::RectT<int32_t> t{};
    if (axis == 0) {
        // The far-edge position leaves one pixel free: a 5 pixel tick in a strip of height 20
        // starts at 14 and covers rows 14 to 18. On the other axis ticksAtBottom means the right
        // edge.
        t = {p, ticksAtBottom ? r.y + r.h - g.h - 1 : r.y, g.w, g.h};
    } else {
        t = {ticksAtBottom ? r.x + r.w - g.w - 1 : r.x, p, g.w, g.h};
    }
    ticks.list->fillRectI(t, ticks.colors[kind]);
}

void QZRuler::paintPixelTicks(RulerTicks& ticks, const jx::RectT<int32_t>& r, bool time) const {
    const double k = dpiRatio();
    // Time ticks run along x whatever the axis; pixel ticks follow the axis.
    const bool alongY = !time && axis != 0;
    const double origin = alongY ? r.y : r.x;
    const int32_t extent = std::max(alongY ? r.h : r.w, 1);
    const RulerSteps steps = time ? rulerTimeTickSteps(viewStart, viewEnd, origin, extent, k)
                                  : rulerPixelSteps(viewStart, viewEnd, origin, extent, k);
    if (!steps.valid()) return;
    steps.forEach([&](int64_t j, double, double p) {
        drawTick(ticks, r, int(rulerKindOfIndex(steps.first + double(j))), p);
    });
}

void QZRuler::paintLogTicks(RulerTicks& ticks, const jx::RectT<int32_t>& r) const {
    const int32_t n = std::max(r.w, 1);
    const double span = viewEnd - viewStart;
    forEachRulerLogFrequency(toNaturalUnits(viewEnd), int64_t(n) + 1, [&](double hz, RulerTickKind kind) {
        // For a Frequency view of 5.75 to 7.75 on 200 pixels, 880 Hz is 6.75 and lands at 100. The
        // division relies on onPaint calling this only for a view that is not empty.
        const double p = double(r.x) + (toRulerUnits(hz) - viewStart) * double(n) / span;
        // Ticks left of the strip still pass and are cut by the clip set in onPaint.
        if (std::isfinite(p) && p < double(r.x + n)) drawTick(ticks, r, int(kind), p);
    });
}

void QZRuler::paintTimeLabels(DrawList* list, const jx::RectT<int32_t>& r, const PaintProps& props) const {
    const double k = dpiRatio();
    const RulerSteps steps = rulerTimeLabelSteps(viewStart, viewEnd, r.x, std::max(r.w, 1), k);
    if (!steps.valid()) return;
    FontRegistry* registry = fontRegistry();
    Font* font =
        registry ? registry->getFont(resolvedFont, FontRegistry::kCreate | FontRegistry::kFallBackToDefault |
                                                       FontRegistry::kDummyLastResort)
                 : nullptr;
    const TextDrawParams params(font, props.textColor, kLabelFlags);
    Font::release(font);
    const double dx = double(scaled(kLabelOffsetX, k));
    const float y = float(r.y + scaled(kLabelOffsetY, k));
    steps.forEach([&](int64_t, double value, double p) {
        char text[kLabelChars];
        const size_t length = formatRulerTime(value, steps.step, text, sizeof text);
        if (length == 0) return;
        // Rounding before the whole-pixel offset keeps the label's x whole: at ratio 1, 99.6
        // becomes 100 + 8 = 108.
        drawText(*list, params, float(std::nearbyint(p) + dx), y, std::string_view(text, length));
    });
}

void QZRuler::onPaint(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>&) {
    const jx::RectT<int32_t> r = getPaddingRect();
    const double k = dpiRatio();
    // The save is paired with the restore at the end, so an early return in between would leave
    // the clip in force for later drawing.
    list->save();
    list->intersectClipI(r);
    if (viewStart < viewEnd) {
        RulerTicks ticks;
        ticks.list = list;
        ticks.axis = axis;
        const int32_t thickness = scaled(1.0, k);
        for (int kind = 0; kind < 3; ++kind) {
            // Rounded to whole pixels, halves away from zero: at ratio 1.5 the lengths 2, 3 and 5
            // become 3, 5 and 8.
            const int32_t length = scaled(kTickLengths[kind], k);
            ticks.rects[kind] = axis == 0 ? jx::RectT<int32_t>{0, 0, thickness, length}
                                          : jx::RectT<int32_t>{0, 0, length, thickness};
            // The paint properties carry one foreground colour, the text colour the style hands down;
            // the ticks are drawn in it, as the labels are.
            ticks.colors[kind] = scaleAlpha(props.textColor, kTickAlphas[kind]);
        }
        switch (type) {
        case RulerType::Pixels:
            paintPixelTicks(ticks, r, false);
            break;
        case RulerType::Time:
            paintPixelTicks(ticks, r, true);
            break;
        case RulerType::Frequency:
            if (logScale) paintLogTicks(ticks, r);
            break;
        case RulerType::Custom:
            drawCustomTicks(ticks, r);
            break;
        case RulerType::MidiNote:
            break;
        }
        // Labels come after the ticks so that they are drawn over them.
        if (type == RulerType::Time) paintTimeLabels(list, r, props);
        if (type == RulerType::Custom) drawCustomLabels(list, r, props);
    }
    list->restore();
}

} // namespace qz
