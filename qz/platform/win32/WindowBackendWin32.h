// detached::WindowBackend: the window thread's half of the windowing backend. One per process, made on
// the host UI thread that opens the first editor window (the window thread): it owns the 32 window
// slots with their native windows, runs the one window procedure, serves the application thread's
// requests (posted to the main window), starts and stops the application thread, and answers that
// thread's direct platform calls (monitors, clipboard, keyboard layout, input-method caret, cursors).
#pragma once

#include "qz/core/PlatformRequests.h"
#include "qz/platform/CursorImages.h"
#include "qz/platform/CursorShapes.h"
#include "qz/platform/WindowPort.h"
#include "qz/platform/win32/NativeWindowWin32.h"

#include <memory>

#include "jx/Thread.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace qz::detached {

class WindowBackend;

// Runs the toolkit on the application thread until the quit event; the default builds a
// qz::BackendDetached with the Direct3D 11 renderer. Tests put their own in place.
using ApplicationMain = int32_t (*)(WindowBackend* backend, int32_t argc, char** argv,
                                    const WindowStartInfo& info);
void setApplicationMain(ApplicationMain main);

// GetPointerInfo as user32 offers it (null where it does not); backends made afterwards use `function`
// instead (null: the system's again). Tests hand in their own pointers.
using GetPointerInfoFunction = BOOL(WINAPI*)(UINT32 pointerId, POINTER_INFO* info);
void setGetPointerInfo(GetPointerInfoFunction function);

// Where the window thread takes the built-in cursor images from (null: the library's own). Tests refuse
// some to see the fallbacks.
using CursorImageSource = CursorImage (*)(int32_t shape);
void setCursorImageSource(CursorImageSource source);

// The request messages posted to the main window: wParam the slot, lParam a value or a WindowRequest.
namespace RequestMessage {
inline constexpr UINT CreateWindow = WM_USER + 0x00;
inline constexpr UINT DestroyWindow = WM_USER + 0x01;
inline constexpr UINT SetTitle = WM_USER + 0x02;
inline constexpr UINT SetPosition = WM_USER + 0x03;
inline constexpr UINT SetSize = WM_USER + 0x04;
inline constexpr UINT ToggleFullscreen = WM_USER + 0x05;
inline constexpr UINT SetMouseLock = WM_USER + 0x06;
inline constexpr UINT WarpMouse = WM_USER + 0x07;
inline constexpr UINT SetCursorShape = WM_USER + 0x08;
inline constexpr UINT SetCursorHandle = WM_USER + 0x09;
inline constexpr UINT SetCursorVisible = WM_USER + 0x0A;
inline constexpr UINT OpenFileDialog = WM_USER + 0x0B;
inline constexpr UINT SetOpacity = WM_USER + 0x0C;
inline constexpr UINT Activate = WM_USER + 0x0D;
inline constexpr UINT StartFileDrag = WM_USER + 0x0E;
inline constexpr UINT BeginResizeDrag = WM_USER + 0x0F;
inline constexpr UINT BeginMoveDrag = WM_USER + 0x10;
inline constexpr UINT Wake = WM_USER + 0x11;
inline constexpr UINT SetShowCommand = WM_USER + 0x12;
inline constexpr UINT SetWindowSettings = WM_USER + 0x13;
inline constexpr UINT SetSizingCallback = WM_USER + 0x14;
inline constexpr UINT SetModal = WM_USER + 0x15;
inline constexpr UINT ShowMessageBox = WM_USER + 0x16;
} // namespace RequestMessage

// The heap record some requests carry; the window thread frees it after serving the request.
struct WindowRequest {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t dpi = 0;
    uint32_t flags = 0;
    void* owner = nullptr;
    uint16_t parentSlot = kNoSlot;
    uint32_t generation = 0;
    std::string title;
    int32_t requestNumber = 0;
    FileDialogRequest fileDialog; // its dialog fields only: owner and completion stay behind
    MessageBoxRequest messageBox;
    std::vector<jx::ImmutableString> paths; // of a file drag
    WindowSettingsRequest settings;
    void* sizingContext = nullptr;
    SizingCallback sizingCallback = nullptr;
};

struct WindowSlot {
    NativeWindow native;
    void* owner = nullptr;
    uint32_t generation = 0; // of the window in the slot: every event of that window carries it
    int32_t reportedWidth = 0, reportedHeight = 0, reportedX = 0, reportedY = 0;
    uint8_t reportedVisible = 0;
    uint32_t flags = 0; // WindowFlags
    uint8_t createSent = 0;
    uint8_t leaveTracked = 0;
};

// The slot pool and mainWindow are guarded by lock_ (both threads); the event queue is produced by the
// window thread, the release queue by the application thread; the IME record is guarded by imeMutex_;
// everything else belongs to the window thread.
class WindowBackend final : public WindowPort, public PlatformServices {
public:
    WindowBackend();
    ~WindowBackend() override;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    // --- Hosted windows (window thread).
    HWND startFirstWindow(HWND parent, int32_t argc, char** argv, int32_t width, int32_t height, void* owner);
    HWND openWindow(HWND parent, int32_t width, int32_t height, void* owner);
    void closeWindowByHandle(HWND window);
    // Pushes the quit event and waits up to timeoutMs for the application thread to end; true when it has
    // (it is then joined) or never ran.
    bool stopApplicationThread(int32_t timeoutMs);
    bool started() const { return started_ != 0; }
    // The application thread left its loop (after a quit), or never ran.
    bool applicationThreadEnded() const;
    int32_t slotsInUse();
    DWORD windowThreadId() const { return windowThreadId_; }

    // --- Window-thread services.
    uint16_t findSlot(HWND window);
    HWND mainWindow();
    int32_t showState(uint16_t slot);
    WindowSlot& slot(uint16_t s) { return slots_[s]; }
    bool isLive(uint16_t s) const {
        return s < kWindowSlots && slots_[s].native.window && slots_[s].native.created;
    }
    LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    int32_t cursorShape() const { return cursorShape_; }
    // The cursor made of a shape's built-in image (made on first use); null when there is none.
    HCURSOR imageCursor(int32_t shape);
    // Pushes an event of the slot's window (nothing for kNoSlot).
    template <class E>
    E* make(uint16_t s) {
        return new E(s, s < kWindowSlots ? slots_[s].generation : 0);
    }
    void push(Event* event);

    // --- WindowPort (application thread, except requestWake).
    SlotTicket requestCreateWindow(const CreateWindowRequest& request) override;
    void requestDestroyWindow(uint16_t slot) override;
    void requestShowCommand(uint16_t slot, int32_t command) override;
    void requestModal(uint16_t slot, bool on) override;
    void requestWindowPosition(uint16_t slot, int32_t x, int32_t y) override;
    void requestWindowSize(uint16_t slot, int32_t width, int32_t height, int32_t dpi) override;
    void requestWindowTitle(uint16_t slot, const char* title) override;
    void requestFocus(uint16_t slot) override;
    void requestCursorShape(uint16_t slot, int32_t shape, bool visible) override;
    void requestCursorHandle(uint16_t slot, void* cursor, bool visible) override;
    void requestMouseLock(uint16_t slot, bool on) override;
    void requestMouseWarp(uint16_t slot, int32_t x, int32_t y) override;
    void requestWindowSettings(uint16_t slot, const WindowSettingsRequest& settings) override;
    void requestSizingCallback(uint16_t slot, void* context, SizingCallback callback) override;
    void requestOpacity(uint16_t slot, float opacity) override;
    void requestFullscreenToggle(uint16_t slot) override;
    void requestMoveDrag(uint16_t slot, int32_t x, int32_t y) override;
    void requestResizeDrag(uint16_t slot, int32_t x, int32_t y) override;
    bool requestFileDialog(uint16_t slot, const FileDialogRequest& request) override;
    bool requestMessageBox(uint16_t slot, const MessageBoxRequest& request) override;
    bool requestStartFileDrag(const std::vector<jx::ImmutableString>& paths) override;
    void requestWake() override;
    void pushRelease(uint16_t slot, void* owner) override;
    EventQueue& events() override { return *events_; }

    // --- PlatformServices (application thread).
    std::vector<MonitorInfo> enumerateMonitors() override;
    jx::ImmutableString clipboardText() override;
    void setClipboardText(const jx::ImmutableString& text) override;
    bool clipboardHasImage() override;
    std::vector<uint8_t> clipboardImage() override;
    int32_t keyCharacter(int32_t platformKey) override;
    void setImeCaret(bool enabled, const jx::RectT<int32_t>& caret) override;
    void* loadCursorFromFile(const char* path) override;
    void* iconFromResource(const void* bytes, uint64_t size) override;
    void* monitorOfSlot(uint16_t slot) override;
    uint32_t capabilities() override { return kAllWindowFeatures; }
    uint8_t colorScheme() override;

private:
    friend int applicationThreadEntry(jx::Thread* thread, void* user);

    bool initialiseThread(HWND parent);
    SlotTicket takeSlot();
    void giveSlotBack(uint16_t slot);
    bool createNativeWindow(uint16_t slot, HWND parent, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t dpi, uint32_t flags, void* owner, uint32_t generation);
    bool createHostedWindow(const SlotTicket& ticket, HWND parent, int32_t width, int32_t height,
                            void* owner);
    void pushWindowCreate(uint16_t slot);
    // Waits until the application thread released (slot, owner), taking every release queued meanwhile.
    void waitForRelease(uint16_t slot);
    void takeRelease(WindowRelease* release);
    void clearOwner(uint16_t slot, void* owner);
    void resetSlot(uint16_t slot);
    void paintBlack(HWND window);
    bool post(UINT message, uint16_t slot, LPARAM value);

    // The window procedure's parts (WindowProcWin32.cpp).
    void handleKey(HWND window, uint16_t slot, UINT message, WPARAM wParam, LPARAM lParam);
    void handleChar(uint16_t slot, WPARAM wParam, LPARAM lParam);
    void handlePointerMotion(HWND window, uint16_t slot, LPARAM lParam);
    void handleButton(HWND window, uint16_t slot, int32_t button, bool down, LPARAM lParam);
    void handleWheel(HWND window, uint16_t slot, UINT message, WPARAM wParam, LPARAM lParam);
    // Pushes the window's geometry and visibility when either differs from what was last reported.
    void reportWindowState(uint16_t slot, bool visible);
    // Reports child windows whose screen position changed with their host window's (they get no message).
    void refreshChildPositions();
    // False when no move drag is under way (the motion is then handled as usual).
    bool followMoveDrag(HWND window, LPARAM lParam);
    void followResizeDrag(HWND window, uint16_t slot, int32_t x, int32_t y);
    // lParam carries the two offsets as signed 16-bit halves.
    void beginDrag(uint16_t slot, UINT message, LPARAM offsets);
    void handleComposition(HWND window, uint16_t slot, LPARAM lParam);
    // False when the pointer is not a touch contact (the system then makes mouse messages of it).
    bool handleTouch(HWND window, uint16_t slot, UINT message, WPARAM wParam, LPARAM lParam);
    void placeImeWindows(HWND window);
    void pushMouse(uint16_t slot, int32_t x, int32_t y, int32_t button, bool pressed, bool motion);
    void pushFocus(uint16_t slot, bool focused);
    LRESULT serveRequest(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void serveDestroy(uint16_t slot, uint32_t generation);
    void setMouseLock(uint16_t slot, bool on);
    void setModal(uint16_t slot, bool on);
    // Owns the slot's window to `parent`, disables the backend's other windows, shows and activates the
    // window, and serves this thread's messages (the application thread's requests among them) until the
    // window is gone. A quit message ends the loop early and is posted again for the loop outside.
    void runModalLoop(uint16_t slot, HWND parent);
    // Disables every other slot window that exists and is enabled; answers those it disabled.
    std::vector<HWND> disableOtherWindows(HWND window);
    void applySettings(uint16_t slot, const WindowSettingsRequest& settings);
    void applyCursor();
    // Shows or hides the system pointer, calling ShowCursor only on a change.
    void setCursorVisible(bool visible);
    void serveFileDialog(uint16_t slot, const WindowRequest& request);
    void serveMessageBox(uint16_t slot, const MessageBoxRequest& request);
    void serveFileDrag(const std::vector<jx::ImmutableString>& paths);
    // The drop-target and touch-pad callbacks that turn OLE's and DirectManipulation's calls into events.
    static void installPlatformCallbacks();

    // Slot pool (lock_).
    std::recursive_mutex lock_;
    uint16_t count_ = 0;
    uint16_t dense_[kWindowSlots];
    uint16_t sparse_[kWindowSlots];
    uint32_t generations_[kWindowSlots] = {};
    HWND mainWindow_ = nullptr;
    uint8_t monitorsDirty_ = 0;

    WindowSlot slots_[kWindowSlots];
    // On the heap: their cache-line alignment would make the backend over-aligned, and MinGW's x64 code
    // does not align such objects on the stack (a backend there overwrites its caller's frame).
    std::unique_ptr<EventQueue> events_ = std::make_unique<EventQueue>();
    std::unique_ptr<WindowReleaseQueue> releases_ = std::make_unique<WindowReleaseQueue>();
    HANDLE releaseSignal_ = nullptr; // set after every release push, for the window thread's message wait
    HANDLE applicationEnded_ = nullptr;
    jx::Thread applicationThread_;
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    WindowStartInfo startInfo_;
    DWORD windowThreadId_ = 0;
    uint8_t started_ = 0;
    uint8_t threadInitialised_ = 0; // COM, OLE, DPI awareness and the window classes
    uint8_t comInitialized_ = 0;
    uint8_t oleInitialized_ = 0;

    GetPointerInfoFunction getPointerInfo_ = nullptr;

    // Pointer state (window thread).
    float wheelX_ = 0.0f, wheelY_ = 0.0f;
    uint32_t pendingHighSurrogate_[kWindowSlots] = {};
    HWND lockWindow_ = nullptr;
    int32_t lockCenterX_ = 0, lockCenterY_ = 0, virtualX_ = 0, virtualY_ = 0, lockStartX_ = 0,
            lockStartY_ = 0;
    int32_t pendingWarpX_ = 0, pendingWarpY_ = 0;
    uint8_t warpPending_ = 0;
    // A window the pointer moves (offsets: the pointer from its outer top-left) or resizes (offsets: from
    // the pointer's client position to the wanted bottom-right client corner) until the button's release.
    HWND moveDragWindow_ = nullptr;
    HWND resizeDragWindow_ = nullptr;
    int32_t dragOffsetX_ = 0, dragOffsetY_ = 0;
    int32_t cursorShape_ = 0;
    HCURSOR cursorHandle_ = nullptr;
    HCURSOR imageCursors_[kCursorShapeCount] = {};
    uint8_t imageCursorTried_[kCursorShapeCount] = {};
    uint8_t cursorVisible_ = 1;
    uint8_t cursorShown_ = 1;
    HWND modalWindow_ = nullptr;
    std::vector<HWND> disabledByModal_;

    // The text-input state the application thread publishes.
    std::mutex imeMutex_;
    bool imeEnabled_ = false;
    jx::RectT<int32_t> imeCaret_{};
};

// The process's backend (the one constructed and not yet destroyed), or null; the window procedure reads it.
WindowBackend* windowBackend();

} // namespace qz::detached

namespace qz::platform {

// A cursor from the bytes of a ".cur" file: its image nearest the system cursor size; null when the bytes
// hold none.
HCURSOR cursorFromResource(const uint8_t* bytes, size_t length);
// An icon from the bytes of an icon resource: its directory (a 6-byte header and 14-byte entries whose
// last word is where the entry's image starts in the bytes) and the images; the image of the system's
// default icon size. Null when the bytes hold none.
HICON iconFromResource(const uint8_t* bytes, size_t length);
// The monitor nearest the slot's window; null for kNoSlot or a slot without a window.
HMONITOR monitorOfSlot(uint16_t slot);

} // namespace qz::platform
