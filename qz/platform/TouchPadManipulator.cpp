// The touch-pad manipulator's state machine and transform arithmetic.
#include "qz/platform/TouchPadManipulator.h"

#include <cmath>

namespace qz::platform {

namespace touch_pad {

// Follows one window's touch-pad gesture through its states and reports it through gReports, which
// all manipulators share. A viewport that starts running begins a pan, a change of scale turns the
// pan into a zoom, and leaving Running ends either one. In between, processUpdate compares the
// content transform with the previous one and reports the difference. After the end, a posted
// message stops the viewport, and a new contact is reported once. The callbacks do nothing until
// setAccess has supplied an access.
TouchPadReports gReports;

constexpr double kScaleEpsilon = 1e-8;
constexpr uint32_t kBlockingKeys = 0x1F; // the three buttons, Shift and Control

int32_t roundHalfAway(double v) {
    // Rounds the magnitude and restores the sign, so 2.5 gives 3 and -2.5 gives -3; opposite
    // movements get equal sizes.
    return int32_t(v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

// Length ratio of two rows, 1 when the previous row has no length.
double ratio(double a, double b, double previousA, double previousB) {
    // Row length ignores rotation: going from (1, 0) to (0, 1) gives 1, and to (0, 2) gives 2.
    const double previous = std::hypot(previousA, previousB);
    return previous > 0.0 ? std::hypot(a, b) / previous : 1.0;
}

} // namespace touch_pad

void setTouchPadReports(const TouchPadReports& reports) {
    touch_pad::gReports = reports;
}

void TouchPadManipulator::setAccess(ManipulationAccess* access, void* window, void* owner, uint16_t slot) {
    access_ = access;
    window_ = window;
    owner_ = owner;
    slot_ = slot;
}

void TouchPadManipulator::resetGesture() {
    state_ = TouchPadState::Idle;
    gestureEndTime_ = 0.0;
    // A zero m11 makes the next processUpdate store its transform without reporting, so a new
    // gesture is not measured against an old one.
    for (float& v : previous_)
        v = 0.0f;
    for (int32_t& v : viewportRect_)
        v = 0;
    rawInput_.clear();
}

void TouchPadManipulator::onStatusChanged(int32_t current) {
    if (!access_) return;
    const TouchPadReports& reports = touch_pad::gReports;
    if (current == ManipulationStatus::Running) {
        // A repeated Running status during a pan must not begin it again.
        if (state_ == TouchPadState::Panning) return;
        state_ = TouchPadState::Panning;
        int32_t x = 0, y = 0;
        access_->pointerPosition(x, y);
        if (reports.panBegin) reports.panBegin(owner_, slot_, window_, x, y);
        // Primes the previous transform, so the first delta is measured from here.
        processUpdate(false);
        return;
    }
    // Any status but Running ends a gesture, but only one in progress, so further status changes
    // do not report a second end.
    if (state_ != TouchPadState::Zooming && state_ != TouchPadState::Panning) return;
    const bool zooming = state_ == TouchPadState::Zooming;
    // Delivers the movement since the last update before the end is reported; it must run while
    // the state still names a gesture.
    processUpdate(true);
    state_ = TouchPadState::GestureEnded;
    gestureEndTime_ = access_->now();
    if (zooming) {
        if (reports.zoomEnd) reports.zoomEnd(owner_, slot_, window_);
    } else if (reports.panEnd) {
        reports.panEnd(owner_, slot_, window_);
    }
    // The viewport is stopped later, when the message reaches onGestureEndedMessage, not inside
    // this status callback.
    access_->postGestureEnded();
}

void TouchPadManipulator::onViewportUpdated() {
    if (!access_ || access_->viewportStatus() != ManipulationStatus::Running) return;
    if (state_ == TouchPadState::Panning || state_ == TouchPadState::Zooming) processUpdate(true);
}

void TouchPadManipulator::onInteraction(int32_t type) {
    if (state_ == TouchPadState::GestureEnded && type != kInteractionEnd) reportContactAfterGesture();
}

void TouchPadManipulator::reportContactAfterGesture() {
    if (!access_ || state_ != TouchPadState::GestureEnded) return;
    int32_t x = 0, y = 0;
    access_->pointerPosition(x, y);
    if (touch_pad::gReports.contactAfterGesture)
        touch_pad::gReports.contactAfterGesture(owner_, slot_, window_, x, y);
    // Leaving GestureEnded limits the report to one per gesture, whether an interaction or raw
    // input brings it.
    state_ = TouchPadState::TouchedAgain;
}

void TouchPadManipulator::onRawInput(bool isHid) {
    if (!access_ || state_ != TouchPadState::GestureEnded) return;
    // For a gesture that ended at 10.0, raw input at 10.2 is ignored and at 10.4 counts. Contacts
    // seen by onInteraction have no such wait.
    if (access_->now() - gestureEndTime_ <= kRawContactDelay) return;
    if (isHid) reportContactAfterGesture();
}

void TouchPadManipulator::onPointerHitTest(uint32_t pointerId, bool touchPad, bool infoRead,
                                           uint32_t keyState) {
    if (!access_ || !touchPad) return;
    // The key state is tested only when it could be read; otherwise the contact goes to the
    // viewport regardless of keys.
    if (infoRead && (keyState & touch_pad::kBlockingKeys)) return;
    access_->setContact(pointerId);
}

void TouchPadManipulator::onGestureEndedMessage() {
    // A new gesture may have begun between the posting and the arrival of the message, and must
    // not be stopped.
    if (!access_ || state_ == TouchPadState::Panning || state_ == TouchPadState::Zooming) return;
    access_->stopViewport();
}

void TouchPadManipulator::processUpdate(bool report) {
    using touch_pad::ratio;
    float m[6] = {};
    if (!access_ || !access_->contentTransform(m)) return;
    const float* p = previous_;
    // A content's scale is never 0: a previous m11 of 0 means no transform was read since attach. Nothing
    // to compare with (and m11 / previous m11 has no value): this one becomes the previous.
    if (p[0] == 0.0f) {
        for (int i = 0; i < 6; ++i)
            previous_[i] = m[i];
        return;
    }
    // Deltas are whole pixels, measured from the last stored transform rather than from the
    // gesture's start.
    const int32_t dx = touch_pad::roundHalfAway(double(m[4]) - double(p[4]));
    const int32_t dy = touch_pad::roundHalfAway(double(m[5]) - double(p[5]));
    const double xRatio = ratio(m[0], m[1], p[0], p[1]);
    const double yRatio = ratio(m[2], m[3], p[2], p[3]);
    double factor = double(m[0]) / double(p[0]);
    if (!std::isfinite(factor)) factor = 1.0;
    auto changed = [](double v) { return std::fabs(v - 1.0) >= touch_pad::kScaleEpsilon; };
    const bool scaled = changed(xRatio) || changed(yRatio) || changed(factor);
    // Returns without storing, so small movements add up: 0.3 and then another 0.3 give 0.6, which
    // rounds to 1.
    if (dx == 0 && dy == 0 && !scaled) return;
    if (report) {
        const TouchPadReports& reports = touch_pad::gReports;
        // A zoom lasts until the gesture ends: later updates go out as zoomUpdate even when only
        // the position changed.
        if (scaled && state_ != TouchPadState::Zooming) {
            state_ = TouchPadState::Zooming;
            int32_t x = 0, y = 0;
            access_->pointerPosition(x, y);
            if (reports.zoomBegin) reports.zoomBegin(owner_, slot_, window_, x, y);
        }
        if (state_ == TouchPadState::Zooming) {
            if (reports.zoomUpdate)
                reports.zoomUpdate(owner_, slot_, window_, float(factor), float(xRatio), float(yRatio));
        } else if (state_ == TouchPadState::Panning) {
            if (reports.panUpdate) reports.panUpdate(owner_, slot_, window_, dx, dy);
        }
    }
    // Storing each handled transform makes the factors stepwise: scales 1.0, 1.1 and 1.21 report
    // about 1.1 twice.
    for (int i = 0; i < 6; ++i)
        previous_[i] = m[i];
}

} // namespace qz::platform
