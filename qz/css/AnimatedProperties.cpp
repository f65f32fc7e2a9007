// The static property tables of animation and the two interpolations of values that are not plain numbers.
#include "qz/css/AnimatedProperties.h"

#include "qz/css/CSSProperties.h"

#include "jx/Color.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qz::css {

namespace {

constexpr uint8_t kAnimatable[] = {
    47, 37, 18, 19, 20, 21, 28, 32, 35, 74, 66,                                     // colours
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 27, 30, // numbers
    31, 34, 23, 24, 25, 26, 67, 55, 68, 71, 79, 80, 81, 82, 83, 84, 85, 86, 87, 90,
    49, 93, 94, 95, 96, 97, 98, 62, 63,
    107,                                                                            // box-shadow
};
static_assert(std::size(kAnimatable) == 61);

constexpr std::array<uint8_t, kPropertyCount> makeKinds() {
    std::array<uint8_t, kPropertyCount> kinds{};
    for (uint8_t id : {18, 19, 20, 21, 28, 32, 35, 37, 47, 66, 74}) kinds[id] = AnimColor;
    for (int id = 0; id <= 17; ++id) kinds[id] = AnimNumber;
    for (int id = 23; id <= 27; ++id) kinds[id] = AnimNumber;
    for (uint8_t id : {30, 31, 34, 49, 55, 62, 63, 67, 68, 71, 72, 73, 90}) kinds[id] = AnimNumber;
    for (int id = 79; id <= 87; ++id) kinds[id] = AnimNumber;
    for (int id = 93; id <= 98; ++id) kinds[id] = AnimNumber;
    kinds[107] = AnimShadows;
    return kinds;
}

constexpr std::array<uint8_t, kPropertyCount> makeAnimatable() {
    std::array<uint8_t, kPropertyCount> flags{};
    for (uint8_t id : kAnimatable) flags[id] = 1;
    return flags;
}

constexpr auto kKinds = makeKinds();
constexpr auto kAnimatableFlags = makeAnimatable();

int16_t lerpOffset(int16_t a, int16_t b, double t) {
    const double v = std::round(double(a) + (double(b) - double(a)) * t); // halves away from zero
    if (std::isnan(v)) return 0;
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

} // namespace

uint8_t propertyAnimationKind(uint8_t property) { return property < kPropertyCount ? kKinds[property] : uint8_t(AnimNone); }

bool isAnimatable(uint8_t property) { return property < kPropertyCount && kAnimatableFlags[property] != 0; }

std::span<const uint8_t> animatableProperties() { return kAnimatable; }

uint32_t lerpColor(uint32_t from, uint32_t to, double t) {
    return jx::Color::lerpPremultiplied(jx::Color::fromWord(from), jx::Color::fromWord(to), t).toWord();
}

void ShadowTransition::interpolate(double t) {
    currentCount = std::min<uint8_t>(std::max(fromCount, toCount), kMaxLayers);
    ShadowLayer zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    for (int i = 0; i < currentCount; ++i) {
        const ShadowLayer& a = i < fromCount ? from[i] : zero;
        const ShadowLayer& b = i < toCount ? to[i] : zero;
        ShadowLayer& c = current[i];
        std::memset(static_cast<void*>(&c), 0, sizeof c); // layers are compared byte for byte
        c.x = lerpOffset(a.x, b.x, t);
        c.y = lerpOffset(a.y, b.y, t);
        c.blur = lerpOffset(a.blur, b.blur, t);
        c.spread = lerpOffset(a.spread, b.spread, t);
        c.color = lerpColor(a.color, b.color, t);
        c.inset = i < toCount ? b.inset : a.inset;
    }
}

} // namespace qz::css
