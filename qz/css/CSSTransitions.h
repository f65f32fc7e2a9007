// CSS transitions: when a widget's state variant changes, every property its new style lists whose value
// changed runs as a qz::css::CSSTransitionAnimation on the animation manager of the widget's UI context
// and overrides that property in the style copies painting and resolution read. Transitions belong to
// the widget itself (key 0) or to one of its pseudo-elements (1 ::before, 2 ::after).
// Application thread only: the state table, the free lists and the memo of "all" are process-wide.
#pragma once

#include "qz/core/AnimationObject.h"
#include "qz/css/AnimatedProperties.h"
#include "qz/css/ComputedStyle.h"

#include <cstddef>
#include <cstdint>

namespace qz {
class AnimationManager;
class QZWidget;
} // namespace qz

namespace qz::css {

struct TransitionSet;

// The colours a style that does not set them takes from its ancestors.
struct ColorContext {
    uint32_t textColor = 0xFF000000;
    uint32_t iconColor = 0xFF000000;
    uint32_t decorationColor = 0xFF000000;
    friend bool operator==(const ColorContext&, const ColorContext&) = default;
};

// A colour word or a float, by the property's kind.
union AnimatedValue {
    uint32_t color;
    float number;
};

class CSSTransitionAnimation : public AnimationObject {
    QZOBJECT(CSSTransitionAnimation, AnimationObject)

public:
    CSSTransitionAnimation() = default;
    ~CSSTransitionAnimation() override;
    // Finished and aborted transitions go back to a free list instead of the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory);

    void onAnimationStart() override;
    void onAnimationUpdate(double progress) override;
    void onAnimationStop(bool aborted) override;

    TransitionSet* set = nullptr; // null once removed from it
    CSSTransitionAnimation* next = nullptr;
    uint8_t property = 0;
    uint8_t kind = 0;
    uint8_t key = 0;
    AnimatedValue fromValue{0};
    AnimatedValue toValue{0}; // in pixels after a percent conversion
    float toRaw = 0;          // number kind: the end value as the style gives it
    AnimatedValue current{0};
    ShadowTransition* shadows = nullptr; // box-shadow kind, owned
    uint8_t timingKind = 0;
    uint8_t stepsPosition = 1;
    uint16_t stepsCount = 0;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool currentIsPercent = false;
    bool hasProgress = false;
    bool reverseFromIsPercent = false;
    bool toRawIsPercent = false;
    double lastProgress = 0;
    AnimatedValue reverseFrom{0}; // what a transition heading back must reach to count as a reversal
    float shorteningFactor = 1.0f;
};

// The transitions of one widget, in a singly linked list, newest first.
struct TransitionSet {
    QZWidget* widget = nullptr;
    CSSTransitionAnimation* head = nullptr;

    // Writes the current values of the transitions of `key` into a copy of a computed style.
    static void applyTo(const TransitionSet* set, ComputedStyle& style, uint8_t key);
    // Whether a transition of the key is running: callers copy the style only then.
    static bool hasKey(const TransitionSet* set, uint8_t key);
    // Removes and aborts the first transition of that key and property.
    static void remove(TransitionSet* set, uint8_t key, uint8_t property);
    // The first transition of that key and property, or null.
    static CSSTransitionAnimation* find(const TransitionSet* set, uint8_t key, uint8_t property);
};

// Called when the widget's state variant changed from `from` to `to`.
void startTransitions(QZWidget* widget, const ComputedStyle* from, const ComputedStyle* to, uint8_t key,
                      const ColorContext& colors);
// Starts (or retargets, or reverses) the transition of one property with one item of the to style.
void startTransition(QZWidget* widget, TransitionSet* set, uint8_t key, uint8_t property,
                     const ComputedStyle& from, const ComputedStyle& to, const TransitionLayer& item,
                     const ColorContext& colors);
// Whether the property shows another value under the two styles; colour values are reported.
bool transitionValuesDiffer(uint8_t property, const ComputedStyle& from, const ComputedStyle& to,
                            const ColorContext& colors, uint32_t* fromColor = nullptr,
                            uint32_t* toColor = nullptr);

// The widget's set, created on first use when asked (null when the state table is full).
TransitionSet* transitionsOf(QZWidget* widget, bool create);
uint16_t allocTransitionState(QZWidget* widget); // 0xFFFF when the table is full
TransitionSet* getTransitionState(uint16_t handle);
// Aborts every transition of the set and frees the handle; nothing for 0xFFFF.
void releaseTransitionState(uint16_t handle);
// Releases every live set, aborting its transitions, and the free lists (toolkit shutdown).
void releaseAllTransitionStates();
uint16_t liveTransitionStates();
// Benchmarks compare starts of "all" with and without the memo of changed properties.
void setTransitionAllMemo(bool enabled);

// The manager of the UI context that shows the widget, else the current UI context's; null without one.
AnimationManager* animationManagerFor(const QZWidget* widget);
// The length in unscaled pixels a percentage of the property refers to; -1 when there is none.
float transitionReferenceLength(const QZWidget* widget, uint8_t key, uint8_t property,
                                const ComputedStyle& style);
// Min and max sizes, width and height never move on the widget itself; insets only while it is positioned
// relative.
bool isLayoutBoundForElement(uint8_t key, uint8_t property, const ComputedStyle& style);

} // namespace qz::css
