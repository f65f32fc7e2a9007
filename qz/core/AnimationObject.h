// qz::AnimationObject: one time-based animation run by a UI context's qz::AnimationManager. A subclass
// turns the eased progress into an effect; observers (qz::AnimationListener) may watch it.
#pragma once

#include "jx/Easing.h"
#include "jx/Function.h"
#include "jx/LinkList.h"
#include "qz/base/TypedObject.h"

#include <cstdint>

namespace qz {

class AnimationObject;

// When an animation's clock starts.
enum class AnimationTiming : int32_t {
    AtFrameTime = 0,   // at the frame time of the start
    AtFirstUpdate = 1, // at the frame time of its first update, so a slow starting frame does not eat into it
    AfterDelay = 2,    // at the frame time of the start plus a delay
};

// An observer of one animation. Application thread only.
class AnimationListener : public jx::LinkOf<AnimationListener> {
public:
    virtual ~AnimationListener() = default;
    virtual void onAnimationStart(AnimationObject*) {}
    virtual void onAnimationUpdate(AnimationObject*, double) {}
    virtual void onAnimationStop(AnimationObject*, bool) {}
};

// Running exactly while linked into a manager's list; a running animation belongs to that manager, which
// deletes it when it finishes. Delete a running animation only through an abort. Application thread only.
class AnimationObject : public TypedObject, public jx::LinkOf<AnimationObject> {
    QZOBJECT(AnimationObject, TypedObject)

public:
    using StopCallback = jx::Function<void(AnimationObject*, bool)>;

    AnimationObject() = default;
    ~AnimationObject() override;
    AnimationObject(const AnimationObject&) = delete;
    AnimationObject& operator=(const AnimationObject&) = delete;

    virtual void onAnimationStart() {}
    // `progress` is the eased progress (easing curves may overshoot 0..1).
    virtual void onAnimationUpdate(double progress) { (void)progress; }
    virtual void onAnimationStop(bool aborted) { (void)aborted; }
    // onAnimationStop, then the stop callback, then the listeners.
    virtual void onAnimationStopNotify(bool aborted);

    bool isRunning() const noexcept {
        return static_cast<const jx::LinkOf<AnimationObject>*>(this)->isLinked();
    }
    void addListener(AnimationListener* listener) { listeners.addLast(listener); }
    void removeListener(AnimationListener* listener) { listeners.remove(listener); }

    // Fields, in order.
    double startTime = 0.0; // seconds on the UI context's frame clock
    double duration = 0.0;  // seconds, never negative
    bool startOnFirstUpdate = false;
    jx::EasingFn easing = jx::easingFunction(jx::Easing::Linear);
    StopCallback stopCallback;
    jx::LinkListOf<AnimationListener> listeners;
    bool inUpdate = false;        // its update notifications are running
    bool deleteRequested = false; // deleted once they are over
    int32_t generation = 0;       // counts the starts
    // Manager bookkeeping: the order of the last start among all starts, and the last update pass.
    uint64_t startOrder = 0;
    uint64_t updatePass = 0;
};

} // namespace qz
