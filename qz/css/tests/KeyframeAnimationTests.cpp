// Keyframe animations on real widgets, stepped on the UI context's frame clock: opacity against what
// Chromium computes (keyframe easing, implicit end frames, pausing), ends and fills, restarts, shared
// offsets, track limits, layout-bound properties and suspension while hidden.
#include "AnimationTestSupport.h"
#include "ChromiumTimingTable.h"

#include "qz/base/Logger.h"
#include "qz/css/CSSAnimations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::css {
namespace {

using testing::AnimatedWidgets;
// Serves both as the widget state that selects the :hover variant and, in the Chromium cases
// below, as the paused state.
constexpr uint32_t kHover = WidgetStateBits::Hovered;

// Copies each message into a string of its own, so the texts can be checked after the log records
// are gone. The logger holds a pointer to the sink, so it must be removed before the sink goes out
// of scope.
class CaptureSink : public LogSink {
public:
    void write(const LogRecord& record) override { messages.emplace_back(record.message.view()); }
    std::vector<std::string> messages;
};

class KeyframeAnimations : public AnimatedWidgets {
protected:
    // Returns a patched copy: the variant's style is copied first and the animated values are
    // applied to the copy, so the style that variant() returns keeps its unanimated values for
    // later comparisons. The key chooses whose animations apply, 0 being the widget itself.
    ComputedStyle painted(QZWidget* w, uint32_t state, uint8_t key = 0) {
        ComputedStyle s = variant(w, state);
        AnimationSet::applyTo(animationsOf(w, false), s, key);
        return s;
    }
    // Moves the widget to the style of state `to`. A null `from` means there was no earlier style,
    // as on first styling; otherwise it must be the style of the state being left, since restarts
    // depend on comparing the two.
    void update(QZWidget* w, const ComputedStyle* from, uint32_t to, uint8_t key = 0) {
        updateKeyframeAnimations(w, from, &variant(w, to), key);
    }
};

TEST_F(KeyframeAnimations, OpacityMatchesChromium) {
    int index = 0;
    // The position in this table is what row.caseIndex refers to. It also gives each case a class
    // of its own, because the sheets pile up in one context, and a start 20 s after the previous
    // one: case 3 begins at 60 s. The clock runs forward only while a case's samples stay under 20
    // s.
    for (const auto& c : testing::kChromiumOpacityCases) {
        const std::string cls = "k" + std::to_string(index);
        const double base = 20.0 * index;
        // The paused state is a variant of its own; a case that starts paused starts in it.
        const std::string sheet = std::string(c.sheet) + " ." + cls + " { animation: " + c.animation + "; }" +
                                  " ." + cls + ":hover { animation-play-state: paused; }";
        addSheet(sheet);
        QZWidget* w = widget(cls.c_str());
        uint32_t state = c.pauseAtMs == 0 ? kHover : 0;
        frameAt(base);
        update(w, nullptr, state);
        // The pause and the resume, in time order, each applied once.
        struct Event {
            int32_t atMs;
            uint32_t state;
        } events[] = {{c.pauseAtMs, kHover}, {c.resumeAtMs, 0}};
        // Kept outside the row loop so an event handled for one sample is not repeated at the
        // next. A negative time ends the inner loop, so a case without a pause never gets to its
        // resume either.
        size_t nextEvent = 0;
        for (const auto& row : testing::kChromiumOpacity) {
            if (row.caseIndex != index) continue;
            const double wall = row.wallMs * 0.001;
            for (; nextEvent < 2 && events[nextEvent].atMs >= 0 && events[nextEvent].atMs <= row.wallMs;
                 ++nextEvent) {
                // A case paused from 0 ms was already created in the hover state, so its pause
                // event is passed over here.
                if (state == events[nextEvent].state) continue;
                // The clock goes to the event's own time before the style changes. With a pause at
                // 300 ms and a sample at 500 ms, the frames are at 0.3 s and then 0.5 s; without
                // the first one the pause would take effect at the wrong moment.
                frameAt(base + events[nextEvent].atMs * 0.001);
                update(w, &variant(w, state), events[nextEvent].state);
                state = events[nextEvent].state;
            }
            frameAt(base + wall);
            EXPECT_NEAR(painted(w, state).opacity, row.opacity, 1e-4)
                << sheet << " at " << row.wallMs << " ms";
        }
        ++index;
    }
}

TEST_F(KeyframeAnimations, EndsFillsAndRestarts) {
    addSheet("@keyframes fade { from { opacity: 0.2 } to { opacity: 0.8 } }"
             ".f { animation: fade 1000ms linear 0ms 2.5 alternate forwards; }"
             ".z { animation: fade 1000ms linear 0ms 0 normal both; }"
             ".i { animation: fade 1ms linear infinite forwards; }"
             ".n { animation: fade 100ms linear; } .n:hover { animation: fade 100ms linear; opacity: 0.5; }"
             ".n:active { animation: none; }");
    // 2.5 iterations of 1 s end at 2.5 s, so both samples lie past the end. The last iteration has
    // index 2, which is even and runs forwards under alternate: 0.2 + 0.5 * 0.6 = 0.5.
    QZWidget* f = widget("f");
    frameAt(0);
    update(f, nullptr, 0);
    frameAt(3.0);
    EXPECT_FLOAT_EQ(painted(f, 0).opacity, 0.5f); // the third iteration at 0.5, not reversed
    frameAt(5.0);
    EXPECT_FLOAT_EQ(painted(f, 0).opacity, 0.5f); // and it stays there
    // The forwards fill keeps the ended instance in the set, since it still supplies a value. The
    // unfilled run of .n further down leaves the list empty.
    EXPECT_NE(animationsOf(f, false)->head, nullptr);

    QZWidget* z = widget("z");
    update(z, nullptr, 0);
    frameAt(5.1);
    EXPECT_FLOAT_EQ(painted(z, 0).opacity, 0.2f); // a count of 0 shows the first frame and ends there

    QZWidget* inf = widget("i");
    update(inf, nullptr, 0);
    CSSAnimationInstance* endless = animationsOf(inf, false)->head;
    ASSERT_NE(endless, nullptr);
    // An endless run is given a finite total of 1e9 s, and its forwards fill is dropped because
    // there is no end state to hold.
    EXPECT_DOUBLE_EQ(endless->totalDuration, 1e9);
    EXPECT_FALSE(endless->fillsForwards);
    // The run began at 5.1 s, so 2147483.6485 s of 1 ms iterations is 2147483648.5 of them:
    // iteration 2^31, half done. An index kept in a signed 32-bit integer would overflow here.
    frameAt(5.1 + 2147483.6485); // past 2^31 iterations of 1 ms
    EXPECT_NEAR(painted(inf, 0).opacity, 0.5f, 1e-3);

    // A name that stays after its end does not restart; dropping it and naming it again does.
    QZWidget* n = widget("n");
    update(n, nullptr, 0);
    frameAt(5.1 + 2147484.0);
    frameAt(5.1 + 2147484.2);
    EXPECT_EQ(animationsOf(n, false)->head, nullptr);
    // Hover changes the opacity but still names fade, so the finished animation stays finished.
    // The pressed state has no animation, which forgets the name, and the return to state 0 then
    // counts as a new start.
    update(n, &variant(n, 0), kHover);
    EXPECT_EQ(animationsOf(n, false)->head, nullptr);
    update(n, &variant(n, kHover), WidgetStateBits::Pressed);
    update(n, &variant(n, WidgetStateBits::Pressed), 0);
    EXPECT_NE(animationsOf(n, false)->head, nullptr);
}

TEST_F(KeyframeAnimations, SharedOffsetsJumpAndLayoutBoundPropertiesStayOnTheWidget) {
    addSheet(
        "@keyframes j { 0% { opacity: 0 } 50% { opacity: 0.2 } 50% { opacity: 0.8 } 100% { opacity: 1 } }"
        "@keyframes grow { from { width: 10px } to { width: 110px } }"
        ".j { animation: j 1000ms linear; } .g { width: 10px; animation: grow 1000ms linear; }");
    QZWidget* j = widget("j");
    frameAt(0);
    update(j, nullptr, 0);
    // Just before the shared offset the first segment is 0.998 done, giving 0.998 * 0.2 = 0.1996.
    // Exactly on it the second 50% frame wins, so the value jumps to 0.8.
    frameAt(0.499);
    EXPECT_NEAR(painted(j, 0).opacity, 0.1996f, 1e-4);
    frameAt(0.5);
    EXPECT_NEAR(painted(j, 0).opacity, 0.8f, 1e-6);

    QZWidget* g = widget("g");
    // The same animation is started for the widget itself and for key 2, both at 0.5 s. Width is
    // layout-bound, so key 0 gets no track and keeps the rule's 10px, while key 2 is half way at
    // 1.0 s: 10 + 0.5 * 100 = 60.
    update(g, nullptr, 0, 0);
    update(g, nullptr, 0, 2);
    frameAt(1.0);
    EXPECT_EQ(animationsOf(g, false)->head->trackCount, 0);
    EXPECT_FLOAT_EQ(painted(g, 0, 0).width, 10.0f);
    EXPECT_FLOAT_EQ(painted(g, 0, 2).width, 60.0f);
}

TEST_F(KeyframeAnimations, MoreThanSixteenPropertiesAreDroppedWithAMessage) {
    std::string to;
    const char* properties[] = {"padding-top",
                                "padding-right",
                                "padding-bottom",
                                "padding-left",
                                "margin-top",
                                "margin-right",
                                "margin-bottom",
                                "margin-left",
                                "row-gap",
                                "column-gap",
                                "outline-offset",
                                "text-indent",
                                "opacity",
                                "border-top-left-radius",
                                "border-top-right-radius",
                                "border-bottom-left-radius",
                                "border-bottom-right-radius"};
    // The list has 17 entries, one more than the limit, so exactly one is dropped and one message
    // is expected. Raising kMaxCached means extending the list as well.
    for (const char* p : properties)
        to += std::string(p) + ": 0.5px; ";
    addSheet("@keyframes many { to { " + to + "} } .m { animation: many 1s; }");
    CaptureSink sink;
    ui->logger.addSink(&sink, false);
    QZWidget* m = widget("m");
    update(m, nullptr, 0);
    ui->logger.removeSink(&sink);
    EXPECT_EQ(animationsOf(m, false)->head->trackCount, CSSAnimationInstance::kMaxCached);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0], "CSS @keyframes animates more than 16 properties; 1 dropped. Raise "
                                "CSSAnimationInstance::kMaxCached if this is intentional.");
}

TEST_F(KeyframeAnimations, HiddenAncestorsSuspendAndPaintingResumesAtTheSamePoint) {
    addSheet(
        "@keyframes fade { from { opacity: 0 } to { opacity: 1 } } .h { animation: fade 1000ms linear; }");
    QZWidget* parent = widget("p");
    QZWidget* w = widget("h");
    parent->insertChildRelative(w, 0, nullptr, 0);
    frameAt(0);
    update(w, nullptr, 0);
    frameAt(0.3);
    EXPECT_NEAR(painted(w, 0).opacity, 0.3f, 1e-6);
    // A fully transparent parent counts as hiding the child. The next frame, at 0.4 s, suspends
    // the animation, and the time up to 2.0 s does not count towards it.
    parent->opacity = 0.0f;
    frameAt(0.4);
    CSSAnimationInstance* i = animationsOf(w, false)->head;
    EXPECT_TRUE(i->suspended);
    EXPECT_FALSE(i->isRunning());
    frameAt(2.0);
    parent->opacity = 1.0f;
    AnimationSet::resumeSuspended(animationsOf(w, false));
    // A frame at the moment of resuming, so the following 0.2 s are measured from 2.0 s.
    frameAt(2.0);
    frameAt(2.2);
    EXPECT_NEAR(painted(w, 0).opacity, 0.6f, 1e-6); // 0.4 s had run before, 0.2 s since
    parent->removeChild(w, 0);
}

TEST_F(KeyframeAnimations, PaintersPatchOnlyDifferingStylesAndGoneSheetsStopTheirInstances) {
    addSheet(
        "@keyframes fade { from { opacity: 0 } to { opacity: 1 } } .d { animation: fade 1000ms linear; }");
    QZWidget* w = widget("d");
    QZWidget* v = widget("d");
    frameAt(0);
    update(w, nullptr, 0);
    update(v, nullptr, 0);
    frameAt(0.5);
    const AnimationSet* set = animationsOf(w, false);
    // Half way through, the animated opacity is 0.5 while the plain style has 1, so a painter has
    // to patch. A style that already carries the animated value needs no second patch.
    EXPECT_TRUE(AnimationSet::differsFrom(set, variant(w, 0), 0));
    EXPECT_FALSE(AnimationSet::differsFrom(set, variant(w, 0), 1)); // nothing runs on ::before
    const ComputedStyle patched = painted(w, 0);
    EXPECT_FALSE(AnimationSet::differsFrom(set, patched, 0));
    EXPECT_TRUE(AnimationSet::hasTracks(set));

    // The sheet that declared the keyframes goes away: its instances stop for good.
    const StyleStore* store = set->head->store;
    dropAnimationsOfStore(store);
    EXPECT_EQ(animationsOf(w, false)->head, nullptr);
    EXPECT_EQ(animationsOf(v, false)->head, nullptr);
    EXPECT_TRUE(painted(w, 0).equals(variant(w, 0)));

    // So do those of a style context's arena; and a widget's destruction frees its set.
    update(w, nullptr, 0);
    ASSERT_NE(animationsOf(w, false)->head, nullptr);
    dropAnimationsOfArena(&context->layerArena());
    EXPECT_EQ(animationsOf(w, false)->head, nullptr);
    const uint16_t live = liveAnimationStates();
    // Destroys v, the last widget added. Its set was still counted although its instances had been
    // dropped, so the count falls by one.
    widgets.pop_back();
    EXPECT_EQ(liveAnimationStates(), live - 1);
}

} // namespace
} // namespace qz::css
