// CSS transitions on real widgets, stepped on the UI context's frame clock: what starts, retargeting and
// reversal (replayed against Chromium's reversals), zero durations and delays, pruning, percentages,
// box shadows, and random state changes that must end exactly at their scheduled time.
#include "AnimationTestSupport.h"
#include "ChromiumTimingTable.h"

#include "qz/css/CSSKeywords.h"
#include "qz/css/CSSTransitions.h"
#include "qz/css/StyleAnimationStates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace qz::css {
namespace {

using testing::AnimatedWidgets;
constexpr uint32_t kHoverState = WidgetStateBits::Hovered;
constexpr uint32_t kPress = WidgetStateBits::Pressed;

// Fixture whose tests pick both ends of a state change by hand: change() starts the transitions
// between two variants, frames move them on, and painted() reads the result. No test tracks the
// widget's real state, so each one must pass a matching from and to.
class Transitions : public AnimatedWidgets {
protected:
    // The style painting shows: the variant with the running transitions of the key applied.
    ComputedStyle painted(QZWidget* w, uint32_t state, uint8_t key = 0) {
        // A copy by value, so applying the running transitions leaves the variant itself unaltered
        // for later comparisons.
        ComputedStyle s = variant(w, state);
        TransitionSet::applyTo(transitionsOf(w, false), s, key);
        return s;
    }
    // The widget's own variants are passed whatever the key is, so a pseudo-element key animates
    // between the same two styles as key 0. The destination's transition list decides the timing:
    // going to :hover uses the list of the :hover rule if it has one.
    void change(QZWidget* w, uint32_t from, uint32_t to, uint8_t key = 0) {
        startTransitions(w, &variant(w, from), &variant(w, to), key, colors);
    }
    ColorContext colors;
};

TEST_F(Transitions, ColourRunsOverItsDurationThenTheVariantShows) {
    addSheet(".w { background-color: #ff0000; transition: background-color 1000ms linear; }"
             ".w:hover { background-color: #0000ff; }");
    QZWidget* w = widget();
    change(w, 0, kHoverState);
    ASSERT_TRUE(TransitionSet::hasKey(transitionsOf(w, false), 0));
    // Colours are packed with alpha in the top byte and red in the lowest, so #ff0000 reads
    // 0xff0000ff and #0000ff reads 0xffff0000.
    EXPECT_EQ(painted(w, kHoverState).backgroundColor, 0xff0000ffu); // still red before the first frame
    frameAt(0.0);
    frameAt(0.5);
    EXPECT_EQ(painted(w, kHoverState).backgroundColor, lerpColor(0xff0000ff, 0xffff0000, 0.5));
    // At exactly start plus duration the transition is already gone, not merely at progress 1, so
    // painted() has nothing left to apply and must equal the plain variant.
    frameAt(1.0);
    EXPECT_FALSE(TransitionSet::hasKey(transitionsOf(w, false), 0));
    EXPECT_TRUE(painted(w, kHoverState).equals(variant(w, kHoverState)));
}

TEST_F(Transitions, WidgetsAndSubtreesReleaseTheirSets) {
    addSheet(".w { opacity: 1; transition: opacity 1s; } .w:hover { opacity: 0; }");
    // Taken as a baseline, so the checks below count only what this test adds.
    const uint16_t live = liveTransitionStates();
    QZWidget* w = widget();
    change(w, 0, kHoverState);
    EXPECT_EQ(liveTransitionStates(), live + 1);
    EXPECT_EQ(ui->animations.runningCount(), 1);
    // w dangles from here on, which is why only the counters are checked.
    widgets.pop_back(); // the destructor aborts the transition and frees the handle
    EXPECT_EQ(liveTransitionStates(), live);
    EXPECT_EQ(ui->animations.runningCount(), 0);

    QZWidget* parent = widget();
    QZWidget* child = widget();
    parent->insertChildRelative(child, 0, nullptr, 0);
    change(child, 0, kHoverState);
    // The parent has no transition of its own, so the checks below pass only if the call descends
    // to the child. It must also reset the child's handle and its ownership flag, not just stop
    // the animation.
    stopCssTransitionsInTree(parent);
    EXPECT_EQ(child->transitionHandle, 0xFFFF);
    EXPECT_FALSE(child->getFlags() & WidgetFlags::OwnsTransitions);
    EXPECT_EQ(ui->animations.runningCount(), 0);
    parent->removeChild(child, 0);
}

// Each row turns a run back twice and compares the new duration and delay. A linear 1000 ms run
// without delay, turned back after 250 ms, has covered a quarter of the way and so needs 250 ms to
// return.
TEST_F(Transitions, ReversalsShortenTheRunAsChromiumDoes) {
    int index = 0;
    for (const auto& row : testing::kChromiumReversals) {
        const std::string cls = "r" + std::to_string(index);
        // Rows start 10 seconds apart on the shared clock, each with its own class: the row at
        // index 3 uses r3 and starts at 30 s. The increment comes after the class name has been
        // built from the same index.
        const double base = 10.0 * index++;
        addSheet("." + cls + " { background-color: #ff0000; transition: background-color 1000ms " +
                 row.timing + " " + std::to_string(int(row.delayMs)) + "ms; } ." + cls +
                 ":hover { background-color: #0000ff; }");
        QZWidget* w = widget(cls.c_str());
        frameAt(base);
        change(w, 0, kHoverState);
        // 37 is the background-color transition, the only property this sheet lists.
        CSSTransitionAnimation* t = TransitionSet::find(transitionsOf(w, false), 0, 37);
        ASSERT_NE(t, nullptr) << cls;
        const double first = base + row.firstAtMs * 0.001;
        frameAt(first);
        EXPECT_NEAR(t->lastProgress, row.firstProgress, 1e-6) << row.timing << " " << row.delayMs;
        change(w, kHoverState, 0);
        // The pointer is read again after both reversals, so the rest of the row depends on the
        // object being reused rather than replaced.
        ASSERT_EQ(TransitionSet::find(transitionsOf(w, false), 0, 37), t) << "retargeted in place";
        EXPECT_NEAR(t->duration * 1000, row.firstDurationMs, 1e-3) << row.timing << " " << row.delayMs;
        // The start time minus the current frame time is the delay still ahead, counted from the
        // moment of the reversal and converted from seconds to milliseconds.
        EXPECT_NEAR((t->startTime - ui->now) * 1000, row.firstDelayMs, 1e-3)
            << row.timing << " " << row.delayMs;
        // The second time counts from the first reversal, not from the start of the row.
        frameAt(first + row.secondAtMs * 0.001);
        EXPECT_NEAR(t->lastProgress, row.secondProgress, 1e-6) << row.timing << " " << row.delayMs;
        // The second reversal builds on the first one's shortening. In the linear example, 100 ms
        // into the 250 ms return the value is back to 0.15 of the way, so the remaining 0.85 takes
        // 850 ms: 0.4 x 0.25 + (1 - 0.25).
        change(w, 0, kHoverState);
        EXPECT_NEAR(t->duration * 1000, row.secondDurationMs, 1e-3) << row.timing << " " << row.delayMs;
        EXPECT_NEAR((t->startTime - ui->now) * 1000, row.secondDelayMs, 1e-3)
            << row.timing << " " << row.delayMs;
    }
}

TEST_F(Transitions, ReachingTheCurrentValueStopsTheTransition) {
    addSheet(".w { opacity: 1; transition: opacity 1000ms linear; } .w:hover { opacity: 0; }"
             ".w:active { opacity: 0.5; }");
    QZWidget* w = widget();
    frameAt(0);
    change(w, 0, kHoverState);
    frameAt(0.5); // opacity 0.5 now
    // The :active target is 0.5, just what the linear run shows at this frame. The inherited 1000
    // ms list would allow a new run, so it is the equal values that leave nothing to animate, and
    // the old run must not go on towards 0.
    change(w, kHoverState, kPress);
    EXPECT_FALSE(TransitionSet::hasKey(transitionsOf(w, false), 0));
}

TEST_F(Transitions, ZeroDurationsHoldForTheDelayOrApplyAtOnce) {
    addSheet(".w { opacity: 1; transition: opacity 0ms 300ms; } .w:hover { opacity: 0.2; }"
             ".x { opacity: 1; transition: opacity 400ms linear; } .x:hover { opacity: 0.2; transition: "
             "opacity 0ms; }"
             ".x:active { opacity: 0.6; transition: opacity 100ms -200ms; }");
    QZWidget* w = widget("w");
    frameAt(0);
    // With no duration the delay alone keeps the transition alive: the old value 1 holds through
    // 0.299 s and the target 0.2 shows at 0.3 s, with no values in between.
    change(w, 0, kHoverState);
    frameAt(0.1);
    EXPECT_FLOAT_EQ(painted(w, kHoverState).opacity, 1.0f);
    frameAt(0.299);
    EXPECT_FLOAT_EQ(painted(w, kHoverState).opacity, 1.0f);
    frameAt(0.3);
    EXPECT_FLOAT_EQ(painted(w, kHoverState).opacity, 0.2f);

    // A zero-time change (no delay, or a delay that eats the duration) cancels the running transition.
    QZWidget* x = widget("x");
    // The clock stands at 0.3 s and the base rule gives 400 ms, so the run is halfway at 0.5 s,
    // and still there to be cancelled.
    change(x, kHoverState, 0);
    frameAt(0.5);
    ASSERT_TRUE(TransitionSet::hasKey(transitionsOf(x, false), 0));
    change(x, 0, kHoverState);
    EXPECT_FALSE(TransitionSet::hasKey(transitionsOf(x, false), 0));
    change(x, kHoverState, 0);
    // 100 ms of duration and -200 ms of delay add up to -100 ms, so no time is left to run. No
    // frame passes since the previous change, so the transition is cancelled before its first
    // step.
    change(x, 0, kPress);
    EXPECT_FALSE(TransitionSet::hasKey(transitionsOf(x, false), 0));
}

// The same change on the same widget starts nothing for key 0 but both transitions for key 2; for
// key 0, top moves once the widget is relatively positioned. Property 97 is width and 93 is top.
TEST_F(Transitions, LayoutBoundPropertiesMoveOnlyWhereTheyMay) {
    addSheet(".w { width: 100px; top: 0px; transition: width 200ms, top 200ms; }"
             ".w:hover { width: 150px; top: 20px; }"
             ".r { position: relative; top: 0px; transition: top 200ms; } .r:hover { top: 20px; }");
    QZWidget* w = widget("w");
    change(w, 0, kHoverState);
    EXPECT_FALSE(TransitionSet::hasKey(transitionsOf(w, false), 0));
    change(w, 0, kHoverState, 2); // on a pseudo-element width and top move
    EXPECT_NE(TransitionSet::find(transitionsOf(w, false), 2, 97), nullptr);
    EXPECT_NE(TransitionSet::find(transitionsOf(w, false), 2, 93), nullptr);
    QZWidget* r = widget("r");
    change(r, 0, kHoverState);
    EXPECT_NE(TransitionSet::find(transitionsOf(r, false), 0, 93), nullptr);
}

TEST_F(Transitions, MixedUnitsConvertThroughTheReferenceLength) {
    addSheet(".w { width: 50%; transition: width 1000ms linear; } .w:hover { width: 120px; }");
    QZWidget* w = widget("w", 200, 100, 2.0f); // 200 device pixels at scale 2: 100 pixels
    frameAt(0);
    // Key 2 is used because width does not move on a plain widget. The start of 50% of the 100
    // pixel reference is 50 pixels, so halfway to 120 is 85, now in pixels.
    change(w, 0, kHoverState, 2);
    frameAt(0.5);
    ComputedStyle s = painted(w, kHoverState, 2);
    EXPECT_FLOAT_EQ(s.width, 85.0f); // 50 -> 120
    EXPECT_EQ(s.widthPercent, 0);
    // ::before without absolute position has no width to refer to: the numbers run unconverted.
    change(w, 0, kHoverState, 1);
    frameAt(0.75);
    ComputedStyle b = painted(w, kHoverState, 1);
    // This run began at 0.5 s, so 0.75 s is progress 0.25 and the raw numbers 50 and 120 give
    // 67.5. The percent flag of the start value is still set, although the target variant is in
    // pixels.
    EXPECT_FLOAT_EQ(b.width, 50.0f + 70.0f * 0.25f);
    EXPECT_EQ(b.widthPercent, 1);
}

// The hover, active and disabled rules set identical values, so the last two changes alter only
// the transition list. A transition that disappears there was pruned, not retargeted.
TEST_F(Transitions, PruningKeepsWhatAllOrTransformStillName) {
    addSheet(
        ".w { opacity: 1; color: #000000; transform: translateX(0px); transition: opacity 1s, color 1s, "
        "transform 1s; }"
        ".w:hover { opacity: 0.5; color: #ffffff; transform: translateX(10px); }"
        ".w:active { opacity: 0.5; color: #ffffff; transform: translateX(10px); transition: transform 1s; }"
        ".w:disabled { opacity: 0.5; color: #ffffff; transform: translateX(10px); transition: all 1s; }");
    QZWidget* w = widget();
    colors.textColor = 0xff000000;
    change(w, 0, kHoverState);
    // Fetched once and used after both later changes, so the set has to stay in place throughout.
    TransitionSet* set = transitionsOf(w, false);
    ASSERT_NE(TransitionSet::find(set, 0, 68), nullptr);
    ASSERT_NE(TransitionSet::find(set, 0, 47), nullptr);
    ASSERT_NE(TransitionSet::find(set, 0, 79), nullptr);
    change(w, kHoverState, WidgetStateBits::Disabled); // all keeps every one
    EXPECT_NE(TransitionSet::find(set, 0, 68), nullptr);
    EXPECT_NE(TransitionSet::find(set, 0, 79), nullptr);
    change(w, WidgetStateBits::Disabled, kPress); // transform keeps its parts only
    EXPECT_EQ(TransitionSet::find(set, 0, 68), nullptr);
    EXPECT_EQ(TransitionSet::find(set, 0, 47), nullptr);
    EXPECT_NE(TransitionSet::find(set, 0, 79), nullptr);
}

TEST_F(Transitions, BoxShadowsUpToFourAnimateFiveApplyAtOnce) {
    addSheet(
        ".w { box-shadow: 0px 0px 2px #000000; transition: box-shadow 1s linear; }"
        ".w:hover { box-shadow: 4px 4px 2px #000000, 0px 8px 0px #ff0000; }"
        ".w:active { box-shadow: 1px 1px #000, 2px 2px #000, 3px 3px #000, 4px 4px #000, 5px 5px #000; }");
    QZWidget* w = widget();
    frameAt(0);
    change(w, 0, kHoverState);
    // The start has one shadow and the target two, so the missing one grows from zero: the second
    // y is halfway from 0 to 8, and the first x halfway from 0 to 4.
    frameAt(0.5);
    ComputedStyle s = painted(w, kHoverState);
    ASSERT_EQ(s.boxShadowCount, 2);
    EXPECT_EQ(s.boxShadows[0].x, 2);
    EXPECT_EQ(s.boxShadows[1].y, 4);
    change(w, kHoverState, kPress);
    EXPECT_FALSE(TransitionSet::hasKey(transitionsOf(w, false), 0));
}

TEST_F(Transitions, FontSizeRestylesEveryStep) {
    addSheet(".w { font-size: 10px; transition: font-size 1s linear, opacity 1s linear; }"
             ".w:hover { font-size: 20px; opacity: 0.5; }");
    QZWidget* w = widget();
    frameAt(0);
    change(w, 0, kHoverState);
    // Clears both flags and marks the style as applied for the current generation, so the dirty
    // flag seen after the next frame can only come from the font-size step.
    w->changeFlags(0, WidgetFlags::StyleDirty | WidgetFlags::NeedsPaint);
    w->styleKey.appliedGeneration = context->generation;
    frameAt(0.25);
    EXPECT_TRUE(w->getFlags() & WidgetFlags::StyleDirty);
    EXPECT_FLOAT_EQ(painted(w, kHoverState).numberProperty(49), 12.5f);
}

// Random state changes: every transition is scheduled for its delay plus factor x duration, ends exactly
// then, and from that frame on the painted style is the target variant, byte for byte.
TEST_F(Transitions, RandomStateChangesEndOnScheduleOnTheTargetVariant) {
    // The durations and delays here are repeated in the timings table below; change both together.
    addSheet(
        ".a { opacity: 1; padding: 2px; color: #101010; transition: all 300ms ease-in-out 50ms; }"
        ".a:hover { opacity: 0.4; padding: 6px; color: #f0f0f0; }"
        ".a:active { opacity: 0.8; padding: 1px; background-color: #123456; }"
        ".b { transform: translateX(0px) rotate(0deg); transition: transform 250ms linear; }"
        ".b:hover { transform: translateX(20px) rotate(45deg); } .b:active { transform: translateX(-5px) "
        "scale(2); }"
        ".c { box-shadow: 0px 0px 4px #000000; transition: box-shadow 200ms ease-out -50ms; }"
        ".c:hover { box-shadow: 0px 6px 12px #202020, 0px 1px 1px #ff0000; } .c:active { box-shadow: none; }"
        ".d { position: relative; top: 10%; border-top-left-radius: 10%; width: 40%;"
        " transition: top 400ms, border-top-left-radius 120ms 30ms, width 200ms; }"
        ".d:hover { top: 30px; border-top-left-radius: 8px; width: 50px; }"
        ".d:active { top: 50%; border-top-left-radius: 50%; width: 10%; }");
    struct Timing {
        const char* cls;
        uint8_t property; // 0: every property of the class
        int duration, delay;
    } timings[] = {{"a", 0, 300, 50}, {"b", 0, 250, 0},   {"c", 0, 200, -50},
                   {"d", 93, 400, 0}, {"d", 23, 120, 30}, {"d", 97, 200, 0}};
    auto itemOf = [&](const char* cls, uint8_t property) {
        for (const Timing& t : timings)
            if (std::string(t.cls) == cls && (t.property == 0 || t.property == property)) return t;
        // A property the table doesn't list gets a duration of -1, which no real transition
        // matches, so the duration check below reports it.
        return Timing{cls, 0, -1, -1};
    };
    const uint32_t states[] = {0, kHoverState, kPress};
    // The fixed seed and the direct use of the generator's output with % give the same sequence on
    // every platform, so a failing step can be reproduced from its message.
    std::mt19937 rng(32);
    double now = 0;
    for (const char* cls : {"a", "b", "c", "d"}) {
        for (uint8_t key : {uint8_t(0), uint8_t(2)}) {
            QZWidget* w = widget(cls, 240, 120, 1.5f);
            uint32_t state = 0;
            frameAt(now);
            for (int step = 0; step < 40; ++step) {
                const uint32_t next = states[rng() % 3];
                const bool had = TransitionSet::hasKey(transitionsOf(w, false), key);
                change(w, state, next, key);
                const std::string where =
                    std::string(cls) + " key " + std::to_string(key) + " step " + std::to_string(step);
                // Going to the state it is already in must neither start nor drop a transition.
                if (next == state) {
                    EXPECT_EQ(TransitionSet::hasKey(transitionsOf(w, false), key), had) << where;
                }
                state = next;
                // Starts at now, so if nothing runs for this key the check just before the end is
                // skipped. Otherwise it becomes the latest end among the running ones, since .d
                // gives its properties different times.
                double end = now;
                const TransitionSet* set = transitionsOf(w, false);
                for (const CSSTransitionAnimation* t = set ? set->head : nullptr; t; t = t->next) {
                    if (t->key != key || !t->isRunning()) continue;
                    const Timing item = itemOf(cls, t->property);
                    EXPECT_NEAR(t->duration, t->shorteningFactor * item.duration * 0.001, 1e-6) << where;
                    end = std::max(end, t->startTime + t->duration);
                }
                // About half the steps move on by 0 to 299 ms without waiting for the end, so the
                // next change often meets a transition in mid-run and exercises retargeting and
                // shortening.
                if (rng() % 2) {
                    now += (rng() % 300) * 0.001;
                    frameAt(now);
                    continue;
                }
                if (end > now + 1e-6) {
                    frameAt(end - 1e-6);
                    EXPECT_TRUE(TransitionSet::hasKey(transitionsOf(w, false), key))
                        << where << ": ended early";
                }
                // One nanosecond past the end absorbs rounding in start plus duration, while the
                // check above looks one microsecond before it.
                now = std::max(now, end) + 1e-9;
                frameAt(now);
                EXPECT_FALSE(TransitionSet::hasKey(transitionsOf(w, false), key)) << where;
                EXPECT_TRUE(painted(w, state, key).equals(variant(w, state))) << where;
            }
        }
    }
}

} // namespace
} // namespace qz::css
