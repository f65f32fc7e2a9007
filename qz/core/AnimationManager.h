// qz::AnimationManager, which advances the running animations of a UI context once per frame, and
// qz::WidgetAnimationManager, which keeps track of the animations that belong to widgets and removes or
// deletes widgets at the end of a frame on their behalf.
#pragma once

#include "jx/LinkList.h"
#include "jx/Signal.h"
#include "qz/core/AnimationObject.h"
#include "qz/core/WidgetSafePtr.h"

#include <cstdint>
#include <vector>

namespace qz {

class QZWidget;
class UIContext;
class WidgetAnimationObject;

// Application thread only; the list of all managers is touched only when UI contexts are built and torn
// down.
class AnimationManager {
public:
    // Registers the manager in the process-wide list of managers.
    explicit AnimationManager(UIContext* owner = nullptr) { registerList(owner); }
    // Unregisters it; the running animations are left alone, so abortAll runs first.
    ~AnimationManager() { unregisterList(); }
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;

    void registerList(UIContext* owner);
    void unregisterList();

    // Starts (or restarts: an aborted stop first) the animation, which the manager owns from now on.
    // `delay` counts only with AfterDelay. While suspended the duration is 0.
    void startAnimation(AnimationObject* animation, jx::Easing easing, double duration,
                        AnimationTiming timing, double delay = 0.0);
    void startAnimationDelayed(AnimationObject* animation, jx::Easing easing, double duration, double delay) {
        startAnimation(animation, easing, duration, AnimationTiming::AfterDelay, delay);
    }
    // Stops a running animation (aborted) and deletes it when asked, also when it was not running; inside
    // its own update the deletion waits until its notifications are over.
    void abortAnimation(AnimationObject* animation, bool deleteIt);
    // Aborts and deletes every running animation (UI context teardown).
    void abortAll();
    // One pass over the running animations.
    void update();

    bool isAnimating() const noexcept { return !animations.empty(); }
    int32_t runningCount() const noexcept { return animations.count(); }
    // Positive while the caller runs inside a start, abort or update pass.
    int32_t getBusyDepth() const noexcept { return busyDepth; }
    // While suspended, every start jumps to the end and animating widgets apply their changes at once.
    void suspend() noexcept { ++suspendCount; }
    void resume() noexcept {
        if (suspendCount > 0) --suspendCount;
    }
    bool isSuspended() const noexcept { return suspendCount > 0; }
    UIContext* owner() const noexcept { return owner_; }
    // The manager whose list holds a running animation; null when none does.
    static AnimationManager* findManagerOf(const AnimationObject* animation);

private:
    double frameTime() const;
    void updateOne(AnimationObject* animation, double now);
    // The earliest running animation started after `order`; null when none.
    AnimationObject* firstStartedAfter(uint64_t order) const;

    jx::LinkListOf<AnimationObject> animations;
    UIContext* owner_ = nullptr;
    int32_t busyDepth = 0;
    int32_t suspendCount = 0;
    AnimationManager* nextManager = nullptr;
    bool registered_ = false;
    uint64_t startCount_ = 0;
    uint64_t passCount_ = 0;
};

// Aborts the animation in whichever manager runs it, and always deletes it. Null does nothing.
void abortAnimation(AnimationObject* animation);

// Keeps a manager suspended while it lives.
class AnimationSuspendScope {
public:
    // On the current UI context's manager, counting only when `suspend` is true.
    explicit AnimationSuspendScope(bool suspend);
    explicit AnimationSuspendScope(AnimationManager* manager)
        : manager_(manager), armed_(manager != nullptr) {
        if (armed_) manager_->suspend();
    }
    ~AnimationSuspendScope() {
        if (armed_) manager_->resume();
    }
    AnimationSuspendScope(const AnimationSuspendScope&) = delete;
    AnimationSuspendScope& operator=(const AnimationSuspendScope&) = delete;

private:
    AnimationManager* manager_ = nullptr;
    bool armed_ = false;
};

// Application thread only.
class WidgetAnimationManager {
public:
    explicit WidgetAnimationManager(AnimationManager* animations) : animationManager(animations) {}
    WidgetAnimationManager(const WidgetAnimationManager&) = delete;
    WidgetAnimationManager& operator=(const WidgetAnimationManager&) = delete;

    // Aborts and deletes every widget animation that targets the widget (of the type, when one is given).
    void abortWidgetAnimations(QZWidget* widget) { abortWidgetAnimationsOfType(widget, nullptr); }
    void abortWidgetAnimationsOfType(QZWidget* widget, TypeID type);
    // The first existing (running or not) animation with that target and type (any type for null).
    WidgetAnimationObject* findAnimation(const QZWidget* widget, TypeID type);
    // After the frame's animations: the widget is removed from its parent and deleted, or only removed.
    // A widget that dies first is skipped.
    void scheduleWidgetDelete(QZWidget* widget);
    void scheduleWidgetRemove(QZWidget* widget);
    // Runs the scheduled deletions, then the removals (once per frame, and at teardown).
    void processDeferred();
    // Lets dying widgets animate their hiding and inserted ones their showing.
    void connectSignals();
    // Drops both connections and runs what is still scheduled.
    void shutdown();

    AnimationManager* animations() const noexcept { return animationManager; }
    // Every existing widget animation links itself in here.
    jx::LinkListOf<WidgetAnimationObject>& widgetAnimationList() noexcept { return widgetAnimations; }

private:
    void onWidgetDying(QZWidget* widget, bool& takenOver);
    void onChildInserted(QZWidget* parent, QZWidget* child, uint32_t info);

    AnimationManager* animationManager;
    std::vector<WidgetSafePtrT<QZWidget>> deferredDeletes;
    std::vector<WidgetSafePtrT<QZWidget>> deferredRemovals;
    jx::LinkListOf<WidgetAnimationObject> widgetAnimations;
    jx::Slot<QZWidget*, bool&> dyingConnection;
    jx::Slot<QZWidget*, QZWidget*, uint32_t> insertedConnection;
};

} // namespace qz
