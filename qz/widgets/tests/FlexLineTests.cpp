/*
 * Checks the flex line functions on plain vectors of items and lines, with no widget involved.
 * Each test fills the fields that one step of the layout reads, calls that step and compares the
 * fields it writes: bases and factors give the main sizes, main sizes give the positions along the
 * line, cross sizes give the alignment across it. Sorting, breaking into lines and stacking the
 * lines are tested apart in the same way. The expected values are mostly tables worked out by
 * hand, joined by seeded random input checked against general rules or the standard library. The
 * last test covers the 64-bit word that packs a widget's flex settings.
 */
#include "qz/widgets/FlexLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace qz {
namespace {

constexpr uint32_t kOne = 256; // a factor of 1 in 8.8 fixed point

// One item as the tables write it, filled by position, so the order of the fields matters to each
// row. The factors are in 8.8 fixed point: 2 * kOne is a factor of 2.
struct ItemSpec {
    int32_t base;
    uint32_t grow;
    uint32_t shrink;
    int32_t minimum;
    int32_t maximum;
};

// Keeps the order of the specs, so index i means the same item in both vectors; the random test
// relies on this when it checks bounds. Fields not set here keep the defaults of FlexItem.
std::vector<FlexItem> makeItems(const std::vector<ItemSpec>& specs) {
    std::vector<FlexItem> items;
    for (const ItemSpec& s : specs) {
        FlexItem item;
        item.base = s.base;
        item.grow = s.grow;
        item.shrink = s.shrink;
        item.mainMinimum = s.minimum;
        item.mainMaximum = s.maximum;
        items.push_back(item);
    }
    return items;
}

// An input line and the main size expected of each item, in the same order; sizes must have one
// entry for each item.
struct LineCase {
    const char* what;
    std::vector<ItemSpec> items;
    int32_t available;
    int32_t gap;
    std::vector<int32_t> sizes;
};

// Free space is shared by factor, an item that hits a bound is fixed there, and the others share
// again what is left. With 380 left after the third item freezes at 120, the two equal growers get
// 190 each instead of the 150 they would have had.
TEST(FlexLine, ResolvesTheTableOfLines) {
    // More rows traced: 100 over three equal growers is 33 each, and the odd pixel makes the last
    // 34. Bases of 200 and 100 in 240 are 60 too long, shared 2 to 1, so they lose 40 and 20.
    // Three tens in 20 lose 3 each, leaving 21, and the last gives up one more. In the row with
    // 101 pixels the last grower is full at 45, so one pixel stays unused although the second item
    // could still grow.
    const LineCase cases[] = {
        {"grow by factors",
         {{100, kOne, kOne, 0, 1000}, {100, kOne, kOne, 0, 1000}, {100, 2 * kOne, kOne, 0, 1000}},
         500,
         0,
         {150, 150, 200}},
        {"a maximum freezes, the rest share again",
         {{100, kOne, kOne, 0, 1000}, {100, kOne, kOne, 0, 1000}, {100, 2 * kOne, kOne, 0, 120}},
         500,
         0,
         {190, 190, 120}},
        {"truncation leftovers to the last grower",
         {{0, kOne, kOne, 0, 1000}, {0, kOne, kOne, 0, 1000}, {0, kOne, kOne, 0, 1000}},
         100,
         0,
         {33, 33, 34}},
        {"the leftover stops at the last grower's maximum",
         {{0, kOne, kOne, 0, 10}, {0, kOne, kOne, 0, 1000}, {0, kOne, kOne, 0, 45}},
         101,
         0,
         {10, 45, 45}},
        {"whole shares lose no pixel to rounding (3/11 x 55 is 14.999 in doubles)",
         {{0, 3 * kOne, kOne, 0, 1000},
          {0, 3 * kOne, kOne, 0, 1000},
          {0, 3 * kOne, kOne, 0, 1000},
          {0, 2 * kOne, kOne, 0, 1000}},
         55,
         0,
         {15, 15, 15, 10}},
        {"gaps are taken first", {{0, kOne, kOne, 0, 1000}, {0, kOne, kOne, 0, 1000}}, 100, 10, {45, 45}},
        {"no growers keep their bases", {{40, 0, kOne, 0, 1000}, {40, 0, kOne, 0, 1000}}, 100, 0, {40, 40}},
        {"shrink weighs by base", {{200, 0, kOne, 0, 1000}, {100, 0, kOne, 0, 1000}}, 240, 0, {160, 80}},
        {"a minimum freezes a shrinking item",
         {{100, 0, kOne, 90, 1000}, {100, 0, kOne, 0, 1000}},
         150,
         0,
         {90, 60}},
        {"the excess comes off the last items",
         {{10, 0, kOne, 0, 100}, {10, 0, kOne, 0, 100}, {10, 0, kOne, 0, 100}},
         20,
         0,
         {7, 7, 6}},
        {"no shrinking without shrink factors", {{50, 0, 0, 0, 100}, {50, 0, 0, 0, 100}}, 60, 0, {50, 50}},
        {"an overlong item alone", {{500, 0, 0, 0, 1000}}, 100, 0, {500}},
    };
    for (const LineCase& c : cases) {
        std::vector<FlexItem> items = makeItems(c.items);
        resolveFlexLine(items, c.available, c.gap);
        // An assertion, because the loop below indexes c.sizes by the item count and would read
        // past its end if they differed.
        ASSERT_EQ(items.size(), c.sizes.size()) << c.what;
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].main, c.sizes[i]) << c.what << ", item " << i;
    }
}

// Sizes stay within their bounds, and a line whose growers can take the space fills it to the pixel.
TEST(FlexLine, RandomLinesKeepBoundsAndFill) {
    // The fixed seed repeats the same lines on every run, so the round number printed with a
    // failure is enough to find the line again.
    std::mt19937 rng(123);
    for (int round = 0; round < 5000; ++round) {
        // 1 to 12 items. An empty line is never made, which keeps items.size() - 1 below from
        // wrapping around.
        std::vector<ItemSpec> specs(1 + rng() % 12);
        bool anyGrower = false;
        bool growersUnbounded = true;
        for (ItemSpec& s : specs) {
            s.minimum = int32_t(rng() % 50);
            s.maximum = rng() % 2 ? 100000 : s.minimum + int32_t(rng() % 400);
            // The base always lies within the bounds. The + 1 lets it reach the maximum and avoids
            // a modulo by zero when minimum and maximum are equal.
            s.base = s.minimum + int32_t(rng() % (s.maximum - s.minimum + 1));
            s.grow = rng() % 3 == 0 ? 0 : rng() % 2000; // fractions such as 0.1 as well as large factors
            s.shrink = rng() % 4 == 0 ? 0 : rng() % 2000;
            if (s.grow > 0) {
                anyGrower = true;
                // The available space stays below 3000, so a grower with a maximum of 3000 or more
                // can't be stopped by it while filling the line. The bounded maximums made above
                // reach 448 at most, so the two kinds never mix.
                growersUnbounded = growersUnbounded && s.maximum >= 3000;
            }
        }
        const int32_t gap = int32_t(rng() % 8);
        const int32_t available = int32_t(rng() % 3000);
        std::vector<FlexItem> items = makeItems(specs);
        resolveFlexLine(items, available, gap);
        // Both sums start with the gaps, one fewer than the items, because the gaps use up
        // available space as well.
        int64_t total = gap * int64_t(items.size() - 1);
        int64_t bases = total;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_GE(items[i].main, specs[i].minimum) << round;
            EXPECT_LE(items[i].main, specs[i].maximum) << round;
            total += items[i].main;
            bases += specs[i].base;
        }
        // An exact fill is demanded only when no grower has a low maximum, since a full grower may
        // leave pixels unused.
        if (anyGrower && growersUnbounded && bases < available) {
            EXPECT_EQ(total, available) << round;
        } else if (bases < available) {
            // With no growers, or with bounded ones, the line may end short but must not overflow.
            // When the bases already exceed the space, just the bounds are checked, because
            // minimums and zero shrink factors can keep a line too long.
            EXPECT_LE(total, available) << round;
        }
    }
}

struct JustifyCase {
    FlexJustify mode;
    std::vector<int32_t> sizes;
    std::vector<int32_t> positions;
};

TEST(FlexLine, JustifiesByWholePixels) {
    // Sizes 10, 20, 30 and two gaps of 5 take 70 of the 100, leaving 30. SpaceBetween adds 15 to
    // each gap, so the second item starts at 10 + 5 + 15 = 30. SpaceAround gives each item 10,
    // half of it in front, so the first starts at 5. SpaceEvenly has four spaces of 7.5, cut to 7,
    // hence 7, then 7 + 10 + 5 + 7 = 29, then 61.
    const JustifyCase cases[] = {
        {FlexJustify::Start, {10, 20, 30}, {0, 15, 40}},
        {FlexJustify::Center, {10, 20, 30}, {15, 30, 55}},
        {FlexJustify::End, {10, 20, 30}, {30, 45, 70}},
        {FlexJustify::SpaceBetween, {10, 20, 30}, {0, 30, 70}},
        {FlexJustify::SpaceAround, {10, 20, 30}, {5, 30, 65}},
        {FlexJustify::SpaceEvenly, {10, 20, 30}, {7, 29, 61}},
        {FlexJustify::SpaceBetween, {10}, {0}},
        {FlexJustify::End, {60, 60}, {0, 65}}, // no negative free space
    };
    for (const JustifyCase& c : cases) {
        std::vector<FlexItem> items(c.sizes.size());
        for (size_t i = 0; i < items.size(); ++i)
            items[i].main = c.sizes[i];
        justifyFlexLine(items, 100, 5, c.mode);
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].mainPosition, c.positions[i]) << int(c.mode) << ", item " << i;
    }
}

TEST(FlexLine, AlignSelfOverridesAlignItems) {
    struct Case {
        FlexAlignSelf self;
        int32_t cross;
        int32_t position;
    };
    // The line starts at 10 and is 50 across. Auto follows the Center passed for the whole line:
    // 10 + (50 - 20) / 2 = 25. End gives 10 + 50 - 20 = 40.
    const Case cases[] = {{FlexAlignSelf::Auto, 20, 25},
                          {FlexAlignSelf::Stretch, 50, 10},
                          {FlexAlignSelf::Start, 20, 10},
                          {FlexAlignSelf::Center, 20, 25},
                          {FlexAlignSelf::End, 20, 40}};
    std::vector<FlexItem> items(std::size(cases));
    for (size_t i = 0; i < items.size(); ++i) {
        // The same starting size for all, so the 50 expected of the stretched item proves that its
        // cross size was rewritten.
        items[i].cross = 20;
        items[i].alignSelf = cases[i].self;
    }
    alignFlexLineItems(items, 10, 50, FlexAlignItems::Center);
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].cross, cases[i].cross) << i;
        EXPECT_EQ(items[i].crossPosition, cases[i].position) << i;
    }
}

// Orders decide the sequence; equal orders keep child order, on both sides of the merge threshold.
TEST(FlexLine, SortsStablyByOrder) {
    std::mt19937 rng(7);
    for (size_t count : {size_t(0), size_t(3), size_t(32), size_t(33), size_t(100), size_t(1000)}) {
        std::vector<FlexItem> items(count);
        for (size_t i = 0; i < count; ++i) {
            // Seven possible orders, -3 to 3, so any list of eight or more items must hold ties,
            // which is what makes stability visible.
            items[i].order = int32_t(rng() % 7) - 3;
            items[i].base = int32_t(i); // the child index
        }
        if (count == 3) {
            items[0].order = 0;
            items[1].order = 0;
            items[2].order = -1; // moves before its siblings
        }
        // Copied before the sort under test runs, so both sorts start from the same sequence.
        std::vector<FlexItem> expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const FlexItem& a, const FlexItem& b) { return a.order < b.order; });
        sortFlexItemsByOrder(items);
        for (size_t i = 0; i < count; ++i) {
            // The child index is what exposes an unstable sort: swapped items of equal order would
            // still pass the comparison of orders.
            EXPECT_EQ(items[i].base, expected[i].base) << count << " items, place " << i;
            EXPECT_EQ(items[i].order, expected[i].order) << count << " items, place " << i;
        }
        // The fixed list becomes 2, 0, 1. Its first place is checked directly here, without
        // leaning on the standard sort.
        if (count == 3) {
            EXPECT_EQ(items[0].base, 2);
        }
    }
}

TEST(FlexLine, BreaksWhereTheNextItemWouldOverflow) {
    struct Case {
        std::vector<int32_t> bases;
        int32_t gap;
        size_t taken;
    };
    // The limit is 100 and a gap counts only between items: 45 + 10 + 45 is exactly 100 and fits,
    // while 45 + 10 + 46 is 101 and breaks. An item of 500 is still taken when it comes first, so
    // a nonempty list always makes progress; an empty one gives 0.
    const Case cases[] = {
        {{40, 40, 40}, 10, 2}, {{45, 45}, 10, 2}, {{45, 46}, 10, 1}, {{500, 10}, 0, 1},
        {{10, 500}, 0, 1},     {{0, 0, 0}, 0, 3}, {{}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<FlexItem> items(c.bases.size());
        for (size_t i = 0; i < items.size(); ++i)
            items[i].base = c.bases[i];
        EXPECT_EQ(takeFlexLine(items, 100, c.gap), c.taken) << c.bases.size() << " items, gap " << c.gap;
    }
}

TEST(FlexLine, StacksLinesByAlignContent) {
    struct Case {
        FlexAlignContent mode;
        int32_t available;
        bool reversed;
        std::vector<int32_t> crosses;
        std::vector<int32_t> positions;
    };
    // Lines of 10, 20 and 30 with two gaps of 5 take 70. Stretch shares the other 30 as 10 each;
    // with 31 to share, the odd pixel goes to the first line, making it 21. Reversed stacks from
    // the last line: it sits at 0, the middle one at 30 + 5 = 35 and the first at 35 + 20 + 5 =
    // 60. Results stay at their original indices.
    const Case cases[] = {
        {FlexAlignContent::Stretch, 100, false, {20, 30, 40}, {0, 25, 60}},
        {FlexAlignContent::Stretch, 101, false, {21, 30, 40}, {0, 26, 61}},
        {FlexAlignContent::Start, 100, false, {10, 20, 30}, {0, 15, 40}},
        {FlexAlignContent::Center, 100, false, {10, 20, 30}, {15, 30, 55}},
        {FlexAlignContent::End, 100, false, {10, 20, 30}, {30, 45, 70}},
        {FlexAlignContent::SpaceBetween, 100, false, {10, 20, 30}, {0, 30, 70}},
        {FlexAlignContent::SpaceAround, 100, false, {10, 20, 30}, {5, 30, 65}},
        {FlexAlignContent::Start, 100, true, {10, 20, 30}, {60, 35, 0}},
        {FlexAlignContent::End, 50, false, {10, 20, 30}, {0, 15, 40}}, // no negative free space
    };
    for (const Case& c : cases) {
        std::vector<FlexLine> lines(3);
        lines[0].cross = 10;
        lines[1].cross = 20;
        lines[2].cross = 30;
        alignFlexLines(lines, c.available, 5, c.mode, c.reversed);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].cross, c.crosses[i]) << int(c.mode) << ", line " << i;
            EXPECT_EQ(lines[i].crossPosition, c.positions[i]) << int(c.mode) << ", line " << i;
        }
    }
}

TEST(FlexWord, DefaultsAndFieldsReadBack) {
    EXPECT_EQ(flexGrowBits(kDefaultFlexWord), 0u);
    EXPECT_EQ(flexShrinkBits(kDefaultFlexWord), kOne);
    EXPECT_EQ(flexBasis(kDefaultFlexWord), -1);
    EXPECT_EQ(getLayoutOrder(kDefaultFlexWord), 0);
    EXPECT_EQ(flexAlignSelf(kDefaultFlexWord), FlexAlignSelf::Auto);

    struct BasisCase {
        int32_t stored;
        int32_t read;
    };
    // Any negative basis reads back as -1, and large ones stop at 32767. The clamp matters for
    // 65535: cut to 16 bits it would have the same bits as -1.
    for (const BasisCase& c :
         {BasisCase{50, 50}, {-1, -1}, {-5, -1}, {32767, 32767}, {40000, 32767}, {65535, 32767}}) {
        const uint64_t word = withFlexBasis(kDefaultFlexWord, c.stored);
        EXPECT_EQ(flexBasis(word), c.read) << c.stored;
        // The basis occupies bits 32 to 47; with these masked out, the word must equal the
        // default, so a write can't spill into its neighbours.
        EXPECT_EQ(word & ~(uint64_t(0xFFFF) << 32), kDefaultFlexWord & ~(uint64_t(0xFFFF) << 32)) << c.stored;
    }

    struct FactorCase {
        float factor;
        uint32_t bits;
    };
    // A factor is multiplied by 256 and truncated: 1.5 gives 384, and 0.1 gives 25.6, stored as
    // 25. Too large a factor is held at 65533, while negative factors and NaN become 0.
    for (const FactorCase& c :
         {FactorCase{1.5f, 384}, {0.1f, 25}, {300.0f, 65533}, {-1.0f, 0}, {std::nanf(""), 0}}) {
        EXPECT_EQ(flexGrowBits(withFlexGrow(kDefaultFlexWord, c.factor)), c.bits) << c.factor;
        EXPECT_EQ(flexShrinkBits(withFlexShrink(kDefaultFlexWord, c.factor)), c.bits) << c.factor;
        EXPECT_EQ(flexShrinkBits(withFlexGrow(kDefaultFlexWord, c.factor)), kOne);
    }

    // The order is written over a word whose alignment is not the default, so a write that reset
    // or overlapped that field would show.
    const uint64_t aligned = withFlexAlignSelf(kDefaultFlexWord, FlexAlignSelf::End);
    struct OrderCase {
        int32_t stored;
        int32_t read;
    };
    // Orders are held to -2048 through 2047, the range of a signed 12-bit number. Negative values
    // matter most here, as their sign bits could run over into other fields.
    for (const OrderCase& c :
         {OrderCase{-1, -1}, {7, 7}, {2047, 2047}, {5000, 2047}, {-2048, -2048}, {-5000, -2048}}) {
        const uint64_t word = withLayoutOrder(aligned, c.stored);
        EXPECT_EQ(getLayoutOrder(word), c.read) << c.stored;
        EXPECT_EQ(flexAlignSelf(word), FlexAlignSelf::End) << c.stored;
        EXPECT_EQ(flexBasis(word), -1) << c.stored;
    }
}

} // namespace
} // namespace qz
