// The knob's readout: shown for the drag, following the value, closed at the release; its text from the
// value-text callback; its place above, below or beside the knob inside its window.
#include "qz/audio/widgets/QZKnob.h"
#include "qz/audio/widgets/QZKnobTooltip.h"

#include "qz/widgets/tests/ControlsFixture.h"

#include <cstring>

namespace qz::testing {
namespace {

// Adds nothing to ControlsFixture; the derived class only gives these tests a suite name of their
// own.
class KnobReadouts : public ControlsFixture {};

TEST_F(KnobReadouts, OpensAtCaptureFollowsChangesClosesAtRelease) {
    settle();
    // The knob sits 10 px above the bottom of the window.
    const int32_t H = root->getRect().h, y = H - 30;
    // The panel covers the whole root, so the knob ends 10 px above the panel's lower edge as
    // well. A gap of 10 plus the readout's own height cannot fit there, which is what drives the
    // readout upwards.
    panel->setRect({0, 0, root->getRect().w, H});
    auto* k = place(new QZKnob, "knob", {100, y, 20, 20});
    // Under the lock the first mouse move after a press leaves the value alone, and the single
    // move below would not reach 0.100.
    k->setMouseLock(false);
    settle();
    EXPECT_EQ(k->currentReadout(), nullptr);
    root->dispatchPointerAt({110, y + 10}, 1, 1, 0, false);
    QZKnobTooltip* readout = k->currentReadout();
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->getText().view(), "0.000");
    EXPECT_TRUE(readout->getFlags2() & WidgetFlags2::Fade);
    // From y + 10 to y - 40 is 50 px upwards; 500 px cover the range, so the value becomes 50 /
    // 500 = 0.1.
    root->invokePointerMove({110, y - 40}, 0, false);
    EXPECT_EQ(k->currentReadout(), readout);
    EXPECT_EQ(readout->getText().view(), "0.100");
    settle();
    // Near the bottom, side auto puts it above the knob, 10 px away.
    const jx::RectT<int32_t> r = readout->getRect();
    EXPECT_EQ(r.y + r.h, y - 10) << r.y << " " << r.h;
    EXPECT_EQ(r.x, 100 + (20 - r.w) / 2);
    k->setValueDouble(0.25); // any change while dragged, not only the pointer's
    EXPECT_EQ(readout->getText().view(), "0.250");
    root->invokePointerUp({110, y - 40}, 1, 0, false);
    EXPECT_EQ(k->currentReadout(), nullptr);

    k->setDragTooltip(false);
    root->dispatchPointerAt({110, y + 10}, 1, 1, 0, false);
    EXPECT_EQ(k->currentReadout(), nullptr) << "no readout without drag-tooltip";
    root->invokePointerUp({110, y + 10}, 1, 0, false);
}

TEST_F(KnobReadouts, SwitchingTheReadoutOffDuringADragClosesIt) {
    auto* k = place(new QZKnob, "knob", {100, 100, 20, 20});
    root->dispatchPointerAt({110, 110}, 1, 1, 0, false);
    ASSERT_NE(k->currentReadout(), nullptr);
    // The button is still down, so the readout has to go at the setter call instead of waiting for
    // the release.
    k->setDragTooltip(false);
    EXPECT_EQ(k->currentReadout(), nullptr);
    root->invokePointerUp({110, 110}, 1, 0, false);
}

TEST_F(KnobReadouts, TextFromTheCallbackEvenUnterminated) {
    auto* k = place(new QZKnob, "knob", {100, 100, 20, 20});
    k->setValueDouble(0.5);
    EXPECT_EQ(k->readoutText().view(), "0.500");
    k->setValueTextCallback([](void*, double v, char* out,
                               int32_t size) { std::snprintf(out, size_t(size), "%.0f %%", v * 100); },
                            nullptr);
    EXPECT_EQ(k->readoutText().view(), "50 %");
    // Fills the whole buffer and writes no terminating zero, so the knob has to end the text
    // itself; 63 characters remain.
    k->setValueTextCallback(
        [](void*, double, char* out, int32_t size) { std::memset(out, 'x', size_t(size)); }, nullptr);
    EXPECT_EQ(k->readoutText().view(), std::string(63, 'x'));
    // Without a callback the text falls back to three decimals.
    k->setValueTextCallback(nullptr, nullptr);
    EXPECT_EQ(k->readoutText().view(), "0.500");
}

TEST(KnobReadoutPlacement, Sides) {
    // One call of placeReadout, which needs no widget tree. First case: x = 100 + (20 - 40) / 2 =
    // 90 and y = 100 + 20 + 10 = 130.
    struct Case {
        const char* name;
        jx::RectT<int32_t> anchor;
        // 0 is auto, 1 above, 2 below, 3 left, 4 right.
        uint8_t side;
        // Parent size. With 0 × 0 there is neither flip nor clamp, so the knob at y 270 gets 270 +
        // 20 + 10 = 300.
        int32_t W, H;
        jx::Vec2T<int32_t> at;
    };
    // A readout of 40 × 16 with a gap of 10.
    const Case cases[] = {
        {"auto below when it fits", {100, 100, 20, 20}, 0, 400, 300, {90, 130}},
        {"auto above near the bottom", {100, 270, 20, 20}, 0, 400, 300, {90, 244}},
        {"auto stays below when above does not fit either", {100, 5, 20, 290}, 0, 400, 300, {90, 284}},
        {"auto below with an unknown parent", {100, 270, 20, 20}, 0, 0, 0, {90, 300}},
        {"above", {100, 100, 20, 20}, 1, 400, 300, {90, 74}},
        {"above, clamped into the parent", {100, 10, 20, 20}, 1, 400, 300, {90, 0}},
        {"below", {100, 270, 20, 20}, 2, 400, 300, {90, 284}},
        {"centred x clamped at the left edge", {0, 100, 10, 20}, 2, 400, 300, {0, 130}},
        {"centred x clamped at the right edge", {390, 100, 10, 20}, 2, 400, 300, {360, 130}},
        {"left", {100, 100, 20, 20}, 3, 400, 300, {50, 102}},
        {"left without room goes right", {20, 100, 20, 20}, 3, 400, 300, {50, 102}},
        {"right", {100, 100, 20, 20}, 4, 400, 300, {130, 102}},
        {"right without room goes left", {360, 100, 20, 20}, 4, 400, 300, {310, 102}},
        {"no room either side: left, clamped", {10, 100, 380, 20}, 4, 400, 300, {0, 102}},
        {"beside, y clamped", {100, 290, 20, 20}, 4, 400, 300, {130, 284}},
    };
    for (const Case& c : cases) {
        // With auto at y 270 the lower edge would be 300 + 16 = 316, past 300, so the readout goes
        // to 270 - 10 - 16 = 244.
        const jx::RectT<int32_t> r = QZKnobTooltip::placeReadout(c.anchor, 40, 16, 10, c.side, c.W, c.H);
        EXPECT_EQ((jx::Vec2T<int32_t>{r.x, r.y}), c.at) << c.name;
        EXPECT_EQ(r.w, 40);
        EXPECT_EQ(r.h, 16);
    }
}

} // namespace
} // namespace qz::testing
