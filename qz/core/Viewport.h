// qz::Viewport: one drawing surface of a UI context (the editor window's main surface, or a native window
// of a top-level toolkit window, popup, tooltip or drag image) with its root widget and paint bookkeeping.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

class QZBaseWindow;
class QZWidget;
class UIContext;

namespace ViewportFlags {
inline constexpr uint32_t NoDecoration = 0x1;
inline constexpr uint32_t NoActivate = 0x2;
inline constexpr uint32_t NoInputs = 0x4;
inline constexpr uint32_t NoTaskBarIcon = 0x8;
inline constexpr uint32_t TopMost = 0x10;
inline constexpr uint32_t PopupWindow = 0x20;
inline constexpr uint32_t Transparency = 0x40;
inline constexpr uint32_t Modal = 0x80;
inline constexpr uint32_t ChildWindow = 0x100;
} // namespace ViewportFlags

inline constexpr int32_t kUnsetPosition = -5555;

// Application thread of its UI context only. The manager owns the root widget.
struct Viewport {
    uint32_t idHash = 0;
    UIContext* context = nullptr;
    uint16_t handle = 0xFFFF;
    uint16_t paintList = 0xFFFF; // retained draw list in the UI context
    uint32_t flags = 0;
    int32_t x = kUnsetPosition;
    int32_t y = kUnsetPosition;
    int32_t logicalWidth = kUnsetPosition;
    int32_t logicalHeight = kUnsetPosition;
    int32_t width = kUnsetPosition; // framebuffer pixels
    int32_t height = kUnsetPosition;
    float osScale = 1.0f;    // the platform's DPI / 96
    float userScale = 1.0f;  // the user's zoom
    int32_t activation = -1; // larger = raised more recently
    QZWidget* root = nullptr;
    uint32_t clearColour = 0xff000000;
    uint64_t platformSlot = 0;
    void* nativeWindow = nullptr;
    void* target = nullptr;
    int16_t insets[4] = {}; // left, top, right, bottom
    int32_t frameWord = 0;
    uint8_t windowRequested = 0;
    uint8_t needsUpdate = 0; // needs layout and paint
    uint8_t needsPresent = 0;
    uint8_t isMain = 0;
    uint8_t moving = 0;
    uint8_t resizing = 0;
    uint8_t closing = 0;
    uint8_t closed = 0;
    // Paint bookkeeping of the frame step.
    uint8_t paintedAgain = 0;
    uint32_t paintCounter = 0;
    uint64_t lastPaintedFrame = 0;

    // Between the native window's units (logical size) and root pixels (width × height): both axes scale
    // by one ratio, root width / window width (1 while either is unset), rounded half away from zero;
    // nothing changes while the two sizes agree.
    jx::Vec2T<int32_t> windowToRoot(jx::Vec2T<int32_t> p) const;
    jx::Vec2T<int32_t> rootToWindow(jx::Vec2T<int32_t> p) const;

    // The window the root hosts; null when it hosts none.
    QZBaseWindow* hostedWindow() const;
    // Once the native window exists: the hosted window follows the frame mode it reported.
    void syncRoot();
};

// round(clamp(osScale × userScale, 1/128, 128) × 96), half away from zero, limited to 1..0x3000.
uint16_t viewportDpi(const Viewport& viewport);
// The viewport's DPI / 96.
float viewportScale(const Viewport& viewport);

} // namespace qz
