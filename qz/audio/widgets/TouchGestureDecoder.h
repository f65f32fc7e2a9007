// qz::TouchGestureDecoder: turns the touch events reaching a widget into a two-finger pinch that drives
// the widget's kinetic scroller (zoom by the fingers' spread, pan with their midpoint). Tracks at most
// four touches and reacts to the first two. Application thread.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace qz {

class QZWidget;
struct WidgetEvent;

class TouchGestureDecoder {
public:
    static constexpr uint16_t kFreeSlot = 0xFFFF;
    static constexpr uint8_t kMaxTouches = 4;
    enum State : int32_t { kIdle = 0, kPinching = 1, kPinchEnded = 2 };
    // The pinch ends in a fling with this release factor.
    static constexpr double kReleaseFactor = 1.4;

    struct Touch {
        jx::Vec2T<int32_t> position{}; // root coordinates
        uint16_t touchId = kFreeSlot;
    };

    virtual ~TouchGestureDecoder() = default;

    // Decodes the widget's touches from now on; attaching another widget forgets every touch.
    virtual void attach(QZWidget* target);
    // True when the event was consumed by the gesture.
    virtual bool decode(const WidgetEvent& event);
    // The midpoint of the first two tracked touches in the widget's coordinates; (0, 0) without them.
    jx::Vec2T<int32_t> centre() const;

    // Optional observers; the decoder's owner deletes them.
    std::unique_ptr<std::function<void(double, jx::Vec2T<int32_t>, jx::Vec2T<int32_t>)>> onPinch;
    std::unique_ptr<std::function<void(jx::Vec2T<int32_t>)>> onPinchBegin;
    std::unique_ptr<std::function<void()>> onPinchEnd;

    uint8_t activeCount = 0;
    Touch touches[kMaxTouches];
    QZWidget* widget = nullptr; // not owned
    int32_t state = kIdle;

private:
    bool touchDown(const WidgetEvent& event);
    bool touchMove(const WidgetEvent& event);
    bool touchUp(const WidgetEvent& event);
    void pinchStep();
    int32_t slotOf(uint16_t id) const;
    // The first two occupied slots; false when fewer are.
    bool firstTwo(int32_t& i, int32_t& j) const;
};

} // namespace qz
