// CSS keyframe animations: every animation layer of a widget's style (or of one of its pseudo-elements)
// that names an @keyframes rule runs as one qz::css::CSSAnimationInstance over all its iterations. The
// instance resolves the keyframes into complete styles once, keeps the properties that change across them
// (at most 16) as tracks, and on every frame computes their values, which painting and style resolution
// write into style copies. Application thread only: the state table and the list of all instances are
// process-wide.
#pragma once

#include "jx/LinkList.h"
#include "qz/core/AnimationObject.h"
#include "qz/css/AnimatedProperties.h"
#include "qz/css/ComputedStyle.h"
#include "qz/css/KeyframeTiming.h"

#include <cstdint>

namespace jx {
class Arena;
}

namespace qz {
class QZWidget;
}

namespace qz::css {

class CSSAnimationInstance;

// The keyframe animations of one widget, in layer order.
struct AnimationSet {
    QZWidget* widget = nullptr;
    CSSAnimationInstance* head = nullptr;
    bool resumePending = false;

    // Writes the current values of the active instances of `key` into a copy of a computed style.
    static void applyTo(const AnimationSet* set, ComputedStyle& style, uint8_t key);
    // Whether some active value of the key differs from the style: callers copy and patch only then.
    static bool differsFrom(const AnimationSet* set, const ComputedStyle& style, uint8_t key);
    static bool hasTracks(const AnimationSet* set);
    // Restarts the instances that suspended themselves while their widget was hidden; painting calls it
    // before it applies animations.
    static void resumeSuspended(AnimationSet* set);
    static CSSAnimationInstance* find(const AnimationSet* set, uint8_t key, uint32_t name);
};

class CSSAnimationInstance : public AnimationObject, public jx::LinkOf<CSSAnimationInstance> {
    QZOBJECT(CSSAnimationInstance, AnimationObject)

public:
    static constexpr int kMaxCached = 16;

    struct Value {
        uint8_t property = 0;
        uint8_t kind = 0;
        uint8_t percent = 0;
        uint32_t color = 0;
        float number = 0;
    };
    struct Track {
        uint8_t property = 0;
        uint8_t kind = 0;
    };

    CSSAnimationInstance();
    ~CSSAnimationInstance() override;

    // Resolves the rule's keyframes over `style` (the widget's current variant) and picks the tracks.
    void build(const ComputedStyle& style);
    // Runs again from where it stopped (after a pause or a suspension).
    void restart();
    // Gives the frames and their shadow copies back to the arena.
    void releaseFrames();

    void onAnimationStart() override;
    void onAnimationUpdate(double progress) override;
    void onAnimationStop(bool aborted) override;

    AnimationSet* set = nullptr; // null once removed
    CSSAnimationInstance* next = nullptr;
    QZWidget* widget = nullptr;
    uint8_t key = 0;
    uint32_t name = 0;
    int32_t duration = 0; // ms
    int32_t delay = 0;    // ms
    uint32_t iterationCount = 256;
    uint8_t direction = 0, fillMode = 0, playState = 0;
    TimingFunction timing;
    const StyleStore* store = nullptr;
    const KeyframeSet* rule = nullptr;
    ComputedStyle* frames = nullptr;
    float* frameOffsets = nullptr;
    const Keyframe** frameKeyframes = nullptr; // the keyframe of each frame, null for an added one
    uint16_t frameCount = 0;
    bool hasStartFrame = false, hasEndFrame = false;
    ShadowLayer* frameShadows = nullptr;
    Value values[kMaxCached];
    uint8_t valueCount = 0;
    ShadowTransition* shadowState = nullptr;
    jx::Arena* arena = nullptr;
    Track tracks[kMaxCached];
    uint8_t trackCount = 0;
    double totalDuration = 0, iterationDuration = 0;
    bool active = false, done = false, ended = false, fillsForwards = false, paused = false,
         suspended = false;
    // The manager runs only the delay (the iterations take no time): the values wait for its end.
    bool delayRun = false;
    int32_t segmentKey = -1;
    double lastEased = 0;
    double elapsed = 0;
};

// Starts, keeps, removes, pauses and resumes the instances of `key` for a new style variant. old is null
// on the first paint of a widget with animations.
void updateKeyframeAnimations(QZWidget* widget, const ComputedStyle* oldStyle, const ComputedStyle* newStyle,
                              uint8_t key);
// Builds and starts one instance; the rule is looked up in `hint` first, then in the context's sheets.
void startKeyframeAnimation(QZWidget* widget, AnimationSet* set, uint8_t key, const AnimationLayer& layer,
                            const ComputedStyle& style, const StyleStore* hint);

AnimationSet* animationsOf(QZWidget* widget, bool create);
uint16_t allocAnimationState(QZWidget* widget); // 0xFFFF when the table is full
AnimationSet* getAnimationState(uint16_t handle);
void releaseAnimationState(uint16_t handle);
// Releases every live set, aborting its instances (toolkit shutdown).
void releaseAllAnimationStates();
uint16_t liveAnimationStates();

// A style context's arena or a style sheet is going away: its instances stop for good.
void dropAnimationsOfArena(const jx::Arena* arena);
void dropAnimationsOfStore(const StyleStore* store);

} // namespace qz::css
