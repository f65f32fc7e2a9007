// Keyframe animation instances: building frames and tracks, per-frame values, pausing, suspension while
// hidden, and the process-wide state table.
#include "qz/css/CSSAnimations.h"

#include "jx/Arena.h"
#include "qz/base/HandlePool.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/CSSTransitions.h"
#include "qz/css/StyleContext.h"
#include "qz/css/StyleTable.h"
#include "qz/css/TimingFunctions.h"

#include <llvm/ADT/SmallVector.h>

#include <algorithm>
#include <cstring>

namespace qz::css {

namespace {

constexpr uint8_t kBoxShadow = PropBoxShadow;

// Built when the library loads, not on first use: a style store or context destroyed while the library
// unloads must not create them then (their clean-up would be registered after the exit list ran).
GrowableHandlePool<AnimationSet> gStateTable;
// Each instance adds itself here in its constructor, so dropInstances can find instances by arena
// or store without going through widgets and their sets.
jx::LinkListOf<CSSAnimationInstance> gAllInstances;

GrowableHandlePool<AnimationSet>& stateTable() {
    return gStateTable;
}
jx::LinkListOf<CSSAnimationInstance>& allInstances() {
    return gAllInstances;
}

// Seconds on the UI clock, or 0 without a UI context. startTime and elapsed are both measured on
// it.
double frameTime() {
    const UIContext* ui = currentUIContext();
    return ui ? ui->now : 0.0;
}

Logger* engineLogger() {
    UIContext* ui = currentUIContext();
    return ui ? &ui->logger : nullptr;
}

// Walks the links rather than the nodes, so removing the head needs no special case. It clears
// `next`, so a caller that is iterating must read the successor first.
void unlink(AnimationSet* set, CSSAnimationInstance* instance) {
    for (CSSAnimationInstance** link = &set->head; *link; link = &(*link)->next) {
        if (*link != instance) continue;
        *link = instance->next;
        break;
    }
    instance->next = nullptr;
    instance->set = nullptr;
}

// Unlinks before aborting, so a stop callback finds `set` null and does not unlink a second time.
// A null set skips the unlinking.
void removeInstance(AnimationSet* set, CSSAnimationInstance* instance) {
    if (set) unlink(set, instance);
    abortAnimation(instance);
}

// Takes a running instance off its manager without ending it (pause, suspension, a filled end).
void leaveManager(CSSAnimationInstance* instance) {
    // Callers set paused, suspended or ended before coming here, because onAnimationStop reads
    // those flags to decide whether the instance stays in its set.
    if (!instance->isRunning()) return;
    if (AnimationManager* manager = AnimationManager::findManagerOf(instance))
        manager->abortAnimation(instance, false);
}

// Climbs to the root and stops at the first widget that is not visible or not opaque at all; the
// flag bit is tested on the root only. The widget must not be null, since the root is read after
// the loop.
bool hiddenInTree(const QZWidget* widget) {
    const QZWidget* root = widget;
    for (const QZWidget* w = widget; w; w = w->getParent()) {
        // Written as a negated comparison so that a NaN opacity also counts as hidden.
        if (w->getVisibility() != 0 || !(w->opacity > 0.0f)) return true;
        root = w;
    }
    return (root->getFlags2() & 0x8) != 0;
}

bool colorDiffers(uint8_t property, const ComputedStyle& a, const ComputedStyle& b) {
    return a.colorProperty(property) != b.colorProperty(property);
}

// The percent flags count too: 10 as a length and 10 as a percentage differ although the numbers
// are equal.
bool numberDiffers(uint8_t property, const ComputedStyle& a, const ComputedStyle& b) {
    const float x = a.numberProperty(property), y = b.numberProperty(property);
    return x < y || x > y || a.percentFlag(property) != b.percentFlag(property);
}

// A kind without a case here never differs, so build gives it no track.
bool valueDiffers(uint8_t property, uint8_t kind, const ComputedStyle& a, const ComputedStyle& b) {
    switch (kind) {
    case AnimColor:
        return colorDiffers(property, a, b);
    case AnimNumber:
        return numberDiffers(property, a, b);
    case AnimShadows:
        return !a.shadowsEqual(b);
    default:
        return false;
    }
}

template <class T>
T* arenaArray(jx::Arena& arena, size_t count) {
    // Raw memory: no constructor runs here and releaseFrames runs no destructor, so T has to be
    // usable as plain bytes.
    return static_cast<T*>(arena.alloc(sizeof(T) * count, alignof(T), true));
}

} // namespace

// --- Sets.

CSSAnimationInstance* AnimationSet::find(const AnimationSet* set, uint8_t key, uint32_t name) {
    // One set holds the instances of several keys, so the name alone does not identify an
    // instance.
    for (CSSAnimationInstance* i = set ? set->head : nullptr; i; i = i->next)
        if (i->key == key && i->name == name) return i;
    return nullptr;
}

// Instances are applied in list order, and new ones are appended at the tail, so when two animate
// the same property the one started later wins.
void AnimationSet::applyTo(const AnimationSet* set, ComputedStyle& style, uint8_t key) {
    for (const CSSAnimationInstance* i = set ? set->head : nullptr; i; i = i->next) {
        if (i->key != key || !i->active) continue;
        for (uint8_t v = 0; v < i->valueCount; ++v) {
            const CSSAnimationInstance::Value& value = i->values[v];
            if (value.kind == AnimColor) {
                style.setColorProperty(value.property, value.color);
            } else if (value.kind == AnimNumber) {
                style.setNumberProperty(value.property, value.number);
                style.setPercentFlag(value.property, value.percent);
            } else if (value.kind == AnimShadows && i->shadowState && i->shadowState->currentCount > 0) {
                // The style borrows the instance's own layer array and must not outlive the shadow
                // state. With no current layers the style keeps its own shadows.
                style.boxShadows = i->shadowState->current;
                style.boxShadowCount = i->shadowState->currentCount;
            }
        }
    }
}

// Checks the same values applyTo would write and stops at the first one that does not match.
// Shadows compare by count and bytes, so equal layers at another address are no difference.
bool AnimationSet::differsFrom(const AnimationSet* set, const ComputedStyle& style, uint8_t key) {
    for (const CSSAnimationInstance* i = set ? set->head : nullptr; i; i = i->next) {
        if (i->key != key || !i->active) continue;
        for (uint8_t v = 0; v < i->valueCount; ++v) {
            const CSSAnimationInstance::Value& value = i->values[v];
            if (value.kind == AnimColor && style.colorPropertyDiffers(value.property, value.color))
                return true;
            if (value.kind == AnimNumber &&
                style.numberPropertyDiffers(value.property, value.number, value.percent))
                return true;
            // applyTo ignores a shadow state without layers, so it is no difference here either.
            if (value.kind != AnimShadows || !i->shadowState || i->shadowState->currentCount == 0) continue;
            const ShadowTransition& s = *i->shadowState;
            if (s.currentCount != style.boxShadowCount || !style.boxShadows ||
                std::memcmp(s.current, style.boxShadows, sizeof(ShadowLayer) * s.currentCount) != 0)
                return true;
        }
    }
    return false;
}

// Instances without tracks stay in the set as placeholders, so a non-empty list alone does not
// mean that something animates.
bool AnimationSet::hasTracks(const AnimationSet* set) {
    for (const CSSAnimationInstance* i = set ? set->head : nullptr; i; i = i->next)
        if (i->trackCount > 0) return true;
    return false;
}

void AnimationSet::resumeSuspended(AnimationSet* set) {
    if (!set || !set->resumePending) return;
    // Cleared before the restarts, so that an update which finds the widget hidden again can set
    // it anew.
    set->resumePending = false;
    for (CSSAnimationInstance* i = set->head; i; i = i->next) {
        if (!i->suspended) continue;
        i->suspended = false;
        // A paused instance only loses its suspended mark; updateKeyframeAnimations restarts it
        // when its play state changes. A finished one has nothing left to run.
        if (!i->paused && !i->done) i->restart();
    }
}

// --- Instances.

CSSAnimationInstance::CSSAnimationInstance() {
    allInstances().addLast(this);
}

// After dropAnimationsOfArena the arena is null, so a later destruction touches no memory of that
// arena.
CSSAnimationInstance::~CSSAnimationInstance() {
    releaseFrames();
    if (shadowState && arena) arena->free(shadowState);
}

// Frees in the reverse order of build's allocations and nulls the pointers, so calling it again is
// harmless. The cached values and the shadow state are kept: a filled end still shows them after
// its frames are gone.
void CSSAnimationInstance::releaseFrames() {
    if (arena) {
        arena->free(frameShadows);
        arena->free(frameKeyframes);
        arena->free(frameOffsets);
        arena->free(frames);
    }
    frames = nullptr;
    frameOffsets = nullptr;
    frameKeyframes = nullptr;
    frameShadows = nullptr;
    frameCount = 0;
}

// Makes one full style per keyframe, then keeps a track for each property that really changes.
// Every frame starts as a copy of the given style, so a property a keyframe leaves out has the
// style's value there. Without keyframes or an arena no frames or tracks are made.
void CSSAnimationInstance::build(const ComputedStyle& style) {
    const std::span<const Keyframe> keyframes =
        store && rule ? store->keyframesOf(*rule) : std::span<const Keyframe>();
    const size_t n = keyframes.size();
    if (n == 0 || !arena) return;
    // The keyframes must be sorted by offset, as only the first and last are checked. Offsets 0.25
    // and 1.0 give a start frame but no end frame: frameCount is 3 and keyframe 0 becomes frame 1.
    hasStartFrame = keyframes.front().offset > 0.0f;
    hasEndFrame = keyframes.back().offset < 1.0f;
    frameCount = static_cast<uint16_t>(n + hasStartFrame + hasEndFrame);
    frames = arenaArray<ComputedStyle>(*arena, frameCount);
    frameOffsets = arenaArray<float>(*arena, frameCount);
    frameKeyframes = arenaArray<const Keyframe*>(*arena, frameCount);
    // A shallow copy: until the shadow layers are copied further down, the frames share the
    // style's layer pointer.
    for (uint16_t f = 0; f < frameCount; ++f)
        std::memcpy(static_cast<void*>(&frames[f]), &style, sizeof style);
    if (hasStartFrame) frameOffsets[0] = 0.0f;
    if (hasEndFrame) frameOffsets[frameCount - 1] = 1.0f;

    const StyleContext* context = widget ? widget->styleKey.context : nullptr;
    // One bit per property id: id 70 is bit 6 of word 1. Ids that pass isAnimatable must therefore
    // stay below 128.
    uint64_t mentioned[2] = {0, 0};
    for (size_t k = 0; k < n; ++k) {
        const uint16_t f = static_cast<uint16_t>(k + hasStartFrame);
        ComputedStyle& frame = frames[f];
        frameOffsets[f] = keyframes[k].offset;
        frameKeyframes[f] = &keyframes[k];
        for (uint16_t d = 0; d < keyframes[k].declarationCount; ++d) {
            const StyleDeclaration& declaration = store->declarations()[keyframes[k].firstDeclaration + d];
            const uint8_t property = declaration.propertyId;
            if (!isAnimatable(property)) continue;
            mentioned[property >> 6] |= uint64_t(1) << (property & 63);
            const CSSValue value = declaration.value;
            if (property == kBoxShadow && value.kind == ValueInteger) {
                const auto layers = store->shadowList(uint16_t(value.payload));
                frame.boxShadows = layers.empty() ? nullptr : layers.data();
                // Clamped because the count is a byte: 258 layers would otherwise wrap to 2 and
                // look like a list short enough to animate.
                frame.boxShadowCount = static_cast<uint8_t>(std::min<size_t>(layers.size(), 255));
            } else if (value.kind == ValueKeyword && value.payload == KwCurrentColor && context) {
                const ComputedStyle* source = &style;
                const StyleTable* own = widget->styleKey.styleNode;
                // For a key other than 0 whose style sets no colour, the widget's own variant for
                // its current state supplies it, but only if the widget was styled in the
                // context's current generation. The colour is resolved once here and stays fixed
                // for the life of the frames.
                if (key != 0 && !style.colorSet && own &&
                    widget->styleKey.appliedGeneration == context->generation)
                    source = own->variantFor(widget->state);
                frame.applyValue(property,
                                 CSSValue::color(context->inheritedColor(source, widget->styleKey)));
            } else {
                frame.applyValue(property, value);
            }
        }
    }

    const auto isMentioned = [&](uint8_t p) { return (mentioned[p >> 6] >> (p & 63)) & 1; };
    bool shadowsOk = true;
    if (isMentioned(kBoxShadow)) {
        // The style and all frames must have animatable shadows, because any of them can be an end
        // of a segment. If none has a layer, no copy is needed.
        bool any = style.boxShadowCount > 0;
        shadowsOk = style.shadowsAnimatable();
        for (uint16_t f = 0; f < frameCount; ++f) {
            shadowsOk = shadowsOk && frames[f].shadowsAnimatable();
            any = any || frames[f].boxShadowCount > 0;
        }
        if (shadowsOk && any) {
            // Four slots per frame, so frame 2 begins at index 8. The copies free the frames from
            // the layer memory of the style and the store.
            frameShadows = arenaArray<ShadowLayer>(*arena, size_t(frameCount) * 4);
            for (uint16_t f = 0; f < frameCount; ++f) {
                ShadowLayer* copy = frameShadows + size_t(f) * 4;
                frames[f].boxShadowCount = frames[f].copyShadows(copy);
                frames[f].boxShadows = copy;
            }
        }
    }

    trackCount = 0;
    unsigned dropped = 0;
    for (uint8_t property : animatableProperties()) {
        if (!isMentioned(property) || isLayoutBoundForElement(key, property, style)) continue;
        const uint8_t kind = propertyAnimationKind(property);
        // The first frame is compared with the style itself, then each frame with the one before.
        // A property that is 0.5 in every frame but 1 in the style thus still gets a track.
        bool changes = valueDiffers(property, kind, style, frames[0]);
        for (uint16_t f = 1; f < frameCount && !changes; ++f)
            changes = valueDiffers(property, kind, frames[f - 1], frames[f]);
        if (!changes) continue;
        // Tested after the change check, so the message appears only for shadows that would have
        // animated.
        if (kind == AnimShadows && !shadowsOk) {
            if (Logger* logger = engineLogger())
                logger->logFormat(LogLevel::Info, {},
                                  "CSS @keyframes box-shadow has more than %u layers; not animated.", 4u);
            continue;
        }
        // Goes on counting past the limit so that a single message can give the total.
        if (trackCount == kMaxCached) {
            ++dropped;
            continue;
        }
        tracks[trackCount++] = {property, kind};
    }
    if (dropped)
        if (Logger* logger = engineLogger())
            logger->logFormat(LogLevel::Info, {},
                              "CSS @keyframes animates more than %u properties; %u dropped. Raise "
                              "CSSAnimationInstance::kMaxCached if this is intentional.",
                              unsigned(kMaxCached), dropped);
}

// Continues from `elapsed` by moving the start back: at time 10 with 1.5 elapsed, startTime
// becomes 8.5. A negative value is delay still to come: -0.5 gives 10.5. The assignment follows
// startAnimation so that this start time is the one left in place.
void CSSAnimationInstance::restart() {
    AnimationManager* manager = animationManagerFor(widget);
    if (!manager) return;
    const double run = delayRun ? std::max(delay, 0) * 0.001 : totalDuration;
    manager->startAnimation(this, jx::Easing::Linear, run, AnimationTiming::AfterDelay, 0.0);
    startTime = frameTime() - elapsed;
}

void CSSAnimationInstance::onAnimationStart() {
    // Matches no real segment, so the first update after a start is not skipped as a repeat.
    segmentKey = -1;
}

// Turns the run's progress x into an iteration state, that into a segment between two frames, and
// the eased segment progress into one cached value per track. The values reach a style only
// through AnimationSet::applyTo.
void CSSAnimationInstance::onAnimationUpdate(double x) {
    // This keeps late updates away from released frames and from a rule whose store was dropped.
    if (!rule || !frames || done) return;
    if (widget && hiddenInTree(widget)) {
        if (suspended || paused) return;
        // The elapsed time is saved and the mark set before leaving the manager: restart needs the
        // first, onAnimationStop the second. resumePending is what lets resumeSuspended find this
        // set worth walking.
        elapsed = frameTime() - startTime;
        suspended = true;
        leaveManager(this);
        if (set) set->resumePending = true;
        return;
    }
    bool beforeStart = frameTime() < startTime;
    // Here x measures the delay, not the animation. With a 500 ms delay, x = 0.4 means still
    // before the start, and x = 1 jumps straight to the end values.
    if (delayRun) {
        beforeStart = x < 1.0;
        x = beforeStart ? 0.0 : 1.0;
    }
    IterationTiming t;
    t.totalDuration = totalDuration;
    t.iterationDuration = iterationDuration;
    t.count256 = iterationCount;
    t.direction = direction;
    t.fill = fillMode;
    const IterationState state = iterationAt(t, x, beforeStart);
    // No value applies in this phase, for example during a delay without a backwards fill. The
    // repaint is requested only on the change from active to inactive.
    if (!state.computed) {
        if (active && widget) widget->invalidatePaint();
        active = false;
        return;
    }
    active = state.active;
    if (state.ended) ended = done = true;

    const KeyframeSegment segment = findSegment({frameOffsets, frameCount}, state.fraction);
    const Keyframe* own = frameKeyframes[segment.from];
    // The timing of the keyframe that opens the segment wins over the animation's. An added start
    // frame has no keyframe and uses the animation's timing.
    const TimingFunction& f = own && own->hasOwnTiming
                                  ? TimingFunction{own->easingIndex, own->timingKind, own->stepsPosition,
                                                   own->stepsCount,  own->x1,         own->y1,
                                                   own->x2,          own->y2}
                                  : timing;
    const double eased = evaluateKeyframeTiming(f.kind, f.easingIndex, f.stepsPosition, f.stepsCount, f.x1,
                                                f.y1, f.x2, f.y2, segment.progress);
    const int32_t segKey = (int32_t(segment.from) << 16) + segment.to;
    // Nothing moved, as between the jumps of a stepped timing, so no repaint is needed. The final
    // update is not skipped, because the clean-up at the end of this method depends on it.
    if (!ended && segKey == segmentKey && eased == lastEased) return;
    const bool newSegment = segKey != segmentKey;
    segmentKey = segKey;
    lastEased = eased;
    valueCount = 0;
    const ComputedStyle& a = frames[segment.from];
    const ComputedStyle& b = frames[segment.to];
    for (uint8_t k = 0; k < trackCount; ++k) {
        const Track track = tracks[k];
        Value& v = values[valueCount++];
        v.property = track.property;
        v.kind = track.kind;
        if (track.kind == AnimColor) {
            const uint32_t from = a.colorProperty(track.property), to = b.colorProperty(track.property);
            v.color = from == to ? from : lerpColor(from, to, eased);
        } else if (track.kind == AnimNumber) {
            float from = a.numberProperty(track.property), to = b.numberProperty(track.property);
            uint8_t fromPercent = a.percentFlag(track.property), toPercent = b.percentFlag(track.property);
            // Mixed units meet as lengths: from 50% of a 200 reference to a length of 20 becomes
            // 100 to 20, which is 60 halfway, stored without the percent flag.
            if (fromPercent != toPercent) {
                const float length = transitionReferenceLength(widget, key, track.property, b);
                if (length > 0) {
                    if (fromPercent) from *= 0.01f * length;
                    if (toPercent) to *= 0.01f * length;
                    toPercent = 0;
                }
            }
            v.number = from == to ? from : static_cast<float>(from + (double(to) - from) * eased);
            v.percent = toPercent;
        } else if (track.kind == AnimShadows && arena) {
            // Allocated on first use and kept apart from the frames, because applyTo still reads
            // its current layers after releaseFrames.
            if (!shadowState)
                shadowState = static_cast<ShadowTransition*>(arena->alloc(sizeof(ShadowTransition), 8, true));
            // The end points change only with the segment, so other updates interpolate from the
            // copies already held.
            if (newSegment || ended) {
                shadowState->fromCount = a.copyShadows(shadowState->from);
                shadowState->toCount = b.copyShadows(shadowState->to);
            }
            shadowState->interpolate(eased);
        }
    }
    if (widget) widget->invalidatePaint();
    // Must stay last, since `a` and `b` point into the frames freed here. The instance remains in
    // its set and active, which is what keeps the end values showing.
    if (ended && fillsForwards) {
        leaveManager(this);
        releaseFrames();
    }
}

// A paused, suspended or forward-filled instance stays in its set, as it is still needed. Any
// other end unlinks it, so its values no longer apply.
void CSSAnimationInstance::onAnimationStop(bool) {
    if (paused || suspended) return;
    if (widget) widget->invalidatePaint();
    if (!(ended && fillsForwards) && set) unlink(set, this);
}

// --- Starting and updating.

void startKeyframeAnimation(QZWidget* widget, AnimationSet* set, uint8_t key, const AnimationLayer& layer,
                            const ComputedStyle& style, const StyleStore* hint) {
    if (!widget || !set || layer.name == 0) return;
    // Without a duration there are no frames to run through, only an end state, and that shows
    // only with a forwards fill.
    if (layer.duration <= 0 && !fillsForwards(layer.fillMode)) return;
    StyleContext* context = widget->styleKey.context;
    if (!context) return;
    const StyleStore* store = hint;
    const KeyframeSet* rule = hint ? hint->findKeyframeSet(layer.name) : nullptr;
    // The hinted store comes first, then the sheets from last to first, so a later sheet's rule
    // hides an earlier one of the same name. `store` ends up as the owner of the rule, which build
    // and dropAnimationsOfStore rely on.
    for (size_t i = context->sheets().size(); !rule && i > 0; --i) {
        store = context->sheets()[i - 1].store;
        rule = store ? store->findKeyframeSet(layer.name) : nullptr;
    }
    if (!rule || rule->keyframeCount == 0) return;

    auto* instance = new CSSAnimationInstance();
    instance->set = set;
    instance->widget = widget;
    instance->key = key;
    instance->name = layer.name;
    instance->duration = layer.duration;
    instance->delay = layer.delay;
    instance->iterationCount = layer.iterationCount;
    instance->direction = layer.direction;
    instance->fillMode = layer.fillMode;
    instance->playState = layer.playState;
    instance->timing = layer.timing;
    instance->store = store;
    instance->rule = rule;
    instance->arena = &context->layerArena();
    instance->build(style);
    const bool infinite = layer.iterationCount == kInfiniteIterations;
    if (layer.duration > 0) {
        instance->iterationDuration = layer.duration * 0.001;
        // The iteration count is in 1/256 units: 384 is 1.5 iterations, so with 2000 ms each the
        // run lasts 3 seconds. An endless animation gets a run of 1e9 seconds instead.
        instance->totalDuration =
            infinite ? 1e9 : double(layer.iterationCount) * layer.duration * 0.001 / 256.0;
        // An endless animation has no end state to hold.
        instance->fillsForwards = !infinite && fillsForwards(layer.fillMode);
    } else {
        instance->fillsForwards = fillsForwards(layer.fillMode);
    }
    // Without run time, a positive delay is all the manager has to time: the values wait for its end.
    instance->delayRun = instance->totalDuration <= 0 && layer.delay > 0;

    // Appending keeps the list in start order, which applyTo uses as precedence.
    CSSAnimationInstance** tail = &set->head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = instance;

    // Stays in the set as a finished placeholder. updateKeyframeAnimations recognises it by its
    // zero tracks and builds it again with the next style, which may give it something to animate.
    if (instance->trackCount == 0) {
        instance->done = true;
        instance->releaseFrames();
        return;
    }
    if (layer.playState == 1) {
        instance->paused = true;
        // Time until the start as negative elapsed time: a 500 ms delay gives -0.5, a delay of
        // -500 ms gives 0.5, as if half a second had already run. The direct update then computes
        // values without a manager.
        instance->elapsed = -layer.delay * 0.001;
        instance->onAnimationUpdate(0.0);
        return;
    }
    AnimationManager* manager = animationManagerFor(widget);
    if (!manager) return;
    if (instance->delayRun) {
        manager->startAnimation(instance, jx::Easing::Linear, layer.delay * 0.001,
                                AnimationTiming::AtFrameTime, 0.0);
    } else if (instance->totalDuration > 0) {
        manager->startAnimation(instance, jx::Easing::Linear, instance->totalDuration,
                                AnimationTiming::AfterDelay, layer.delay * 0.001);
    } else {
        // Neither run time nor delay to wait for: one update at the end position sets the final
        // values.
        instance->onAnimationUpdate(1.0);
    }
}

// Works in three passes: remove instances whose name is gone, start names that are new, then bring
// play states in line. Only instances of this key are touched.
void updateKeyframeAnimations(QZWidget* widget, const ComputedStyle* oldStyle, const ComputedStyle* newStyle,
                              uint8_t key) {
    if (!widget || !newStyle) return;
    const bool oldHas = oldStyle && oldStyle->animationCount > 0;
    // Leaves before a set is created, so widgets without animations take no entry in the state
    // table.
    if (newStyle->animationCount == 0 && !oldHas && !animationsOf(widget, false)) return;
    llvm::SmallVector<uint32_t, 8> oldNames, newNames;
    for (uint8_t i = 0; oldStyle && i < oldStyle->animationCount; ++i)
        oldNames.push_back(oldStyle->animations[i].name);
    for (uint8_t i = 0; i < newStyle->animationCount; ++i)
        newNames.push_back(newStyle->animations[i].name);
    const auto among = [](const llvm::SmallVector<uint32_t, 8>& names, uint32_t name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };

    AnimationSet* set = animationsOf(widget, true);
    if (!set) return;
    for (CSSAnimationInstance* i = set->head; i;) {
        // Read first, because removing the instance clears its `next`.
        CSSAnimationInstance* next = i->next;
        if (i->key == key && !among(newNames, i->name)) removeInstance(set, i);
        i = next;
    }
    for (uint8_t l = 0; l < newStyle->animationCount; ++l) {
        const AnimationLayer& layer = newStyle->animations[l];
        if (layer.name == 0) continue;
        if (CSSAnimationInstance* existing = AnimationSet::find(set, key, layer.name)) {
            // An instance with tracks carries on through a style change with the frames it was
            // built with.
            if (existing->trackCount > 0) continue;
            removeInstance(set, existing);
        } else if (among(oldNames, layer.name)) {
            // The name was already listed but has no instance, so its animation has ended and been
            // unlinked. Starting it here would replay it on each style update.
            continue;
        }
        startKeyframeAnimation(widget, set, key, layer, *newStyle, newStyle->keyframeTable);
    }
    for (uint8_t l = 0; l < newStyle->animationCount; ++l) {
        const AnimationLayer& layer = newStyle->animations[l];
        CSSAnimationInstance* i = layer.name ? AnimationSet::find(set, key, layer.name) : nullptr;
        if (!i) continue;
        const bool pause = layer.playState == 1;
        i->playState = layer.playState;
        if (pause == i->paused) continue;
        if (pause) {
            // A suspended instance is already off its manager with its elapsed time saved, so it
            // only changes from suspended to paused. Computing elapsed again would count the
            // hidden time.
            const bool wasSuspended = i->suspended;
            i->paused = true;
            if (wasSuspended) {
                i->suspended = false;
            } else if (i->isRunning()) {
                // Saved before leaving the manager; restart continues from this value.
                i->elapsed = frameTime() - i->startTime;
                leaveManager(i);
            }
        } else {
            i->paused = false;
            if (!i->done) i->restart();
        }
    }
}

// --- The state table.

uint16_t allocAnimationState(QZWidget* widget) {
    const uint16_t handle = stateTable().allocate();
    if (AnimationSet* set = stateTable().get(handle)) set->widget = widget;
    return handle;
}

AnimationSet* getAnimationState(uint16_t handle) {
    return stateTable().get(handle);
}

// Each removal unlinks the head, which is what ends the loop. The slot is given back only once the
// set is empty, so no instance keeps a pointer to it.
void releaseAnimationState(uint16_t handle) {
    AnimationSet* set = stateTable().get(handle);
    if (!set) return;
    while (CSSAnimationInstance* i = set->head)
        removeInstance(set, i);
    stateTable().release(handle);
}

void releaseAllAnimationStates() {
    // Takes the first entry until none is left, as each release shrinks the table.
    while (stateTable().count() > 0) {
        const uint16_t handle = stateTable().handleAt(0);
        // The widget's handle is reset first so that it does not go on naming a released entry. A
        // widget that meanwhile holds another handle is left alone.
        if (AnimationSet* set = stateTable().get(handle);
            set && set->widget && set->widget->animationHandle == handle) {
            set->widget->setStyleSetHandle(WidgetFlags::OwnsAnimation, 0xFFFF);
        }
        releaseAnimationState(handle);
    }
}

uint16_t liveAnimationStates() {
    return stateTable().count();
}

// Looks the set up through the widget's handle and, if asked, creates it and records the handle on
// the widget. The result can be null even with `create`, when the table has no handle to give.
AnimationSet* animationsOf(QZWidget* widget, bool create) {
    if (!widget) return nullptr;
    if (AnimationSet* set = stateTable().get(widget->animationHandle)) return set;
    if (!create) return nullptr;
    const uint16_t handle = allocAnimationState(widget);
    if (handle == 0xFFFF) return nullptr;
    widget->setStyleSetHandle(WidgetFlags::OwnsAnimation, handle);
    return stateTable().get(handle);
}

namespace {

// Ends every instance that `match` accepts, after `forget` has released what the caller needs
// gone.
template <class Match, class Forget>
void dropInstances(Match&& match, Forget&& forget) {
    jx::LinkListOf<CSSAnimationInstance>::Iterator it(allInstances());
    // Steps on before the body runs, so the current instance may leave the list during it.
    while (CSSAnimationInstance* i = it.getAndStep()) {
        if (!match(*i)) continue;
        forget(*i);
        // Cleared before the abort, so that an update arriving late returns at once instead of
        // reading the store.
        i->store = nullptr;
        i->rule = nullptr;
        i->done = true;
        // Unlinked here so that the set no longer applies its values and the stop callback has
        // nothing to unlink.
        if (i->set) unlink(i->set, i);
        abortAnimation(i);
    }
}

} // namespace

// Has to run while the arena is still alive, because the memory is handed back to it.
void dropAnimationsOfArena(const jx::Arena* arena) {
    dropInstances([arena](const CSSAnimationInstance& i) { return i.arena == arena; },
                  [](CSSAnimationInstance& i) {
                      // The arena pointer is cleared last, as both releases need it. Zeroing the
                      // value count goes with dropping the shadow layers the values refer to.
                      i.releaseFrames();
                      if (i.shadowState) i.arena->free(i.shadowState);
                      i.shadowState = nullptr;
                      i.valueCount = 0;
                      i.arena = nullptr;
                  });
}

// Nothing is freed here: frames and shadow state belong to the arena, not the store, and wait for
// the destructor. Only the pointers into the store must no longer be followed.
void dropAnimationsOfStore(const StyleStore* store) {
    dropInstances([store](const CSSAnimationInstance& i) { return i.store == store; },
                  [](CSSAnimationInstance&) {});
}

} // namespace qz::css
