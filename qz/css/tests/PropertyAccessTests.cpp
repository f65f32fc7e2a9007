// Animatable-property tables and the by-id accessors of computed styles: special stores, set flags,
// difference tests and box-shadow interpolation.
#include "qz/css/AnimatedProperties.h"
#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSProperties.h"
#include "qz/css/ComputedStyle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace qz::css {
namespace {

// Every case starts from an initialised style, so a difference or a raised flag seen later comes
// from the store under test.
ComputedStyle fresh() {
    ComputedStyle s;
    ComputedStyle::initialize(s);
    return s;
}

// The list is walked twice: first in its own order against the expected names and kinds, then
// backwards from all 256 ids, so that neither the list nor the isAnimatable flags can hold an id
// the other lacks.
TEST(AnimatableTables, ListKindsAndFlagsFollowTheTransitionablePropertyList) {
    // The transitionable properties by kind, in the order "all" visits them.
    const std::string_view colors[] = {"color",
                                       "background-color",
                                       "border-top-color",
                                       "border-right-color",
                                       "border-bottom-color",
                                       "border-left-color",
                                       "outline-color",
                                       "column-rule-color",
                                       "row-rule-color",
                                       "icon-color",
                                       "text-decoration-color"};
    const std::string_view numbers[] = {"padding-top",
                                        "padding-right",
                                        "padding-bottom",
                                        "padding-left",
                                        "margin-top",
                                        "margin-right",
                                        "margin-bottom",
                                        "margin-left",
                                        "min-width",
                                        "min-height",
                                        "max-width",
                                        "max-height",
                                        "row-gap",
                                        "column-gap",
                                        "border-top-width",
                                        "border-right-width",
                                        "border-bottom-width",
                                        "border-left-width",
                                        "outline-width",
                                        "outline-offset",
                                        "column-rule-width",
                                        "row-rule-width",
                                        "border-top-left-radius",
                                        "border-top-right-radius",
                                        "border-bottom-right-radius",
                                        "border-bottom-left-radius",
                                        "text-decoration-thickness",
                                        "text-indent",
                                        "opacity",
                                        "transform",
                                        "-qz-transform-translate-x",
                                        "-qz-transform-translate-y",
                                        "-qz-transform-scale-x",
                                        "-qz-transform-scale-y",
                                        "-qz-transform-origin-x",
                                        "-qz-transform-origin-y",
                                        "-qz-transform-skew-x",
                                        "-qz-transform-skew-y",
                                        "filter",
                                        "backdrop-filter",
                                        "font-size",
                                        "top",
                                        "left",
                                        "right",
                                        "bottom",
                                        "width",
                                        "height",
                                        "background-position-x",
                                        "background-position-y"};
    // The groups stand in list order, 11 colours before 49 numbers. With box-shadow last that
    // makes the 61 entries expected below, so a new property has to go into the matching array at
    // its place in the list and raise both counts.
    struct Group {
        std::span<const std::string_view> names;
        uint8_t kind;
    } groups[] = {{colors, AnimColor}, {numbers, AnimNumber}};

    const std::span<const uint8_t> list = animatableProperties();
    // This has to be an ASSERT: after the loops list[at] is read with no further bounds check.
    ASSERT_EQ(list.size(), 61u);
    // The index runs on across both groups, so it ends at 11 + 49 = 60, the place of box-shadow.
    size_t at = 0;
    for (const Group& g : groups) {
        for (std::string_view name : g.names) {
            ASSERT_LT(at, list.size());
            EXPECT_EQ(propertyName(list[at]), name) << at;
            EXPECT_EQ(propertyAnimationKind(list[at]), g.kind) << name;
            ++at;
        }
    }
    EXPECT_EQ(propertyName(list[at]), "box-shadow");
    EXPECT_EQ(propertyAnimationKind(list[at]), AnimShadows);

    int flagged = 0;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int id = 0; id < 256; ++id) {
        const bool listed = std::find(list.begin(), list.end(), id) != list.end();
        EXPECT_EQ(isAnimatable(uint8_t(id)), listed) << id;
        flagged += isAnimatable(uint8_t(id));
        // Every animatable property interpolates; the only interpolating ones left out are the preferred
        // sizes.
        if (id < kPropertyCount && !listed && propertyAnimationKind(uint8_t(id)) != AnimNone) {
            EXPECT_TRUE(id == PropPrefWidth || id == PropPrefWidth + 1) << id;
        }
    }
    // With 61 entries in the list and flags that agree with it id by id, 61 flagged ids also mean
    // that no id is listed twice.
    EXPECT_EQ(flagged, 61);
    EXPECT_EQ(propertyAnimationKind(72), AnimNumber);
}

// Every number property written and read back, and its percent flag where it has one.
TEST(PropertyAccess, NumberPropertiesRoundTripThroughTheirFields) {
    for (uint8_t id : animatableProperties()) {
        if (propertyAnimationKind(id) != AnimNumber) continue;
        // A new style for each id keeps the flags and coupled fields of one store out of the next
        // check.
        ComputedStyle s = fresh();
        // Border widths are stored as 0 while the border style is none or hidden, so without a
        // solid style their round trip would fail.
        s.borderStyle = KwSolid;
        // Id 68 is the opacity, which is clamped to 0..1, so 12.5 would come back as 1. For the
        // rest 12.5 is exactly 50 quarters, which lets the font size and the backdrop blur, both
        // kept in quarter pixels, return unchanged.
        const float value = id == 68 ? 0.25f : 12.5f;
        s.setNumberProperty(id, value);
        EXPECT_EQ(s.numberProperty(id), value) << int(id);
        // The style's own percent flag is handed back, so that the number alone decides the
        // answer.
        EXPECT_FALSE(s.numberPropertyDiffers(id, value, s.percentFlag(id))) << int(id);
        // This also holds for the opacity: 0.25 + 1 is clamped to 1, which still differs from
        // 0.25.
        EXPECT_TRUE(s.numberPropertyDiffers(id, value + 1.0f, s.percentFlag(id))) << int(id);
    }
    // These ids carry a percent flag beside their number, among them the background position (62),
    // the insets (93 to 96), the width (97) and the height (98).
    const uint8_t withPercent[] = {23, 24, 25, 26, 62, 63, 79, 80, 83, 84, 93, 94, 95, 96, 97, 98};
    for (uint8_t id : withPercent) {
        ComputedStyle s = fresh();
        s.setPercentFlag(id, 1);
        EXPECT_EQ(s.percentFlag(id), 1) << int(id);
        s.setPercentFlag(id, 0);
        EXPECT_EQ(s.percentFlag(id), 0) << int(id);
    }
    ComputedStyle s = fresh();
    const ComputedStyle before = s;
    s.setPercentFlag(0, 1); // padding has no unit flag
    // An id of the wrong kind is ignored by the setters: 22 takes no number and 0, a padding,
    // takes no colour. The style must therefore still equal its copy.
    s.setNumberProperty(22, 3.0f);
    s.setColorProperty(0, 0xFF0000FF);
    EXPECT_TRUE(s.equals(before));
    // Reading with the wrong kind answers 0: 37 is a colour and 0 is a number.
    EXPECT_EQ(s.numberProperty(37), 0.0f);
    EXPECT_EQ(s.colorProperty(0), 0u);
}

TEST(PropertyAccess, SpecialStores) {
    ComputedStyle s = fresh();
    // The width is stored twice, in width and in prefWidth, and the height likewise reaches
    // prefHeight. Code that sets one field directly leaves the other behind, which the difference
    // test reports.
    s.setNumberProperty(97, 120.0f);
    EXPECT_EQ(s.width, 120.0f);
    EXPECT_EQ(s.prefWidth, 120.0f);
    s.setNumberProperty(98, 30.0f);
    EXPECT_EQ(s.prefHeight, 30.0f);

    // The opacity is clamped on the way in, so readers of the field can count on 0..1.
    s.setNumberProperty(68, 1.5f);
    EXPECT_EQ(s.opacity, 1.0f);
    s.setNumberProperty(68, -2.0f);
    EXPECT_EQ(s.opacity, 0.0f);

    // The blur is kept as a 16-bit count of quarter pixels, rounded to the nearest: 3.3 x 4 = 13.2
    // gives 13, 0.12 x 4 = 0.48 gives 0 and 0.13 x 4 = 0.52 gives 1. Negative input ends at 0 and
    // large input at 65535.
    struct Blur {
        float px;
        uint16_t quarters;
    } blurs[] = {{3.3f, 13},        {0.0f, 0},     {-0.1f, 0}, {-1.0f, 0},
                 {16383.7f, 65535}, {1e9f, 65535}, {0.12f, 0}, {0.13f, 1}};
    for (const Blur& b : blurs) {
        s.setNumberProperty(90, b.px);
        EXPECT_EQ(s.backdropBlur, b.quarters) << b.px;
    }

    // The font size shares its word with other data in the low eleven bits, so a store has to mask
    // its value in rather than assign the word.
    s.fontWord = 0x1F; // other bits must survive
    s.setNumberProperty(49, 13.3f);
    EXPECT_EQ(s.fontWord & 0x7FF, 0x1Fu);
    EXPECT_EQ(s.numberProperty(49), 13.25f); // 53.2 quarters truncated
    // The size is capped at 65535 quarters, which is 16383.75 px, instead of overflowing into
    // neighbouring bits.
    s.setNumberProperty(49, 1e6f);
    EXPECT_EQ(s.numberProperty(49), 16383.75f);
    s.setNumberProperty(49, -4.0f);
    EXPECT_EQ(s.numberProperty(49), 0.0f);

    ComputedStyle b = fresh();
    // The width is dropped at the time of the store, so the border style has to be set before the
    // width. A later change to solid does not bring the 4 px back; it has to be written again.
    for (uint32_t style : {uint32_t(KwNone), uint32_t(KwHidden)}) {
        b.borderStyle = style;
        b.setNumberProperty(15, 4.0f);
        EXPECT_EQ(b.borderWidth[1], 0.0f);
    }
    b.borderStyle = KwSolid;
    b.setNumberProperty(15, 4.0f);
    EXPECT_EQ(b.borderWidth[1], 4.0f);

    // Ids count the sides top, right, bottom, left, but the arrays hold left, top, right, bottom.
    // Id 0 therefore lands at padding[1], id 3 at padding[0] and id 5, the second margin id, at
    // margin[2].
    ComputedStyle p = fresh();
    p.setNumberProperty(0, 1.0f);
    p.setNumberProperty(3, 4.0f);
    p.setNumberProperty(5, 6.0f);
    EXPECT_EQ(p.padding[1], 1.0f); // top
    EXPECT_EQ(p.padding[0], 4.0f); // left
    EXPECT_EQ(p.margin[2], 6.0f);  // right
}

TEST(PropertyAccess, WritesSetTheirFlags) {
    // An id has two rows where one write raises two flags: 47 sets colorOverridesPaint and
    // textPaintSet, and 74 sets textPaintSet and iconColorSet.
    struct Case {
        uint8_t id;
        bool color;
        uint8_t ComputedStyle::*flag;
    } cases[] = {
        {47, true, &ComputedStyle::colorOverridesPaint}, {47, true, &ComputedStyle::textPaintSet},
        {66, true, &ComputedStyle::textPaintSet},        {74, true, &ComputedStyle::textPaintSet},
        {74, true, &ComputedStyle::iconColorSet},        {55, false, &ComputedStyle::textPaintSet},
        {67, false, &ComputedStyle::textPaintSet},
    };
    for (const Case& c : cases) {
        ComputedStyle s = fresh();
        if (c.color)
            s.setColorProperty(c.id, 0xFF112233);
        else
            s.setNumberProperty(c.id, 2.0f);
        // The member access binds tighter than the pointer-to-member operator, so this reads the
        // flag that c.flag names from s.
        EXPECT_EQ(s.*c.flag, 1) << int(c.id);
    }
    // The insets need no reordering: ids 93 to 96 map straight onto inset[0] to inset[3], and each
    // write also marks its own side as set.
    for (uint8_t side = 0; side < 4; ++side) {
        ComputedStyle s = fresh();
        s.setNumberProperty(uint8_t(93 + side), 5.0f);
        EXPECT_EQ(s.insetSet[side], 1);
        EXPECT_EQ(s.inset[side], 5.0f);
    }
    ComputedStyle s = fresh();
    // A colour that does not belong to the text paint must leave textPaintSet alone.
    s.setColorProperty(37, 0xFF0000FF);
    EXPECT_EQ(s.textPaintSet, 0);
}

TEST(PropertyAccess, ColorDifferencesHonourTheSetFlags) {
    ComputedStyle s = fresh();
    const uint32_t c = 0xFF336699;
    // These colours have no set flag to honour, so the stored word alone decides.
    for (uint8_t id : {18, 19, 20, 21, 28, 32, 35, 37}) {
        s.setColorProperty(id, c);
        EXPECT_FALSE(s.colorPropertyDiffers(id, c)) << int(id);
        EXPECT_TRUE(s.colorPropertyDiffers(id, c + 1)) << int(id);
    }
    // Id 22 has no colour to compare, so the answer is false for any word.
    EXPECT_FALSE(s.colorPropertyDiffers(22, 5));

    ComputedStyle t = fresh();
    // The field is assigned directly because setColorProperty would raise the flags as well and
    // hide the case.
    t.textColor = c;
    EXPECT_TRUE(t.colorPropertyDiffers(47, c)); // the same word but not yet owned by the style
    t.colorOverridesPaint = 1;
    // One flag is not enough: the text colour counts as unchanged once both colorOverridesPaint
    // and textPaintSet are up.
    EXPECT_TRUE(t.colorPropertyDiffers(47, c));
    t.textPaintSet = 1;
    EXPECT_FALSE(t.colorPropertyDiffers(47, c));

    ComputedStyle d = fresh();
    d.decorationColor = c;
    EXPECT_TRUE(d.colorPropertyDiffers(66, c));
    // The decoration colour asks for textPaintSet alone.
    d.textPaintSet = 1;
    EXPECT_FALSE(d.colorPropertyDiffers(66, c));

    ComputedStyle i = fresh();
    i.iconColor = c;
    // For the icon colour textPaintSet does not suffice; iconColorSet has to be up too.
    i.textPaintSet = 1;
    EXPECT_TRUE(i.colorPropertyDiffers(74, c));
    i.iconColorSet = 1;
    EXPECT_FALSE(i.colorPropertyDiffers(74, c));
}

// The difference test mostly asks whether a store would change the style, so it looks at the value
// after clamping or truncation and at the flags a store would raise, not just at the field.
TEST(PropertyAccess, NumberDifferences) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ComputedStyle s = fresh();
    s.width = 120.0f;
    s.prefWidth = 100.0f;
    EXPECT_TRUE(s.numberPropertyDiffers(97, 120.0f, 0)); // the preferred width still lags

    s.backgroundPosition[0] = 50.0f;
    // The last argument is the percent flag of the new value. The same 50 counts as a change when
    // its unit differs from the stored one.
    EXPECT_TRUE(s.numberPropertyDiffers(62, 50.0f, 1));
    EXPECT_FALSE(s.numberPropertyDiffers(62, 50.0f, 0));
    EXPECT_FALSE(s.numberPropertyDiffers(62, nan, 0)); // unordered values do not differ

    s.opacity = 1.0f;
    // 3 would be clamped to the 1 already stored.
    EXPECT_FALSE(s.numberPropertyDiffers(68, 3.0f, 0));
    s.setNumberProperty(49, 12.0f);
    EXPECT_FALSE(s.numberPropertyDiffers(49, 12.1f, 0)); // 48.4 quarters store as 48
    // 12.25 px is 49 quarters, one step above the stored 48.
    EXPECT_TRUE(s.numberPropertyDiffers(49, 12.25f, 0));
    s.backdropBlur = 13;
    EXPECT_FALSE(s.numberPropertyDiffers(90, 3.25f, 0));
    // The blur is compared as given, without rounding to quarters first: 3.3 differs from the
    // stored 13 quarters, 3.25 px, though a store would round it to 13 again.
    EXPECT_TRUE(s.numberPropertyDiffers(90, 3.3f, 0));

    s.borderStyle = KwNone;
    s.borderWidth[0] = 0.0f;
    EXPECT_FALSE(s.numberPropertyDiffers(14, 7.0f, 0)); // would be stored as 0

    EXPECT_TRUE(s.numberPropertyDiffers(55, 0.0f, 0)); // text indent not yet owned
    s.textPaintSet = 1;
    EXPECT_FALSE(s.numberPropertyDiffers(55, 0.0f, 0));

    EXPECT_TRUE(s.numberPropertyDiffers(93, 0.0f, 0)); // top not set
    s.insetSet[0] = 1;
    EXPECT_FALSE(s.numberPropertyDiffers(93, 0.0f, 0));

    // For these ids, the colours 18, 37, 47 and 74 among them, the number test has nothing to
    // compare and answers false for any value.
    for (uint8_t id : {18, 22, 37, 47, 69, 74, 92})
        EXPECT_FALSE(s.numberPropertyDiffers(id, 123.0f, 0)) << int(id);
    EXPECT_FALSE(s.numberPropertyDiffers(107, 1.0f, 0));
}

TEST(PropertyAccess, ShadowListsCompareAndCopy) {
    // Five layers are one more than a transition can hold, and each x carries its index so that a
    // copied layer can be recognised.
    ShadowLayer a[5] = {}, b[5] = {};
    for (int i = 0; i < 5; ++i)
        a[i].x = b[i].x = int16_t(i);
    ComputedStyle s = fresh(), t = fresh();
    EXPECT_TRUE(s.shadowsEqual(t));
    // The style keeps a pointer to the layers, not a copy, so the arrays have to outlive it. That
    // is why the later edit of b shows through t.
    s.boxShadows = a;
    t.boxShadows = b;
    s.boxShadowCount = t.boxShadowCount = 2;
    // Layers are compared by content, since the two lists live in different arrays.
    EXPECT_TRUE(s.shadowsEqual(t));
    b[1].color = 1;
    EXPECT_FALSE(s.shadowsEqual(t));
    t.boxShadowCount = 1;
    EXPECT_FALSE(s.shadowsEqual(t));

    s.boxShadowCount = 5;
    EXPECT_FALSE(s.shadowsAnimatable());
    ShadowLayer copy[4];
    // The copy stops at four layers although the style has five, so an array of four is large
    // enough for any list.
    EXPECT_EQ(s.copyShadows(copy), 4);
    EXPECT_EQ(copy[3].x, 3);
    s.boxShadowCount = 4;
    EXPECT_TRUE(s.shadowsAnimatable());
}

TEST(ShadowInterpolation, MissingLayersFadeFromZeros) {
    ShadowTransition st;
    // Layer 0 exists at both ends and blends between them; layer 1 has no partner in the end list
    // and blends towards zeros.
    st.from[0] = {10, 20, 4, 2, 0xFF0000FF, 0};
    st.from[1] = {-9, 7, 3, 1, 0xFF00FF00, 1};
    st.to[0] = {0, 0, 8, 0, 0xFFFF0000, 1};
    st.fromCount = 2;
    st.toCount = 1;
    st.interpolate(0.5);
    // The result has as many layers as the longer of the two lists.
    ASSERT_EQ(st.currentCount, 2);
    EXPECT_EQ(st.current[0].x, 5);
    EXPECT_EQ(st.current[0].blur, 6);
    EXPECT_EQ(st.current[0].inset, 1); // the end's inset
    EXPECT_EQ(st.current[0].color, lerpColor(0xFF0000FF, 0xFFFF0000, 0.5));
    EXPECT_EQ(st.current[1].x, -5);    // -4.5 rounds away from zero
    EXPECT_EQ(st.current[1].y, 4);     // 3.5 rounds away from zero
    EXPECT_EQ(st.current[1].inset, 1); // past the end's count the start's inset stays
    const uint32_t faded = st.current[1].color;
    EXPECT_EQ(faded >> 24, 0x80u);          // half of the alpha is left
    EXPECT_EQ(faded & 0xFFFFFF, 0x00FF00u); // premultiplied: the colour itself does not darken

    // The end points are left untouched by a step, so the same transition can be evaluated again
    // at another progress. At 1 the unmatched layer has faded out completely.
    st.interpolate(1.0);
    EXPECT_EQ(st.current[1].color, 0u);
    EXPECT_EQ(st.current[1].x, 0);
}

} // namespace
} // namespace qz::css
