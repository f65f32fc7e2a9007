// The touch gesture decoder: the pinch factor with its minimum distance, which touches it consumes, a
// third finger, the end of a pinch with one finger left, touches outside the widget, and attach.
#include "qz/audio/widgets/TouchGestureDecoder.h"

#include "qz/core/UIContext.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/tests/StyleTestSupport.h"

#include <cmath>
#include <vector>

namespace qz::testing {
namespace {

// Feeds hand-made touch events straight into a TouchGestureDecoder and checks its verdicts, state
// and callbacks. down() acquires a slot in the UI context's touchSlots, stores the point there and
// keeps the handle in fingers[], so move() and up() need an earlier down() of the same finger.
// send() fills in just the type, target and handle, so a position reaches the decoder through the
// slot and must be written there before the event is sent. The two callbacks log factors, centres
// and ends for the tests to compare.
class TouchGestures : public StyledTreeFixture {
protected:
    void SetUp() override {
        StyledTreeFixture::SetUp();
        makeRoot({0, 0, 1000, 800});
        target = addChild(root.get(), nullptr, {0, 0, 1000, 600});
        // The two siblings split the root at y = 600, so a point such as {100, 700} lies in this
        // one and not in target.
        outside = addChild(root.get(), nullptr, {0, 600, 1000, 200});
        decoder.attach(target);
        decoder.onPinch =
            std::make_unique<std::function<void(double, jx::Vec2T<int32_t>, jx::Vec2T<int32_t>)>>(
                [this](double s, jx::Vec2T<int32_t> c, jx::Vec2T<int32_t>) {
                    factors.push_back(s);
                    centres.push_back(c);
                });
        decoder.onPinchEnd = std::make_unique<std::function<void()>>([this] { ++ends; });
    }
    void TearDown() override {
        // fingers[] keeps the newest handle of a finger, so the release goes by handles, which
        // gets one entry for each down().
        for (uint16_t h : handles)
            ui->touchSlots.release(h);
        StyledTreeFixture::TearDown();
    }
    // Puts a finger down at a root point; answers the decoder's verdict.
    bool down(int finger, jx::Vec2T<int32_t> p, QZWidget* on = nullptr) {
        QZWidget* w = on ? on : target;
        const uint16_t h = ui->touchSlots.acquire(uint64_t(100 + finger), w);
        handles.push_back(h);
        ui->touchSlots.get(h)->currentRootPoint = p;
        fingers[finger] = h;
        return send(EventType::TouchDown, finger, w);
    }
    // Moves and lifts name target as the event's widget even for a finger that went down on
    // another one.
    bool move(int finger, jx::Vec2T<int32_t> p) {
        ui->touchSlots.get(fingers[finger])->currentRootPoint = p;
        return send(EventType::TouchMove, finger, target);
    }
    bool up(int finger) { return send(EventType::TouchUp, finger, target); }
    bool send(uint32_t type, int finger, QZWidget* w) {
        WidgetEvent e(type);
        e.target = w;
        e.touchId = fingers[finger];
        return decoder.decode(e);
    }

    TouchGestureDecoder decoder;
    QZWidget* target = nullptr;
    QZWidget* outside = nullptr;
    uint16_t fingers[4] = {};
    std::vector<uint16_t> handles;
    std::vector<double> factors;
    std::vector<jx::Vec2T<int32_t>> centres;
    int ends = 0;
};

TEST_F(TouchGestures, PinchFactors) {
    // a0 and b0 are where the fingers go down, a1 and b1 where they end, and s is the expected
    // product of the reported factors.
    struct Case {
        const char* name;
        jx::Vec2T<int32_t> a0, b0, a1, b1;
        double s;
    };
    // Each axis's distance counts as at least 100 px. In the second row dx goes from 200 to 400
    // while dy (0, then 20) stays at 100, so s = sqrt(170000) / sqrt(50000), about 1.84.
    const Case cases[] = {
        {"40 to 80 px: both under the 100 px minimum", {300, 300}, {340, 300}, {280, 300}, {360, 300}, 1.0},
        {"200 to 400 px across",
         {300, 300},
         {500, 300},
         {200, 300},
         {600, 320},
         std::sqrt(400.0 * 400 + 100 * 100) / std::sqrt(200.0 * 200 + 100 * 100)},
        {"400 to 200 px down",
         {300, 100},
         {300, 500},
         {300, 200},
         {300, 400},
         std::sqrt(100.0 * 100 + 200 * 200) / std::sqrt(100.0 * 100 + 400 * 400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        factors.clear();
        centres.clear();
        EXPECT_FALSE(down(0, c.a0)) << "one finger is not a pinch";
        EXPECT_TRUE(down(1, c.b0));
        EXPECT_EQ(decoder.state, TouchGestureDecoder::kPinching);
        EXPECT_TRUE(move(1, c.b1));
        ui->touchSlots.get(fingers[0])->currentRootPoint = c.a1;
        EXPECT_TRUE(move(0, c.a1));
        // One factor comes from each of the two moves, and their product must be the whole change.
        // In the second row the first move gives about 1.414 (dx 300) and the second about 1.304
        // (dx 400), together 1.84.
        ASSERT_EQ(factors.size(), 2u);
        EXPECT_NEAR(factors[0] * factors[1], c.s, 1e-12);
        // The second centre is the one to check, since both fingers have reached their end points
        // by then: {400, 310} in the second row.
        EXPECT_EQ(centres[1], (jx::Vec2T<int32_t>{(c.a1.x + c.b1.x) / 2, (c.a1.y + c.b1.y) / 2}));
        up(0);
        up(1);
        EXPECT_EQ(decoder.state, TouchGestureDecoder::kIdle);
    }
}

TEST_F(TouchGestures, WhichTouchesAreConsumed) {
    // A single finger never is.
    EXPECT_FALSE(down(0, {100, 100}));
    EXPECT_FALSE(move(0, {150, 100}));
    EXPECT_FALSE(up(0));
    // A third finger neither starts nor disturbs the pinch; lifting one of three keeps it.
    EXPECT_FALSE(down(0, {100, 100}));
    EXPECT_TRUE(down(1, {400, 100}));
    EXPECT_FALSE(down(2, {250, 300}));
    EXPECT_EQ(decoder.activeCount, 3);
    EXPECT_TRUE(move(2, {260, 300})) << "moves are consumed during a pinch";
    // The lift of the spare finger is consumed because the pinch goes on; the lift that ends the
    // pinch and the one that empties the decoder, both below, are not.
    EXPECT_TRUE(up(2));
    EXPECT_EQ(decoder.state, TouchGestureDecoder::kPinching);
    EXPECT_EQ(ends, 0);
    // Lifting one of two ends the pinch; the other finger's moves are consumed until it lifts.
    EXPECT_FALSE(up(0));
    EXPECT_EQ(decoder.state, TouchGestureDecoder::kPinchEnded);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(move(1, {420, 100}));
    EXPECT_EQ(decoder.touches[1].position, (jx::Vec2T<int32_t>{420, 100}))
        << "a non-pinch move refreshes its slot";
    EXPECT_FALSE(up(1));
    EXPECT_EQ(decoder.state, TouchGestureDecoder::kIdle);
    EXPECT_FALSE(up(1)) << "an untracked lift";
}

TEST_F(TouchGestures, OutsideTouchesAndAttach) {
    EXPECT_FALSE(down(0, {100, 700}, outside));
    EXPECT_EQ(decoder.activeCount, 0) << "a touch outside the attached widget is not tracked";
    EXPECT_FALSE(down(1, {100, 100}));
    EXPECT_TRUE(down(2, {300, 100}));
    decoder.attach(target);
    EXPECT_EQ(decoder.activeCount, 2) << "attaching the same widget changes nothing";
    // Attaching another widget in the middle of a pinch drops both touches and goes back to idle,
    // although neither finger has lifted.
    decoder.attach(outside);
    EXPECT_EQ(decoder.activeCount, 0);
    EXPECT_EQ(decoder.state, TouchGestureDecoder::kIdle);
    EXPECT_EQ(decoder.touches[0].touchId, TouchGestureDecoder::kFreeSlot);
    TouchGestureDecoder detached;
    WidgetEvent e(EventType::TouchDown);
    e.target = target;
    EXPECT_FALSE(detached.decode(e)) << "no widget attached";
    EXPECT_EQ(detached.centre(), (jx::Vec2T<int32_t>{0, 0}));
}

} // namespace
} // namespace qz::testing
