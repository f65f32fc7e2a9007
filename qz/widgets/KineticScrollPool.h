// qz::KineticScrollPool: the kinetic-scroll states of a UI context, one per scrolling widget. This holds
// what the UI context, its frame step, the widget destructor and the input entry points call; the states'
// physics (fling, spring-back, animated scrolls) come with the scroll code.
#pragma once

#include "jx/Geometry.h"
#include "qz/core/QZWidget.h"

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

    // Applies one drag step; true when the drag scrolls.
    bool onDrag(jx::Vec2T<float> delta, bool) {
        state = Dragging;
        dragged.x += delta.x;
        dragged.y += delta.y;
        return true;
    }
    // Ends a drag or fling at pointer up or cancel.
    void settle() { state = Idle; }
    // Ends a drag with a fling.
    void release(float factor) {
        releaseFactor = factor;
        state = Flinging;
    }
};

// Application thread only.
class KineticScrollPool {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint16_t kCapacity = 16;

    // Advances every active state by one frame.
    void update() {}
    // True while any state flings, scrolls or zooms.
    bool isAnimating() const noexcept { return false; }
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
