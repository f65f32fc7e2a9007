// The touch-pad manipulator driven by a fake DirectManipulation viewport and content: status changes and
// content transforms in, the report trace out.
#include "qz/platform/TouchPadManipulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qz::platform {
namespace {

// Checks the touch-pad manipulator without a window or an input device, by calling its callbacks
// directly and comparing text. A test changes the fake's matrix, status or clock and then calls
// the manipulator. The manipulator reads the fake back and answers through the report callbacks
// and the fake's own methods. Both append to one trace through this pointer, since the report
// lambdas capture nothing. Most expectations therefore cover the order of reports and requests as
// well as their values. The pointer is set only between the fixture's SetUp and TearDown; outside
// that span lines are dropped.
std::vector<std::string>* gTouchPadTrace = nullptr;

void tpTrace(const std::string& line) {
    if (gTouchPadTrace) gTouchPadTrace->push_back(line);
}

// Three fixed decimals let float ratios be compared as text: 1.25f becomes "1.250".
std::string tpRatio(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", double(v));
    return text;
}

// The viewport and content of one window: a transform and status the test sets, and what was asked.
class FakeManipulation final : public ManipulationAccess {
public:
    // On failure the output array stays untouched, so a caller must not use it after false.
    bool contentTransform(float transform[6]) override {
        if (!readable) return false;
        for (int i = 0; i < 6; ++i)
            transform[i] = matrix[i];
        return true;
    }
    int32_t viewportStatus() override { return status; }
    // A fixed point, which is where the "40,30" in the expected begin and contact lines comes
    // from.
    void pointerPosition(int32_t& x, int32_t& y) override {
        x = 40;
        y = 30;
    }
    // Time moves only when a test advances the clock, so the 0.3 s limit is tested without
    // waiting.
    double now() override { return clock; }
    // Only records the request. Nothing is delivered back, so a test that needs the message calls
    // onGestureEndedMessage itself.
    void postGestureEnded() override { tpTrace("posted"); }
    void stopViewport() override { tpTrace("stop"); }
    void setContact(uint32_t pointerId) override { tpTrace("contact " + std::to_string(pointerId)); }

    // Offsets add up, as the matrix holds the content's whole transform and not a step: after
    // pan(4, 0) and pan(0, 6) it reads 4,6, and the manipulator has to work out the second step as
    // 0,6.
    void pan(float dx, float dy) {
        matrix[4] += dx;
        matrix[5] += dy;
    }
    // Scales compound and leave the offset alone: 2.0 followed by 0.5 brings the matrix back to 1.
    void scale(float s) {
        for (int i = 0; i < 4; ++i)
            matrix[i] *= s;
    }

    // Identity to begin with: elements 0 and 3 scale the axes, 4 and 5 are the x and y offset.
    float matrix[6] = {1, 0, 0, 1, 0, 0};
    int32_t status = ManipulationStatus::Running;
    bool readable = true;
    double clock = 10.0;
};

constexpr int32_t kReadyStatus = 5; // DIRECTMANIPULATION_READY

class TouchPadTraces : public ::testing::Test {
protected:
    void SetUp() override {
        gTouchPadTrace = &trace;
        TouchPadReports reports;
        reports.panBegin = [](void*, uint16_t slot, void*, int32_t x, int32_t y) {
            tpTrace("pan begin " + std::to_string(x) + "," + std::to_string(y) + " slot " +
                    std::to_string(slot));
        };
        reports.panUpdate = [](void*, uint16_t, void*, int32_t dx, int32_t dy) {
            tpTrace("pan " + std::to_string(dx) + "," + std::to_string(dy));
        };
        reports.panEnd = [](void*, uint16_t, void*) { tpTrace("pan end"); };
        reports.zoomBegin = [](void*, uint16_t, void*, int32_t x, int32_t y) {
            tpTrace("zoom begin " + std::to_string(x) + "," + std::to_string(y));
        };
        reports.zoomUpdate = [](void*, uint16_t, void*, float factor, float xRatio, float yRatio) {
            tpTrace("zoom " + tpRatio(factor) + " " + tpRatio(xRatio) + " " + tpRatio(yRatio));
        };
        reports.zoomEnd = [](void*, uint16_t, void*) { tpTrace("zoom end"); };
        reports.contactAfterGesture = [](void*, uint16_t, void*, int32_t x, int32_t y) {
            tpTrace("contact after " + std::to_string(x) + "," + std::to_string(y));
        };
        setTouchPadReports(reports);
        // The 3 is the slot that the pan begin line prints.
        manipulator.setAccess(&fake, &fake, nullptr, 3);
    }
    // Detaches the manipulator while the fake and the trace still exist, and clears the trace
    // pointer last, so a line written during the detach still has a live vector to go to. The
    // reports are reset because they are set through a free function and would otherwise carry
    // over into the next test.
    void TearDown() override {
        manipulator.setAccess(nullptr, nullptr, nullptr, 0xFFFF);
        setTouchPadReports({});
        gTouchPadTrace = nullptr;
    }
    // The status is set before the call, so that viewportStatus() agrees with the callback being
    // driven.
    void update() {
        fake.status = ManipulationStatus::Running;
        manipulator.onViewportUpdated();
    }
    void end() {
        fake.status = kReadyStatus;
        manipulator.onStatusChanged(kReadyStatus);
    }

    // Declared before the manipulator, and so destroyed after it, because the manipulator is given
    // pointers to the fake.
    FakeManipulation fake;
    TouchPadManipulator manipulator;
    std::vector<std::string> trace;
};

TEST_F(TouchPadTraces, FirstRunningReportsPanBeginAndNoDelta) {
    // The content already moved before the gesture: that offset primes the previous transform.
    fake.pan(12, -5);
    manipulator.onStatusChanged(ManipulationStatus::Running);
    // Nothing moved since the status change, so the 12,-5 must not appear as a pan.
    manipulator.onViewportUpdated();
    EXPECT_EQ(trace, std::vector<std::string>{"pan begin 40,30 slot 3"});
    EXPECT_EQ(manipulator.state(), TouchPadState::Panning);
}

TEST_F(TouchPadTraces, PanUpdatesThenEnd) {
    manipulator.onStatusChanged(ManipulationStatus::Running);
    fake.pan(3.5f, -2.5f); // halves round away from zero
    update();
    fake.pan(0.2f, 0.0f); // under half a pixel: nothing
    update();
    end();
    const std::vector<std::string> expected = {"pan begin 40,30 slot 3", "pan 4,-3", "pan end", "posted"};
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(manipulator.state(), TouchPadState::GestureEnded);
}

TEST_F(TouchPadTraces, PinchGivesZoomNeverPanUpdates) {
    manipulator.onStatusChanged(ManipulationStatus::Running);
    fake.scale(2.0f);
    fake.pan(5, 5);
    update();
    // Each factor is measured from the previous update: the scale goes from 2 back to 1, which
    // reports 0.500 and not 1.000.
    fake.scale(0.5f);
    update();
    end();
    const std::vector<std::string> expected = {
        "pan begin 40,30 slot 3", "zoom begin 40,30", "zoom 2.000 2.000 2.000",
        "zoom 0.500 0.500 0.500", "zoom end",         "posted"};
    EXPECT_EQ(trace, expected);
}

TEST_F(TouchPadTraces, PanTurningIntoPinchEndsAsZoom) {
    manipulator.onStatusChanged(ManipulationStatus::Running);
    fake.pan(4, 0);
    update();
    fake.pan(0, 6);
    update();
    fake.scale(1.25f);
    update();
    // The scale stays at 1.25, so this update comes out as a zoom of 1.000.
    fake.pan(9, 9); // while zooming, pans are not reported
    update();
    end();
    const std::vector<std::string> expected = {
        "pan begin 40,30 slot 3", "pan 4,0",  "pan 0,6", "zoom begin 40,30", "zoom 1.250 1.250 1.250",
        "zoom 1.000 1.000 1.000", "zoom end", "posted"};
    EXPECT_EQ(trace, expected);
}

TEST_F(TouchPadTraces, AttachWithZeroTransformGivesFiniteFactor) {
    // A content that reads all zeros first (just attached): the next read has nothing to compare with
    // (no division by zero, no zoom from nothing); the one after is measured from it.
    for (float& v : fake.matrix)
        v = 0.0f;
    manipulator.onStatusChanged(ManipulationStatus::Running);
    fake.matrix[0] = fake.matrix[3] = 1.5f;
    fake.pan(2, 0);
    update();
    // The offset goes from 2 to 5 at an unchanged scale, hence "pan 3,0"; a 5 would mean that the
    // zero matrix was still the base.
    fake.pan(3, 0);
    update();
    const std::vector<std::string> expected = {"pan begin 40,30 slot 3", "pan 3,0"};
    EXPECT_EQ(trace, expected);
}

TEST_F(TouchPadTraces, UnreadableTransformReportsNothing) {
    manipulator.onStatusChanged(ManipulationStatus::Running);
    fake.readable = false;
    fake.pan(10, 10);
    update();
    EXPECT_EQ(trace, std::vector<std::string>{"pan begin 40,30 slot 3"});
}

// The two paths split the time after a gesture: an interaction counts as a contact shortly after
// the end, while raw input counts only once 0.3 s have passed.
TEST_F(TouchPadTraces, ContactAfterGesture) {
    struct Case {
        const char* name;
        double secondsAfterEnd;
        bool interaction; // through the interaction callback, else through raw input
        int32_t interactionType;
        bool reported;
    };
    const Case cases[] = {
        {"interaction within 0.3 s", 0.1, true, 0, true},
        {"interaction end is no contact", 0.1, true, kInteractionEnd, false},
        {"raw input within 0.3 s", 0.2, false, 0, false},
        {"raw input after 0.3 s", 0.5, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        manipulator.onStatusChanged(ManipulationStatus::Running);
        end();
        // Drops the gesture's own lines, leaving only what the contact adds.
        trace.clear();
        fake.clock += c.secondsAfterEnd;
        if (c.interaction)
            manipulator.onInteraction(c.interactionType);
        else
            manipulator.onRawInput(true);
        EXPECT_EQ(trace,
                  c.reported ? std::vector<std::string>{"contact after 40,30"} : std::vector<std::string>{});
        EXPECT_EQ(manipulator.state(),
                  c.reported ? TouchPadState::TouchedAgain : TouchPadState::GestureEnded);
        // The next gesture starts from either state.
        manipulator.onStatusChanged(ManipulationStatus::Running);
        EXPECT_EQ(manipulator.state(), TouchPadState::Panning);
        // Ends the extra gesture so that the next case does not start in the middle of a pan.
        end();
    }
}

// Keys count only when the pointer info could be read: 0x4 blocks the contact in the shift case
// but not in the unreadable one.
TEST_F(TouchPadTraces, PointerHitTestKeepsHeldKeysAway) {
    struct Case {
        const char* name;
        bool touchPad, infoRead;
        uint32_t keys;
        bool contact;
    };
    const Case cases[] = {
        {"plain touch-pad contact", true, true, 0, true},
        {"info unreadable", true, false, 0x4, true},
        {"left button", true, true, 0x1, false},
        {"right button", true, true, 0x2, false},
        {"shift", true, true, 0x4, false},
        {"control", true, true, 0x8, false},
        {"middle button", true, true, 0x10, false},
        {"alt does not block", true, true, 0x20, true},
        {"not a touch pad", false, true, 0, false},
    };
    for (const Case& c : cases) {
        trace.clear();
        manipulator.onPointerHitTest(7, c.touchPad, c.infoRead, c.keys);
        EXPECT_EQ(trace, c.contact ? std::vector<std::string>{"contact 7"} : std::vector<std::string>{})
            << c.name;
    }
}

TEST_F(TouchPadTraces, GestureEndedMessageStopsOnlyOutsideAGesture) {
    manipulator.onStatusChanged(ManipulationStatus::Running);
    trace.clear();
    // During a gesture the message must do nothing, as a stop here would hit the running pan.
    manipulator.onGestureEndedMessage();
    EXPECT_TRUE(trace.empty());
    end();
    trace.clear();
    // Stands in for the delivery of the message that end() only recorded as "posted".
    manipulator.onGestureEndedMessage();
    EXPECT_EQ(trace, std::vector<std::string>{"stop"});
}

} // namespace
} // namespace qz::platform
