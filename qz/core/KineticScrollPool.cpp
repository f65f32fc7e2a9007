// The kinetic-scroll states: drag with rubber band, release speed, fling curve, spring back, smoothed
// animated scrolling and zoom, touch-pad gestures, scroll into view; and the pool that steps them.
#include "qz/core/KineticScrollPool.h"

#include "qz/core/DpiScaling.h"
#include "qz/core/ToolkitContext.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetScrolling.h"
#include "qz/core/WidgetServices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz {

namespace {

using Delta = jx::Vec2T<int64_t>;

// Half away from zero, saturated to 64 bits; NaN gives 0.
int64_t roundToInt64(double v) {
    // NaN has to be caught first: it fails both range tests below, and converting it to an integer
    // is undefined.
    if (std::isnan(v)) return 0;
    const double r = std::round(v);
    // As a double this literal is 2^63, the first value that no longer fits, hence >= and not >.
    if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(r);
}

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// A sum can only overflow when both operands have the same sign, so the sign of b tells which end
// to saturate to.
int64_t addInt64(int64_t a, int64_t b) {
    int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r)) return r;
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Subtracting a negative b can only overflow upward and a positive b only downward, so the limits
// are swapped against addInt64.
int64_t subInt64(int64_t a, int64_t b) {
    int64_t r = 0;
    if (!__builtin_sub_overflow(a, b, &r)) return r;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The result is signed: with a range of 0 to 100, position -30 gives -30, 120 gives 20, and 60
// gives 0.
int64_t overscrollOf(int64_t minimum, int64_t maximum, int64_t position) {
    if (position < minimum) return subInt64(position, minimum);
    if (position > maximum) return subInt64(position, maximum);
    return 0;
}

// The UI context's time: the sum of its (time-scaled) frame deltas, so that motion follows the frames.
double kineticNow() {
    const UIContext* context = currentUIContext();
    return context ? context->now : 0.0;
}

double finiteOr0(double v) {
    return std::isfinite(v) ? v : 0.0;
}

struct AxisInfo {
    int64_t minimum, maximum, position;
};
AxisInfo axisX(const ScrollInfo& info) {
    return {info.minX, info.maxX, info.x};
}
AxisInfo axisY(const ScrollInfo& info) {
    return {info.minY, info.maxY, info.y};
}

// The fitted fling parameters (A, B, C) at ln(speed).
struct FlingRow {
    double L, A, B, C;
};
// Rows must stay in ascending order of L, since initFlingCurve searches them upward and divides by
// the difference of neighbours.
constexpr FlingRow kFlingRows[] = {
    {6.15, 7.073, 1.788, 0.949}, {8.15, 5.339, 1.194, 1.048}, {8.96, 4.822, 1.335, 0.798},
    {9.23, 4.248, 1.47, 0.765},  {9.47, 3.85, 1.499, 0.691},
};

// The two decay rates of the spring, per second. The factor in initSpring is 1 / (R1 - R2), so it
// must change together with either of them.
constexpr double kSpringR1 = -33.68873032765816;
constexpr double kSpringR2 = -7.420879254530768;

} // namespace

// Turns a raw pull r into the smaller offset shown, for a view of extent e. With e = 600, a pull
// of 300 gives c = 0.5 and 104 * (1 - 0.125) = 91, and a pull of 600 gives 104. Beyond three
// extents the offset stops growing.
double rubberBandOffset(double r, double e) {
    e = std::max(e, 1.0);
    const double c = std::clamp(std::fabs(r) / e, 0.0, 3.0);
    const double k = 1.0 - c;
    const double sign = r < 0 ? -1.0 : r > 0 ? 1.0 : 0.0;
    return sign * 0.17333333333333334 * e * (1.0 - k * k * k);
}

double rubberBandInverse(double d, double e) {
    e = std::max(e, 1.0);
    const double k = std::max(1.0 - std::fabs(d) * 5.769230769230768 / e, -8.0);
    const double sign = d < 0 ? -1.0 : d > 0 ? 1.0 : 0.0;
    return sign * e * (1.0 - std::cbrt(k));
}

// Prepares a fling whose speed is u0 * exp(-A * t^B). The curve works in units without the DPI
// ratio, and step() and speed() multiply the ratio back in. A start speed below one unit per
// second gives a curve that is finished from the outset.
void initFlingCurve(FlingCurve& curve, double start, double velocity, double dpiRatio) {
    curve.direction = velocity >= 0 ? 1.0 : -1.0;
    curve.dpiRatio = std::max(dpiRatio, 1.0);
    curve.start = curve.position = start;
    curve.t = curve.tPrev = curve.travelled = 0.0;
    curve.finished = false;
    const double s = std::fabs(velocity) / curve.dpiRatio;
    if (!(s >= 1.0)) { // also NaN
        curve.finished = true;
        curve.T = 0.0;
        return;
    }
    const double L = std::log(s);
    FlingRow p = kFlingRows[0];
    // Speeds outside the table use the nearest end row unchanged, so the parameters are not
    // extrapolated.
    if (L >= kFlingRows[4].L) {
        p = kFlingRows[4];
    } else if (L > kFlingRows[0].L) {
        for (int i = 0; i < 4; ++i) {
            const FlingRow& a = kFlingRows[i];
            const FlingRow& b = kFlingRows[i + 1];
            if (L > b.L) continue;
            // At speed 1000, L is 6.908 and f is 0.379 between the first two rows, giving A =
            // 6.416 and B = 1.563. With u0 near 986 the fling lasts about 1.05 s.
            const double f = (L - a.L) / (b.L - a.L);
            p = {L, a.A + (b.A - a.A) * f, a.B + (b.B - a.B) * f, a.C + (b.C - a.C) * f};
            break;
        }
    }
    curve.A = p.A;
    curve.B = p.B;
    curve.u0 = p.C * s;
    // T solves u0 * exp(-A * T^B) = 1, the moment the speed has fallen to one unit per second. The
    // max keeps the logarithm from going negative; T is then 0 and the first step ends the fling.
    curve.T = std::pow(std::log(std::max(curve.u0, 1.0)) / curve.A, 1.0 / curve.B);
}

double FlingCurve::step(double dt) {
    if (finished) return 0.0;
    tPrev = t;
    t += dt;
    // The last step is cut at T, so a long frame adds just the remaining distance.
    if (t >= T) {
        t = T;
        finished = true;
    }
    // Two-point Gauss-Legendre over [tPrev, t].
    const double m = (tPrev + t) / 2.0;
    // The factor is 1 / (2 * sqrt(3)). It keeps both sample times inside the interval, so pow gets
    // no negative base even when the step starts at 0.
    const double h = (t - tPrev) * 0.2886751346;
    const double d = (std::exp(-A * std::pow(m - h, B)) + std::exp(-A * std::pow(m + h, B))) * u0 *
                     ((t - tPrev) * 0.5 * direction) * dpiRatio;
    travelled += d;
    position = start + travelled;
    return d;
}

// The speed at the current t, with sign and DPI ratio. startBounce hands it to the spring, so the
// content crosses the edge at the speed the fling still had.
double FlingCurve::speed() const {
    return std::exp(-A * std::pow(t, B)) * direction * u0 * dpiRatio;
}

// Solves x(t) = c1 * exp(r1 * t) + c2 * exp(r2 * t) for the given displacement and velocity at t =
// 0. A displacement of 100 at rest gives c1 = -28.25 and c2 = 128.25. timeScale and belowMin are
// not touched here; callers set them on a fresh spring.
void initSpring(OverscrollSpring& spring, double displacement, double velocity, double threshold) {
    spring.threshold = std::max(threshold, 0.5);
    spring.t = 0.0;
    spring.done = false;
    spring.r1 = kSpringR1;
    spring.r2 = kSpringR2;
    spring.c1 =
        (std::clamp(finiteOr0(velocity), -5000.0, 5000.0) - displacement * kSpringR2) * -0.03806934938134405;
    spring.c2 = displacement - spring.c1;
}

double OverscrollSpring::step(double dt) {
    if (done) return 0.0;
    t += dt * timeScale;
    const double x = c2 * std::exp(r2 * t) + c1 * std::exp(r1 * t);
    // Written as a negation so that NaN ends the spring too. Returning exactly 0 puts the content
    // on the edge. Time advances before this test, so a bounce, which starts at displacement 0, is
    // first judged on a later value.
    if (!(std::fabs(x) >= threshold)) {
        done = true;
        return 0.0;
    }
    return x;
}

// A second-order low-pass filter run in eight substeps per frame, carrying its state in s1 and s2
// between calls. Because that state survives a change of target, the motion bends toward the new
// target instead of restarting.
double SmoothingFilter::step(double target, double dt) {
    if (firstStep) {
        firstStep = false;
        // The first step assumes 1/240 s whatever the frame delta was, so a long frame before the
        // start causes no jump.
        dt = 0.004166666666666667;
    }
    // The cap of 0.47 keeps the tangent's argument below pi / 2, where it would blow up. It takes
    // hold for frames longer than 0.188 s.
    const double g = std::tan(3.141592653589793 * std::min(dt * 20.0 * 0.125, 0.47));
    double lp = 0.0;
    for (int i = 0; i < 8; ++i) {
        const double e = target - base;
        const double hp = (e - (1.0 + g) * s1 - s2) / (1.0 + g * (1.0 + g));
        const double bp = g * hp + s1;
        lp = g * bp + s2;
        s1 = 2.0 * g * hp + s1;
        s2 = 2.0 * g * bp + s2;
    }
    return lp + base;
}

// A ring buffer: sampleIndex is the next place to write, so a full ring loses its oldest sample.
// sampleCount keeps counting past the capacity, which is why estimateVelocity limits it.
void KineticAxis::addSample(double dt, double delta) noexcept {
    samples[sampleIndex] = {dt, delta};
    sampleIndex = (sampleIndex + 1) % kSamples;
    ++sampleCount;
}

// Besides returning the release speed, this records the axis's overscroll. Outside the range it
// prepares the spring that leads back and returns 0, because the spring and not a fling moves such
// an axis. Call it before startFling, which relies on the overscrolled flag.
double estimateVelocity(KineticAxis& axis, int64_t minimum, int64_t maximum, int64_t position,
                        double dpiRatio, double timeScale) {
    const int64_t overscroll = overscrollOf(minimum, maximum, position);
    axis.rawOverscroll = clampToInt32(overscroll);
    axis.overscrolled = overscroll != 0;
    if (axis.overscrolled) {
        axis.spring = OverscrollSpring{};
        axis.spring.timeScale = timeScale;
        axis.spring.belowMin = overscroll < 0;
        initSpring(axis.spring, double(overscroll), 0.0, dpiRatio);
        return 0.0;
    }
    const uint32_t n = std::min(axis.sampleCount, KineticAxis::kSamples);
    double T = 0.0, D = 0.0, peak = 0.0;
    const KineticSample* newer = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const KineticSample& s =
            axis.samples[(axis.sampleIndex + KineticAxis::kSamples - 1 - i) % KineticAxis::kSamples];
        // Samples are read from newest to oldest. From the fourth on, a change of direction ends
        // the loop, so an earlier stroke the other way does not cancel the last one.
        if (i >= 3 && s.delta * newer->delta < 0) break;
        T += s.dt;
        D += s.delta;
        // The peak is taken over pairs of neighbouring samples, and pairs with almost no time
        // between them are skipped, since a tiny divisor would give a huge speed.
        if (i >= 1 && s.dt + newer->dt > 1e-4) {
            const double v = (s.delta + newer->delta) / (s.dt + newer->dt);
            if (std::fabs(v) > std::fabs(peak)) peak = v;
        }
        // The window is 50 ms, and the sample that crosses it still counts. newer is set after
        // this test, for the next pass.
        if (T > 0.05) break;
        newer = &s;
    }
    // A total movement under 5 pixels does not start a fling.
    if (!(std::fabs(D) >= 5.0)) return 0.0;
    double v = D / (T + 0.00001);
    // The fastest pair weighs more than the average: 60 pixels in 0.04 s with a peak of 2000 gives
    // about 0.3 * 1500 + 0.7 * 2000 = 1850.
    if (peak != 0.0) v = 0.3 * v + 0.7 * peak;
    return std::clamp(v, -64000.0, 64000.0);
}

// --- Scroll into view.

int64_t scrollIntoViewAxisDelta(int64_t s, int64_t w, int64_t vs, int64_t vw, int64_t margin, int32_t mode) {
    // The margin is limited to the room the view has left, so a target as large as the view or
    // larger gets none.
    const int64_t grow = std::min(margin, std::max<int64_t>(vw - w, 0));
    s -= grow;
    w += 2 * grow;
    const int64_t te = s + w, ve = vs + vw;
    // Scrolls far enough to show the target's end, unless that would push its start out of view;
    // then the start is aligned instead.
    auto startWins = [&] {
        int64_t d = std::max<int64_t>(te - ve, 0);
        if (s < vs + d) d = s - vs;
        return d;
    };
    // The counterpart: when the target's end lies beyond the view it is aligned, even if the start
    // gets cut off.
    auto endWins = [&] {
        int64_t d = s < vs ? s - vs : 0;
        if (te > ve) d = te - ve;
        return d;
    };
    switch (mode) {
    case ScrollIntoViewMode::Start:
        return startWins();
    case ScrollIntoViewMode::End:
        return endWins();
    case ScrollIntoViewMode::Nearest: {
        // A target that covers the view on both sides stays put. Otherwise the shorter of the two
        // moves wins: for view 0 to 100 and target 60 to 200 they are 60 and 100, so 60 is used.
        if (s <= vs && te >= ve) return 0;
        const int64_t a = startWins(), b = endWins();
        return (a < 0 ? -a : a) < (b < 0 ? -b : b) ? a : b;
    }
    case ScrollIntoViewMode::Centre:
        return s + (w - vw) / 2 - vs;
    default:
        return 0;
    }
}

jx::Vec2T<int32_t> computeScrollIntoViewDelta(QZWidget* scroller, QZWidget* widget, int32_t modeX,
                                              int32_t modeY) {
    if (!scroller || !widget) return {0, 0};
    QZWidget* owner = scroller->getScrollOwner();
    const jx::RectT<int32_t> r = widget->getRootRect();
    // The visible area is the scroll owner's rectangle when there is one. Both rectangles are in
    // root coordinates, so their difference is directly a scroll distance.
    const jx::RectT<int32_t> view = (owner ? owner : scroller)->getRootRect();
    const int64_t margin = scroller->getDpiRatio().scale(15);
    return {clampToInt32(scrollIntoViewAxisDelta(r.x, r.w, view.x, view.w, margin, modeX)),
            clampToInt32(scrollIntoViewAxisDelta(r.y, r.h, view.y, view.h, margin, modeY))};
}

// --- State.

double KineticScrollState::dpiRatio() const {
    if (!widget) return 1.0;
    const DpiRatio r = widget->getDpiRatio();
    return r.from ? double(r.to) / double(r.from) : 1.0;
}

// Clears the motion but keeps the widget and its options, so stop() can be followed at once by
// another kind of motion. The 9999 rectangle is a starting value for the comparison in
// stepAnimatedScroll.
void KineticScrollState::resetMotion() {
    tracked.reset();
    x = KineticAxis{};
    y = KineticAxis{};
    trackedRect = {9999, 9999, 9999, 9999};
    trackStart = 0.0;
    trackDuration = 1.0;
    modeX = modeY = ScrollIntoViewMode::Start;
    mode = Idle;
    axisLock = 0;
    lastTime = 0.0;
    zoomTargetX = zoomTargetY = 1.0;
    anchor = {0, 0};
}

// The flag is taken from the old widget before the new one gets it, so this order also works when
// both are the same. A null argument just detaches the state.
void KineticScrollState::reset(QZWidget* w) {
    if (widget) widget->changeFlags2(0, WidgetFlags2::HasKineticScroller);
    widget = nullptr;
    resetMotion();
    options = ScrollOptions{};
    if (!w) return;
    widget = w;
    w->changeFlags2(WidgetFlags2::HasKineticScroller, 0);
    options = w->getScrollOptions();
}

void KineticScrollState::stop() {
    if (mode == Idle) return;
    resetMotion();
}

// --- Drag, release and fling.

void KineticScrollState::beginDrag() {
    if (mode == Dragging || !widget) return;
    stop();
    // Pretending the last event was 16 ms ago gives the first sample a usable duration instead of
    // zero.
    lastTime = kineticNow() - 0.016;
    mode = Dragging;
    axisLock = 0;
    const ScrollInfo info = widget->getScrollInfo();
    const double extents[2] = {double(widget->rect.w), double(widget->rect.h)};
    const AxisInfo parts[2] = {axisX(info), axisY(info)};
    KineticAxis* axes[2] = {&x, &y};
    for (int i = 0; i < 2; ++i) {
        const int64_t o = overscrollOf(parts[i].minimum, parts[i].maximum, parts[i].position);
        axes[i]->position = parts[i].position;
        // Content caught while it hangs past an edge has its visible offset converted back to a
        // raw pull, so the drag continues from there without a jump. With extent 600, an offset of
        // 91 resumes as a pull of 300.
        axes[i]->rawOverscroll = clampToInt32(roundToInt64(rubberBandInverse(double(o), extents[i])));
        axes[i]->overscrolled = o != 0;
    }
}

// Each axis within its range first offers its movement to scrollIntoViewChain, and what comes back
// becomes overscroll. The raw pull accumulates in rawOverscroll, while position holds the edge
// plus the reduced offset that is shown.
bool KineticScrollState::onDrag(jx::Vec2T<int32_t> delta) {
    if (!widget) return true;
    beginDrag();
    ScrollInfo info = widget->getScrollInfo();
    const double now = kineticNow();
    options = widget->getScrollOptions();
    // The axis is chosen on the first nonzero move and kept until the motion is reset; a tie such
    // as (5, 5) locks to vertical.
    if (options.lockDominantAxis && axisLock == 0 && (delta.x != 0 || delta.y != 0))
        axisLock = std::abs(int64_t(delta.x)) > std::abs(int64_t(delta.y)) ? 1 : 2;
    if (axisLock == 1) delta.y = 0;
    if (axisLock == 2) delta.x = 0;
    const double dt = std::max(now - lastTime, 0.0);
    lastTime = now;

    KineticAxis* axes[2] = {&x, &y};
    const int64_t d[2] = {delta.x, delta.y};
    AxisInfo parts[2] = {axisX(info), axisY(info)};
    for (int i = 0; i < 2; ++i) {
        KineticAxis& a = *axes[i];
        const int64_t o = overscrollOf(parts[i].minimum, parts[i].maximum, parts[i].position);
        a.overscrolled = o != 0;
        // A move back toward the range by at least the overscroll ends it and scrolls on normally.
        if (a.overscrolled && d[i] != 0 && std::abs(o) <= std::abs(d[i]) && d[i] * (o < 0 ? -1 : 1) < 1) {
            a.position =
                std::clamp(a.position, parts[i].minimum, std::max(parts[i].minimum, parts[i].maximum));
            a.overscrolled = false;
            a.rawOverscroll = 0;
        }
    }
    // An overscrolled axis withholds its movement from the chain and gets it back in full below,
    // so the pull changes the rubber band and scrolls nothing else.
    Delta left{x.overscrolled ? 0 : d[0], y.overscrolled ? 0 : d[1]};
    left = scrollIntoViewChain(widget, left);
    if (x.overscrolled) left.x = d[0];
    if (y.overscrolled) left.y = d[1];
    x.addSample(dt, double(d[0]));
    y.addSample(dt, double(d[1]));

    // The chain may have scrolled this widget, so range and position are read again before the
    // edges are applied.
    info = widget->getScrollInfo();
    parts[0] = axisX(info);
    parts[1] = axisY(info);
    const double extents[2] = {double(widget->rect.w), double(widget->rect.h)};
    const int64_t l[2] = {left.x, left.y};
    for (int i = 0; i < 2; ++i) {
        KineticAxis& a = *axes[i];
        const AxisInfo& p = parts[i];
        a.position = p.position;
        if (options.disableOverscroll || l[i] == 0) continue;
        const double e = extents[i];
        if (!a.overscrolled) {
            // An axis with nothing to scroll gets no rubber band.
            if (p.minimum >= p.maximum) continue;
            a.overscrolled = true;
            a.rawOverscroll = clampToInt32(l[i]);
            a.position =
                addInt64(l[i] < 0 ? p.minimum : p.maximum, roundToInt64(rubberBandOffset(double(l[i]), e)));
        } else if (double(l[i]) * a.rawOverscroll < 0) {
            // Moving back: the edge the overscroll hangs from stays the base even when it reaches 0.
            const int64_t edge = a.rawOverscroll < 1 ? p.minimum : p.maximum;
            const double shown = double(roundToInt64(rubberBandOffset(a.rawOverscroll, e)));
            double g = 0.0;
            // On the way back the shown offset follows the pointer one to one. With extent 600 and
            // pull 300 (shown 91), a move of -30 shows 61, and the stored pull becomes about 153,
            // so a later outward pull continues from there.
            if (std::fabs(double(l[i])) < std::fabs(shown)) {
                g = double(l[i]) + shown;
                a.rawOverscroll = clampToInt32(roundToInt64(rubberBandInverse(g, e)));
            } else {
                a.overscrolled = false;
                a.rawOverscroll = 0;
            }
            a.position = addInt64(edge, roundToInt64(g));
        } else {
            a.rawOverscroll = clampToInt32(int64_t(a.rawOverscroll) + l[i]);
            a.position = addInt64(a.rawOverscroll < 1 ? p.minimum : p.maximum,
                                  roundToInt64(rubberBandOffset(a.rawOverscroll, e)));
        }
    }
    if (x.position != info.x || y.position != info.y)
        widget->setScrollPosition(x.position, y.position, false);
    return true;
}

void KineticScrollState::release(double timeScale) {
    if (!widget) return;
    const double dt = kineticNow() - lastTime;
    // A pause of more than 50 ms before letting go means no fling, so the samples are dropped. A
    // shorter pause is added as time without movement, which lowers the average speed.
    if (dt > 0.05) {
        x.clearSamples();
        y.clearSamples();
    } else if (dt > 0.0) {
        x.addSample(dt, 0.0);
        y.addSample(dt, 0.0);
    }
    const ScrollInfo info = widget->getScrollInfo();
    const double ratio = dpiRatio();
    const double vx = estimateVelocity(x, info.minX, info.maxX, info.x, ratio, timeScale);
    const double vy = estimateVelocity(y, info.minY, info.maxY, info.y, ratio, timeScale);
    // Even with no speed the state goes through startFling: its curves are finished at once, and
    // the next step that has time to run stops the motion.
    if (!overscrolled() && std::fabs(vx) < 0.01 && std::fabs(vy) < 0.01) {
        startFling(0.0, 0.0);
        return;
    }
    startFling(vx, vy);
    x.clearSamples();
    y.clearSamples();
}

// Ends a motion without leaving content past an edge. When an axis is overscrolled the flings are
// marked finished and the springs are left to run; in any other case the motion stops on the spot.
void KineticScrollState::settle() {
    if ((mode == Dragging || mode == Flinging) && overscrolled()) {
        if (mode == Dragging) release(0.8);
        x.fling.finished = true;
        y.fling.finished = true;
        return;
    }
    stop();
}

void KineticScrollState::startFling(double vx, double vy) {
    if (!widget) return;
    const ScrollInfo info = widget->getScrollInfo();
    const double ratio = dpiRatio();
    KineticAxis* axes[2] = {&x, &y};
    const double v[2] = {finiteOr0(vx), finiteOr0(vy)};
    const int64_t pos[2] = {info.x, info.y};
    for (int i = 0; i < 2; ++i) {
        KineticAxis& a = *axes[i];
        a.position = pos[i];
        a.fraction = 0.0;
        // This axis is moved by its spring alone, while the other axis may still fling.
        if (a.overscrolled) {
            a.fling.finished = true;
            continue;
        }
        initFlingCurve(a.fling, double(pos[i]), v[i], ratio);
    }
    mode = Flinging;
}

void KineticScrollState::startBounce(KineticAxis& a, int64_t minimum, int64_t maximum, int64_t position,
                                     int64_t left) {
    // A bounce needs movement that was left over at an edge, on an axis that can scroll and is
    // still flinging. Leftover movement in the middle of the range starts none.
    if (a.overscrolled || a.fling.finished || left == 0 || minimum >= maximum) return;
    if (position > minimum && position < maximum) return;
    a.spring = OverscrollSpring{};
    a.spring.timeScale = 1.0;
    a.spring.belowMin = position <= minimum;
    // The spring starts at the edge itself with the fling's remaining speed, so the content shoots
    // past and returns.
    initSpring(a.spring, 0.0, a.fling.speed(), dpiRatio());
    a.overscrolled = true;
    a.fraction = 0.0;
}

bool KineticScrollState::stepFling(double frameDt) {
    if (!widget) return false;
    // lastTime still holds the last drag event, so the first step covers no more time than has
    // passed since then.
    const double dt = std::min(kineticNow() - lastTime, frameDt);
    if (!(dt > 0.0)) return true;
    KineticAxis* axes[2] = {&x, &y};
    int64_t n[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        KineticAxis& a = *axes[i];
        const double d = a.overscrolled ? 0.0 : a.fling.step(dt);
        const double sum = d + a.fraction;
        n[i] = roundToInt64(sum);
        // The rounding remainder is carried on, so slow flings lose no distance: three steps of
        // 2.4 move 2, 3 and 2 pixels, leaving 0.2.
        a.fraction = sum - double(n[i]);
    }
    Delta left{n[0], n[1]};
    if (left.x != 0 || left.y != 0) left = scrollIntoViewChain(widget, left);
    ScrollInfo info = widget->getScrollInfo();
    if (!options.disableOverscroll) {
        startBounce(x, info.minX, info.maxX, info.x, left.x);
        startBounce(y, info.minY, info.maxY, info.y, left.y);
    }
    const AxisInfo parts[2] = {axisX(info), axisY(info)};
    // An axis without overscroll keeps its current position as target, since setScrollPosition
    // takes both axes at once.
    int64_t target[2] = {info.x, info.y};
    for (int i = 0; i < 2; ++i) {
        KineticAxis& a = *axes[i];
        if (!a.overscrolled) continue;
        target[i] = addInt64(a.spring.belowMin ? parts[i].minimum : parts[i].maximum,
                             roundToInt64(a.spring.step(dt)));
    }
    if (x.overscrolled || y.overscrolled) widget->setScrollPosition(target[0], target[1], false);
    // An overscrolled axis is finished when its spring is, not its fling. The motion ends when
    // both axes are finished.
    const bool doneX = x.overscrolled ? x.spring.done : x.fling.finished;
    const bool doneY = y.overscrolled ? y.spring.done : y.fling.finished;
    if (doneX && doneY) {
        stop();
        return false;
    }
    info = widget->getScrollInfo();
    // A slow fling can round to zero pixels while its curve still runs; this case just requests a
    // repaint.
    if (n[0] == 0 && n[1] == 0 && !x.overscrolled && !y.overscrolled) {
        widget->invalidatePaint();
    } else {
        x.position = info.x;
        y.position = info.y;
    }
    return true;
}

// --- Animated scrolling.

void KineticScrollState::beginAnimatedScroll() {
    // When already animating, this returns early and the filters keep their state, so repeated
    // wheel input extends one smooth motion.
    if (mode == AnimatedScroll || !widget) return;
    stop();
    mode = AnimatedScroll;
    const ScrollInfo info = widget->getScrollInfo();
    x.position = info.x;
    y.position = info.y;
    x.target = double(info.x);
    y.target = double(info.y);
    x.filter.reset(double(info.x));
    y.filter.reset(double(info.y));
}

void KineticScrollState::animateScrollBy(int64_t dx, int64_t dy, bool accumulate, double, double) {
    // Tracking would overwrite the target on each step, so it has to end before a target is set by
    // hand.
    if (tracked) stop();
    beginAnimatedScroll();
    x.relative = y.relative = true;
    const double factor = finiteOr0(options.speedFactor);
    // At position 100 with a pending target of 180, a further 80 at factor 1 aims at 260 when
    // accumulating and at 180 otherwise.
    if (accumulate) {
        x.target += double(dx) * factor;
        y.target += double(dy) * factor;
    } else {
        x.target = double(x.position) + double(dx) * factor;
        y.target = double(y.position) + double(dy) * factor;
    }
}

void KineticScrollState::animateScrollTo(int64_t tx, int64_t ty) {
    if (tracked) stop();
    beginAnimatedScroll();
    x.target = double(tx);
    y.target = double(ty);
    // An absolute target stays where it is when something else scrolls the content in the
    // meantime.
    x.relative = y.relative = false;
}

void KineticScrollState::trackScrollIntoView(QZWidget* w, int32_t xMode, int32_t yMode, double duration) {
    beginAnimatedScroll();
    tracked.set(w); // a dead widget is not tracked
    trackDuration = finiteOr0(duration);
    trackStart = kineticNow();
    modeX = xMode;
    modeY = yMode;
    trackedRect = {9999, 9999, 9999, 9999};
}

bool KineticScrollState::stepAnimatedScroll(double frameDt) {
    if (!widget) return false;
    ScrollInfo info = widget->getScrollInfo();
    KineticAxis* axes[2] = {&x, &y};
    // Someone else scrolled: relative targets follow, the motion goes on from where the content is.
    auto follow = [](KineticAxis& a, int64_t pos, bool moveTarget) {
        // If other code moves the content from 100 to 150, a relative target of 500 becomes 550
        // and an absolute one stays 500. The filter shifts by 50 in both cases.
        if (pos == a.position) return;
        const double d = double(pos) - double(a.position);
        if (moveTarget) a.target += d;
        a.filter.shift(d);
        a.position = pos;
    };
    follow(x, info.x, x.relative);
    follow(y, info.y, y.relative);

    bool settled = true;
    QZWidget* t = tracked.get();
    QZWidget* owner = widget->getScrollOwner();
    // The target is recomputed in each step because layout may still move the tracked widget. If
    // the widget dies or leaves the owner, the last target stays and the scroll finishes normally.
    if (t && owner && isAncestorOf(owner, t)) {
        const double elapsed = kineticNow() - trackStart;
        // Two seconds past the duration tracking gives up, even if the widget never came to rest.
        if (elapsed >= trackDuration + 2.0) {
            stop();
            return false;
        }
        const jx::Vec2T<int32_t> d = computeScrollIntoViewDelta(widget, t, modeX, modeY);
        x.target = double(info.x) + d.x;
        y.target = double(info.y) + d.y;
        const jx::RectT<int32_t> r = t->getRootRect();
        const jx::RectT<int32_t> o = owner->getRootRect();
        const jx::Vec2T<int32_t> offset = owner->getChildOffset();
        const jx::RectT<int32_t> rect{clampToInt32(int64_t(r.x) - o.x - offset.x),
                                      clampToInt32(int64_t(r.y) - o.y - offset.y), r.w, r.h};
        // Tracking may end after one second at the earliest, once the widget is visible and its
        // rectangle, without the owner's origin and child offset, matches the previous step's.
        settled = elapsed >= 1.0 && rect == trackedRect && t->isVisibleWithin(owner);
        trackedRect = rect;
    }
    int64_t step[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        KineticAxis& a = *axes[i];
        const int64_t n = roundToInt64(a.filter.step(a.target, frameDt));
        // A step beyond 32 bits goes on in the next frame.
        step[i] = clampToInt32(subInt64(n, a.position));
        a.position = addInt64(a.position, step[i]);
    }
    const Delta left = scrollIntoViewChain(widget, {step[0], step[1]});
    const bool blocked[2] = {left.x != 0, left.y != 0};
    if (settled) {
        // A blocked axis counts as done, since its target cannot be reached and waiting for it
        // would keep the animation alive.
        const bool doneX = x.position == roundToInt64(x.target) || blocked[0];
        const bool doneY = y.position == roundToInt64(y.target) || blocked[1];
        if (doneX && doneY) {
            stop();
            return false;
        }
    }
    info = widget->getScrollInfo();
    const int64_t pos[2] = {info.x, info.y};
    for (int i = 0; i < 2; ++i) {
        KineticAxis& a = *axes[i];
        // A blocked axis drops its target and restarts the filter where the content really is, so
        // it does not keep pushing against the end.
        if (blocked[i]) {
            a.position = pos[i];
            a.target = double(pos[i]);
            a.filter.reset(double(pos[i]));
        } else {
            follow(a, pos[i], true);
        }
    }
    return true;
}

// --- Gestures and zoom.

void KineticScrollState::gestureBegin(jx::Vec2T<int32_t> point) {
    if (mode == Gesture) return;
    stop();
    mode = Gesture;
    anchor = point;
}

bool KineticScrollState::gestureUpdate(double scale, jx::Vec2T<double> scales, jx::Vec2T<int32_t> point) {
    // The zoom is applied around the previous anchor and the pan afterwards, so the scroll
    // position is read again in between. Fingers moving right by 10 lower x by 10, and the new
    // point then becomes the anchor for the next update.
    if (!widget) return true;
    gestureBegin(point);
    const ZoomInfo z = widget->getZoom();
    const double fx = finiteOr0(z.linked ? scale : scales.x);
    const double fy = finiteOr0(z.linked ? scale : scales.y);
    // std::clamp is undefined when the upper bound is below the lower one, so the maximum is
    // raised to at least the minimum.
    widget->setZoom({std::clamp(fx * z.zoomX(), z.minX(), std::max(z.minX(), z.maxX())),
                     std::clamp(fy * z.zoomY(), z.minY(), std::max(z.minY(), z.maxY()))},
                    anchor, false);
    const ScrollInfo info = widget->getScrollInfo();
    widget->setScrollPosition(addInt64(info.x, int64_t(anchor.x) - point.x),
                              addInt64(info.y, int64_t(anchor.y) - point.y), false);
    anchor = point;
    return true;
}

void KineticScrollState::beginZoom(jx::Vec2T<int32_t> point) {
    if (mode == Zooming || !widget) return;
    stop();
    mode = Zooming;
    const ZoomInfo z = widget->getZoom();
    zoomTargetX = z.zoomX();
    zoomTargetY = z.zoomY();
    // While zooming, the two filters hold zoom values in their unmapped form, not scroll
    // positions. stop() therefore has to clear them before scrolling uses them again.
    x.filter.reset(logRangeUnmap({z.minX(), z.maxX()}, zoomTargetX));
    y.filter.reset(logRangeUnmap({z.minY(), z.maxY()}, zoomTargetY));
    anchor = point;
}

void KineticScrollState::animateZoom(jx::Vec2T<double> wheel, jx::Vec2T<int32_t> point) {
    if (!widget) return;
    beginZoom(point);
    anchor = point;
    const ZoomInfo z = widget->getZoom();
    const LogRange rx{z.minX(), z.maxX()};
    const double k = logRangeSlope(rx);
    const double dy = std::isnan(wheel.y) ? 0.0 : wheel.y;
    // The step is taken from the current zoom, not from a pending target, so wheel input that
    // arrives during the animation does not add up in full.
    const double target = logRangeMap(rx, logRangeUnmap(rx, z.zoomX()) - k * dy);
    zoomTargetX = std::clamp(std::isnan(target) ? z.zoomX() : target, z.minX(), std::max(z.minX(), z.maxX()));
    zoomTargetY = std::clamp(z.zoomY(), z.minY(), std::max(z.minY(), z.maxY()));
}

bool KineticScrollState::stepZoom(double frameDt) {
    if (!widget) return false;
    const ZoomInfo z = widget->getZoom();
    const LogRange rx{z.minX(), z.maxX()}, ry{z.minY(), z.maxY()};
    const double ux = logRangeUnmap(rx, zoomTargetX);
    const double uy = logRangeUnmap(ry, zoomTargetY);
    const double fx = x.filter.step(ux, frameDt);
    const double fy = y.filter.step(uy, frameDt);
    // The filter only approaches its goal, so within this tolerance the exact targets are set and
    // the motion ends.
    if (std::fabs(ux - fx) >= 0.00001 || std::fabs(uy - fy) >= 0.00001) {
        widget->setZoom(
            {logRangeMap(rx, std::clamp(fx, 0.0, 1.0)), logRangeMap(ry, std::clamp(fy, 0.0, 1.0))}, anchor,
            true);
        return true;
    }
    widget->setZoom({zoomTargetX, zoomTargetY}, anchor, true);
    stop();
    return false;
}

// --- Pool.

KineticScrollPool::KineticScrollPool() {
    // The first count_ entries of dense_ are the slots in use and the rest are free; sparse_ gives
    // each slot's place in dense_. Both start as the identity, and acquire and release must keep
    // them inverse to each other.
    for (uint16_t i = 0; i < kCapacity; ++i)
        dense_[i] = sparse_[i] = i;
}

// Steps the moving states; dragged and gesture states stay untouched, as input drives them. The
// index advances only past a slot that stays, because release moves another slot into its place.
void KineticScrollPool::update(double frameDt) {
    uint16_t i = 0;
    while (i < count_) {
        const uint16_t slot = dense_[i];
        KineticScrollState& s = states_[slot];
        switch (s.mode) {
        case KineticScrollState::Flinging:
            s.stepFling(frameDt);
            break;
        case KineticScrollState::AnimatedScroll:
            s.stepAnimatedScroll(frameDt);
            break;
        case KineticScrollState::Zooming:
            s.stepZoom(frameDt);
            break;
        default:
            break;
        }
        // A step may have released the state (its widget died); the slot moved into place is visited next.
        if (!isActive(slot) || dense_[i] != slot) continue;
        // A state that was acquired but not set in motion is still idle, so it is released here as
        // well.
        if (s.mode == KineticScrollState::Idle) {
            release(slot);
            continue;
        }
        ++i;
    }
}

bool KineticScrollPool::isAnimating() const noexcept {
    for (uint16_t i = 0; i < count_; ++i) {
        const int32_t m = states_[dense_[i]].mode;
        if (m == KineticScrollState::Flinging || m == KineticScrollState::AnimatedScroll ||
            m == KineticScrollState::Zooming)
            return true;
    }
    return false;
}

uint16_t KineticScrollPool::find(const QZWidget* widget) const noexcept {
    if (!widget) return kNone;
    for (uint16_t i = 0; i < count_; ++i) {
        if (states_[dense_[i]].widget == widget) return dense_[i];
    }
    return kNone;
}

KineticScrollState* KineticScrollPool::acquire(QZWidget* widget) {
    if (!widget) return nullptr;
    // One state per widget: a second would fight the first over the scroll position.
    const uint16_t existing = find(widget);
    // The existing state is returned as it is, with its motion running. A full pool gives null, so
    // callers must check the result.
    if (existing != kNone) return &states_[existing];
    if (count_ == kCapacity) return nullptr;
    const uint16_t slot = dense_[count_];
    sparse_[slot] = count_;
    ++count_;
    states_[slot].reset(widget);
    return &states_[slot];
}

// Removes by swapping with the last used entry. With slots 4, 7, 2 in use, releasing 4 leaves 2, 7
// in use and puts 4 first among the free ones, so it is the next to be handed out. Releasing a
// slot twice does nothing.
void KineticScrollPool::release(uint16_t slot) {
    if (!isActive(slot)) return;
    states_[slot].reset(nullptr);
    const uint16_t pos = sparse_[slot];
    --count_;
    const uint16_t last = dense_[count_];
    dense_[pos] = last;
    sparse_[last] = pos;
    dense_[count_] = slot;
    sparse_[slot] = count_;
}

void KineticScrollPool::releaseState(KineticScrollState* state) {
    if (!state || state < states_.data() || state >= states_.data() + kCapacity) return;
    release(static_cast<uint16_t>(state - states_.data()));
}

} // namespace qz
