// Transition scheduling and reversal shortening, replayed against the reversals headless Chromium makes.
#include "ChromiumTimingTable.h"

#include "qz/css/CSSParser.h"
#include "qz/css/TimingFunctions.h"
#include "qz/css/TransitionTiming.h"

#include "jx/Easing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qz::css {
namespace {

// Wraps the text in a one-rule sheet and returns the first layer of the first transition-property
// declaration that has any. The payload is narrowed to the 16-bit id of a layer list held by the
// store, so the layer is returned by value: the store dies with this call. If nothing is found,
// the test is marked failed and a default layer comes back, so the caller still runs on.
TransitionLayer parseItem(const std::string& transition) {
    StyleStore store;
    parseStyleSheet("a { transition: " + transition + "; }", store);
    for (const StyleDeclaration& d : store.declarations())
        if (d.propertyId == PropTransitionProperty) {
            const auto layers = store.transitionLayerList(uint16_t(d.value.payload));
            if (!layers.empty()) return layers[0];
        }
    ADD_FAILURE() << "no transition in " << transition;
    return {};
}

// What the transition sees `ms` after it was started: the manager's eased progress through the
// transition's own timing function.
double progressAt(const TransitionSchedule& s, double ms) {
    const double now = ms * 0.001;
    // The clamp gives 0 through the delay and 1 after the end. With delay 0.1 and duration 0.1,
    // 150 ms gives (0.15 - 0.1) / 0.1 = 0.5. A zero duration counts as finished, which also avoids
    // dividing by zero.
    double p = s.duration > 0 ? std::clamp((now - s.delay) / s.duration, 0.0, 1.0) : 1.0;
    p = jx::easingFunction(jx::Easing(s.easing))(p);
    const TimingFunction& t = s.timing;
    return evaluateTiming(t.kind, t.stepsPosition, t.stepsCount, t.x1, t.y1, t.x2, t.y2, p);
}

TEST(TransitionTiming, ReversalsShortenAsChromiumDoes) {
    for (const auto& row : testing::kChromiumReversals) {
        const std::string what = std::string(row.timing) + " delay " + std::to_string(row.delayMs);
        const TransitionLayer item = parseItem(std::string("background-color 1000ms ") + row.timing + " " +
                                               std::to_string(int(row.delayMs)) + "ms");
        const TransitionSchedule first = scheduleTransition(item, 1.0f);
        // The table's times count from the start of the transition they interrupt, not from the
        // first one, because progressAt begins each schedule at zero.
        const double p1 = progressAt(first, row.firstAtMs);
        EXPECT_NEAR(p1, row.firstProgress, 1e-6) << what;

        const float f1 = reversingFactor(true, p1, 1.0f);
        const TransitionSchedule second = scheduleTransition(item, f1);
        // Schedules hold seconds and the table milliseconds, hence the factor 1000.
        EXPECT_NEAR(second.duration * 1000, row.firstDurationMs, 1e-3) << what;
        EXPECT_NEAR(second.delay * 1000, row.firstDelayMs, 1e-3) << what;

        const double p2 = progressAt(second, row.secondAtMs);
        EXPECT_NEAR(p2, row.secondProgress, 1e-6) << what;
        // The second reversal needs f1 as well as p2, since the second transition covered only
        // that share of the full way. Passing 1 here would be right only for a first reversal.
        const TransitionSchedule third = scheduleTransition(item, reversingFactor(true, p2, f1));
        EXPECT_NEAR(third.duration * 1000, row.secondDurationMs, 1e-3) << what;
        EXPECT_NEAR(third.delay * 1000, row.secondDelayMs, 1e-3) << what;
    }
}

TEST(TransitionTiming, FactorsOfTheWorkedExample) {
    // Reversed at 40 %: 0.4; reversed again half-way: |0.5 x 0.4 + 0.6| = 0.8.
    EXPECT_FLOAT_EQ(reversingFactor(true, 0.4, 1.0f), 0.4f);
    EXPECT_FLOAT_EQ(reversingFactor(true, 0.5, 0.4f), 0.8f);
    EXPECT_FLOAT_EQ(reversingFactor(false, 0.7, 0.4f), 0.6f); // no update yet: p counts as 0
    EXPECT_FLOAT_EQ(reversingFactor(true, 1.6, 1.0f), 1.0f);  // an overshooting curve caps at 1
    // Only the sign is fixed here, so zero and negative results both pass.
    EXPECT_LE(reversingFactor(true, 0.0, 1.0f), 0.0f);        // back already
}

TEST(TransitionTiming, ZeroDurationHoldsForTheDelayThenJumps) {
    const TransitionSchedule s = scheduleTransition(parseItem("opacity 0ms ease-in 300ms"), 1.0f);
    EXPECT_EQ(s.easing, uint32_t(jx::Easing::Linear));
    // With no duration of its own, the transition takes its 300 ms delay as the duration and is
    // left with no delay.
    EXPECT_DOUBLE_EQ(s.duration, 0.3);
    EXPECT_DOUBLE_EQ(s.delay, 0.0);
    EXPECT_EQ(progressAt(s, 0), 0.0);
    // The manager's linear progress is already 299/300 here, so the 0 has to come from the
    // transition's own timing function, which jumps only when progress reaches 1.
    EXPECT_EQ(progressAt(s, 299), 0.0);
    EXPECT_EQ(progressAt(s, 300), 1.0);

    // Keyword easings go to the manager; every other kind runs linear there and applies itself.
    const TransitionSchedule keyword = scheduleTransition(parseItem("opacity 200ms linear"), 1.0f);
    EXPECT_EQ(keyword.easing, uint32_t(jx::Easing::Linear));
    const TransitionSchedule steps =
        scheduleTransition(parseItem("opacity 200ms steps(4, jump-start) 100ms"), 0.5f);
    EXPECT_EQ(steps.easing, uint32_t(jx::Easing::Linear));
    // The factor 0.5 halves the 200 ms to 0.1 s.
    EXPECT_DOUBLE_EQ(steps.duration, 0.1);
    EXPECT_DOUBLE_EQ(steps.delay, 0.1); // a positive delay is not shortened
    EXPECT_EQ(steps.timing.kind, TimingSteps);
}

} // namespace
} // namespace qz::css
