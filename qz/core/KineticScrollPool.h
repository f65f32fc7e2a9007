// qz::KineticScrollPool: the kinetic-scroll states of a UI context, one per scrolling widget. A state moves
// its widget only through the widget's scroll operations: a pointer drag with a rubber band past the range,
// a fling whose deceleration curve is fitted to the release speed, a spring back from past an edge, smoothed
// animated scrolling toward a target (wheel, keys, keeping a widget in view), touch-pad gestures and
// animated zoom. The frame step advances the pool once a frame; nothing here allocates after construction.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/ScrollIntoView.h"
#include "qz/core/WidgetSafePtr.h"

#include <array>
#include <cstdint>

namespace qz {

// The displayed overscroll of a raw drag distance r past an edge of a view of extent e, and its inverse.
double rubberBandOffset(double r, double e);
double rubberBandInverse(double d, double e);

// The deceleration of a fling: speed u(t) = u0 exp(-A t^B) in DPI-independent pixels per second, until T.
struct FlingCurve {
    double start = 0.0;
    double u0 = 0.0;
    double A = 4.0;
    double B = 1.4;
    double dpiRatio = 1.0;
    double T = 0.0;
    double t = 0.0;
    double tPrev = 0.0;
    double travelled = 0.0;
    double position = 0.0;
    double direction = 1.0;
    bool finished = true;

    // The distance covered over the next dt seconds, in device pixels (0 once finished).
    double step(double dt);
    // The current speed in device pixels per second, signed.
    double speed() const;
};
void initFlingCurve(FlingCurve& curve, double start, double velocity, double dpiRatio);

// The critically overdamped return from past an edge: x'' + 41.1096 x' + 250 x = 0.
struct OverscrollSpring {
    double t = 0.0;
    double threshold = 1.0;
    bool done = false;
    bool belowMin = false; // returns to the range's minimum, else to its maximum
    double timeScale = 1.0;
    double r1 = 0.0, r2 = 0.0, c1 = 0.0, c2 = 0.0;

    // The displacement from the edge after dt more seconds; 0 once within the threshold.
    double step(double dt);
};
void initSpring(OverscrollSpring& spring, double displacement, double velocity, double threshold);

// A second-order low-pass (20 per second, damping 1) run in eight trapezoidal sub-steps a frame, so that
// a moving target bends the motion instead of restarting it.
struct SmoothingFilter {
    double base = 0.0;
    double s1 = 0.0, s2 = 0.0;
    bool firstStep = false;

    void reset(double value) noexcept {
        base = value;
        s1 = s2 = 0.0;
        firstStep = true;
    }
    void shift(double d) noexcept { base += d; }
    double step(double target, double dt);
};

struct KineticSample {
    double dt = 0.0;    // seconds since the previous sample
    double delta = 0.0; // pixels
};

struct KineticAxis {
    static constexpr uint32_t kSamples = 128;
    std::array<KineticSample, kSamples> samples{};
    uint32_t sampleIndex = 0;
    uint32_t sampleCount = 0; // may exceed the ring's size
    FlingCurve fling;
    OverscrollSpring spring;
    SmoothingFilter filter;
    double target = 0.0;
    int64_t position = 0;
    int32_t rawOverscroll = 0;
    double fraction = 0.0;
    bool overscrolled = false;
    bool relative = true;

    void addSample(double dt, double delta) noexcept;
    void clearSamples() noexcept { sampleIndex = sampleCount = 0; }
};

// The release speed of one axis from its newest samples (pixels per second); an overscrolled axis starts
// its spring instead and answers 0.
double estimateVelocity(KineticAxis& axis, int64_t minimum, int64_t maximum, int64_t position,
                        double dpiRatio, double timeScale);

// One scrolling widget's motion.
struct KineticScrollState {
    static constexpr int32_t Idle = 0;
    static constexpr int32_t Dragging = 1;
    static constexpr int32_t Flinging = 2;
    static constexpr int32_t AnimatedScroll = 3;
    static constexpr int32_t Gesture = 4;
    static constexpr int32_t Zooming = 5;

    KineticAxis x, y;
    WidgetSafePtrT<QZWidget> tracked; // the widget kept in view
    jx::RectT<int32_t> trackedRect{9999, 9999, 9999, 9999};
    double trackStart = 0.0;
    double trackDuration = 1.0;
    int32_t modeX = ScrollIntoViewMode::Start;
    int32_t modeY = ScrollIntoViewMode::Start;
    QZWidget* widget = nullptr; // not owned
    int32_t mode = Idle;
    uint8_t axisLock = 0; // 1 x, 2 y
    double lastTime = 0.0;
    double zoomTargetX = 1.0, zoomTargetY = 1.0;
    jx::Vec2T<int32_t> anchor{};
    ScrollOptions options{};

    // Unbinds the former widget and binds `w` (none when null), all motion cleared.
    void reset(QZWidget* w);
    // Back to Idle, the widget kept.
    void stop();
    bool overscrolled() const noexcept { return x.overscrolled || y.overscrolled; }

    void beginDrag();
    // One drag step: the scroll change asked (opposite to the pointer's movement).
    bool onDrag(jx::Vec2T<int32_t> delta);
    // The pointer let go; the spring's time scale (0.8 from a pointer, 1.4 from a touch-pad gesture).
    void release(double timeScale);
    // Pointer up or cancel: only an overscrolled drag or fling keeps running, to spring back.
    void settle();
    void startFling(double vx, double vy);
    bool stepFling(double frameDt);

    void beginAnimatedScroll();
    void animateScrollBy(int64_t dx, int64_t dy, bool accumulate, double, double);
    void animateScrollTo(int64_t tx, int64_t ty);
    void trackScrollIntoView(QZWidget* w, int32_t xMode, int32_t yMode, double duration);
    bool stepAnimatedScroll(double frameDt);

    void gestureBegin(jx::Vec2T<int32_t> point);
    bool gestureUpdate(double scale, jx::Vec2T<double> scales, jx::Vec2T<int32_t> point);
    void gestureEnd(double timeScale) { release(timeScale); }

    void beginZoom(jx::Vec2T<int32_t> point);
    void animateZoom(jx::Vec2T<double> wheel, jx::Vec2T<int32_t> point);
    bool stepZoom(double frameDt);

private:
    void resetMotion();
    double dpiRatio() const;
    void startBounce(KineticAxis& axis, int64_t minimum, int64_t maximum, int64_t position, int64_t left);
};

// Application thread only. Sixteen states, built once; the first `count` slots of the dense list are in use.
class KineticScrollPool {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kCapacity = 16;

    KineticScrollPool();

    // Advances every moving state by one frame and frees the states left idle.
    void update(double frameDt);
    // True while a state flings, scrolls animated or zooms.
    bool isAnimating() const noexcept;
    // The widget's slot, or kNone.
    uint16_t find(const QZWidget* widget) const noexcept;
    // The widget's state (its existing one, else a new one bound to it); null when all are in use.
    KineticScrollState* acquire(QZWidget* widget);
    KineticScrollState* get(uint16_t slot) noexcept { return isActive(slot) ? &states_[slot] : nullptr; }
    void release(uint16_t slot);
    void releaseState(KineticScrollState* state);
    // Releases the state of a widget that is being destroyed.
    void removeWidget(QZWidget* widget) { release(find(widget)); }
    uint16_t activeCount() const noexcept { return count_; }

private:
    bool isActive(uint16_t slot) const noexcept { return slot < kCapacity && sparse_[slot] < count_; }

    uint16_t count_ = 0;
    std::array<uint16_t, kCapacity> dense_{};
    std::array<uint16_t, kCapacity> sparse_{};
    std::array<KineticScrollState, kCapacity> states_{};
};

} // namespace qz
