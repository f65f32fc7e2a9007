/*
 * Pins down the bit layout of a font spec word and the rules that fill it. Weight class sits in
 * bits 0 to 4, style in 5 and 6, stretch in 7 to 10; the 16 bits from bit 11 hold a size in
 * quarter pixels in a description, but the family plus one in a packed spec. A zero field counts
 * as unset, and defaults fill just those. The last test goes through the shared fontRegistry() and
 * changes its default font for whatever runs later in the process.
 */
#include "qz/core/ToolkitContext.h"
#include "qz/text/FontDescription.h"
#include "qz/text/FontRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qz;

TEST(FontDescription, PacksFamilyWeightStyleStretchAndDropsTheSize) {
    FontDescription d;
    d.family = 3;
    d.word = FontSpec::make(8, 3, 5);
    d.setSizePx(18.0f);
    // Family 3 packs as 4 << 11 = 0x2000 and make(8, 3, 5) is 8 | 3 << 5 | 5 << 7 = 0x2E8; the 18
    // px leave no trace.
    EXPECT_EQ(d.packSpec(), 0x22E8u);
    EXPECT_TRUE(FontSpec::isComplete(d.packSpec()));

    FontDescription unset;
    unset.word = FontSpec::make(5, 1, 5);
    EXPECT_EQ(unset.packSpec() & FontSpec::kSizeMask, 0u);
    EXPECT_FALSE(FontSpec::isComplete(unset.packSpec()));

    FontDescription back;
    back.word = 0xF8000000u | 40u << 11; // other bits and a size survive
    back.setFromPackedSpec(0x22E8);
    EXPECT_EQ(back.family, 3);
    EXPECT_EQ(back.word, 0xF8000000u | 40u << 11 | 0x2E8u);
}

TEST(FontDescription, SizesAreClampedAndTruncatedToQuarterPixels) {
    struct Case {
        float px;
        uint32_t quarters;
    };
    // 12.3 px is 49.2 quarters, cut to 49. 16383.75 px is the largest size that fits 16 bits;
    // negative sizes and NaN become 0.
    const Case cases[] = {{18.0f, 72}, {12.3f, 49}, {20000.0f, 65535},
                          {-3.0f, 0},  {NAN, 0},    {16383.75f, 65535}};
    for (const Case& c : cases) {
        FontDescription d;
        d.word = 0x80000000u | 0x2A5;
        d.setSizePx(c.px);
        EXPECT_EQ(d.sizeQuarterPixels(), c.quarters) << c.px;
        EXPECT_EQ(d.word & ~FontSpec::kSizeMask, 0x80000000u | 0x2A5) << c.px;
    }
    FontDescription scaled;
    scaled.setSizePx(10.0f);
    scaled.scale(1.25f);
    EXPECT_EQ(scaled.sizePixels(), 12.5f);
}

TEST(FontDescription, WeightClassesFollowTheCssThresholds) {
    struct Case {
        int32_t weight;
        uint32_t weightClass;
    };
    // Each limit lies midway between two nominal weights and belongs to the lower class: 325,
    // between 300 and 350, is still class 3.
    const Case cases[] = {{0, 0},   {-5, 0},  {1, 1},   {150, 1}, {151, 2},  {325, 3},  {326, 4},
                          {375, 4}, {376, 5}, {450, 5}, {700, 8}, {925, 10}, {926, 11}, {5000, 11}};
    for (const Case& c : cases)
        EXPECT_EQ(fontWeightClass(c.weight), c.weightClass) << c.weight;
    const int32_t weights[] = {0, 100, 200, 300, 350, 400, 500, 600, 700, 800, 900, 950};
    for (uint32_t k = 0; k < 12; ++k) {
        EXPECT_EQ(fontWeightFromClass(k), weights[k]);
        if (k) {
            EXPECT_EQ(fontWeightClass(weights[k]), k);
        }
    }
    EXPECT_EQ(fontWeightFromClass(12), 0);
}

TEST(FontDescription, DefaultsFillOnlyUnsetFields) {
    uint32_t word = 0;
    FontSpec::applyDefaults(word);
    EXPECT_EQ(word, 0x2A5u);
    uint32_t italicBold = FontSpec::make(8, 3, 0);
    FontSpec::applyDefaults(italicBold);
    EXPECT_EQ(italicBold, FontSpec::make(8, 3, 5));

    FontRegistry& registry = *fontRegistry();
    registry.ensureFamily("Description Test Family");
    registry.setDefaultFont("Description Test Family", 18.0f);
    const FontDescription fallback = registry.defaultFontSpec();

    // With nothing set on either side, family and size come from the registry's default font.
    FontDescription empty, other;
    empty.applyDefaults(other);
    EXPECT_EQ(empty.family, fallback.family);
    EXPECT_EQ(empty.sizePixels(), 18.0f);
    EXPECT_EQ(empty.word & 0x7FF, 0x2A5u);

    FontDescription mine;
    mine.word = FontSpec::make(8, 0, 0);
    FontDescription inherited;
    inherited.family = 7;
    inherited.word = FontSpec::make(3, 3, 2);
    inherited.setSizePx(11.0f);
    mine.applyDefaults(inherited);
    EXPECT_EQ(mine.family, 7);
    EXPECT_EQ(mine.word & 0x7FF, FontSpec::make(8, 3, 2));
    EXPECT_EQ(mine.sizePixels(), 11.0f);
}
