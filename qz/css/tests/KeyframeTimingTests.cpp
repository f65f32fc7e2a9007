// Iteration, direction and fill of keyframe animations against the timing headless Chromium computes,
// and the iteration index of very long runs.
#include "ChromiumTimingTable.h"

#include "qz/css/KeyframeTiming.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qz::css {
namespace {

// One iteration of a second; the manager's progress over the whole run at `timeMs` after creation.
IterationState replay(const testing::ChromiumIterationRow& row) {
    IterationTiming t;
    t.iterationDuration = 1.0;
    // Counts are held in 256ths of an iteration, so 640 is 2.5 iterations. A negative count in the
    // table stands for infinite.
    t.count256 = row.count256 < 0 ? kInfiniteIterations : uint32_t(row.count256);
    // With iterations of one second the total in seconds equals the count: 640 / 256 = 2.5. An
    // endless run uses 1e9 s, so progress over the whole run stays a usable fraction.
    t.totalDuration = row.count256 < 0 ? 1e9 : double(row.count256) / 256.0;
    t.direction = uint8_t(row.direction);
    t.fill = uint8_t(row.fill);
    const double now = row.timeMs * 0.001, start = row.delayMs * 0.001;
    // A delay of 500 ms and a time of 1750 ms with a 2.5 s total give 1.25 / 2.5 = 0.5. A total of
    // zero counts as complete, which also avoids dividing by zero.
    const double x = t.totalDuration > 0 ? std::clamp((now - start) / t.totalDuration, 0.0, 1.0) : 1.0;
    // Clamping turns every moment before the start into 0, the same as the start itself, so the
    // delay phase has to be passed separately for the backwards fill to be decided.
    return iterationAt(t, x, now < start);
}

TEST(KeyframeTiming, MatchesChromiumForEveryCountDirectionFillAndDelay) {
    int compared = 0;
    for (const auto& row : testing::kChromiumIterations) {
        const IterationState s = replay(row);
        const std::string where =
            "count/256=" + std::to_string(row.count256) + " direction=" + std::to_string(row.direction) +
            " fill=" + std::to_string(row.fill) + " delay=" + std::to_string(row.delayMs) +
            " t=" + std::to_string(row.timeMs);
        ++compared;
        // A negative progress marks a moment at which the animation has no effect, so there is no
        // fraction or iteration to compare.
        if (row.progress < 0) {
            EXPECT_FALSE(s.active) << where;
            continue;
        }
        ASSERT_TRUE(s.active) << where;
        EXPECT_NEAR(s.fraction, row.progress, 1e-6) << where;
        EXPECT_EQ(s.iteration, int64_t(row.iteration)) << where;
    }
    // The product is 2240 rows. It keeps a shortened or empty table from passing unnoticed.
    EXPECT_EQ(compared, 5 * 4 * 4 * 2 * 14);
}

TEST(KeyframeTiming, IterationIndexOfLongRunsKeepsItsParity) {
    // 1 ms iterations of an endless run: 3e9 iterations after about 35 days.
    IterationTiming t;
    t.iterationDuration = 0.001;
    t.totalDuration = 1e9;
    t.count256 = kInfiniteIterations;
    t.direction = DirectionAlternate;
    t.fill = FillForwards;
    struct Case {
        double seconds;
        int64_t iteration;
        double fraction;
    } cases[] = {
        {3e6 + 0.00025, 3000000000, 0.25}, // even: forwards
        {3e6 + 0.00125, 3000000001, 0.75}, // odd: backwards
        {2147483.6485, 2147483648, 0.5},   // just past 2^31
    };
    // The second row traced: 3000000.00125 s over 1 ms is 3000000001.25 iterations. The index is
    // odd, so alternate turns the fraction 0.25 into 0.75. An index that lost its low bit would
    // flip the direction.
    for (const Case& c : cases) {
        const IterationState s = iterationAt(t, c.seconds / t.totalDuration, false);
        EXPECT_TRUE(s.active);
        EXPECT_FALSE(s.ended);
        EXPECT_EQ(s.iteration, c.iteration) << c.seconds;
        EXPECT_NEAR(s.fraction, c.fraction, 1e-3) << c.seconds;
    }
    // An endless run never ends, not even at the end of its 1e9 seconds.
    EXPECT_FALSE(iterationAt(t, 1.0, false).ended);
}

TEST(KeyframeTiming, EndStatesAndZeroLengthRuns) {
    // A run that ends exactly on a boundary belongs to the iteration it finishes, not the next.
    // Count 512 ends in iteration 1 at fraction 1.0; under alternate that odd iteration runs
    // backwards and gives 0.0.
    struct Case {
        uint32_t count256;
        uint8_t direction, fill;
        double iterationDuration, x;
        bool active, ended;
        int64_t iteration;
        double fraction;
    } cases[] = {
        {640, DirectionAlternate, FillForwards, 1, 1.0, true, true, 2, 0.5}, // 2.5 alternate: not reversed
        {640, DirectionAlternate, FillNone, 1, 1.0, false, true, 2, 0.5},    // computed, but not applied
        {512, DirectionNormal, FillBoth, 1, 1.0, true, true, 1, 1.0},
        {512, DirectionAlternate, FillBoth, 1, 1.0, true, true, 1, 0.0},
        {0, DirectionNormal, FillBoth, 1, 1.0, true, true, 0, 0.0}, // count 0 shows the first frame
        {0, DirectionReverse, FillBoth, 1, 1.0, true, true, 0, 1.0},
        {256, DirectionNormal, FillForwards, 0, 1.0, true, true, 0, 1.0}, // no duration: the end at once
        {256, DirectionNormal, FillForwards, 0, 0.5, false, false, 0, 0.0},
    };
    for (const Case& c : cases) {
        IterationTiming t;
        t.count256 = c.count256;
        t.direction = c.direction;
        t.fill = c.fill;
        t.iterationDuration = c.iterationDuration;
        // Zero for both a count of 0 and an iteration without length. The first holds the start of
        // iteration 0, the second its end.
        t.totalDuration = c.iterationDuration * c.count256 / 256.0;
        const IterationState s = iterationAt(t, c.x, false);
        EXPECT_EQ(s.active, c.active) << c.count256 << " " << int(c.direction) << " " << int(c.fill);
        EXPECT_EQ(s.ended, c.ended) << c.count256;
        // Depends on computed rather than active, so the FillNone row still has its iteration and
        // fraction checked although nothing is applied.
        if (!s.computed) continue;
        EXPECT_EQ(s.iteration, c.iteration) << c.count256;
        EXPECT_DOUBLE_EQ(s.fraction, c.fraction) << c.count256;
    }
}

// A fraction on an offset belongs to the segment that ends there, with progress 1: 0.25 gives
// frames 0 to 1. With two frames at 0.5 it picks the empty segment between them, so the later
// frame shows, without a division by its zero length. Just after, 0.51 gives 0.01 / 0.5 = 0.02.
TEST(KeyframeSegments, FramesAroundTheFraction) {
    const float added[] = {0.0f, 0.25f, 0.75f, 1.0f}; // 0 % and 100 % added around a 25 %/75 % rule
    const float doubled[] = {0.0f, 0.5f, 0.5f, 1.0f}; // two frames at 50 %
    const float single[] = {0.0f};
    // Views the arrays above, which have to outlive the cases. Fractions beyond the last offset
    // stay on the last segment at progress 1, and a single frame is both ends of its segment.
    struct Case {
        std::span<const float> offsets;
        double fraction;
        uint16_t from, to;
        double progress;
    } cases[] = {
        {added, 0.0, 0, 1, 0.0},     {added, 0.125, 0, 1, 0.5},   {added, 0.25, 0, 1, 1.0},
        {added, 0.5, 1, 2, 0.5},     {added, 0.75, 1, 2, 1.0},    {added, 1.0, 2, 3, 1.0},
        {added, 1.5, 2, 3, 1.0},     {doubled, 0.49, 0, 1, 0.98}, {doubled, 0.5, 1, 2, 1.0},
        {doubled, 0.51, 2, 3, 0.02}, {single, 0.3, 0, 0, 1.0},
    };
    for (const Case& c : cases) {
        const KeyframeSegment s = findSegment(c.offsets, c.fraction);
        EXPECT_EQ(s.from, c.from) << c.fraction;
        EXPECT_EQ(s.to, c.to) << c.fraction;
        EXPECT_NEAR(s.progress, c.progress, 1e-6) << c.fraction;
    }
}

} // namespace
} // namespace qz::css
