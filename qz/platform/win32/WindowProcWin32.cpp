// The one window procedure of the toolkit's windows: window messages into event records for the
// application thread, and the requests that thread posts to the main window.
#include "qz/platform/win32/WindowBackendWin32.h"

#include "qz/platform/CursorShapes.h"
#include "qz/platform/KeyCodes.h"
#include "qz/platform/NativeDialogs.h"
#include "qz/platform/TouchPadManipulator.h"
#include "qz/platform/WindowInput.h"
#include "qz/platform/win32/DragDropWin32.h"
#include "qz/platform/win32/NativeDialogsWin32.h"

#include <imm.h>
#include <windowsx.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace qz::detached {

namespace window_proc {

// GetKeyState answers for the message now being handled on the calling thread, not for the
// keyboard at this instant, so this belongs on the window thread while it handles a message. The
// top bit of a state means held down.
int32_t currentModifiers() {
    auto down = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
    ModifierKeys keys;
    keys.leftAlt = down(VK_LMENU);
    keys.rightAlt = down(VK_RMENU);
    keys.leftCtrl = down(VK_LCONTROL);
    keys.rightCtrl = down(VK_RCONTROL);
    keys.leftShift = down(VK_LSHIFT);
    keys.rightShift = down(VK_RSHIFT);
    keys.leftSuper = down(VK_LWIN);
    keys.rightSuper = down(VK_RWIN);
    // Caps lock reads the low bit, the toggle: it counts while the light is on, with the key
    // itself up.
    keys.capsLock = (GetKeyState(VK_CAPITAL) & 1) != 0;
    return packModifiers(keys);
}

// Codes as platformKeyCode returns them, not virtual keys; handleMessage compares against them to
// keep Alt from the system.
constexpr int32_t kLeftAltKey = 88;
constexpr int32_t kRightAltKey = 89;
constexpr int32_t kAnyAlt = PlatformModifiers::LeftAlt | PlatformModifiers::RightAlt;
constexpr int32_t kAnyCtrl = PlatformModifiers::LeftCtrl | PlatformModifiers::RightCtrl;
// Room for the worst case: a UTF-16 unit needs at most 3 bytes of UTF-8 (a surrogate pair 4 for
// its two), so 256 units take no more than 768 bytes and the conversion can't run out of space.
constexpr int32_t kCompositionBytes = 1024;
constexpr LONG kCompositionUnits = 256;

// The composition or result string as UTF-8, at most 256 UTF-16 units with no dangling high surrogate.
std::string readCompositionString(HIMC context, DWORD which) {
    // With no buffer the call answers the string's size in bytes. Zero is an empty string and a
    // negative value an error; both come back as an empty result.
    const LONG bytes = ImmGetCompositionStringW(context, which, nullptr, 0);
    if (bytes < 1) return {};
    wchar_t units[kCompositionUnits];
    const LONG read = ImmGetCompositionStringW(context, which, units, sizeof(units));
    if (read < 1) return {};
    // The answer is in bytes, the loop of units below it in UTF-16: 6 bytes are 3 units.
    LONG count = std::min<LONG>(read / LONG(sizeof(wchar_t)), kCompositionUnits);
    // A high half left at the end has lost its partner, and the conversion would turn it into a
    // replacement character.
    if (count > 0 && units[count - 1] >= 0xD800 && units[count - 1] <= 0xDBFF) --count;
    char utf8[kCompositionBytes];
    // The length is passed explicitly, so no terminator is converted and the count written is
    // exactly the string's size.
    const int written =
        WideCharToMultiByte(CP_UTF8, 0, units, int(count), utf8, kCompositionBytes, nullptr, nullptr);
    return written > 0 ? std::string(utf8, size_t(written)) : std::string();
}

// The window's own shown state: a hosted window inside a host window not yet shown still counts as shown,
// since it hears nothing when its host appears.
bool hasVisibleStyle(HWND window) {
    // IsWindowVisible would also ask the parents, which is why the style bit is read instead.
    return (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

// Enables the windows a modal window disabled that still exist, and forgets them.
void enableAgain(std::vector<HWND>& disabled) {
    // Clearing the list makes a second call harmless; runModalLoop counts on that, calling this
    // before the window's destroy request and again after its loop.
    for (HWND other : disabled)
        if (IsWindow(other)) EnableWindow(other, TRUE);
    disabled.clear();
}

} // namespace window_proc

using window_proc::currentModifiers;

// A message passes the window's own filter first, then the cases below, which turn it into events
// for the application thread. A case that returns keeps the message from the system; one that
// breaks lets DefWindowProcW act on it as well, so the choice between the two matters in each
// case.
LRESULT WindowBackend::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This stands ahead of the WM_NCCREATE step: a window made before started_ is set never gets
    // its NativeWindow attached here.
    if (!started_) return DefWindowProcW(window, message, wParam, lParam);
    auto* native = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!native) {
        // WM_NCCREATE brings the pointer handed to the window's creation. Messages that come
        // sooner, such as WM_GETMINMAXINFO for a top-level window, find no user data and get the
        // default treatment.
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    bool handled = false;
    // The filter sees each message of an attached window, even one that has no slot. When it
    // reports the message as handled, its answer stands and nothing below runs.
    const LRESULT filtered = native->filterMessage(handled, message, wParam, lParam);
    if (handled) return filtered;

    // The slot may be kNoSlot, or not live yet, while the window is being made or taken down; the
    // cases check for that before they touch slots_.
    const uint16_t s = findSlot(window);
    const bool live = isLive(s);
    switch (message) {
    // Only the loss of activation is reported here. On a gain the default handling gives the
    // window the keyboard focus, and WM_SETFOCUS then reports it.
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && live) pushFocus(s, false);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (live) pushFocus(s, message == WM_SETFOCUS);
        break;
    // A press on the title bar or border counts as focus too. The message must still go on to the
    // default handling, which starts the system's own move or resize.
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
        if (live) pushFocus(s, true);
        break;
    // The default handling then validates the window's update region; without it the system would
    // send WM_PAINT again and again.
    case WM_PAINT:
        if (live) push(new Event(EventKind::Repaint, s, slots_[s].generation));
        break;
    // Returning without the default handling keeps the window alive: DefWindowProcW would destroy
    // it at once. The application thread gets the event and the window goes through a
    // DestroyWindow request.
    case WM_CLOSE:
        if (live) push(new Event(EventKind::Close, s, slots_[s].generation));
        return 0;
    // A nonzero answer says the background is done, so the system fills nothing between frames and
    // resizing doesn't flicker.
    case WM_ERASEBKGND:
        return 1;
    // During a mouse lock the pointer stays hidden; answering 1 stops the system from setting a
    // cursor of its own.
    case WM_SETCURSOR:
        if (lockWindow_) return 1;
        // Only the client area gets the toolkit's cursor. Over the borders the message goes on, so
        // that the system shows its sizing arrows.
        if (findSlot(reinterpret_cast<HWND>(wParam)) != kNoSlot && LOWORD(lParam) == HTCLIENT) {
            applyCursor();
            return 1;
        }
        break;
    case WM_SHOWWINDOW:
        // Sent before the style changes; a show or hide that moves nothing brings no other message.
        if (live) reportWindowState(s, wParam != 0);
        break;
    // Since this message isn't passed on, the system sends no WM_SIZE or WM_MOVE for the change;
    // size and position are reported from here.
    case WM_WINDOWPOSCHANGED: {
        if (!live) return 0;
        const UINT changes = reinterpret_cast<const WINDOWPOS*>(lParam)->flags;
        // A show or hide carried by this very change decides first; a plain move or resize has
        // neither flag, and the style bit then tells.
        const bool visible = (changes & SWP_SHOWWINDOW)   ? true
                             : (changes & SWP_HIDEWINDOW) ? false
                                                          : window_proc::hasVisibleStyle(window);
        reportWindowState(s, visible);
        return 0;
    }
    // One change of displays brings this message to each top-level window. The flag lets the first
    // push an event, and the others push nothing until it is cleared.
    case WM_DISPLAYCHANGE: {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!monitorsDirty_) {
            monitorsDirty_ = 1;
            push(new Event(EventKind::MonitorChanged, 0, slots_[0].generation));
        }
        return 0;
    }
    // lParam names the area that changed and can be null, so it is tested before the comparison.
    // The event carries kNoSlot since it concerns no single window.
    case WM_SETTINGCHANGE:
        // The system tells its top-level windows so when the user switches between light and dark.
        if (lParam && lstrcmpW(reinterpret_cast<LPCWSTR>(lParam), L"ImmersiveColorSet") == 0)
            push(new Event(EventKind::ColorSchemeChanged, kNoSlot));
        break;
    case WM_NCHITTEST:
        // The window moving under the pointer lets the hit test through to what lies beneath.
        if (window == moveDragWindow_) return HTTRANSPARENT;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: {
        if (!live) break;
        // The key event goes out before the Alt check, so the toolkit hears of Alt although the
        // system doesn't. Passed on, a lone Alt press would open the window's menu mode. Other
        // keys do go on, which keeps Alt+F4 working as a close.
        handleKey(window, s, message, wParam, lParam);
        const int32_t key = platformKeyCode(uint32_t(wParam & 0xFF));
        if (key == window_proc::kLeftAltKey || key == window_proc::kRightAltKey) return 0;
        break;
    }
    case WM_CHAR:
        if (live) handleChar(s, wParam, lParam);
        break;
    case WM_IME_STARTCOMPOSITION: {
        // The flag is copied and the lock dropped before anything else: placeImeWindows takes
        // imeMutex_ itself, and a std::mutex must not be locked twice by one thread.
        bool enabled;
        {
            std::lock_guard<std::mutex> guard(imeMutex_);
            enabled = imeEnabled_;
        }
        if (!enabled) break;
        placeImeWindows(window);
        // Keeping the message from the default handling stops the system from opening its own
        // composition window.
        return 0;
    }
    case WM_IME_COMPOSITION: {
        bool enabled;
        {
            std::lock_guard<std::mutex> guard(imeMutex_);
            enabled = imeEnabled_;
        }
        if (!enabled || !live) break;
        handleComposition(window, s, lParam);
        // The default handling would turn the result string into character messages as well, and
        // committed text would arrive twice.
        return 0;
    }
    case WM_IME_ENDCOMPOSITION:
        // A MarkedText event without text tells that nothing is being composed any more, also when
        // the composition was cancelled.
        if (s != kNoSlot) push(new TextEvent(EventKind::MarkedText, s, slots_[s].generation));
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off.
        // Dropping SC_KEYMENU keeps Alt and F10 from moving the keyboard into the window menu.
        if ((wParam & 0xFFF0) == SC_KEYMENU) return 0;
        break;
    case WM_MENUCHAR:
        // An Alt combination that matches no menu item would otherwise sound the system's beep.
        return MAKELRESULT(0, MNC_CLOSE);
    case WM_MOUSEMOVE:
        if (live) handlePointerMotion(window, s, lParam);
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
        if (!live) return 0;
        // This relies on the messages' numeric order, left, right, middle: up to WM_LBUTTONUP is
        // 1, from WM_MBUTTONDOWN on is 2, and what lies between is the right button, 3.
        const int32_t button = (message <= WM_LBUTTONUP) ? 1 : (message >= WM_MBUTTONDOWN) ? 2 : 3;
        const bool down = message == WM_LBUTTONDOWN || message == WM_MBUTTONDOWN || message == WM_RBUTTONDOWN;
        handleButton(window, s, button, down, lParam);
        return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (live) handleWheel(window, s, message, wParam, lParam);
        break;
    case WM_CAPTURECHANGED: {
        // Another window took the pointer: a drag ends.
        const HWND gaining = reinterpret_cast<HWND>(lParam);
        // lParam is null when the capture was merely released, so that ends both drags too. A
        // window that takes the capture for its own drag keeps it.
        if (moveDragWindow_ != gaining) moveDragWindow_ = nullptr;
        if (resizeDragWindow_ != gaining) resizeDragWindow_ = nullptr;
        return 0;
    }
    case WM_POINTERDOWN:
    case WM_POINTERUP:
    case WM_POINTERUPDATE:
        // Answering 0 keeps the system from making mouse messages of the touch, so a contact isn't
        // reported as a click as well.
        if (live && getPointerInfo_ && handleTouch(window, s, message, wParam, lParam)) return 0;
        break;
    case WM_MOUSELEAVE:
        if (s == kNoSlot) return 0;
        // Leave tracking fires once and is then spent; clearing the mark lets the next motion ask
        // for it again.
        slots_[s].leaveTracked = 0;
        if (live) push(new Event(EventKind::MouseLeave, s, slots_[s].generation));
        return 0;
    case WM_DPICHANGED: {
        // The system proposes a rectangle scaled for the new monitor. Taking it brings a
        // WM_WINDOWPOSCHANGED, and the new size is reported by that route.
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    default:
        // The range check needs CreateWindow to stay the lowest request number and ShowMessageBox
        // the highest; a request numbered past them would never reach serveRequest.
        if (message >= RequestMessage::CreateWindow && message <= RequestMessage::ShowMessageBox)
            return serveRequest(window, message, wParam, lParam);
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Nothing is filtered here: losing the focus to another program can push the same state twice,
// once for WM_KILLFOCUS and once for WM_ACTIVATE.
void WindowBackend::pushFocus(uint16_t s, bool focused) {
    auto* e = make<FocusChangedEvent>(s);
    e->focused = focused ? 1 : 0;
    push(e);
}

void WindowBackend::reportWindowState(uint16_t s, bool visible) {
    WindowSlot& slot = slots_[s];
    const NativeWindow& native = slot.native;
    if (native.clientWidth == slot.reportedWidth && native.clientHeight == slot.reportedHeight &&
        native.clientX == slot.reportedX && native.clientY == slot.reportedY &&
        uint8_t(visible) == slot.reportedVisible)
        return;
    // Recording the state first is what silences repeats. Showing a window in place reports it at
    // WM_SHOWWINDOW, and the WM_WINDOWPOSCHANGED that follows finds nothing new. The dpi and show
    // state travel with the event but are not compared.
    slot.reportedWidth = native.clientWidth;
    slot.reportedHeight = native.clientHeight;
    slot.reportedX = native.clientX;
    slot.reportedY = native.clientY;
    slot.reportedVisible = visible ? 1 : 0;
    auto* e = make<SizeMoveEvent>(s);
    // Client sizes are already in pixels here, so the framebuffer has the same size and no scale
    // is applied.
    e->width = e->framebufferWidth = native.clientWidth;
    e->height = e->framebufferHeight = native.clientHeight;
    e->dpi = int32_t(native.dpi);
    e->x = native.clientX;
    e->y = native.clientY;
    e->showState = showState(s);
    e->visible = slot.reportedVisible;
    push(e);
}

// --- Keys and characters.

void WindowBackend::handleKey(HWND window, uint16_t s, UINT message, WPARAM wParam, LPARAM lParam) {
    // One key message can give two events: a KeyEvent when the key has a toolkit code, and, for a
    // Ctrl combination, a character made by calling handleMessage again with the virtual key as
    // WM_CHAR. AltGr, which Windows reports as left Ctrl with right Alt, is excluded by the Alt
    // test because it types ordinary characters.
    const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    const uint32_t virtualKey = uint32_t(wParam & 0xFF);
    const int32_t modifiers = currentModifiers();
    const int32_t key = platformKeyCode(virtualKey);
    // The top bit only marks a dead key and is removed. The result is 0 for a key that has no
    // character, and a capital for a letter key, hence the step to lower case: 'A' (65) becomes
    // 'a' (97).
    UINT character = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu;
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    if (key != 0) {
        auto* e = make<KeyEvent>(s);
        e->key = key;
        e->modifiers = modifiers;
        e->down = down ? 1 : 0;
        // Bit 30 says the key was already down before this message, which on a press means
        // auto-repeat. On a release the bit is always set, so it counts only together with down.
        e->repeat = (down && (lParam & (1 << 30))) ? 1 : 0;
        e->character = int32_t(character);
        // Bits 16 to 23 hold the scan code, which names the key's place whatever the layout: an
        // lParam of 0x001E0001 gives 0x1E.
        e->physicalKey = physicalKeyCode(uint32_t(lParam >> 16) & 0xFF);
        push(e);
    }
    // Control combinations also arrive as characters (the key's own letter), which TranslateMessage
    // would turn into control codes.
    if (message == WM_KEYDOWN && virtualKey != 0 && virtualKey != VK_CONTROL && virtualKey != VK_LCONTROL &&
        virtualKey != VK_RCONTROL && !(modifiers & window_proc::kAnyAlt) &&
        (modifiers & window_proc::kAnyCtrl))
        handleMessage(window, WM_CHAR, wParam, lParam);
}

// Characters come here from WM_CHAR and from handleKey's Ctrl route. The waiting half of a pair is
// kept per slot, so characters typed into two windows can't be joined.
void WindowBackend::handleChar(uint16_t s, WPARAM wParam, LPARAM lParam) {
    // A character past the basic plane comes as two messages, one per UTF-16 half.
    const uint32_t codePoint = joinUtf16Unit(pendingHighSurrogate_[s], uint32_t(wParam & 0xFFFF));
    // Zero means there is nothing to send yet: for U+1F600 the unit D83D only waits, and DE00
    // completes the character.
    if (!codePoint) return;
    auto* e = make<CharEvent>(s);
    e->byteCount = uint8_t(encodeUtf8(codePoint, e->bytes));
    if (!e->byteCount) {
        // The event hasn't been pushed, so it is still this method's to free.
        delete e;
        return;
    }
    e->modifiers = currentModifiers();
    e->repeat = (lParam & (1 << 30)) ? 1 : 0;
    push(e);
}

// Puts the input method's windows at the caret the application thread last published. Both
// positions are client coordinates of this window.
void WindowBackend::placeImeWindows(HWND window) {
    HIMC context = ImmGetContext(window);
    if (!context) return;
    jx::RectT<int32_t> caret;
    {
        // Only the copy is made under the lock, so the application thread never waits for the
        // input method calls below.
        std::lock_guard<std::mutex> guard(imeMutex_);
        caret = imeCaret_;
    }
    COMPOSITIONFORM composition{};
    composition.dwStyle = CFS_POINT;
    // The point is the caret's lower left corner: a caret at (100, 50), 2 wide and 20 high, gives
    // (100, 70).
    composition.ptCurrentPos = POINT{caret.x, caret.y + caret.h};
    ImmSetCompositionWindow(context, &composition);
    CANDIDATEFORM candidate{};
    candidate.dwIndex = 0;
    // The excluded rectangle is the caret itself, so the candidate list moves aside rather than
    // cover the line being typed.
    candidate.dwStyle = CFS_EXCLUDE;
    candidate.ptCurrentPos = POINT{caret.x, caret.y + caret.h};
    candidate.rcArea = RECT{caret.x, caret.y, caret.x + caret.w, caret.y + caret.h};
    ImmSetCandidateWindow(context, &candidate);
    ImmReleaseContext(window, context);
}

// One message may carry both a finished string and the start of the next composition, as when a
// new syllable commits the last one. The result is therefore served before the composition string;
// the other way round, the new marked text would be wiped at once.
void WindowBackend::handleComposition(HWND window, uint16_t s, LPARAM lParam) {
    HIMC context = ImmGetContext(window);
    if (context) {
        if (lParam & GCS_RESULTSTR) {
            std::string result = window_proc::readCompositionString(context, GCS_RESULTSTR);
            // The marked text is emptied before the committed text arrives, so the commit replaces
            // the preview instead of standing next to it.
            push(new TextEvent(EventKind::MarkedText, s, slots_[s].generation));
            auto* text = new TextEvent(EventKind::TextInput, s, slots_[s].generation);
            text->text = std::move(result);
            push(text);
        }
        if (lParam & GCS_COMPSTR) {
            auto* marked = new TextEvent(EventKind::MarkedText, s, slots_[s].generation);
            marked->text = window_proc::readCompositionString(context, GCS_COMPSTR);
            push(marked);
        }
        ImmReleaseContext(window, context);
    }
    // Done after each composition message, since the caret moves as the text grows.
    placeImeWindows(window);
}

// --- Pointer.

void WindowBackend::pushMouse(uint16_t s, int32_t x, int32_t y, int32_t button, bool pressed, bool motion) {
    // The wheel values are running totals over the backend's life, not steps, and go out with each
    // mouse event. A reader takes the difference between two events, so events that are merged or
    // skipped lose no wheel movement. Motion and wheel events have button 0.
    auto* e = make<MouseEvent>(s);
    e->x = x;
    e->y = y;
    e->wheelX = wheelX_;
    e->wheelY = wheelY_;
    e->button = button;
    e->pressed = pressed ? 1 : 0;
    e->motion = motion ? 1 : 0;
    e->modifiers = currentModifiers();
    push(e);
}

// There are three routes: under the lock the motion feeds a virtual position, during a move drag
// it belongs to the moved window, and otherwise it is pushed for the window that got it.
void WindowBackend::handlePointerMotion(HWND window, uint16_t s, LPARAM lParam) {
    // The coordinates are signed: with the capture held, the pointer can be left of or above the
    // client area.
    const int32_t x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    if (window == lockWindow_) {
        const int32_t dx = x - lockCenterX_, dy = y - lockCenterY_;
        // Putting the pointer back at the centre brings a motion message of its own. Dropping the
        // zero step keeps that from being reported and from answering itself without end.
        if (dx == 0 && dy == 0) return;
        // With the centre at (400, 300), a message at (405, 298) moves the virtual position by (5,
        // -2), say from (10, 20) to (15, 18). It has no bounds and may leave the window.
        virtualX_ += dx;
        virtualY_ += dy;
        POINT centre{lockCenterX_, lockCenterY_};
        ClientToScreen(window, &centre);
        SetCursorPos(centre.x, centre.y);
        pushMouse(s, virtualX_, virtualY_, 0, false, true);
        return;
    }
    if (!slots_[s].leaveTracked) {
        // The system sends WM_MOUSELEAVE only on request and once per request, so the first motion
        // after each leave asks anew.
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof(track);
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        TrackMouseEvent(&track);
        slots_[s].leaveTracked = 1;
    }
    // The move drag pushes its own motion event, so this returns to avoid a second one. A resize
    // drag pushes none, and the motion is still reported below.
    if (followMoveDrag(window, lParam)) return;
    followResizeDrag(window, s, x, y);
    pushMouse(s, x, y, 0, false, true);
}

bool WindowBackend::followMoveDrag(HWND window, LPARAM lParam) {
    if (!moveDragWindow_) return false;
    // With no capture left on this thread the drag is over, even if its button release was never
    // seen here.
    if (!GetCapture()) {
        moveDragWindow_ = nullptr;
        return false;
    }
    // The message may have come to another window than the one being moved, so the point goes
    // through screen coordinates and, after the move, into the moved window's own.
    POINT pointer{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &pointer);
    // The offset keeps the grabbed spot under the pointer: a pointer at (500, 400) with offsets
    // (30, 10) puts the window's outer corner at (470, 390).
    SetWindowPos(moveDragWindow_, nullptr, pointer.x - dragOffsetX_, pointer.y - dragOffsetY_, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    const uint16_t moved = findSlot(moveDragWindow_);
    // Still true: the motion was spent on the drag and must not be reported for the window below.
    if (!isLive(moved)) return true;
    ScreenToClient(moveDragWindow_, &pointer);
    pushMouse(moved, pointer.x, pointer.y, 0, false, true);
    return true;
}

void WindowBackend::followResizeDrag(HWND window, uint16_t s, int32_t x, int32_t y) {
    if (window != resizeDragWindow_) return;
    // Here the window itself must hold the capture; if another has it, the drag ends and the
    // motion counts as an ordinary one.
    if (GetCapture() != window) {
        resizeDragWindow_ = nullptr;
        return;
    }
    const NativeWindow& native = slots_[s].native;
    RECT outer{};
    GetClientRect(window, &outer);
    // The offsets lead from the pointer to the wanted client corner: a pointer at (395, 290) with
    // offsets (5, 10) asks for a client area of 400 by 300. The frame is added afterwards, since
    // SetWindowPos takes outer sizes.
    outer.right = x + dragOffsetX_;
    outer.bottom = y + dragOffsetY_;
    AdjustWindowRectEx(&outer, native.style, FALSE, native.exStyle);
    // A pointer dragged past the top left corner would give a zero or negative size, so each side
    // stays at least 1.
    SetWindowPos(window, nullptr, 0, 0, std::max<LONG>(outer.right - outer.left, 1),
                 std::max<LONG>(outer.bottom - outer.top, 1),
                 SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

void WindowBackend::handleButton(HWND window, uint16_t s, int32_t button, bool down, LPARAM lParam) {
    if (down) {
        // The children's positions are brought up to date before the press is pushed, so the
        // application thread places the click by where the windows are now.
        refreshChildPositions();
        // The capture brings the motion and the release to this window even when they happen
        // outside it.
        SetCapture(window);
    } else {
        moveDragWindow_ = resizeDragWindow_ = nullptr;
        ReleaseCapture();
    }
    pushMouse(s, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), button, down, false);
}

void WindowBackend::refreshChildPositions() {
    // The lock keeps the pool still while its first count_ entries in dense_, the slots in use,
    // are walked.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (uint16_t p = 0; p < count_; ++p) {
        const uint16_t s = dense_[p];
        WindowSlot& slot = slots_[s];
        if (!isLive(s) || !(slot.flags & WindowFlags::Child)) continue;
        POINT origin{0, 0};
        ClientToScreen(slot.native.window, &origin);
        if (origin.x == slot.reportedX && origin.y == slot.reportedY) continue;
        // Both records are updated, so that reportWindowState finds no difference later and
        // doesn't report the same move again.
        slot.reportedX = slot.native.clientX = origin.x;
        slot.reportedY = slot.native.clientY = origin.y;
        auto* e = make<SizeMoveEvent>(s);
        // Only the position can have changed unnoticed, so the last reported size and visibility
        // are sent again.
        e->width = e->framebufferWidth = slot.reportedWidth;
        e->height = e->framebufferHeight = slot.reportedHeight;
        e->dpi = int32_t(slot.native.dpi);
        e->x = origin.x;
        e->y = origin.y;
        e->showState = showState(s);
        e->visible = slot.reportedVisible;
        push(e);
    }
}

void WindowBackend::handleWheel(HWND window, uint16_t s, UINT message, WPARAM wParam, LPARAM lParam) {
    // Wheel messages carry screen coordinates, unlike the other mouse messages, and need
    // converting.
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &p);
    // The result may be a fraction: a delta of 120 is one notch, and a fine wheel's 30 adds 0.25.
    const float notches = float(GET_WHEEL_DELTA_WPARAM(wParam)) / float(WHEEL_DELTA);
    if (message == WM_MOUSEWHEEL)
        wheelY_ += notches;
    else
        wheelX_ += notches;
    pushMouse(s, p.x, p.y, 0, false, true);
}

bool WindowBackend::handleTouch(HWND window, uint16_t s, UINT message, WPARAM wParam, LPARAM lParam) {
    const UINT32 id = GET_POINTERID_WPARAM(wParam);
    POINTER_INFO info{};
    // A pen, a mouse or a pointer that can't be looked up is left to the system.
    if (!getPointerInfo_(id, &info) || info.pointerType != PT_TOUCH) return false;
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &p);
    auto pushPhase = [&](int32_t phase) {
        auto* e = make<TouchEvent>(s);
        e->phase = phase;
        e->x = p.x;
        e->y = p.y;
        e->pointerId = int32_t(id);
        e->modifiers = currentModifiers();
        push(e);
    };
    constexpr int32_t kDown = 0, kUp = 1, kMove = 2;
    if (message == WM_POINTERDOWN)
        pushPhase(kDown);
    else if (message == WM_POINTERUP)
        pushPhase(kUp);
    else {
        // The move goes first, so that an up pushed right after it ends the contact at its latest
        // position.
        pushPhase(kMove);
        // A contact that left the surface without its own up message.
        if (!(info.pointerFlags & POINTER_FLAG_INCONTACT) || (info.pointerFlags & POINTER_FLAG_UP))
            pushPhase(kUp);
    }
    return true;
}

// --- Requests.

LRESULT WindowBackend::serveRequest(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    // A request is served some time after it was posted, and its window may be gone by then, so
    // live is judged now. Requests with a heap record put it into a unique_ptr before any early
    // return, which frees it on every path.
    const uint16_t s = uint16_t(wParam);
    const bool live = isLive(s);
    switch (message) {
    case RequestMessage::CreateWindow: {
        std::unique_ptr<WindowRequest> r(reinterpret_cast<WindowRequest*>(lParam));
        if (s >= kWindowSlots) return 0;
        const HWND parent = r->parentSlot < kWindowSlots ? slots_[r->parentSlot].native.window : nullptr;
        if (!createNativeWindow(s, parent, r->x, r->y, r->width, r->height, r->dpi, r->flags, r->owner,
                                r->generation))
            return 0;
        if (!r->title.empty()) slots_[s].native.setTitle(r->title.c_str());
        const bool modal = parent && (r->flags & WindowFlags::Modal);
        // The record is freed before the modal loop, which may run for as long as the window is
        // open. What is still needed from it, the modal flag, was read above.
        r.reset();
        pushWindowCreate(s);
        // A modal window of a parent holds this thread until it is gone, as a system dialog does; the loop
        // shows it itself.
        if (modal) {
            runModalLoop(s, parent);
            return 0;
        }
        slots_[s].native.show(true);
        // WM_ERASEBKGND paints nothing, so the window gets a black surface until the application's
        // first frame.
        paintBlack(slots_[s].native.window);
        return 0;
    }
    case RequestMessage::DestroyWindow:
        // Here lParam is the window's generation itself, not a pointer to a record.
        serveDestroy(s, uint32_t(lParam));
        return 0;
    case RequestMessage::SetTitle: {
        std::unique_ptr<WindowRequest> r(reinterpret_cast<WindowRequest*>(lParam));
        if (s < kWindowSlots) slots_[s].native.setTitle(r->title.c_str());
        return 0;
    }
    case RequestMessage::SetPosition: {
        std::unique_ptr<WindowRequest> r(reinterpret_cast<WindowRequest*>(lParam));
        if (!live) return 0;
        const NativeWindow& n = slots_[s].native;
        // The request names the client area's corner, while SetWindowPos wants the frame's. With a
        // frame 8 wide at the left and 31 high at the top, a client corner of (100, 100) becomes
        // an outer one of (92, 69).
        RECT outer{r->x, r->y, r->x + n.clientWidth, r->y + n.clientHeight};
        AdjustWindowRectEx(&outer, n.style, FALSE, n.exStyle);
        SetWindowPos(n.window, nullptr, outer.left, outer.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        return 0;
    }
    case RequestMessage::SetSize: {
        if (!live) return 0;
        const NativeWindow& n = slots_[s].native;
        // The width is the low half and the height the high half, both unsigned: 1280 by 720 comes
        // as 0x02D00500.
        RECT outer{0, 0, LONG(lParam & 0xFFFF), LONG((lParam >> 16) & 0xFFFF)};
        AdjustWindowRectEx(&outer, n.style, FALSE, n.exStyle);
        SetWindowPos(n.window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        return 0;
    }
    case RequestMessage::ToggleFullscreen:
        if (live) slots_[s].native.toggleFullscreen();
        return 0;
    case RequestMessage::SetOpacity:
        if (live) slots_[s].native.setOpacity(uint8_t(lParam & 0xFF));
        return 0;
    case RequestMessage::SetWindowSettings: {
        std::unique_ptr<WindowRequest> r(reinterpret_cast<WindowRequest*>(lParam));
        if (r && s < kWindowSlots && slots_[s].native.window) applySettings(s, r->settings);
        return 0;
    }
    case RequestMessage::SetSizingCallback: {
        std::unique_ptr<WindowRequest> r(reinterpret_cast<WindowRequest*>(lParam));
        if (r && s < kWindowSlots && slots_[s].native.window) {
            slots_[s].native.sizingContext = r->sizingContext;
            slots_[s].native.sizingCallback = r->sizingCallback;
        }
        return 0;
    }
    case RequestMessage::SetMouseLock:
        // There is no check for a live slot here: setMouseLock takes a lock on a dead slot as a
        // release.
        setMouseLock(s, lParam != 0);
        return 0;
    case RequestMessage::WarpMouse:
        // The pointer doesn't move yet; setMouseLock uses the position when the lock is let go.
        // The halves are signed, so 0xFFFF is -1.
        pendingWarpX_ = int16_t(lParam & 0xFFFF);
        pendingWarpY_ = int16_t((lParam >> 16) & 0xFFFF);
        warpPending_ = 1;
        return 0;
    case RequestMessage::SetCursorShape:
        cursorShape_ = int32_t(lParam);
        // applyCursor prefers a handle to a shape, so a new shape must drop the old handle to be
        // seen. During a lock the choice is only kept, and applied on release.
        cursorHandle_ = nullptr;
        if (!lockWindow_) applyCursor();
        return 0;
    case RequestMessage::SetCursorHandle:
        cursorHandle_ = reinterpret_cast<HCURSOR>(lParam);
        if (cursorHandle_ && !lockWindow_) SetCursor(cursorHandle_);
        return 0;
    case RequestMessage::SetCursorVisible:
        cursorVisible_ = lParam ? 1 : 0;
        if (!lockWindow_) setCursorVisible(cursorVisible_);
        return 0;
    case RequestMessage::Activate:
        if (!live) return 0;
        BringWindowToTop(slots_[s].native.window);
        SetForegroundWindow(slots_[s].native.window);
        SetFocus(slots_[s].native.window);
        SetActiveWindow(slots_[s].native.window);
        return 0;
    case RequestMessage::Wake:
        // Wake concerns no window in particular and is addressed to slot 0.
        push(new Event(EventKind::Update, 0, slots_[0].generation));
        return 0;
    case RequestMessage::SetShowCommand: {
        // The range check also guards the table below, which has one entry for each command from
        // Hide to Maximized.
        if (!live || lParam > ShowCommand::Maximized || lParam < ShowCommand::Hide) return 0;
        HWND w = slots_[s].native.window;
        // Indexed by ShowCommand.
        static constexpr int kCommands[] = {SW_HIDE,          SW_SHOWNORMAL,      SW_SHOWNOACTIVATE,
                                            SW_SHOWMINIMIZED, SW_SHOWMINNOACTIVE, SW_SHOWMAXIMIZED};
        int command = kCommands[lParam];
        if (lParam == ShowCommand::NormalNoActivate && showState(s) != ShowState::Normal)
            command = SW_RESTORE;
        ShowWindow(w, command);
        return 0;
    }
    case RequestMessage::BeginResizeDrag:
    case RequestMessage::BeginMoveDrag:
        beginDrag(s, message, lParam);
        return 0;
    case RequestMessage::SetModal:
        setModal(s, lParam != 0);
        return 0;
    case RequestMessage::OpenFileDialog: {
        std::unique_ptr<WindowRequest> r(reinterpret_cast<WindowRequest*>(lParam));
        if (r) serveFileDialog(s, *r);
        return 0;
    }
    case RequestMessage::ShowMessageBox: {
        std::unique_ptr<WindowRequest> r(reinterpret_cast<WindowRequest*>(lParam));
        if (r) serveMessageBox(s, r->messageBox);
        return 0;
    }
    case RequestMessage::StartFileDrag: {
        std::unique_ptr<WindowRequest> r(reinterpret_cast<WindowRequest*>(lParam));
        if (r) serveFileDrag(r->paths);
        return 0;
    }
    default:
        return 0;
    }
}

void WindowBackend::applySettings(uint16_t s, const WindowSettingsRequest& settings) {
    NativeWindow& n = slots_[s].native;
    // Negative limits are stored as 0.
    n.minWidth = std::max(settings.minWidth, 0);
    n.minHeight = std::max(settings.minHeight, 0);
    n.maxWidth = std::max(settings.maxWidth, 0);
    n.maxHeight = std::max(settings.maxHeight, 0);
    // The style is read from the window itself, so bits set elsewhere survive the change.
    LONG_PTR exStyle = GetWindowLongPtrW(n.window, GWL_EXSTYLE);
    // Both bits together let mouse input through to whatever lies beneath, windows of other
    // programs included. Turning this off leaves the layered bit in place, so the window's opacity
    // stays in effect.
    if (settings.inputTransparent)
        exStyle |= WS_EX_LAYERED | WS_EX_TRANSPARENT;
    else
        exStyle &= ~LONG_PTR(WS_EX_TRANSPARENT);
    if (settings.activatable)
        exStyle &= ~LONG_PTR(WS_EX_NOACTIVATE);
    else
        exStyle |= WS_EX_NOACTIVATE;
    SetWindowLongPtrW(n.window, GWL_EXSTYLE, exStyle);
    // The copy must match the window: the position, size and resize code works out the frame from
    // it.
    n.exStyle = DWORD(exStyle);
    // A layered window shows nothing until its attributes are set: keep what it showed.
    if (exStyle & WS_EX_LAYERED) SetLayeredWindowAttributes(n.window, 0, n.alpha, LWA_ALPHA);
    // A child window's parent is not an owner: setting one would move it to another parent.
    if (n.child) return;
    if (settings.parentSlot == kNoSlot) {
        // For a top-level window this index sets the owner, despite its name; 0 leaves it without
        // one.
        SetWindowLongPtrW(n.window, GWLP_HWNDPARENT, 0);
        return;
    }
    // A slot without a window, or the window itself, leaves the present owner as it is.
    HWND owner = settings.parentSlot < kWindowSlots ? slots_[settings.parentSlot].native.window : nullptr;
    if (owner && owner != n.window)
        SetWindowLongPtrW(n.window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void WindowBackend::serveFileDialog(uint16_t s, const WindowRequest& request) {
    std::vector<std::string> paths;
    // A request for a window that is gone still completes, as a failure, so the toolkit stops waiting.
    const int32_t status = isLive(s)
                               ? platform::runFileDialog(slots_[s].native.window, request.fileDialog, paths)
                               : platform::FileDialogStatus::Failed;
    // The request number and kind go back with the result, so the application thread can match the
    // answer to its question.
    auto* e = make<FileDialogEvent>(s);
    e->result = status;
    e->dialogKind = request.fileDialog.kind;
    e->requestNumber = request.requestNumber;
    e->paths = std::move(paths);
    push(e);
}

void WindowBackend::serveMessageBox(uint16_t s, const MessageBoxRequest& request) {
    // Without a live slot the box is still shown, only without an owner window.
    const int32_t result = platform::runMessageBox(isLive(s) ? slots_[s].native.window : nullptr, request);
    auto* e = make<MessageBoxClosedEvent>(s == kNoSlot ? 0 : s);
    e->result = result;
    push(e);
}

void WindowBackend::serveFileDrag(const std::vector<jx::ImmutableString>& paths) {
    refreshChildPositions();
    // A file drag starts with the button held, and handleButton gave the capture to the pressed
    // window; that window is the source. With no such window there is nothing to drag from.
    const uint16_t source = findSlot(GetCapture());
    if (!isLive(source)) return;
    HWND window = slots_[source].native.window;
    platform::startFileDrag(slots_[source].native.dropTarget, paths);
    // The drag swallowed the button's release: the toolkit still needs it.
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    // Button 1 is the left one, as handleMessage numbers them; the release is reported where the
    // pointer is now.
    pushMouse(source, p.x, p.y, 1, false, false);
}

namespace window_proc {

WindowBackend* backendOf(void* owner) {
    return static_cast<WindowBackend*>(owner);
}

// The callbacks know only the window, so its slot is looked up, and a window without one is
// ignored. The paths are null for the phases that carry none, and are copied into the event since
// the list is the caller's.
void pushDrag(void* owner, HWND window, int32_t phase, const std::vector<std::string>* paths, POINT point) {
    WindowBackend* backend = backendOf(owner);
    const uint16_t s = backend ? backend->findSlot(window) : kNoSlot;
    if (s == kNoSlot) return;
    auto* e = backend->make<DragDropEvent>(s);
    e->phase = phase;
    e->x = point.x;
    e->y = point.y;
    if (paths) e->paths = *paths;
    backend->push(e);
}

// fill runs before the push, while the caller's locals that it refers to still exist. Once pushed,
// the event may already be in the application thread's hands and must not be written.
void pushTouchPad(void* owner, uint16_t s, int32_t phase, const std::function<void(TouchPadEvent&)>& fill) {
    WindowBackend* backend = backendOf(owner);
    if (!backend || s == kNoSlot) return;
    auto* e = backend->make<TouchPadEvent>(s);
    e->phase = phase;
    fill(*e);
    backend->push(e);
}

} // namespace window_proc

void WindowBackend::installPlatformCallbacks() {
    using window_proc::pushDrag;
    using window_proc::pushTouchPad;
    // The lambdas capture nothing; each call brings its backend as owner.
    platform::DropTargetCallbacks drops;
    drops.enter = [](void* owner, HWND w, const std::vector<std::string>& paths, POINT p) {
        pushDrag(owner, w, DragPhase::Enter, &paths, p);
    };
    drops.over = [](void* owner, HWND w, POINT p) { pushDrag(owner, w, DragPhase::Over, nullptr, p); };
    // A leave has no position, so its event says (0, 0).
    drops.leave = [](void* owner, HWND w) { pushDrag(owner, w, DragPhase::Leave, nullptr, POINT{}); };
    drops.drop = [](void* owner, HWND w, const std::vector<std::string>& paths, POINT p) {
        pushDrag(owner, w, DragPhase::Drop, &paths, p);
    };
    platform::setDropTargetCallbacks(drops);

    platform::TouchPadReports reports;
    reports.panBegin = [](void* owner, uint16_t s, void*, int32_t x, int32_t y) {
        pushTouchPad(owner, s, TouchPadPhase::PanBegin, [&](TouchPadEvent& e) {
            e.x = x;
            e.y = y;
            e.modifiers = currentModifiers();
        });
    };
    // Updates carry the step they were given, not a position; the modifiers are read afresh each
    // time, so a key pressed during the gesture counts.
    reports.panUpdate = [](void* owner, uint16_t s, void*, int32_t dx, int32_t dy) {
        pushTouchPad(owner, s, TouchPadPhase::PanUpdate, [&](TouchPadEvent& e) {
            e.dx = dx;
            e.dy = dy;
            e.modifiers = currentModifiers();
        });
    };
    reports.panEnd = [](void* owner, uint16_t s, void*) {
        pushTouchPad(owner, s, TouchPadPhase::PanEnd, [](TouchPadEvent&) {});
    };
    reports.zoomBegin = [](void* owner, uint16_t s, void*, int32_t x, int32_t y) {
        pushTouchPad(owner, s, TouchPadPhase::ZoomBegin, [&](TouchPadEvent& e) {
            e.x = x;
            e.y = y;
        });
    };
    reports.zoomUpdate = [](void* owner, uint16_t s, void*, float factor, float xRatio, float yRatio) {
        pushTouchPad(owner, s, TouchPadPhase::ZoomUpdate, [&](TouchPadEvent& e) {
            e.zoom = factor;
            e.zoomX = xRatio;
            e.zoomY = yRatio;
        });
    };
    reports.zoomEnd = [](void* owner, uint16_t s, void*) {
        pushTouchPad(owner, s, TouchPadPhase::ZoomEnd, [](TouchPadEvent&) {});
    };
    reports.contactAfterGesture = [](void* owner, uint16_t s, void*, int32_t x, int32_t y) {
        pushTouchPad(owner, s, TouchPadPhase::ContactAfterGesture, [&](TouchPadEvent& e) {
            e.x = x;
            e.y = y;
        });
    };
    platform::setTouchPadReports(reports);
}

// Order matters throughout: tell the application thread, wait until it has let go of the owner,
// hand capture and activation on, and only then reset the slot.
void WindowBackend::serveDestroy(uint16_t s, uint32_t generation) {
    if (s >= kWindowSlots) return;
    WindowSlot& slot = slots_[s];
    // The slot was given back and taken again before this request came: the window is already gone.
    if (slot.generation != generation || !slot.native.window) return;
    auto* destroy = make<WindowDestroyEvent>(s);
    destroy->owner = slot.owner;
    push(destroy);
    // The application thread may still be using the window for its owner, so the window has to
    // exist until the release has come.
    waitForRelease(s);
    HWND window = slot.native.window;
    // These are read now because nothing can be asked of the window after resetSlot.
    const HWND main = mainWindow();
    const HWND active = GetActiveWindow();
    const HWND ownerWindow = GetWindow(window, GW_OWNER);
    // A window closed in the middle of a press passes the capture to its owner, which then gets
    // the rest of the motion and the release.
    if (GetCapture() == window && ownerWindow && IsWindow(ownerWindow)) {
        ReleaseCapture();
        SetCapture(ownerWindow);
    }
    if (lockWindow_ == window) lockWindow_ = nullptr;
    // This must precede resetSlot: setModal ignores a slot that isn't live, and the other windows
    // would stay disabled.
    if (modalWindow_ == window) setModal(s, false);
    resetSlot(s);
    if (active == window && ownerWindow && IsWindow(ownerWindow)) SetActiveWindow(ownerWindow);
    // The main window receives all requests, so its end is the application's end; Quit comes after
    // the window's own destroy event.
    if (window == main) push(new Event(EventKind::Quit, kNoSlot));
}

void WindowBackend::beginDrag(uint16_t s, UINT message, LPARAM offsets) {
    refreshChildPositions();
    // An earlier drag ends first, so at most one is under way, and a request for a dead slot
    // merely stops it.
    moveDragWindow_ = resizeDragWindow_ = nullptr;
    if (!isLive(s)) return;
    HWND window = slots_[s].native.window;
    if (GetCapture() != window) SetCapture(window);
    (message == RequestMessage::BeginResizeDrag ? resizeDragWindow_ : moveDragWindow_) = window;
    // The halves are signed: 0xFFFB is -5, for a pointer left of the point it is measured from.
    dragOffsetX_ = int16_t(offsets & 0xFFFF);
    dragOffsetY_ = int16_t((offsets >> 16) & 0xFFFF);
}

// Locking hides the pointer and holds it at the window's centre while handlePointerMotion adds up
// its steps. Releasing puts it back and restores the cursor.
void WindowBackend::setMouseLock(uint16_t s, bool on) {
    HWND wanted = (on && isLive(s)) ? slots_[s].native.window : nullptr;
    if (wanted == lockWindow_) return;
    HWND previous = lockWindow_;
    lockWindow_ = wanted;
    if (wanted) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(wanted, &p);
        // The virtual position starts where the pointer was, so the reported position doesn't jump
        // when the pointer goes to the centre.
        virtualX_ = lockStartX_ = p.x;
        virtualY_ = lockStartY_ = p.y;
        lockCenterX_ = slots_[s].native.clientWidth / 2;
        lockCenterY_ = slots_[s].native.clientHeight / 2;
        // ShowCursor counts its calls, so cursorShown_ records the one hide that must later be
        // matched by one show.
        if (cursorShown_) {
            ShowCursor(FALSE);
            SetCursor(nullptr);
            cursorShown_ = 0;
        }
        POINT centre{lockCenterX_, lockCenterY_};
        ClientToScreen(wanted, &centre);
        SetCursorPos(centre.x, centre.y);
        return;
    }
    // A position asked for by WarpMouse wins over the place where the lock began. Both are client
    // coordinates, and the request is used up either way.
    POINT back = warpPending_ ? POINT{pendingWarpX_, pendingWarpY_} : POINT{lockStartX_, lockStartY_};
    warpPending_ = 0;
    if (previous && IsWindow(previous)) {
        ClientToScreen(previous, &back);
        SetCursorPos(back.x, back.y);
    }
    // applyCursor then picks the handle or shape chosen during the lock, or none if cursorVisible_
    // was turned off.
    if (!cursorShown_) {
        ShowCursor(TRUE);
        cursorShown_ = 1;
        applyCursor();
    }
}

void WindowBackend::runModalLoop(uint16_t s, HWND parent) {
    HWND window = slots_[s].native.window;
    if (!window) return;
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(parent));
    // The list is a local, not a member, since it must outlive this backend. It holds only windows
    // that were enabled, so a modal window opened from another gives back just what it took
    // itself.
    std::vector<HWND> disabled = disableOtherWindows(window);
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    SetFocus(window);

    // The generation tells this window's destroy request from one meant for an earlier window in
    // the same slot.
    const uint32_t generation = slots_[s].generation;
    bool quit = false;
    WPARAM exitCode = 0;
    MSG msg;
    // The host's own messages are served here too, and one of them may end this backend (its last window
    // closed while the request to destroy this one waits): its members are then not touched again.
    while (windowBackend() == this && IsWindow(window) && slots_[s].native.window == window) {
        // The null filter takes messages for every window of the thread. The answer is -1 on an
        // error and 0 for WM_QUIT.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            quit = true;
            exitCode = msg.wParam;
            break;
        }
        // The others are enabled before the window goes, or the system would activate another program's
        // window instead of the owner.
        if (msg.message == RequestMessage::DestroyWindow && uint16_t(msg.wParam) == s &&
            uint32_t(msg.lParam) == generation)
            window_proc::enableAgain(disabled);
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // This covers the other ways out, a quit, an error or a window destroyed by its host; after a
    // normal destroy the list is already empty.
    window_proc::enableAgain(disabled);
    // The quit message was used up here. Posted again with its exit code, it ends each outer loop
    // in turn.
    if (quit) PostQuitMessage(int(exitCode));
}

std::vector<HWND> WindowBackend::disableOtherWindows(HWND window) {
    std::vector<HWND> disabled;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (uint16_t p = 0; p < count_; ++p) {
        HWND other = slots_[dense_[p]].native.window;
        // A window that is already disabled is left off the list, so it stays disabled when the
        // others are enabled again.
        if (!other || other == window || !IsWindow(other) || !IsWindowEnabled(other)) continue;
        EnableWindow(other, FALSE);
        disabled.push_back(other);
    }
    return disabled;
}

// The modal state without a loop of its own: the windows are disabled here and enabled by a later
// call, or by serveDestroy if the window goes first.
void WindowBackend::setModal(uint16_t s, bool on) {
    if (!isLive(s)) return;
    HWND window = slots_[s].native.window;
    if (on) {
        // A repeated request would find the others already disabled and replace the list with an
        // empty one, and nothing would enable them again.
        if (window == modalWindow_) return;
        modalWindow_ = window;
        disabledByModal_ = disableOtherWindows(window);
        return;
    }
    if (window != modalWindow_) return;
    window_proc::enableAgain(disabledByModal_);
    modalWindow_ = nullptr;
}

// The order of precedence is hidden, then the application's own handle, then the shape, which
// becomes a built-in image, a system cursor or nothing.
void WindowBackend::applyCursor() {
    if (!cursorVisible_) {
        SetCursor(nullptr);
        return;
    }
    if (cursorHandle_) {
        SetCursor(cursorHandle_);
        return;
    }
    const CursorChoice choice =
        chooseCursor(cursorShape_, [this](int32_t shape) { return imageCursor(shape) != nullptr; });
    if (choice.kind == CursorChoice::Kind::Image) {
        SetCursor(imageCursor(choice.imageShape));
        return;
    }
    if (choice.kind != CursorChoice::Kind::System) {
        SetCursor(nullptr);
        return;
    }
    // System cursors loaded this way are shared, so the handle is not destroyed.
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(choice.systemCursor)));
}

void WindowBackend::setCursorVisible(bool visible) {
    // ShowCursor keeps a count: two hides would need two shows, so a call that changes nothing
    // must not reach it.
    if (uint8_t(visible) == cursorShown_) return;
    cursorShown_ = visible ? 1 : 0;
    ShowCursor(visible ? TRUE : FALSE);
    if (visible)
        applyCursor();
    else
        SetCursor(nullptr);
}

} // namespace qz::detached
