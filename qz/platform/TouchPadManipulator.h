// qz::platform::TouchPadManipulator: turns a window's DirectManipulation viewport (two-finger pan and
// pinch on a precision touch pad) into touch-pad reports for the window thread's backend. The state
// machine and the transform arithmetic are portable; the DirectManipulation objects sit behind
// ManipulationAccess, which the Win32 attach fills and tests replace. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace qz::platform {

// The report functions, installed once by the window thread's backend; each gets (owner, slot, window).
struct TouchPadReports {
    using Point = void (*)(void* owner, uint16_t slot, void* window, int32_t x, int32_t y);
    using End = void (*)(void* owner, uint16_t slot, void* window);
    using Zoom = void (*)(void* owner, uint16_t slot, void* window, float factor, float xRatio, float yRatio);
    Point panBegin = nullptr;
    Point panUpdate = nullptr; // (dx, dy)
    End panEnd = nullptr;
    Point zoomBegin = nullptr;
    Zoom zoomUpdate = nullptr;
    End zoomEnd = nullptr;
    Point contactAfterGesture = nullptr;
};
void setTouchPadReports(const TouchPadReports& reports);

// DirectManipulation's viewport status values the manipulator tells apart.
namespace ManipulationStatus {
inline constexpr int32_t Running = 3;
} // namespace ManipulationStatus

inline constexpr int32_t kInteractionEnd = 100;
inline constexpr uint32_t kGestureEndedMessage = 2001;
inline constexpr double kRawContactDelay = 0.3;

// What the manipulator reads from and asks of the system for one window.
class ManipulationAccess {
public:
    virtual ~ManipulationAccess() = default;
    // The content's 3 x 2 transform (m11, m12, m21, m22, dx, dy); false when it cannot be read.
    virtual bool contentTransform(float transform[6]) = 0;
    virtual int32_t viewportStatus() = 0;
    // The pointer in the window's client coordinates.
    virtual void pointerPosition(int32_t& x, int32_t& y) = 0;
    virtual double now() = 0;
    // Posts kGestureEndedMessage to the window.
    virtual void postGestureEnded() = 0;
    virtual void stopViewport() = 0;
    virtual void setContact(uint32_t pointerId) = 0;
};

namespace TouchPadState {
inline constexpr int32_t Idle = 0;
inline constexpr int32_t Panning = 1;
inline constexpr int32_t GestureEnded = 2;
inline constexpr int32_t Zooming = 3;
inline constexpr int32_t TouchedAgain = 4;
} // namespace TouchPadState

struct DirectManipulationLink; // the Win32 objects of an attached window

class TouchPadManipulator {
public:
    TouchPadManipulator();
    ~TouchPadManipulator();
    TouchPadManipulator(const TouchPadManipulator&) = delete;
    TouchPadManipulator& operator=(const TouchPadManipulator&) = delete;

    // --- Win32 (TouchPadManipulatorWin32.cpp): registers touch-pad raw input and makes the process's
    // manager; attach and detach a window; the window's first look at its messages.
    static void initTouchPadInput();
    // Releases the manager before the thread's COM goes (the backend's end).
    static void releaseTouchPadInput();
    void attach(void* window, void* owner, uint16_t slot);
    void detach();
    // Answers whether the message is handled (then `result` is final).
    bool filterMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam, intptr_t& result);

    // --- The event handler's callbacks and the decisions of the message filter.
    void onStatusChanged(int32_t current);
    void onViewportUpdated();
    void onInteraction(int32_t type);
    void reportContactAfterGesture();
    // Raw touch-pad input (isHid: its header's type is HID); counts only 0.3 s after a gesture ended.
    void onRawInput(bool isHid);
    // A pointer hit test: a touch-pad contact without buttons, Shift or Control (key-state bits 0x1F)
    // goes to the viewport; `infoRead` false means the key state could not be had.
    void onPointerHitTest(uint32_t pointerId, bool touchPad, bool infoRead, uint32_t keyState);
    void onGestureEndedMessage();
    void processUpdate(bool report);

    // Tests drive the state machine with their own access; attach sets the system's.
    void setAccess(ManipulationAccess* access, void* window, void* owner, uint16_t slot);
    int32_t state() const { return state_; }
    void* window() const { return window_; }

    // Live event handlers of all manipulators (they are COM objects the system may hold).
    static int32_t liveHandlers();

private:
    void resetGesture();

    std::vector<uint8_t> rawInput_;
    float previous_[6] = {};
    double gestureEndTime_ = 0.0;
    int32_t state_ = TouchPadState::Idle;
    int32_t viewportRect_[4] = {};
    void* window_ = nullptr;
    void* owner_ = nullptr;
    uint16_t slot_ = 0xFFFF;
    ManipulationAccess* access_ = nullptr;
    std::unique_ptr<DirectManipulationLink> link_;
};

} // namespace qz::platform
