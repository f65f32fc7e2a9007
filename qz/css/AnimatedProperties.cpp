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

// The order matters, as animatableProperties hands this array out unchanged. Being listed here is
// separate from having a kind: PropPrefWidth and PropPrefHeight are given AnimNumber below but are
// not in this list, so isAnimatable is false for them.
constexpr uint8_t kAnimatable[] = {
    // colours
    PropColor,
    PropBackgroundColor,
    PropBorderTopColor,
    PropBorderRightColor,
    PropBorderBottomColor,
    PropBorderLeftColor,
    PropOutlineColor,
    PropColumnRuleColor,
    PropRowRuleColor,
    PropIconColor,
    PropTextDecorationColor,
    // numbers
    PropPaddingTop,
    PropPaddingRight,
    PropPaddingBottom,
    PropPaddingLeft,
    PropMarginTop,
    PropMarginRight,
    PropMarginBottom,
    PropMarginLeft,
    PropMinWidth,
    PropMinHeight,
    PropMaxWidth,
    PropMaxHeight,
    PropRowGap,
    PropColumnGap,
    PropBorderTopWidth,
    PropBorderRightWidth,
    PropBorderBottomWidth,
    PropBorderLeftWidth,
    PropOutlineWidth,
    PropOutlineOffset,
    PropColumnRuleWidth,
    PropRowRuleWidth,
    PropBorderTopLeftRadius,
    PropBorderTopRightRadius,
    PropBorderBottomRightRadius,
    PropBorderBottomLeftRadius,
    PropTextDecorationThickness,
    PropTextIndent,
    PropOpacity,
    PropTransform,
    PropTranslateX,
    PropTranslateY,
    PropScaleX,
    PropScaleY,
    PropTransformOriginX,
    PropTransformOriginY,
    PropSkewX,
    PropSkewY,
    PropFilter,
    PropBackdropFilter,
    PropFontSize,
    PropTop,
    PropLeft,
    PropRight,
    PropBottom,
    PropWidth,
    PropHeight,
    PropBackgroundPositionX,
    PropBackgroundPositionY,
    // box-shadow
    PropBoxShadow,
};
// Catches an entry added or dropped by accident. A duplicate in place of another id would go
// unnoticed.
static_assert(std::size(kAnimatable) == 61);

// Starts from zeros, so an id not named below stays AnimNone.
constexpr std::array<uint8_t, kPropertyCount> makeKinds() {
    std::array<uint8_t, kPropertyCount> kinds{};
    for (uint8_t id : {PropBorderTopColor, PropBorderRightColor, PropBorderBottomColor, PropBorderLeftColor,
                       PropOutlineColor, PropColumnRuleColor, PropRowRuleColor, PropBackgroundColor,
                       PropColor, PropTextDecorationColor, PropIconColor})
        kinds[id] = AnimColor;
    // The ranges include both ends and rest on the numbering of the property ids. An id inserted
    // or moved between two ends silently becomes a number, so renumbering has to be checked
    // against these loops.
    for (int id = PropPaddingTop; id <= PropBorderLeftWidth; ++id)
        kinds[id] = AnimNumber;
    for (int id = PropBorderTopLeftRadius; id <= PropOutlineWidth; ++id)
        kinds[id] = AnimNumber;
    for (uint8_t id : {PropOutlineOffset, PropColumnRuleWidth, PropRowRuleWidth, PropFontSize, PropTextIndent,
                       PropBackgroundPositionX, PropBackgroundPositionY, PropTextDecorationThickness,
                       PropOpacity, PropTransform, PropPrefWidth, PropPrefHeight, PropBackdropFilter})
        kinds[id] = AnimNumber;
    for (int id = PropTranslateX; id <= PropFilter; ++id)
        kinds[id] = AnimNumber;
    for (int id = PropTop; id <= PropHeight; ++id)
        kinds[id] = AnimNumber;
    kinds[PropBoxShadow] = AnimShadows;
    return kinds;
}

constexpr std::array<uint8_t, kPropertyCount> makeAnimatable() {
    std::array<uint8_t, kPropertyCount> flags{};
    for (uint8_t id : kAnimatable)
        flags[id] = 1;
    return flags;
}

// Both tables are built at compile time, where an id outside the array would be a compile error
// and not a stray write.
constexpr auto kKinds = makeKinds();
constexpr auto kAnimatableFlags = makeAnimatable();

int16_t lerpOffset(int16_t a, int16_t b, double t) {
    // Halfway from 0 to 5 is 2.5 and gives 3, and from 0 to -5 it gives -3. The differences are
    // taken in double, so they cannot overflow 16 bits.
    const double v = std::round(double(a) + (double(b) - double(a)) * t); // halves away from zero
    // Has to come before the clamp, which lets NaN through to a cast that is undefined for it.
    if (std::isnan(v)) return 0;
    // Needed when t lies outside 0 to 1: from 0 to 30000 at t = 1.5 gives 45000, which is cut to
    // 32767.
    return static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
}

} // namespace

uint8_t propertyAnimationKind(uint8_t property) {
    // The bound is checked before the table is read, so an id past the end yields AnimNone.
    return property < kPropertyCount ? kKinds[property] : uint8_t(AnimNone);
}

bool isAnimatable(uint8_t property) {
    return property < kPropertyCount && kAnimatableFlags[property] != 0;
}

// Views a static array, so the span stays valid for the whole run and the caller owns nothing.
std::span<const uint8_t> animatableProperties() {
    return kAnimatable;
}

uint32_t lerpColor(uint32_t from, uint32_t to, double t) {
    return jx::Color::lerpPremultiplied(jx::Color::fromWord(from), jx::Color::fromWord(to), t).toWord();
}

void ShadowTransition::interpolate(double t) {
    // From one layer to three gives three. Counts above four are cut, which keeps the loop inside
    // the arrays.
    currentCount = std::min<uint8_t>(std::max(fromCount, toCount), kMaxLayers);
    ShadowLayer zero;
    std::memset(static_cast<void*>(&zero), 0, sizeof zero);
    for (int i = 0; i < currentCount; ++i) {
        // With one layer against three, layers 1 and 2 start from the zero layer and grow to their
        // target. In the other direction they shrink towards it.
        const ShadowLayer& a = i < fromCount ? from[i] : zero;
        const ShadowLayer& b = i < toCount ? to[i] : zero;
        ShadowLayer& c = current[i];
        std::memset(static_cast<void*>(&c), 0, sizeof c); // layers are compared byte for byte
        c.x = lerpOffset(a.x, b.x, t);
        c.y = lerpOffset(a.y, b.y, t);
        c.blur = lerpOffset(a.blur, b.blur, t);
        c.spread = lerpOffset(a.spread, b.spread, t);
        c.color = lerpColor(a.color, b.color, t);
        // There is nothing between inset and not inset, so the target's value applies from the
        // start, even at t = 0. Only a layer the target lacks keeps its own.
        c.inset = i < toCount ? b.inset : a.inset;
    }
}

} // namespace qz::css
