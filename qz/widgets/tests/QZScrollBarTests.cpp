// The scroll bar: thumb geometry for limits and tracks, bad limits and values, and scripted track, thumb,
// wheel and animation input on the headless backend's clock.
#include "ControlsFixture.h"

#include "qz/core/AnimationManager.h"
#include "qz/core/UIContext.h"
#include "qz/widgets/QZScrollBar.h"

#include <cmath>
#include <limits>
#include <memory>

namespace qz::testing {
namespace {

// Shared set-up for the bar tests. Each test builds a bar through makeBar or by hand and then
// reads it directly or through the text trace; a script's steps add to that trace as they run, so
// one string comparison checks both which events came and where they fell between the values read.
class ScrollBars : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        // Narrows the panel's record to Changed, so the expected strings need no entries for the
        // presses, moves and releases that the scripts send. It follows the base SetUp because the
        // panel belongs to the base fixture.
        panel->recorded = {EventType::Changed};
    }
    // A horizontal bar with a 110-px track at (0, 200) in the panel.
    QZScrollBar* makeBar(double minimum, double maximum, double page, bool animate = false) {
        auto* bar = new QZScrollBar;
        // Set explicitly because a new bar takes this option from the context's defaults, where it
        // can be on. With it off, a page or jump lands at once and a script can read the final
        // value straight after the press.
        bar->setOption(QZScrollBar::kAnimate, animate);
        place(bar, "sb", {0, 200, 110, 10});
        name(&bar->getThumb(), "thumb");
        // With limits 0 to 100 and page 10 the thumb is 10 px long and has 100 px of travel on the
        // 110-px track, so one pixel of thumb movement equals one unit of value. The pointer
        // positions in the scripts rely on this.
        bar->setLimits(minimum, maximum, page);
        return bar;
    }
    // Returns a step that reads the thumb's rectangle when the script reaches it, not when the
    // script is put together. It keeps the raw pointer, so the bar must live until the script has
    // run. A thumb at x 70 that is 10 wide is written as "@70+10".
    Step thumbAt(QZScrollBar* bar) {
        return [=, this] {
            const jx::RectT<int32_t> r = bar->getThumb().getRect();
            trace.push_back("@" + std::to_string(r.x) + "+" + std::to_string(r.w));
        };
    }
};

// Checks offset and length along the axis against track * page / (range + page) for the length and
// (track - length) * (value - minimum) / range for the offset. For 0 to 100, page 10, value 50
// that gives 110 * 10 / 110 = 10 and 100 * 50 / 100 = 50.
TEST_F(ScrollBars, ThumbGeometry) {
    struct Case {
        const char* name;
        int32_t axis;
        double minimum, maximum, page, value;
        int32_t thumbMinimum; // the thumb's CSS-free minimum length (layout params)
        int32_t offset, length;
        uint32_t visibility;
    };
    // A raised minimum shortens the travel as well: with a 30-px thumb, half of the remaining 80
    // px puts it at 40. With page 0 the length comes from the minimum alone, and the thumb stays
    // at the start until the value is exactly the maximum, so 99 gives 0 and 100 gives 110 - 12 =
    // 98.
    const Case cases[] = {
        {"10 of 110 at 50", 0, 0, 100, 10, 50, 0, 50, 10, 0},
        {"raised to the thumb's minimum", 0, 0, 100, 10, 50, 30, 40, 30, 0},
        {"zero range: full and invisible", 0, 0, 0, 10, 0, 0, 0, 110, 1},
        {"page 0 at the maximum: at the end", 0, 0, 100, 0, 100, 12, 98, 12, 0},
        {"page 0 below the maximum: at the start", 0, 0, 100, 0, 99, 12, 0, 12, 0},
        {"a range away from 0 places as one from 0", 0, 100, 200, 10, 150, 0, 50, 10, 0},
        {"a range far from 0 keeps the thumb on the track", 0, 1e12, 1e12 + 100, 10, 1e12 + 100, 0, 100, 10,
         0},
        {"negative range", 0, -100, 0, 10, -100, 0, 0, 10, 0},
        {"vertical", 1, 0, 100, 10, 50, 0, 50, 10, 0},
    };
    for (const Case& c : cases) {
        auto* bar = new QZScrollBar;
        bar->setAxis(c.axis);
        place(bar, "sb", c.axis == 0 ? jx::RectT<int32_t>{0, 0, 110, 10} : jx::RectT<int32_t>{0, 0, 10, 110});
        // The minimum is given only along the bar's axis and before the limits and value are set,
        // so it is in place when the thumb is measured.
        LayoutParams lp;
        (c.axis == 0 ? lp.minWidth : lp.minHeight) = c.thumbMinimum;
        bar->getThumb().setLayoutParams(lp);
        bar->setLimits(c.minimum, c.maximum, c.page);
        bar->setValueDouble(c.value);
        bar->updateThumb();
        const jx::RectT<int32_t> r = bar->getThumb().getRect();
        EXPECT_EQ(c.axis == 0 ? r.x : r.y, c.offset) << c.name;
        EXPECT_EQ(c.axis == 0 ? r.w : r.h, c.length) << c.name;
        // Across the axis the thumb fills the bar's whole 10 px in every row, including the zero
        // range where it is invisible.
        EXPECT_EQ(c.axis == 0 ? r.h : r.w, 10) << c.name;
        EXPECT_EQ(bar->getThumb().getVisibility(), c.visibility) << c.name;
        delete bar;
    }
}

// Axis classes are exclusive and are kept in step on the bar and its thumb, so style rules for
// either can select by direction. A new bar carries axis-x before any call to setAxis.
TEST_F(ScrollBars, AxisClassesFollowTheAxis) {
    auto* bar = place(new QZScrollBar, "sb", {0, 0, 110, 10});
    const QZID x = jx::hashId("axis-x"), y = jx::hashId("axis-y");
    EXPECT_TRUE(bar->styleKey.hasClass(x));
    EXPECT_TRUE(bar->getThumb().styleKey.hasClass(x));
    bar->setAxis(1);
    EXPECT_FALSE(bar->styleKey.hasClass(x));
    EXPECT_TRUE(bar->styleKey.hasClass(y));
    EXPECT_TRUE(bar->getThumb().styleKey.hasClass(y));
    EXPECT_FALSE(bar->getThumb().styleKey.hasClass(x));
    // Changing the axis swaps only the axis classes; the name that identifies the thumb's type
    // stays as it was.
    EXPECT_EQ(bar->getThumb().getClassNameString().view(), "QZScrollBarThumb");
}

// The rows share one bar and run in order, so each starts from the state the row before it left. A
// NaN, or an infinite limit or page, leaves value, limits and page untouched and reports nothing,
// while an infinite value is clamped to the nearer limit.
TEST_F(ScrollBars, LimitsAndValuesRefuseWhatCannotBePlaced) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    QZScrollBar* bar = makeBar(0, 100, 10);
    bar->setValueDouble(50);
    // Drops the Changed that setting 50 has just produced, so the first row sees only its own
    // events.
    trace.clear();
    struct Case {
        const char* name;
        std::function<void()> change;
        double value, minimum, maximum, page;
        const char* events;
    };
    const Case cases[] = {
        {"NaN limits", [=] { bar->setLimits(nan, 100, 10); }, 50, 0, 100, 10, ""},
        {"infinite maximum", [=] { bar->setLimits(0, inf, 10); }, 50, 0, 100, 10, ""},
        {"infinite page", [=] { bar->setLimits(0, 100, inf); }, 50, 0, 100, 10, ""},
        {"NaN value", [=] { bar->setValueDouble(nan); }, 50, 0, 100, 10, ""},
        {"+inf clamps to the maximum", [=] { bar->setValueDouble(inf); }, 100, 0, 100, 10, "sb:Changed"},
        {"-inf clamps to the minimum", [=] { bar->setValueDouble(-inf); }, 0, 0, 100, 10, "sb:Changed"},
        {"shrinking below the value moves it",
         [=] {
             // Two events are expected here: the value first goes from 0 to 80, then the new
             // maximum pulls it down to 60. The next row starts at 60; its maximum of 20 is raised
             // to the minimum of 30, its page of -5 becomes 0, and the value follows to 30.
             bar->setValueDouble(80);
             bar->setLimits(0, 60, 10);
         },
         60, 0, 60, 10, "sb:Changed sb:Changed"},
        {"maximum below the minimum", [=] { bar->setLimits(30, 20, -5); }, 30, 30, 30, 0, "sb:Changed"},
        {"unchanged limits report nothing", [=] { bar->setLimits(30, 30, 0); }, 30, 30, 30, 0, ""},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(bar->getValueDouble(), c.value) << c.name;
        EXPECT_EQ(bar->getMinimum(), c.minimum) << c.name;
        EXPECT_EQ(bar->getMaximum(), c.maximum) << c.name;
        EXPECT_EQ(bar->getPage(), c.page) << c.name;
        // Taking the trace also empties it, so events do not carry over into the next row.
        EXPECT_EQ(take(), c.events) << c.name;
    }
}

// Each script function builds its bar first and then returns the steps, which runScript plays into
// one string. The y of 205 lies inside the bar's 200 to 210, and x is measured from the bar's left
// end.
TEST_F(ScrollBars, ScriptedInput) {
    struct Case {
        const char* name;
        std::function<std::vector<Step>(ScrollBars&)> script;
        const char* expected;
    };
    const Case cases[] = {
        {"a held track pages at once, after 0.5 s, then every 0.1 s until the thumb reaches the pointer",
         [](ScrollBars& f) {
             // The press at 75 pages from 0 to 10 at once. After 0.49 s nothing more has happened;
             // at 0.51 s the value is 20 and each further 0.1 s adds 10. At 70 the thumb covers 70
             // to 80 and so reaches the pointer, and the remaining waits change nothing although
             // the button is still down.
             QZScrollBar* b = f.makeBar(0, 100, 10);
             return std::vector<Step>{f.down(75, 205), f.value(b),    f.wait(0.49), f.value(b),  f.wait(0.02),
                                      f.value(b),      f.wait(0.1),   f.value(b),   f.wait(0.1), f.wait(0.1),
                                      f.wait(0.1),     f.wait(0.1),   f.value(b),   f.wait(0.1), f.wait(0.1),
                                      f.value(b),      f.up(75, 205), f.wait(0.5),  f.value(b)};
         },
         "sb:Changed sb=10 sb=10 sb:Changed sb=20 sb:Changed sb=30 sb:Changed sb:Changed sb:Changed "
         "sb:Changed "
         "sb=70 sb=70 sb=70"},
        {"releasing the track stops the paging",
         [](ScrollBars& f) {
             // The waits after the release go past both the 0.5 s delay and later repeats, so a
             // timer left running would show up as extra Changed entries and a value above 10.
             QZScrollBar* b = f.makeBar(0, 100, 10);
             return std::vector<Step>{f.down(75, 205), f.up(75, 205), f.wait(0.6), f.wait(0.2), f.value(b)};
         },
         "sb:Changed sb=10"},
        {"a press before the thumb pages back",
         [](ScrollBars& f) {
             QZScrollBar* b = f.makeBar(0, 100, 10);
             // Puts the thumb at 50 to 60, so the press at 20 falls before it and takes one page
             // of 10 off. This change happens while the script is being built, and the expected
             // text starts at the mark without it.
             b->setValueDouble(50);
             return std::vector<Step>{f.note("|"), f.down(20, 205), f.up(20, 205), f.value(b)};
         },
         "| sb:Changed sb=40"},
        {"jump to position centres the thumb on the pointer",
         [](ScrollBars& f) {
             QZScrollBar* b = f.makeBar(0, 100, 10);
             // The thumb's middle goes to the pointer: 75 less half of the 10-px length is 70,
             // which is both the offset and the value. There is a single change, not a series of
             // pages.
             b->setTrackClickMode(ScrollbarTrackClickMode::JumpToPosition);
             return std::vector<Step>{f.down(75, 205), f.up(75, 205), f.value(b), f.thumbAt(b)};
         },
         "sb:Changed sb=70 @70+10"},
        {"a thumb drag reports in progress, then a last change when released",
         [](ScrollBars& f) {
             // The press at 5 grabs the thumb in its middle, and that grip is kept: moving to 16
             // gives 11 and moving to 20 gives 15. Each move reports Changed+ and the release adds
             // one plain Changed, even though the value does not move again.
             QZScrollBar* b = f.makeBar(0, 100, 10);
             return std::vector<Step>{f.down(5, 205), f.move(16, 205), f.move(20, 205),
                                      f.value(b),     f.up(20, 205),   f.thumbAt(b)};
         },
         "sb:Changed+ sb:Changed+ sb=15 sb:Changed @15+10"},
        {"animated track clicks ease out over 0.15 s",
         [](ScrollBars& f) {
             // Neither the press nor the release reports anything before the mark; the changes
             // come as the clock advances. Halfway through, at 0.075 s, the thumb is already at 9
             // of 10, where a linear move would be at 5. Once 10 is reached the last wait adds no
             // event.
             QZScrollBar* b = f.makeBar(0, 100, 10, true);
             return std::vector<Step>{f.wait(1.0),   f.down(75, 205), f.up(75, 205),
                                      f.note("|"),   f.wait(0.075),   f.thumbAt(b),
                                      f.wait(0.075), f.value(b),      f.wait(0.1)};
         },
         "| sb:Changed @9+10 sb:Changed sb=10"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runScript(c.script(*this)), c.expected) << c.name;
        // Clears away the bar that the script placed, since the next one is placed at the same
        // spot under the same name.
        resetPanel();
    }
}

// The wheel moves the value by 40 * delta * scale, whatever the page size: from 500, a delta of -2
// at scale 1 gives 420, and a delta of 1 at scale 1.5 gives 560. A wheel event with a modifier
// held or with no vertical delta is left unconsumed, and the value stays at 500.
TEST_F(ScrollBars, WheelStepsScaleWithDpi) {
    struct Case {
        float scale;
        float delta;
        uint32_t modifiers;
        double value;
        bool consumed;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0, 540, true}, {1.0f, -2.0f, 0, 420, true}, {1.5f, 1.0f, 0, 560, true},
        {2.0f, 1.0f, 0, 580, true}, {1.0f, 1.0f, 1, 500, false}, {1.0f, 0.0f, 0, 500, false},
    };
    for (const Case& c : cases) {
        QZScrollBar* bar = makeBar(0, 1000, 10);
        bar->setValueDouble(500);
        // The scale is written directly to the bar after its limits and value are set, so it
        // affects only the wheel step that follows.
        bar->scale = c.scale;
        WidgetEvent wheel(EventType::Wheel);
        wheel.deltaY = c.delta;
        wheel.modifiers = c.modifiers;
        EXPECT_EQ(bar->onEvent(wheel), c.consumed) << c.scale << " " << c.delta;
        EXPECT_EQ(bar->getValueDouble(), c.value) << c.scale << " " << c.delta;
        delete bar;
    }
}

// A new bar's options come from its UI context's defaults record (a bar, a message handler, is made only
// where a UI context is current).
TEST_F(ScrollBars, NewBarsTakeTheirOptionsFromTheDefaults) {
    struct Case {
        const char* name;
        uint8_t trackClickMode;
        // The first flag of the pair is the wheel and the second is hiding a full thumb, so {0, 1}
        // turns off only the wheel.
        UIDefaultsFlagPair wheelAndHide;
        uint8_t animate;
        ScrollbarTrackClickMode expectedMode;
        bool wheel, hideFullThumb, animates;
    };
    const Case cases[] = {
        {"the initial record", 0, {1, 1}, 1, ScrollbarTrackClickMode::PageJump, true, true, true},
        {"jump to position", 1, {1, 1}, 1, ScrollbarTrackClickMode::JumpToPosition, true, true, true},
        {"no wheel", 0, {0, 1}, 1, ScrollbarTrackClickMode::PageJump, false, true, true},
        {"full thumb shown", 0, {1, 0}, 1, ScrollbarTrackClickMode::PageJump, true, false, true},
        {"no animation", 0, {1, 1}, 0, ScrollbarTrackClickMode::PageJump, true, true, false},
    };
    // A copy, not a reference: the rows write into the context's live record, and this is what
    // they restore it from.
    const UIDefaults saved = ui->defaults();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->defaults().scrollBarTrackClickMode = c.trackClickMode;
        ui->defaults().scrollBarOptions = c.wheelAndHide;
        ui->defaults().scrollBarAnimate = c.animate;
        // The bar must be made after the record is changed, because it picks its options up on
        // construction. It is never placed in the panel, so the unique_ptr is its owner.
        auto bar = std::make_unique<QZScrollBar>();
        EXPECT_EQ(bar->getTrackClickMode(), c.expectedMode);
        EXPECT_EQ(bar->hasOption(QZScrollBar::kWheel), c.wheel);
        EXPECT_EQ(bar->hasOption(QZScrollBar::kHideFullThumb), c.hideFullThumb);
        EXPECT_EQ(bar->hasOption(QZScrollBar::kAnimate), c.animates);
        // Restored after every row so that each differs from the saved record only in its own
        // fields. The checks above are non-fatal, so this line is reached even when one of them
        // fails.
        ui->defaults() = saved;
    }
}

} // namespace
} // namespace qz::testing
