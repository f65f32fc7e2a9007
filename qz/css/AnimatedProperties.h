// What transitions and keyframe animations may animate: the animation kind of every property id, the
// animatable flag, the order in which "all" visits the animatable properties, colour interpolation and
// the running state of a box-shadow interpolation.
#pragma once

#include "qz/css/StyleStore.h"

#include <cstdint>
#include <span>

namespace qz::css {

// Animation kinds of a property.
enum AnimationKind : uint8_t { AnimNone = 0, AnimColor = 1, AnimNumber = 2, AnimShadows = 3 };

// The kind of a property id below 117.
uint8_t propertyAnimationKind(uint8_t property);
// Whether transitions and keyframe animations may animate the property; false for ids of 117 and above.
bool isAnimatable(uint8_t property);
// The 61 animatable ids: colours first, then the numbers, box-shadow last.
std::span<const uint8_t> animatableProperties();

// Interpolation in premultiplied alpha, so a transparent end contributes only its alpha.
uint32_t lerpColor(uint32_t from, uint32_t to, double t);

// A box-shadow interpolation between two lists of up to four layers.
struct ShadowTransition {
    static constexpr int kMaxLayers = 4;
    ShadowLayer from[kMaxLayers];
    ShadowLayer to[kMaxLayers];
    ShadowLayer current[kMaxLayers];
    uint8_t fromCount = 0;
    uint8_t toCount = 0;
    uint8_t currentCount = 0;

    // Fills the current list: as many layers as the longer list, a missing layer counting as zeros.
    void interpolate(double t);
};

} // namespace qz::css
