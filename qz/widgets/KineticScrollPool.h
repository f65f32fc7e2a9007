// qz::KineticScrollPool: the kinetic-scroll states of a UI context, one per scrolling widget. This holds
// what the UI context, its frame step, the widget destructor and the input entry points call; the states'
// physics (fling, spring-back, animated scrolls) come with the scroll code.
#pragma once

#include "jx/Geometry.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/widgets/ScrollIntoView.h"

#include <array>
#include <cstdint>

namespace qz {

// One scrolling widget's kinetic state. Its drag steps are kept as they arrive; the scroll code applies
// them to the widget's scroll position.
struct KineticScrollState {
    static constexpr int32_t Idle = 0;
    static constexpr int32_t Dragging = 1;
    static constexpr int32_t Flinging = 2;
    static constexpr int32_t AnimatedScroll = 3;

    QZWidget* widget = nullptr;
    int32_t state = Idle;
    jx::Vec2T<float> dragged{}; // sum of the drag steps of the running drag
    float releaseFactor = 0.0f; // the factor of the last release
    bool overscrolled = false;  // scrolled past the range's end

    // Applies one drag step; true when the drag scrolls.
    bool onDrag(jx::Vec2T<float> delta, bool) {
        state = Dragging;
        dragged.x += delta.x;
        dragged.y += delta.y;
        return true;
    }
    // Ends a drag or fling at pointer up or cancel; an overscrolled state keeps running to spring back.
    void settle() { state = overscrolled ? Flinging : Idle; }
    // Ends a drag with a fling.
    void release(float factor) {
        releaseFactor = factor;
        state = Flinging;
    }
    // Moves the animated-scroll target by (dx, dy): from the running target when `relative`, else from
    // the widget's current position.
    void animateScrollBy(double dx, double dy, bool relative, double timingX, double timingY) {
        if (!relative || state != AnimatedScroll) {
            const ScrollInfo info = widget ? widget->getScrollInfo() : ScrollInfo{};
            target = {static_cast<double>(info.x), static_cast<double>(info.y)};
        }
        target.x += dx;
        target.y += dy;
        timing = {timingX, timingY};
        tracked.reset();
        state = AnimatedScroll;
    }
    // Keeps `w` in view (placement modes per axis) while the animated scroll runs.
    void trackScrollIntoView(QZWidget* w, int32_t xMode, int32_t yMode, double factor) {
        tracked.set(w);
        trackModes = {xMode, yMode};
        trackFactor = factor;
        state = AnimatedScroll;
    }
    // One frame of the animated scroll: this form reaches the target (or the tracked widget) at once.
    void advance() {
        if (state != AnimatedScroll || !widget) return;
        state = Idle;
        if (tracked) {
            const jx::Vec2T<int32_t> d = computeScrollIntoViewDelta(widget, tracked.get(), trackModes.x, trackModes.y);
            const ScrollInfo info = widget->getScrollInfo();
            tracked.reset();
            widget->setScrollPosition(info.x + d.x, info.y + d.y, true);
            return;
        }
        widget->setScrollPosition(static_cast<int64_t>(target.x), static_cast<int64_t>(target.y), true);
    }

    jx::Vec2T<double> target{};  // the animated scroll's target position
    jx::Vec2T<double> timing{};  // the timing values of the last animateScrollBy
    WidgetSafePtrT<QZWidget> tracked; // the widget kept in view
    jx::Vec2T<int32_t> trackModes{};
    double trackFactor = 0.0;
};

// Application thread only.
class KineticScrollPool {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kCapacity = 16;

    // Advances every active state by one frame.
    void update() {
        for (KineticScrollState& s : states_)
            s.advance();
    }
    // True while any state runs an animated scroll.
    bool isAnimating() const noexcept {
        for (const KineticScrollState& s : states_) {
            if (s.widget && s.state == KineticScrollState::AnimatedScroll) return true;
        }
        return false;
    }
    // The widget's slot, or kNone.
    uint16_t find(const QZWidget* widget) const noexcept {
        for (uint16_t i = 0; i < kCapacity; ++i) {
            if (widget && states_[i].widget == widget) return i;
        }
        return kNone;
    }
    // The widget's state, created when missing (and marked on the widget); null when the pool is full.
    KineticScrollState* acquire(QZWidget* widget) {
        const uint16_t slot = find(widget);
        if (slot != kNone) return &states_[slot];
        for (KineticScrollState& s : states_) {
            if (s.widget) continue;
            s = KineticScrollState{};
            s.widget = widget;
            widget->flags2 |= WidgetFlags2::HasKineticScroller;
            return &s;
        }
        return nullptr;
    }
    KineticScrollState* get(uint16_t slot) noexcept { return slot < kCapacity && states_[slot].widget ? &states_[slot] : nullptr; }
    void release(uint16_t slot) {
        if (slot >= kCapacity || !states_[slot].widget) return;
        states_[slot].widget->flags2 &= ~WidgetFlags2::HasKineticScroller;
        states_[slot] = KineticScrollState{};
    }
    void releaseState(KineticScrollState* state) {
        if (state) release(static_cast<uint16_t>(state - states_.data()));
    }
    // Releases the state of a widget that is being destroyed.
    void removeWidget(QZWidget* widget) { release(find(widget)); }

private:
    std::array<KineticScrollState, kCapacity> states_{};
};

} // namespace qz
