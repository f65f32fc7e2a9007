// The application thread's view of the window thread: detached::WindowPort, the requests it posts for
// native windows (served later, on the window thread, in posting order) with the event queue it pops and
// the release queue it pushes; and detached::PlatformServices, the calls it makes directly (monitors,
// clipboard, keyboard layout, the input-method caret, cursors, the window side's features).
#pragma once

#include "qz/core/BackendI.h"
#include "qz/platform/EventQueue.h"

#include "jx/Geometry.h"
#include "jx/ImmutableString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz {
struct FileDialogRequest;
struct MessageBoxRequest;
} // namespace qz

namespace qz::detached {

// A position or size the system chooses.
inline constexpr int32_t kUnsetRequestValue = int32_t(0x80000000u);

// The WindowFlags of a created window.
namespace WindowFlags {
inline constexpr uint32_t NoDecoration = 0x4;
inline constexpr uint32_t NoActivate = 0x8;
inline constexpr uint32_t NoTaskBarIcon = 0x10;
inline constexpr uint32_t TopMost = 0x20;
inline constexpr uint32_t Popup = 0x40;
inline constexpr uint32_t Modal = 0x80;
inline constexpr uint32_t Child = 0x100;
inline constexpr uint32_t Transparent = 0x200;
inline constexpr uint32_t NoInputs = 0x400;
} // namespace WindowFlags

struct CreateWindowRequest {
    int32_t x = kUnsetRequestValue;
    int32_t y = kUnsetRequestValue;
    int32_t width = kUnsetRequestValue;
    int32_t height = kUnsetRequestValue;
    int32_t dpi = 96;
    uint16_t parentSlot = kNoSlot;
    void* owner = nullptr;
    uint32_t flags = 0;
    std::string title;
};

// The limits and behaviour SetWindowSettings gives an existing window: client sizes of 0 or less set no
// limit; the owner is the window of parentSlot (kNoSlot: none).
struct WindowSettingsRequest {
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    uint8_t inputTransparent = 0;
    uint8_t activatable = 1;
    uint16_t parentSlot = kNoSlot;
};

// The commands requestShowCommand takes.
namespace ShowCommand {
inline constexpr int32_t Hide = 0;
inline constexpr int32_t Normal = 1;
inline constexpr int32_t NormalNoActivate = 2;
inline constexpr int32_t Minimized = 3;
inline constexpr int32_t MinimizedNoActivate = 4;
inline constexpr int32_t Maximized = 5;
} // namespace ShowCommand

// The slot a window got and the slot's generation (bumped each time the slot is taken).
struct SlotTicket {
    uint16_t slot = kNoSlot;
    uint32_t generation = 0;
};

// Application thread, except wake (any thread).
class WindowPort {
public:
    virtual ~WindowPort() = default;
    // Takes a free slot and asks for its window; kNoSlot when none is free.
    virtual SlotTicket requestCreateWindow(const CreateWindowRequest& request) = 0;
    // Gives the slot back at once; the window's destroy event follows.
    virtual void requestDestroyWindow(uint16_t slot) = 0;
    virtual void requestShowCommand(uint16_t slot, int32_t command) = 0;
    virtual void requestModal(uint16_t slot, bool on) = 0;
    virtual void requestWindowPosition(uint16_t slot, int32_t x, int32_t y) = 0;
    virtual void requestWindowSize(uint16_t slot, int32_t width, int32_t height, int32_t dpi) = 0;
    virtual void requestWindowTitle(uint16_t slot, const char* title) = 0;
    virtual void requestFocus(uint16_t slot) = 0;
    virtual void requestCursorShape(uint16_t slot, int32_t shape, bool visible) = 0;
    virtual void requestCursorHandle(uint16_t slot, void* cursor, bool visible) = 0;
    virtual void requestMouseLock(uint16_t slot, bool on) = 0;
    virtual void requestMouseWarp(uint16_t slot, int32_t x, int32_t y) = 0;
    virtual void requestWindowSettings(uint16_t slot, const WindowSettingsRequest& settings) = 0;
    // The callback runs on the window thread while the user drags a border of the window.
    virtual void requestSizingCallback(uint16_t slot, void* context, SizingCallback callback) = 0;
    // 0 transparent … 1 opaque.
    virtual void requestOpacity(uint16_t slot, float opacity) = 0;
    // Fullscreen on the window's monitor, or back to the size and style it had before.
    virtual void requestFullscreenToggle(uint16_t slot) = 0;
    // The window follows the pointer, which holds it (x, y) from its outer top-left corner, until the button
    // is released.
    virtual void requestMoveDrag(uint16_t slot, int32_t x, int32_t y) = 0;
    // The window's bottom-right corner follows the pointer, (x, y) away from it, until the release.
    virtual void requestResizeDrag(uint16_t slot, int32_t x, int32_t y) = 0;
    // False when nothing was posted (no main window): no answer will come.
    virtual bool requestFileDialog(uint16_t slot, const FileDialogRequest& request) = 0;
    virtual bool requestMessageBox(uint16_t slot, const MessageBoxRequest& request) = 0;
    virtual bool requestStartFileDrag(const std::vector<jx::ImmutableString>& paths) = 0;
    // Any thread: the window thread answers with an update event, which ends the application thread's wait.
    virtual void requestWake() = 0;
    // Hands a dying window's owner back to the window thread, which waits for it.
    virtual void pushRelease(uint16_t slot, void* owner) = 0;
    // The queue the application thread pops.
    virtual EventQueue& events() = 0;
};

using MonitorInfo = qz::MonitorInfo;

// The features the window side offers (one bit each, 0xFFF all twelve).
inline constexpr uint32_t kAllWindowFeatures = 0xFFF;

// Application thread.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;
    virtual std::vector<MonitorInfo> enumerateMonitors() = 0;
    virtual jx::ImmutableString clipboardText() = 0;
    virtual void setClipboardText(const jx::ImmutableString& text) = 0;
    virtual bool clipboardHasImage() = 0;
    // The bytes of a BMP file; empty when there is no image.
    virtual std::vector<uint8_t> clipboardImage() = 0;
    // The character the platform key produces on the current layout, lower-cased; 0 when none.
    virtual int32_t keyCharacter(int32_t platformKey) = 0;
    // Publishes the text-input state the window thread reads for the input-method windows.
    virtual void setImeCaret(bool enabled, const jx::RectT<int32_t>& caret) = 0;
    virtual void* loadCursorFromFile(const char* path) = 0;
    // An icon made of the image of the system's default icon size in an icon resource's directory and
    // images; null when the bytes hold none.
    virtual void* iconFromResource(const void* bytes, uint64_t size) = 0;
    // The monitor the slot's window is on (the nearest one); null for kNoSlot or a slot without a window.
    virtual void* monitorOfSlot(uint16_t slot) = 0;
    virtual uint32_t capabilities() = 0;
    // The colour scheme the user prefers for applications: 0 unknown, 1 light, 2 dark.
    virtual uint8_t colorScheme() = 0;
};

} // namespace qz::detached
