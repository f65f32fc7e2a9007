// qz::WidgetAnimationObject, the animation bound to one target widget, and its ready-made kinds: opacity
// fades, rectangle moves, value changes by increments and progress callbacks. The target receives a
// qz::WidgetEventAnimationStop when one of its animations stops.
#pragma once

#include "jx/Function.h"
#include "jx/Geometry.h"
#include "qz/core/AnimationObject.h"
#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"

#include <cstdint>

namespace qz {

// Links itself into the current UI context's widget animation list while it exists, so the target's
// destruction can abort it: the target pointer stays valid for the animation's whole life.
class WidgetAnimationObject : public AnimationObject, public jx::LinkOf<WidgetAnimationObject> {
    QZOBJECT(WidgetAnimationObject, AnimationObject)

public:
    explicit WidgetAnimationObject(QZWidget* target);
    ~WidgetAnimationObject() override;

    // The stop event to the target, then the base notification.
    void onAnimationStopNotify(bool aborted) override;

    QZWidget* target;
    QZID id = 0; // lets the target tell its animations apart when they stop
};

// The event a widget receives when one of its animations stops (type AnimationStop).
class WidgetEventAnimationStop : public WidgetEvent {
public:
    WidgetEventAnimationStop(AnimationObject* animation, bool aborted)
        : WidgetEvent(EventType::AnimationStop), animation(animation), aborted(aborted) {}
    AnimationObject* animation;
    bool aborted;
};

class WidgetAnimationOpacity : public WidgetAnimationObject {
    QZOBJECT(WidgetAnimationOpacity, WidgetAnimationObject)

public:
    // With `deleteWhenDone`, a fade that runs to its end removes and deletes the widget after the frame.
    WidgetAnimationOpacity(QZWidget* target, float from, float to, bool deleteWhenDone)
        : WidgetAnimationObject(target), deleteWhenDone(deleteWhenDone), from(from), to(to) {}
    void onAnimationStart() override;
    void onAnimationUpdate(double progress) override;
    void onAnimationStop(bool aborted) override;

    bool deleteWhenDone;
    float from;
    float to;
};

enum class RectAnimationMode : int32_t {
    FromTo = 0,         // edges move linearly
    FromToCentered = 1, // the centre moves linearly, the size changes about it
    ToDelta = 2,        // from the rectangle at the first update to it plus the delta
    FromDelta = 3,      // from the rectangle at the first update plus the delta back to it
};

class WidgetAnimationRect : public WidgetAnimationObject {
    QZOBJECT(WidgetAnimationRect, WidgetAnimationObject)

public:
    using Rect = jx::RectT<int32_t>;
    WidgetAnimationRect(QZWidget* target, const Rect& from, const Rect& to)
        : WidgetAnimationObject(target), from(from), to(to) {}
    WidgetAnimationRect(QZWidget* target, const Rect& delta, RectAnimationMode mode)
        : WidgetAnimationObject(target), mode(mode), delta(delta) {}
    void onAnimationStart() override;
    void onAnimationUpdate(double progress) override;
    void onAnimationStop(bool aborted) override;

    // The rectangle of a FromTo or FromToCentered animation at an eased progress.
    static Rect interpolate(RectAnimationMode mode, const Rect& from, const Rect& to, double progress);

    RectAnimationMode mode = RectAnimationMode::FromTo;
    Rect from{};
    Rect to{};
    Rect delta{};
};

// Adds its amount to a value in steps, so changes others make meanwhile survive.
class WidgetAnimationValueDelta : public WidgetAnimationObject {
    QZOBJECT(WidgetAnimationValueDelta, WidgetAnimationObject)

public:
    WidgetAnimationValueDelta(QZWidget* target, double amount)
        : WidgetAnimationObject(target), amount(amount) {}
    void onAnimationStart() override { lastProgress = 0.0; }
    void onAnimationUpdate(double progress) override;
    // A curve that does not end at exactly 1 (the Expo ones) leaves a remainder, which an animation that
    // runs to its end adds here, so the whole amount always arrives.
    void onAnimationStop(bool aborted) override;
    // The target's double value by default.
    virtual double getValue() { return target->getValueDouble(); }
    virtual void setValue(double value) { target->setValueDouble(value); }

    double amount;
    double lastProgress = 0.0;
};

// Calls a function with 0 at the start, the eased progress at every update and 1 when it ends unaborted.
class WidgetAnimationCallback : public WidgetAnimationObject {
    QZOBJECT(WidgetAnimationCallback, WidgetAnimationObject)

public:
    using Callback = jx::Function<void(WidgetAnimationCallback*, double)>;
    WidgetAnimationCallback(QZWidget* target, const Callback& callback)
        : WidgetAnimationObject(target), callback(callback) {}
    void onAnimationStart() override { call(0.0); }
    void onAnimationUpdate(double progress) override { call(progress); }
    void onAnimationStop(bool aborted) override {
        if (!aborted) call(1.0);
    }

    Callback callback;

private:
    void call(double progress) {
        if (callback) callback(this, progress);
    }
};

} // namespace qz
