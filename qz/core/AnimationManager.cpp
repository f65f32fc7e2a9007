// The animation manager: starting, the per-frame pass, stop notifications and aborts.
#include "qz/core/AnimationManager.h"

#include "qz/base/ThreadState.h"
#include "qz/core/UIContext.h"

#include <algorithm>

namespace qz {

namespace {

// Newest first; application thread only.
AnimationManager* gManagers = nullptr;

// Raises a manager's busy depth for a scope.
class BusyScope {
public:
    // Scopes nest, so this is a count and not a flag: a start made from an update callback raises
    // the depth to 2, and it returns to 0 only when the outermost scope ends.
    explicit BusyScope(int32_t& depth) : depth_(depth) { ++depth_; }
    ~BusyScope() { --depth_; }
    // A copy would lower the depth a second time without having raised it.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    int32_t& depth_;
};

// Deletes now, or after the animation's own update notifications when they are running.
void deleteAnimation(AnimationObject* animation) {
    // The flag is set by updateOne, which still uses the object after the callbacks return and
    // carries out the deletion itself.
    if (animation->inUpdate) {
        animation->deleteRequested = true;
        return;
    }
    delete animation;
}

} // namespace

AnimationObject::~AnimationObject() = default;

// The animation's own hook runs first, then the single callback, then the listeners. The object is
// used throughout, so it must stay alive until the last listener has returned.
void AnimationObject::onAnimationStopNotify(bool aborted) {
    onAnimationStop(aborted);
    if (stopCallback) stopCallback(this, aborted);
    jx::LinkListOf<AnimationListener>::Iterator it(listeners);
    while (AnimationListener* listener = it.getAndStep())
        listener->onAnimationStop(this, aborted);
}

void AnimationManager::registerList(UIContext* owner) {
    // Linking a manager that is already in the chain could make it point at itself, and walks over
    // the chain would never end.
    if (registered_) unregisterList();
    owner_ = owner;
    busyDepth = 0;
    suspendCount = 0;
    nextManager = gManagers;
    gManagers = this;
    registered_ = true;
}

void AnimationManager::unregisterList() {
    if (!registered_) return;
    // Walks the addresses of the links instead of the managers, so the head and a middle element
    // are unlinked by the same assignment.
    for (AnimationManager** link = &gManagers; *link; link = &(*link)->nextManager) {
        if (*link != this) continue;
        *link = nextManager;
        break;
    }
    nextManager = nullptr;
    registered_ = false;
    // Empties the list without sending stop notifications or deleting the animations; abortAll
    // does both.
    animations.removeAll();
}

AnimationManager* AnimationManager::findManagerOf(const AnimationObject* animation) {
    if (!animation || !animation->isRunning()) return nullptr;
    const jx::LinkList* list = static_cast<const jx::LinkOf<AnimationObject>*>(animation)->linkList();
    for (AnimationManager* m = gManagers; m; m = m->nextManager) {
        // An animation does not name its manager, so the owner is recognised by the address of the
        // list that holds it. A manager outside the chain is not found, which is why callers test
        // for null.
        if (&m->animations == list) return m;
    }
    return nullptr;
}

double AnimationManager::frameTime() const {
    if (owner_) return owner_->now;
    UIContext* context = currentUIContext();
    return context ? context->now : 0.0;
}

void AnimationManager::startAnimation(AnimationObject* animation, jx::Easing easing, double duration,
                                      AnimationTiming timing, double delay) {
    if (!animation) return;
    if (animation->isRunning()) {
        BusyScope busy(busyDepth);
        // The animation may be running under another manager, so it leaves that list before it is
        // added here. Its old run ends as aborted before the new one is set up.
        if (AnimationManager* running = findManagerOf(animation)) running->animations.remove(animation);
        animation->onAnimationStopNotify(true);
    }
    // With no duration the animation jumps to its end value in its first update, whatever its
    // delay, and still sends its start and stop notifications.
    if (suspendCount > 0) duration = 0.0;
    animation->startOnFirstUpdate = timing == AnimationTiming::AtFirstUpdate;
    // A delay puts the start into the future. At time 10 with a delay of 0.5 and a duration of 2,
    // progress stays 0 until 10.5, is 0.5 at 11.5 and reaches 1 at 12.5.
    animation->startTime = frameTime() + (timing == AnimationTiming::AfterDelay ? delay : 0.0);
    animation->duration = std::max(duration, 0.0);
    animation->easing = jx::easingFunction(easing);
    // Lets updateOne detect that a callback restarted the animation while it was being updated.
    ++animation->generation;
    // The number only grows and the animation goes to the end of the list, which keeps the list
    // sorted by startOrder as firstStartedAfter requires.
    animation->startOrder = ++startCount_;
    animations.addLast(animation);

    BusyScope busy(busyDepth);
    animation->onAnimationStart();
    jx::LinkListOf<AnimationListener>::Iterator it(animation->listeners);
    while (AnimationListener* listener = it.getAndStep())
        listener->onAnimationStart(animation);
}

void AnimationManager::abortAnimation(AnimationObject* animation, bool deleteIt) {
    if (!animation) return;
    BusyScope busy(busyDepth);
    if (animation->isRunning()) {
        if (AnimationManager* running = findManagerOf(animation)) running->animations.remove(animation);
        animation->onAnimationStopNotify(true);
    }
    // Without deleteIt the stopped object is left to the caller.
    if (deleteIt) deleteAnimation(animation);
}

void abortAnimation(AnimationObject* animation) {
    if (!animation) return;
    if (AnimationManager* manager = AnimationManager::findManagerOf(animation)) {
        manager->abortAnimation(animation, true);
        return;
    }
    // An animation that no manager holds is deleted without a stop notification.
    deleteAnimation(animation);
}

void AnimationManager::abortAll() {
    // Takes the head afresh each time, because stop callbacks may change the list. Animations they
    // start are aborted as well.
    while (AnimationObject* animation = animations.first())
        abortAnimation(animation, true);
}

AnimationObject* AnimationManager::firstStartedAfter(uint64_t order) const {
    AnimationObject* found = nullptr;
    // Walks back from the newest and keeps the last match. For orders 3, 5 and 8 and a limit of 4
    // it passes 8 and 5, stops at 3 and returns 5.
    for (AnimationObject* a = animations.last(); a && a->startOrder > order;
         a = a->jx::LinkOf<AnimationObject>::prevInList())
        found = a;
    return found;
}

void AnimationManager::update() {
    const double now = frameTime();
    const uint64_t pass = ++passCount_;
    BusyScope busy(busyDepth);
    // The list stays in start order, so animations started by callbacks sit after the last one reached and
    // run in this pass too; one restarted after its update waits for the next pass.
    uint64_t reached = 0;
    for (AnimationObject* from = animations.first(); from; from = firstStartedAfter(reached)) {
        jx::LinkListOf<AnimationObject>::Iterator walk(animations, from);
        while (AnimationObject* animation = walk.getAndStep()) {
            // Recorded before the update, which may delete the animation.
            reached = animation->startOrder;
            // A restarted animation has a new startOrder but keeps its updatePass, so it is met
            // again here and skipped.
            if (animation->updatePass == pass) continue;
            animation->updatePass = pass;
            updateOne(animation, now);
        }
    }
}

void AnimationManager::updateOne(AnimationObject* animation, double now) {
    if (animation->startOnFirstUpdate) {
        animation->startTime = now;
        animation->startOnFirstUpdate = false;
    }
    double progress = 1.0;
    if (animation->duration > 0.0)
        progress = std::clamp((now - animation->startTime) / animation->duration, 0.0, 1.0);
    const double eased = animation->easing(progress);

    const int32_t generation = animation->generation;
    animation->inUpdate = true;
    animation->onAnimationUpdate(eased);
    if (!animation->listeners.empty()) {
        jx::LinkListOf<AnimationListener>::Iterator it(animation->listeners);
        while (AnimationListener* listener = it.getAndStep())
            listener->onAnimationUpdate(animation, eased);
    }
    animation->inUpdate = false;

    if (animation->deleteRequested) {
        delete animation;
        return;
    }
    // Nothing more to do if a callback stopped the animation, if it was restarted, or if it has
    // not reached its end.
    if (!animation->isRunning() || animation->generation != generation || progress < 1.0) return;
    // Removed before the notification, so that isRunning afterwards is true only if a callback
    // started it again.
    animations.remove(animation);
    // A stop callback that deletes or restarts the animation must not meet a freed object: its deletion
    // waits, and a restart keeps it.
    animation->inUpdate = true;
    animation->onAnimationStopNotify(false);
    animation->inUpdate = false;
    // A requested deletion wins over a restart. Otherwise a finished animation is deleted here, so
    // callers must not keep using it.
    if (animation->isRunning() && !animation->deleteRequested) return;
    delete animation;
}

AnimationSuspendScope::AnimationSuspendScope(bool suspend) {
    if (!suspend) return;
    manager_ = currentAnimationManagerOrNull();
    // Stays false when there is no current manager, so armed_ tells whether suspend was really
    // called.
    armed_ = manager_ != nullptr;
    if (armed_) manager_->suspend();
}

} // namespace qz
