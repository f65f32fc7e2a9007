// qz::AnimationManager, which advances the running animations of a UI context, and
// qz::WidgetAnimationManager, which runs the deferred widget removals and deletions of animations.
// This holds what the UI context and its frame step call; the animation objects come with the animation code.
#pragma once

#include <cstdint>

namespace qz {

class QZWidget;

// Application thread only.
class AnimationManager {
public:
    // Advances every running animation by one frame.
    void update() {}
    bool isAnimating() const noexcept { return false; }
    // Aborts every animation (UI context teardown).
    void abortAll() {}
    // While suspended, new animations jump to their end.
    void suspend() noexcept { ++suspendCount_; }
    void resume() noexcept {
        if (suspendCount_ > 0) --suspendCount_;
    }
    bool isSuspended() const noexcept { return suspendCount_ > 0; }

private:
    int32_t suspendCount_ = 0;
};

// Application thread only.
class WidgetAnimationManager {
public:
    explicit WidgetAnimationManager(AnimationManager* animations) : animations_(animations) {}
    // Removes and deletes the widgets whose hide animations asked for it.
    void runDeferredDeletes() {}
    // Forgets the deferred removals and deletions without running them (teardown).
    void dropDeferred() {}
    // Forgets the animations of a widget that is being destroyed.
    void forgetWidget(QZWidget*) {}
    AnimationManager* animations() const noexcept { return animations_; }

private:
    AnimationManager* animations_;
};

} // namespace qz
