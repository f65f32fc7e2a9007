// Tooltips on the headless clock: the show delays, the quick follow-up, hiding on a click and after the
// auto-close time, a pinned tooltip, placement at the pointer near the root's edges and the wrap width.
#include "qz/widgets/QZTooltip.h"

#include "ControlsFixture.h"

#include "qz/core/ToolkitContext.h"

#include <algorithm>
#include <string>

namespace qz::testing {
namespace {

// A widget whose tooltip is answered but empty.
class EmptyTipWidget : public QZWidget {
public:
    // The out pointer may be null when the caller just asks whether there is a tooltip, so it is
    // tested before the write.
    bool getTooltip(TooltipInfo* out) const override {
        if (out) out->text = {};
        return true;
    }
};

// Hover tests move the pointer and let short frames pass, then read what the manager shows. Two
// stacked widgets with tooltips leave most of the panel free as a place to move the pointer off
// both.
class TooltipTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        // The toolkit creates tooltip windows through this hook, so it must be set after the base
        // SetUp has made the toolkit and before a test waits for a tooltip.
        toolkit->createTooltip = &QZTooltip::create;
        panel->setRect({0, 0, 400, 300});
        a = place(new QZWidget, "a", {10, 10, 100, 30});
        a->setTooltip(jx::ImmutableString::fromLiteral("Alpha"));
        b = place(new QZWidget, "b", {10, 60, 100, 30});
        b->setTooltip(jx::ImmutableString::fromLiteral("Beta"));
        settle();
    }
    void TearDown() override {
        // Taken back before the base TearDown, while the toolkit is still there to be written to.
        toolkit->createTooltip = nullptr;
        ControlsFixture::TearDown();
    }
    TooltipManager& tips() { return ui->tooltips; }
    // The shown tooltip's text, or "-".
    std::string shownText() {
        // The manager returns null when nothing is shown, which has to be caught before asWidget()
        // is called.
        TooltipWindowI* tip = tips().getShownTooltip();
        if (!tip) return "-";
        return std::string(tip->asWidget()->getText().view());
    }
    // Moves the pointer to (x, y), then lets `seconds` pass in frames of 10 ms.
    void moveAndWait(int32_t x, int32_t y, double seconds) {
        run({move(x, y)});
        pass(seconds);
    }
    // Runs whole frames of 10 ms, so a remainder shorter than a frame is dropped: 0.015 s is one
    // frame. The 1e-9 absorbs the rounding of repeated additions, which could otherwise cost the
    // last frame.
    void pass(double seconds) {
        const double end = backend.now + seconds;
        while (backend.now + 0.01 <= end + 1e-9)
            run({wait(0.01)});
    }
    QZWidget* a = nullptr;
    QZWidget* b = nullptr;
};

// The waits lie on both sides of a show delay of one second: 0.95 s is too early, and 0.06 s more
// makes 1.01 s.
TEST_F(TooltipTest, ShowDelaysAndQuickFollowUp) {
    moveAndWait(50, 20, 0.95);
    EXPECT_EQ(shownText(), "-") << "nothing before the show delay";
    pass(0.06);
    EXPECT_EQ(shownText(), "Alpha");
    // Kept to show further down that the second text appears in the same window object and not in
    // a new one.
    QZWidget* first = tips().getShownTooltip()->asWidget();
    EXPECT_EQ(first->getParent(), root) << "the tooltip goes into the target's root";

    // Onto another widget while one is shown: after the quick delay, in the same window.
    moveAndWait(50, 70, 0.02);
    EXPECT_EQ(shownText(), "Beta");
    EXPECT_EQ(tips().getShownTooltip()->asWidget(), first);

    // Off every tooltip widget: hidden after the hide delay.
    moveAndWait(300, 200, 0.3);
    EXPECT_EQ(shownText(), "-");

    // Back 0.5 s after the close: the quick window (0.4 s) has passed, so the full delay applies.
    pass(0.5);
    moveAndWait(50, 20, 0.5);
    EXPECT_EQ(shownText(), "-");
    // Together with the 0.5 s above this is 1.01 s on the widget, just past the full delay.
    pass(0.51);
    EXPECT_EQ(shownText(), "Alpha");
}

TEST_F(TooltipTest, ClickHidesAutoCloseEndsPinnedSurvives) {
    moveAndWait(50, 20, 1.05);
    ASSERT_EQ(shownText(), "Alpha");
    run({down(50, 20), up(50, 20)});
    EXPECT_EQ(shownText(), "-") << "a click hides at once";

    // Starts again with a new panel and a new widget, so the click above can't influence the
    // auto-close timing. The member a must be set again because the old one went with the panel.
    resetPanel();
    a = place(new QZWidget, "a", {10, 10, 100, 30});
    a->setTooltip(jx::ImmutableString::fromLiteral("Alpha"));
    settle();
    moveAndWait(60, 25, 1.05);
    ASSERT_EQ(shownText(), "Alpha");
    // The tooltip has been up for about 0.05 s, so this reaches about 6.85 s and the next 0.3 s
    // about 7.15 s, on either side of the 7 s limit.
    pass(6.8);
    EXPECT_EQ(shownText(), "Alpha");
    pass(0.3);
    EXPECT_EQ(shownText(), "-") << "closed 7 s after it was shown";

    auto* pinned = new QZTooltip(a);
    pinned->setText(jx::ImmutableString::fromLiteral("Readout"));
    tips().showPinnedTooltip(pinned, {30, 30});
    EXPECT_TRUE(tips().isPinned());
    // The click and the move go to places outside the widget, which would hide an ordinary
    // tooltip; the half second gives the hide delay time to run out.
    run({down(200, 200), up(200, 200), move(300, 250)});
    pass(0.5);
    EXPECT_EQ(shownText(), "Readout") << "clicks and hover changes leave a pinned tooltip";
    EXPECT_EQ(tips().getTooltipFor(a), pinned);
    // A pinned tooltip is closed through the widget it belongs to, which also ends the pinned
    // state.
    tips().closeTooltipOf(a);
    EXPECT_EQ(shownText(), "-");
    EXPECT_FALSE(tips().isPinned());
}

TEST_F(TooltipTest, EmptyTextShowsNothing) {
    auto* empty = place(new EmptyTipWidget, "empty", {200, 10, 100, 30});
    settle();
    moveAndWait(250, 20, 1.2);
    EXPECT_EQ(shownText(), "-");
    // The widget is still tracked as the one under the pointer; the empty text merely keeps a
    // window from being shown.
    EXPECT_EQ(tips().getCandidate(), empty);
}

// The tooltip is created and shown directly, without the manager's delays, and the test deletes it
// at the end.
TEST_F(TooltipTest, PlacementAtThePointerStaysInsideTheRoot) {
    auto* tip = new QZTooltip(a);
    tip->setText(jx::ImmutableString::fromLiteral("Tip"));
    ASSERT_TRUE(tip->showAtPointer({50, 50}));
    const jx::RectT<int32_t> r = tip->getRect();
    ASSERT_GT(r.h, 0);
    EXPECT_EQ(r.x, 70) << "pointer offset 20 right";
    EXPECT_EQ(r.y, 75) << "pointer offset 25 down";

    const int32_t rootW = root->getRect().w, rootH = root->getRect().h;
    // Below the pointer there are 10 px left, less than the offset of 25, so the tooltip goes
    // above with the same offset between its bottom edge and the pointer.
    const jx::RectT<int32_t> low = tip->placeAtPointer({50, rootH - 10});
    EXPECT_EQ(low.y, rootH - 10 - 25 - low.h) << "near the bottom it opens above";
    // Unclamped, x would be rootW - 5 + 20, which is 15 px beyond the root's right edge.
    const jx::RectT<int32_t> corner = tip->placeAtPointer({rootW - 5, rootH - 2});
    EXPECT_EQ(corner.x + corner.w, rootW) << "clamped into the root";
    EXPECT_GE(corner.y, 0);
    EXPECT_LE(corner.y + corner.h, rootH);

    // A gap of -1 selects the default: the widget ends at 10 + 30 = 40, and 3 more give 43. The
    // call further down passes its own gap of 5 on the opposite side.
    const jx::RectT<int32_t> beside = tip->placeBeside({10, 10, 100, 30}, 2, -1);
    EXPECT_EQ(beside.x, 10);
    EXPECT_EQ(beside.y, 43) << "below the widget with the default gap of 3";
    const jx::RectT<int32_t> above = tip->placeBeside({10, 200, 100, 30}, 1, 5);
    EXPECT_EQ(above.y, 200 - 5 - above.h);
    delete tip;
}

TEST_F(TooltipTest, LongTextWrapsAtTheWidthLimit) {
    auto* tip = new QZTooltip(a);
    tip->setText(jx::ImmutableString::fromLiteral("Short"));
    ASSERT_TRUE(tip->showAtPointer({10, 10}));
    const int32_t line = tip->getTextField().getLineHeight();
    ASSERT_GT(line, 0);
    // Read before the text is replaced, as the same tooltip is used for the long text.
    const int32_t shortWidth = tip->getRect().w;
    std::string text;
    // Forty times 15 characters make 600, enough to need several lines at either width limit.
    for (int i = 0; i < 40; ++i)
        text += "wrapping words ";
    tip->setText(jx::ImmutableString::fromView(text));
    // The placement is worked out again for the new text, and the rect is read after that.
    tip->updatePlacement(false);
    const int32_t e = line / 2;
    const jx::RectT<int32_t> r = tip->getRect();
    // Two limits apply and the smaller one wins: the root's width less 20 px on both sides, and 60
    // half line heights.
    EXPECT_LE(r.w, std::min(root->getRect().w - 2 * 20, 60 * e));
    EXPECT_GT(r.h, line) << "the text wraps";
    EXPECT_LT(shortWidth, r.w) << "a short text stays narrow";

    // A wide root: the limit is 60 half lines.
    root->setRect({0, 0, 4000, 300});
    panel->setRect({0, 0, 4000, 300});
    tip->updatePlacement(false);
    EXPECT_LE(tip->getRect().w, 60 * e);
    // The lower bound shows that the wrapped text makes use of the wider limit and is not held at
    // the earlier, narrower width.
    EXPECT_GT(tip->getRect().w, 50 * e);

    tip->setText({});
    EXPECT_EQ(tip->getChildCount(), 0) << "an empty text takes the field out";
    delete tip;
}

} // namespace
} // namespace qz::testing
