// Starting, retargeting, reversing and applying CSS transitions, and their process-wide state table.
#include "qz/css/CSSTransitions.h"

#include "qz/base/HandlePool.h"
#include "qz/base/ThreadState.h"
#include "qz/core/AnimationManager.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/Viewport.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/TimingFunctions.h"
#include "qz/css/TransitionTiming.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>

namespace qz::css {

namespace {

// The properties a "transform" item stands for. PropTransform must stay first: lists() has already
// compared it by then and searches from the second entry on, while startTransitions() walks the
// whole array.
constexpr uint8_t kTransformParts[] = {PropTransform, PropTranslateX, PropTranslateY, PropScaleX,
                                       PropScaleY,    PropSkewX,      PropSkewY};

// Recycled memory of finished transitions and of shadow states.
struct FreeBlock {
    // The link overlays the first bytes of the dead object, so a block on a free list costs no
    // extra memory, but nothing of the old object may be read once it is there.
    FreeBlock* next;
};
// Filled by CSSTransitionAnimation::operator delete and drained by its operator new. The head is
// returned by reference so that callers push and pop in place.
FreeBlock*& transitionFreeList() {
    static FreeBlock* head = nullptr;
    return head;
}
FreeBlock*& shadowFreeList() {
    static FreeBlock* head = nullptr;
    return head;
}

// Pops a recycled block, or allocates when the list is empty. The caller owns the result and gives
// it back through freeShadowState().
ShadowTransition* newShadowState() {
    FreeBlock*& head = shadowFreeList();
    void* memory = head ? static_cast<void*>(head) : ::operator new(sizeof(ShadowTransition));
    // The link must be read before the constructor below runs, since both occupy the same bytes.
    if (head) head = head->next;
    auto* state = new (memory) ShadowTransition();
    // Recycled memory still holds the shadows of an earlier transition; clearing it makes both
    // sources of memory start out alike.
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    return state;
}

// Ends the object's life and pushes its memory on the shadow list rather than returning it to the
// heap. Null is accepted because colour and number transitions carry no shadow state.
void freeShadowState(ShadowTransition* state) {
    if (!state) return;
    state->~ShadowTransition();
    auto* block = reinterpret_cast<FreeBlock*>(state);
    block->next = shadowFreeList();
    shadowFreeList() = block;
}

// Returns the listed blocks to the heap and leaves the head null, so the list can be used again
// afterwards. The next link is saved first, as the delete takes it along with the block.
void freeList(FreeBlock*& head) {
    while (head) {
        FreeBlock* next = head->next;
        ::operator delete(head);
        head = next;
    }
}

// Built when the library loads (see the animation states): widgets destroyed while it unloads reach it.
GrowableHandlePool<TransitionSet> gStateTable;

// All access to the table goes through here; a widget refers to its set by a 16-bit handle, never
// by a stored pointer.
GrowableHandlePool<TransitionSet>& stateTable() {
    return gStateTable;
}

// Transitions being set up again are taken off their manager without leaving their set.
bool retargeting = false;

// The memo of "all": the properties that differ between two styles under one colour context.
struct AllMemo {
    // False until the first fill, and again after releaseAllTransitionStates() or
    // setTransitionAllMemo(). The other fields mean nothing while it is false.
    bool valid = false;
    ComputedStyle from, to;
    ColorContext colors;
    uint8_t ids[64];
    uint8_t count = 0;
};
// Holds a single entry: a new pair of styles overwrites the last. That pays off when many widgets
// go through the same style change one after another.
AllMemo& allMemo() {
    assert(onApplicationThread() && "the transition memo belongs to the application thread");
    static AllMemo memo;
    return memo;
}
bool allMemoEnabled = true;

// Compares raw bytes, padding included. Styles that differ in padding alone count as different,
// which costs a rescan but starts nothing, because transitionValuesDiffer() still decides for each
// property.
bool sameBytes(const ComputedStyle& a, const ComputedStyle& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// True when the item covers the property by its own name, by "all", or by "transform" for one of
// the translate, scale and skew parts.
bool lists(const TransitionLayer& item, uint8_t property) {
    if (item.property == property || item.property == PropAll) return true;
    if (item.property != PropTransform) return false;
    return std::find(std::begin(kTransformParts) + 1, std::end(kTransformParts), property) !=
           std::end(kTransformParts);
}

// Used to prune: a running transition whose property the new style's list no longer covers has to
// go.
bool listedBy(const ComputedStyle& style, uint8_t property) {
    for (uint8_t i = 0; i < style.transitionCount; ++i)
        if (lists(style.transitions[i], property)) return true;
    return false;
}

// An unset colour resolves to the one in the context, so going from unset to an explicit value
// equal to the context's colour is no change. A decoration colour counts as unset when the low
// four bits of decorationWord are zero.
uint32_t colorOf(uint8_t property, const ComputedStyle& s, const ColorContext& colors) {
    switch (property) {
    case PropColor:
        return s.colorSet ? s.textColor : colors.textColor;
    case PropIconColor:
        return s.iconColorSet ? s.iconColor : colors.iconColor;
    case PropTextDecorationColor:
        return (s.decorationWord & 0xF) != 0 ? s.decorationColor : colors.decorationColor;
    default:
        return s.colorProperty(property);
    }
}

// Walks the links rather than the nodes, so removing the head needs no special case. Clearing
// t->set is what makes a later onAnimationStop() return at once.
void unlink(TransitionSet* set, CSSTransitionAnimation* t) {
    for (CSSTransitionAnimation** link = &set->head; *link; link = &(*link)->next) {
        if (*link != t) continue;
        *link = t->next;
        break;
    }
    t->next = nullptr;
    t->set = nullptr;
}

// Unlinks the transition and aborts it (which deletes it); a font-size transition restyles its widget.
void removeTransition(TransitionSet* set, CSSTransitionAnimation* t) {
    QZWidget* widget = set->widget;
    // Property and widget are read up front because t is gone after abortAnimation().
    const bool font = t->property == PropFontSize;
    unlink(set, t);
    abortAnimation(t);
    if (font && widget) widget->invalidateStyle();
}

// Fills ids with the properties that differ, in the order of animatableProperties(). The caller's
// array must have room for 64 entries, the bound tested below.
void collectChanged(const ComputedStyle& from, const ComputedStyle& to, const ColorContext& colors,
                    uint8_t* ids, uint8_t& count) {
    count = 0;
    for (uint8_t property : animatableProperties())
        if (count < 64 && transitionValuesDiffer(property, from, to, colors)) ids[count++] = property;
}

} // namespace

// --- The transition object.

CSSTransitionAnimation::~CSSTransitionAnimation() {
    freeShadowState(shadows);
}

// Reuses a finished transition's block when the size matches exactly. Otherwise it allocates at
// least sizeof(CSSTransitionAnimation), because operator delete puts every block on the same list
// and a smaller one could not be handed out again.
void* CSSTransitionAnimation::operator new(std::size_t size) {
    FreeBlock*& head = transitionFreeList();
    if (size != sizeof(CSSTransitionAnimation) || !head)
        return ::operator new(std::max(size, sizeof(CSSTransitionAnimation)));
    void* memory = head;
    head = head->next;
    return memory;
}

// Keeps the memory for the next transition; only releaseAllTransitionStates() returns it to the
// heap.
void CSSTransitionAnimation::operator delete(void* memory) {
    if (!memory) return;
    auto* block = static_cast<FreeBlock*>(memory);
    block->next = transitionFreeList();
    transitionFreeList() = block;
}

// Forgets the last progress so that the first update after a restart is applied even if it
// evaluates to the same value as the last one before it.
void CSSTransitionAnimation::onAnimationStart() {
    hasProgress = false;
}

void CSSTransitionAnimation::onAnimationUpdate(double progress) {
    const UIContext* ui = currentUIContext();
    // Until startTime is reached the value is held at the start, without asking the timing
    // function, which for steps may answer something other than 0 at progress 0.
    const double t = ui && ui->now < startTime
                         ? 0.0
                         : evaluateTiming(timingKind, stepsPosition, stepsCount, x1, y1, x2, y2, progress);
    // An unchanged result, as between two jumps of a steps timing, needs no new value and no
    // repaint.
    if (hasProgress && t == lastProgress) return;
    hasProgress = true;
    lastProgress = t;
    switch (kind) {
    case AnimColor:
        current.color = lerpColor(fromValue.color, toValue.color, t);
        break;
    case AnimNumber:
        // Computed in double and narrowed once at the end. From 10 to 50 at t = 0.25 this gives 40
        // * 0.25 + 10 = 20.
        current.number =
            static_cast<float>((double(toValue.number) - fromValue.number) * t + fromValue.number);
        break;
    case AnimShadows:
        if (shadows) shadows->interpolate(t);
        break;
    default:
        break;
    }
    if (!set || !set->widget) return;
    // Font size has to go through styling again; for the other properties a repaint picks up the
    // new value.
    if (property == PropFontSize)
        set->widget->invalidateStyle();
    else
        set->widget->invalidatePaint();
}

// Takes a transition that ended out of its set, so applyTo() stops overriding the style. Nothing
// is done while retargeting, when the object stays linked for reuse, or when set is null because
// removeTransition() or releaseTransitionState() has unlinked it already.
void CSSTransitionAnimation::onAnimationStop(bool) {
    if (retargeting || !set) return;
    if (set->widget) set->widget->invalidatePaint();
    unlink(set, this);
}

// --- Sets.

void TransitionSet::applyTo(const TransitionSet* set, ComputedStyle& style, uint8_t key) {
    if (!set) return;
    for (const CSSTransitionAnimation* t = set->head; t; t = t->next) {
        // One set serves several keys of the same widget, so only the entries of the style being
        // resolved may be written to it.
        if (t->key != key) continue;
        switch (t->kind) {
        case AnimColor:
            style.setColorProperty(t->property, t->current.color);
            break;
        case AnimNumber:
            style.setNumberProperty(t->property, t->current.number);
            // The flag goes with the number: a transition between a percentage and a length runs
            // in lengths, whatever unit the style itself uses.
            style.setPercentFlag(t->property, t->currentIsPercent ? 1 : 0);
            break;
        case AnimShadows:
            if (t->shadows) {
                style.boxShadows = t->shadows->current;
                style.boxShadowCount = t->shadows->currentCount;
            }
            break;
        default:
            break;
        }
    }
}

// A null set counts as empty, here and in find() and remove(), so callers can pass on what
// transitionsOf() answers unchecked.
bool TransitionSet::hasKey(const TransitionSet* set, uint8_t key) {
    for (const CSSTransitionAnimation* t = set ? set->head : nullptr; t; t = t->next)
        if (t->key == key) return true;
    return false;
}

// Key and property together identify a transition: startTransition() looks here first and reuses
// what it finds, so a set holds at most one for each pair.
CSSTransitionAnimation* TransitionSet::find(const TransitionSet* set, uint8_t key, uint8_t property) {
    for (CSSTransitionAnimation* t = set ? set->head : nullptr; t; t = t->next)
        if (t->key == key && t->property == property) return t;
    return nullptr;
}

void TransitionSet::remove(TransitionSet* set, uint8_t key, uint8_t property) {
    if (CSSTransitionAnimation* t = find(set, key, property)) removeTransition(set, t);
}

// --- Starting.

bool transitionValuesDiffer(uint8_t property, const ComputedStyle& from, const ComputedStyle& to,
                            const ColorContext& colors, uint32_t* fromColor, uint32_t* toColor) {
    // fromColor and toColor are written for colour properties only, and whether or not the colours
    // differ; for other kinds the caller's values stay as they were.
    switch (propertyAnimationKind(property)) {
    case AnimColor: {
        const uint32_t a = colorOf(property, from, colors), b = colorOf(property, to, colors);
        if (fromColor) *fromColor = a;
        if (toColor) *toColor = b;
        return a != b;
    }
    case AnimNumber: {
        const float a = from.numberProperty(property), b = to.numberProperty(property);
        // Written as two orderings rather than !=, so a NaN on either side does not count as a
        // difference. Equal numbers in different units do: 50 and 50% differ.
        return a < b || a > b || from.percentFlag(property) != to.percentFlag(property);
    }
    case AnimShadows:
        return !from.shadowsEqual(to);
    default:
        return false;
    }
}

// Names the sizes and offsets that startTransition() refuses to animate for key 0. Offsets are let
// through only when the position is relative; for other keys nothing is excluded.
bool isLayoutBoundForElement(uint8_t key, uint8_t property, const ComputedStyle& style) {
    if (key != 0) return false;
    if ((property >= PropMinWidth && property <= PropMaxHeight) || property == PropWidth ||
        property == PropHeight)
        return true;
    return property >= PropTop && property <= PropBottom && style.position != KwRelative;
}

// Brings the running transitions of one key in line with the new style: drops those its list no
// longer names, then starts or retargets one for each listed property that differs. The new
// style's list decides, not the old one's.
void startTransitions(QZWidget* widget, const ComputedStyle* from, const ComputedStyle* to, uint8_t key,
                      const ColorContext& colors) {
    if (!widget || !from || !to) return;
    TransitionSet* existing = transitionsOf(widget, false);
    if (to->transitionCount == 0 || !to->transitions) {
        for (CSSTransitionAnimation* t = existing ? existing->head : nullptr; t;) {
            // Saved before removal, which deletes t.
            CSSTransitionAnimation* next = t->next;
            if (t->key == key) removeTransition(existing, t);
            t = next;
        }
        return;
    }
    if (existing) {
        // Each pass removes one transition whose property the new list no longer names.
        for (bool pruned = true; pruned;) {
            pruned = false;
            for (CSSTransitionAnimation* t = existing->head; t; t = t->next) {
                if (t->key != key || listedBy(*to, t->property)) continue;
                TransitionSet::remove(existing, key, t->property);
                pruned = true;
                // The walk starts over from the head because t has just been deleted and its next
                // link can no longer be followed.
                break;
            }
        }
    }
    TransitionSet* set = transitionsOf(widget, true);
    if (!set) return;
    // Items run in list order, so when two of them cover one property the later one finds the
    // transition just started and reschedules it with its own timing.
    for (uint8_t i = 0; i < to->transitionCount; ++i) {
        const TransitionLayer& item = to->transitions[i];
        if (item.property == PropAll) {
            // Identical bytes mean no property can differ, which spares both the scan and the
            // memo.
            if (sameBytes(*from, *to)) continue;
            AllMemo& memo = allMemo();
            // The ids depend on both styles and on the context colours, so all three must match
            // for a hit. Key and item play no part in the scan and are not compared.
            const bool hit = allMemoEnabled && memo.valid && memo.colors == colors &&
                             sameBytes(memo.from, *from) && sameBytes(memo.to, *to);
            if (!hit) {
                collectChanged(*from, *to, colors, memo.ids, memo.count);
                // Copied as bytes so that padding comes along; sameBytes() compares it too, and a
                // memberwise copy might never match.
                std::memcpy(static_cast<void*>(&memo.from), from, sizeof memo.from);
                std::memcpy(static_cast<void*>(&memo.to), to, sizeof memo.to);
                memo.colors = colors;
                memo.valid = true;
            }
            // Starting may not change the memo, but copy the ids: a nested call could.
            uint8_t ids[64];
            const uint8_t count = memo.count;
            std::memcpy(ids, memo.ids, count);
            for (uint8_t k = 0; k < count; ++k)
                startTransition(widget, set, key, ids[k], *from, *to, item, colors);
        } else if (item.property == PropTransform) {
            for (uint8_t property : kTransformParts)
                startTransition(widget, set, key, property, *from, *to, item, colors);
        } else if (isAnimatable(item.property)) {
            startTransition(widget, set, key, item.property, *from, *to, item, colors);
        }
    }
}

void startTransition(QZWidget* widget, TransitionSet* set, uint8_t key, uint8_t property,
                     const ComputedStyle& from, const ComputedStyle& to, const TransitionLayer& item,
                     const ColorContext& colors) {
    if (isLayoutBoundForElement(key, property, to)) return;
    uint32_t fromColor = 0, toColor = 0;
    if (!transitionValuesDiffer(property, from, to, colors, &fromColor, &toColor)) return;
    // A negative duration counts as 0 and a negative delay eats into the duration. With 200 and
    // -200 the sum is 0 and the new value shows at once; with 200 and -50 it is 150 and the
    // transition starts.
    if (std::max(item.duration, 0) + item.delay <= 0) {
        TransitionSet::remove(set, key, property);
        return;
    }
    const uint8_t kind = propertyAnimationKind(property);
    // Shadow lists that cannot be interpolated switch at once, and a shadow transition still
    // running must go too, or it would keep covering the new value.
    if (kind == AnimShadows && (!from.shadowsAnimatable() || !to.shadowsAnimatable())) {
        TransitionSet::remove(set, key, property);
        return;
    }

    CSSTransitionAnimation* t = TransitionSet::find(set, key, property);
    const float newEnd = to.numberProperty(property);
    const bool newUnit = to.percentFlag(property) != 0;
    bool reversal = false;
    if (t) {
        if (kind == AnimColor) {
            // The value on screen already is the new target, so there is nothing left to animate.
            if (t->current.color == toColor) return removeTransition(set, t);
            // Going back to where the running transition came from is a reversal, which gets
            // shortened. Shadows are never treated as one.
            reversal = toColor == t->reverseFrom.color;
        } else if (kind == AnimNumber) {
            if (t->current.number == newEnd && t->currentIsPercent == newUnit)
                return removeTransition(set, t);
            reversal = newEnd == t->reverseFrom.number && newUnit == t->reverseFromIsPercent;
        }
    }
    float factor = 1.0f;
    if (reversal) {
        // Read here because restarting clears hasProgress in onAnimationStart(). A factor of zero
        // or less leaves no time to animate.
        factor = reversingFactor(t->hasProgress, t->lastProgress, t->shorteningFactor);
        if (factor <= 0.0f) return removeTransition(set, t);
    }
    const bool running = t != nullptr;
    if (running && t->isRunning()) {
        if (AnimationManager* manager = AnimationManager::findManagerOf(t)) {
            // The flag makes onAnimationStop() leave the transition in its set; without it the
            // object would be unlinked here while it is being set up again below.
            retargeting = true;
            manager->abortAnimation(t, false);
            retargeting = false;
        }
    }
    if (!t) {
        t = new CSSTransitionAnimation();
        t->set = set;
        t->property = property;
        t->kind = kind;
        t->key = key;
    }
    t->shorteningFactor = factor;

    if (kind == AnimColor) {
        // On a reversal the old target becomes the origin, so turning round once more is
        // recognised as well. Otherwise the origin is the colour now showing, or the old style's
        // for a new transition.
        t->reverseFrom.color = reversal ? t->toValue.color : running ? t->current.color : fromColor;
        t->fromValue.color = running ? t->current.color : fromColor;
        t->toValue.color = toColor;
        t->current.color = t->fromValue.color;
    } else if (kind == AnimNumber) {
        // For a run from 0 to 100 that is sent back to 0 at 40, reverseFrom becomes 100 while the
        // animation itself goes from 40 to 0. A later change back to 100 then counts as a reversal
        // again.
        if (reversal) {
            t->reverseFrom.number = t->toRaw;
            t->reverseFromIsPercent = t->toRawIsPercent;
        } else if (!running) {
            t->reverseFrom.number = from.numberProperty(property);
            // When the target stays the same, the recorded origin is kept, so a later return to it
            // is still seen as a reversal.
            t->reverseFromIsPercent = from.percentFlag(property) != 0;
        } else if (!(newEnd == t->toRaw && newUnit == t->toRawIsPercent)) {
            t->reverseFrom.number = t->current.number;
            t->reverseFromIsPercent = t->currentIsPercent;
        }
        // The target as the style states it, before any unit conversion. Later styles are compared
        // with this, since toValue may hold a converted length.
        t->toRaw = newEnd;
        t->toRawIsPercent = newUnit;
        float start = running ? t->current.number : from.numberProperty(property);
        const bool startUnit = running ? t->currentIsPercent : from.percentFlag(property) != 0;
        float end = newEnd;
        t->currentIsPercent = startUnit;
        // Mixed units are brought to lengths first. From 50% to 30 with a reference length of 200,
        // start becomes 50 * 0.01 * 200 = 100 and the run goes from 100 to 30. A negative
        // reference length means none is known, and the numbers are left as they are.
        if (startUnit != newUnit) {
            const float length = transitionReferenceLength(widget, key, property, to);
            if (length >= 0) {
                if (startUnit) start = start * 0.01f * length;
                if (newUnit) end = end * 0.01f * length;
                t->currentIsPercent = false;
            }
        }
        t->fromValue.number = start;
        t->toValue.number = end;
        t->current.number = start;
    } else {
        // Only shadows get here, since transitionValuesDiffer() answers false for any other kind.
        // A retargeted transition keeps the state it owns.
        ShadowTransition* state = t->shadows ? t->shadows : newShadowState();
        if (running && t->shadows) {
            // Continues from the shadows now showing rather than from the old style's, so the
            // change does not jump.
            std::memcpy(static_cast<void*>(state->from), state->current, sizeof state->from);
            state->fromCount = state->currentCount;
        } else {
            state->fromCount = from.copyShadows(state->from);
        }
        state->toCount = to.copyShadows(state->to);
        // Current starts out equal to from, so applyTo() has valid shadows before the first
        // update.
        std::memcpy(static_cast<void*>(state->current), state->from, sizeof state->current);
        state->currentCount = state->fromCount;
        t->shadows = state;
    }

    // Linked before startAnimation(), so a stop callback finds the transition in its set. A reused
    // one is linked already, and adding it again would close the list into a loop.
    if (!running) {
        t->next = set->head;
        set->head = t;
    }
    // The factor goes into the schedule, which is how a reversal gets its shortened timing.
    const TransitionSchedule schedule = scheduleTransition(item, factor);
    t->timingKind = schedule.timing.kind;
    t->stepsPosition = schedule.timing.stepsPosition;
    t->stepsCount = schedule.timing.stepsCount;
    t->x1 = schedule.timing.x1;
    t->y1 = schedule.timing.y1;
    t->x2 = schedule.timing.x2;
    t->y2 = schedule.timing.y2;
    if (AnimationManager* manager = animationManagerFor(widget))
        manager->startAnimation(t, jx::Easing(schedule.easing), schedule.duration,
                                AnimationTiming::AfterDelay, schedule.delay);
}

// --- The state table.

uint16_t allocTransitionState(QZWidget* widget) {
    const uint16_t handle = stateTable().allocate();
    if (TransitionSet* set = stateTable().get(handle)) set->widget = widget;
    return handle;
}

TransitionSet* getTransitionState(uint16_t handle) {
    return stateTable().get(handle);
}

// Unlinks each transition before aborting it, so onAnimationStop() returns early. Unlike
// removeTransition() it invalidates nothing on the widget. The head is read anew on each pass
// because unlink() moves it.
void releaseTransitionState(uint16_t handle) {
    TransitionSet* set = stateTable().get(handle);
    if (!set) return;
    while (CSSTransitionAnimation* t = set->head) {
        unlink(set, t);
        abortAnimation(t);
    }
    stateTable().release(handle);
}

void releaseAllTransitionStates() {
    // Takes the first live handle each time, as releasing one may reorder the rest.
    while (stateTable().count() > 0) {
        const uint16_t handle = stateTable().handleAt(0);
        if (TransitionSet* set = stateTable().get(handle);
            set && set->widget && set->widget->transitionHandle == handle) {
            set->widget->setStyleSetHandle(WidgetFlags::OwnsTransitions, 0xFFFF);
        }
        releaseTransitionState(handle);
    }
    // Must follow the loop, since the transitions deleted there put their blocks on these lists.
    freeList(transitionFreeList());
    freeList(shadowFreeList());
    allMemo().valid = false;
}

uint16_t liveTransitionStates() {
    return stateTable().count();
}

// Looks up the widget's set and, when asked, makes one on first use. Null means there is no
// widget, no set with create false, or no handle left.
TransitionSet* transitionsOf(QZWidget* widget, bool create) {
    if (!widget) return nullptr;
    if (TransitionSet* set = stateTable().get(widget->transitionHandle)) return set;
    if (!create) return nullptr;
    const uint16_t handle = allocTransitionState(widget);
    if (handle == 0xFFFF) return nullptr;
    widget->setStyleSetHandle(WidgetFlags::OwnsTransitions, handle);
    return stateTable().get(handle);
}

void setTransitionAllMemo(bool enabled) {
    allMemoEnabled = enabled;
    // Dropped on either change, so switching the memo on again begins with a fresh scan.
    allMemo().valid = false;
}

// --- Widgets.

AnimationManager* animationManagerFor(const QZWidget* widget) {
    if (widget)
        if (Viewport* viewport = widget->getViewport(); viewport && viewport->context)
            return &viewport->context->animations;
    UIContext* ui = currentUIContext();
    return ui ? &ui->animations : nullptr;
}

// Answers the length that 100% stands for, or -1 when the property has none for this key. Offsets
// of the widget itself (key 0) refer to the parent's padding box, those of other keys to the
// widget's own box.
float transitionReferenceLength(const QZWidget* widget, uint8_t key, uint8_t property,
                                const ComputedStyle& style) {
    if (!widget) return -1.0f;
    float w = float(widget->rect.w), h = float(widget->rect.h);
    if (key == 0) {
        const SkinMargins expand = widget->getSkinExpand();
        w += float(expand.left + expand.right);
        h += float(expand.top + expand.bottom);
    }
    // A zero width makes every width-based length come out as -1 at the check below.
    if (key == 1 && style.position != KwAbsolute && style.position != KwFixed) w = 0.0f;
    float length = -1.0f;
    const bool self = key == 0;
    const QZWidget* parent = widget->getParent();
    if (property >= PropBorderTopLeftRadius && property <= PropBorderBottomLeftRadius) {
        if (self) length = std::min(w, h);
    } else if (property == PropTransformOriginX) {
        if (self) length = w;
    } else if (property == PropTransformOriginY) {
        if (self) length = h;
    } else if (property == PropTop || property == PropBottom) {
        length = !self ? h : parent ? float(parent->getPaddingRect().h) : -1.0f;
    } else if (property == PropLeft || property == PropRight) {
        length = !self ? w : parent ? float(parent->getPaddingRect().w) : -1.0f;
    } else if (property == PropWidth) {
        if (!self) length = w;
    } else if (property == PropHeight) {
        if (!self) length = h;
    }
    // Written as a negation so that NaN is turned away along with zero and negative lengths.
    if (!(length > 0.0f)) return -1.0f;
    const float scale = widget->getScaleFactor();
    // Divides the widget's scale out of its measured size: 300 at a scale of 1.5 gives 200, the
    // unit in which the style's numbers are compared.
    return scale > 0.0f ? length / scale : length;
}

} // namespace qz::css
