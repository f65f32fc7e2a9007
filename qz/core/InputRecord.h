// qz::InputRecord: one queued input of the toolkit context's input router, addressed to a viewport, and
// the record types. The router keeps them in arrival order until the frame tick drains them.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

struct Viewport;

enum class InputType : uint32_t {
    PointerButton = 0,
    Wheel = 1,
    PointerMove = 2,
    PointerLeave = 3,
    CancelCapture = 4,
    Key = 5,
    Character = 6,
    ReleaseHeldKeys = 7,
    TouchDown = 8,
    TouchUp = 9,
    TouchMove = 10,
    CancelCaptureSecond = 11,
    TouchCancel = 12,
    PanBegin = 13,
    PanUpdate = 14,
    PanEnd = 15,
    ZoomBegin = 16,
    ZoomUpdate = 17,
    ZoomEnd = 18,
    GestureCancel = 19,
    WindowFocus = 20,
    ShowState = 21,
    WindowMoved = 22,
    CloseRequest = 24,
    MonitorsChanged = 26,
    FileDialogResult = 28,
    DragEnter = 29,
    DragOver = 30,
    DragLeave = 31,
    Drop = 32,
};

// Which fields a type uses: positions (root coordinates), `delta` for wheels and pans, `scale` for zoom
// updates; `value` is the button, key code, code point, touch id, request number, show state or focused
// flag; strings index the router's string pool.
struct InputRecord {
    InputType type = InputType::PointerMove;
    Viewport* viewport = nullptr;
    jx::Vec2T<int32_t> position{};
    jx::Vec2T<float> delta{};
    float scale = 1.0f;
    int32_t value = 0;
    uint32_t modifiers = 0;
    int32_t extraCode = 0;
    int32_t character = 0;
    int32_t physicalKey = 0;
    uint32_t stringFirst = 0;
    uint32_t stringCount = 0;
    uint8_t down = 0;
    uint8_t repeat = 0;
};

} // namespace qz
