// The window-thread backend: the slot pool, the first and later hosted windows, the application thread's
// start and end, the release waits, the posting side of the requests and the platform services.
#include "qz/platform/win32/WindowBackendWin32.h"

#include "qz/base/Logger.h"
#include "qz/core/Clipboard.h"
#include "qz/core/PlatformRequests.h"
#include "qz/core/Viewport.h"
#include "qz/graphics/gpu/RendererDX11.h"
#include "qz/platform/BackendDetached.h"
#include "qz/platform/ClipboardBitmap.h"
#include "qz/platform/KeyCodes.h"
#include "qz/platform/win32/ColorSchemeWin32.h"

#include "jx/Utf16.h"

#include <ole2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace qz::detached {

namespace window_backend {

// Set by the constructor and cleared first thing in the destructor. The window procedure and
// platform::monitorOfSlot reach the backend through it, so both must cope with null outside the
// backend's lifetime.
WindowBackend* gBackend = nullptr;

// The default application main, run on the application thread. The lambda creates the renderer
// together with its device, so whoever calls it gets one that is ready. The result of run()
// becomes the result of the thread.
int32_t runToolkit(WindowBackend* backend, int32_t argc, char** argv, const WindowStartInfo& info) {
    BackendDetached app(backend, backend, [] {
        auto renderer = std::make_unique<RendererDX11>();
        renderer->createDevice();
        return std::unique_ptr<RendererI>(std::move(renderer));
    });
    return app.run(argc, argv, info);
}

// Read on the application thread when it starts, so a replacement has to be set before
// startFirstWindow. It never becomes null, as setApplicationMain turns null into the default.
ApplicationMain gApplicationMain = &runToolkit;
CursorImageSource gCursorImageSource = nullptr;
GetPointerInfoFunction gGetPointerInfo = nullptr;

// Looks the function up at run time, so a system whose user32 lacks it yields null instead of
// failing to load the program. GetModuleHandleW takes no reference, so there is nothing to free.
// The step through void (*)() keeps compilers from warning about a cast between unlike function
// types.
GetPointerInfoFunction systemGetPointerInfo() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return nullptr;
    return reinterpret_cast<GetPointerInfoFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetPointerInfo")));
}

// Packs two values into one LPARAM-sized word, the first in the low 16 bits. The casts to uint16_t
// keep a negative low value from spilling into the high half: (-1, 2) becomes 0x0002FFFF. Only the
// low 16 bits of each value survive, so 70000 arrives as 4464.
int32_t packPair(int32_t low, int32_t high) {
    return int32_t((uint32_t(uint16_t(low))) | (uint32_t(uint16_t(high)) << 16));
}

} // namespace window_backend

void setApplicationMain(ApplicationMain main) {
    window_backend::gApplicationMain = main ? main : &window_backend::runToolkit;
}

// Takes effect for the next backend constructed, as the constructor copies the pointer. Null goes
// back to the lookup in user32.
void setGetPointerInfo(GetPointerInfoFunction function) {
    window_backend::gGetPointerInfo = function;
}

// Null goes back to cursorImage(). Shapes the backend has already tried keep their cached cursor.
void setCursorImageSource(CursorImageSource source) {
    window_backend::gCursorImageSource = source;
}

// Loads a shape's cursor on first use and caches it. The backend owns the handle and destroys it
// in its destructor, so callers must not. Null means that the shape is out of range or has no
// usable image.
HCURSOR WindowBackend::imageCursor(int32_t shape) {
    if (shape < 0 || shape >= kCursorShapeCount) return nullptr;
    if (!imageCursorTried_[shape]) {
        // Marked before loading, so a shape without an image is not looked up again on each call.
        imageCursorTried_[shape] = 1;
        const CursorImage image = window_backend::gCursorImageSource
                                      ? window_backend::gCursorImageSource(shape)
                                      : cursorImage(shape);
        if (image.bytes) imageCursors_[shape] = platform::cursorFromResource(image.bytes, image.size);
    }
    return imageCursors_[shape];
}

WindowBackend* windowBackend() {
    return window_backend::gBackend;
}

int applicationThreadEntry(jx::Thread*, void* user) {
    auto* backend = static_cast<WindowBackend*>(user);
    // A copy, made without the lock: startFirstWindow fills startInfo_, arguments_ and argv_
    // before it starts this thread.
    const WindowStartInfo info = backend->startInfo_;
    const int32_t result = window_backend::gApplicationMain(backend, int32_t(backend->argv_.size()),
                                                            backend->argv_.data(), info);
    // Set only after the application main has returned. The event is manual-reset and so stays set
    // for each later check in waitForRelease, applicationThreadEnded and stopApplicationThread.
    SetEvent(backend->applicationEnded_);
    return result;
}

WindowBackend::WindowBackend()
    : releaseSignal_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      applicationEnded_(CreateEventW(nullptr, TRUE, FALSE, nullptr)), windowThreadId_(GetCurrentThreadId()) {
    // The constructing thread becomes the window thread, as its id has just been stored. Of the
    // two events, releaseSignal_ resets itself after waking one wait, while applicationEnded_
    // stays set until startFirstWindow resets it.
    window_backend::gBackend = this;
    getPointerInfo_ = window_backend::gGetPointerInfo ? window_backend::gGetPointerInfo
                                                      : window_backend::systemGetPointerInfo();
    // dense_ holds a permutation of all slots: the first count_ entries are in use, the rest are
    // free. sparse_ gives a used slot's position in dense_, or kNoSlot for a free one. takeSlot
    // and giveSlotBack keep both in step.
    for (uint16_t s = 0; s < kWindowSlots; ++s) {
        dense_[s] = s;
        sparse_[s] = kNoSlot;
    }
}

WindowBackend::~WindowBackend() {
    // Cleared before the windows go, so that messages sent while they are destroyed reach
    // DefWindowProcW and not a backend that is being taken apart. The application thread must have
    // ended by now, since it signals handles that are closed below.
    window_backend::gBackend = nullptr;
    for (WindowSlot& s : slots_)
        s.native.destroy();
    if (threadInitialised_) platform::TouchPadManipulator::releaseTouchPadInput();
    for (HCURSOR& cursor : imageCursors_) {
        if (cursor) DestroyCursor(cursor);
        cursor = nullptr;
    }
    // Comes after the windows are destroyed, as Windows refuses to unregister a class that still
    // has windows.
    unregisterWindowClasses();
    // Undone in the reverse order of initialiseThread, and only where the initialisation
    // succeeded, since each successful call needs exactly one matching uninitialise on the same
    // thread.
    if (oleInitialized_) OleUninitialize();
    if (comInitialized_) CoUninitialize();
    CloseHandle(releaseSignal_);
    CloseHandle(applicationEnded_);
}

// --- Slot pool.

SlotTicket WindowBackend::takeSlot() {
    // The lock is recursive because requestCreateWindow calls this while already holding it. When
    // all slots are taken the empty ticket comes back, which callers recognise by its slot being
    // kNoSlot.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (count_ >= kWindowSlots) return {};
    // The entry just past the used ones is the first free slot. Raising its generation tells this
    // use apart from earlier ones, so a message about a former window in the slot can be
    // recognised as stale.
    const uint16_t s = dense_[count_];
    sparse_[s] = count_;
    ++count_;
    return {s, ++generations_[s]};
}

// Frees a slot in constant time by swapping it with the last used one. With slots 0, 1, 2 in use,
// giving back 0 puts 2 at position 0 and 0 at position 2, so dense_ starts 2, 1, 0 with count_ 2
// and slot 0 is the next one taken. A slot that is already free is ignored.
void WindowBackend::giveSlotBack(uint16_t s) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (s >= kWindowSlots || sparse_[s] == kNoSlot) return;
    const uint16_t p = sparse_[s];
    const uint16_t last = dense_[count_ - 1];
    --count_;
    dense_[count_] = s;
    sparse_[last] = p;
    dense_[p] = last;
    // Must be the last write: when s is itself the last used slot, sparse_[last] above has just
    // marked it as used again.
    sparse_[s] = kNoSlot;
}

int32_t WindowBackend::slotsInUse() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return count_;
}

uint16_t WindowBackend::findSlot(HWND window) {
    // Without this test null would match a slot that is taken but whose window has not been
    // created yet.
    if (!window) return kNoSlot;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only slots in use are searched. After requestDestroyWindow a window is no longer found here,
    // even while it still exists.
    for (uint16_t p = 0; p < count_; ++p)
        if (slots_[dense_[p]].native.window == window) return dense_[p];
    return kNoSlot;
}

HWND WindowBackend::mainWindow() {
    // Both the window thread and the posting side change mainWindow_, so it is read under the
    // lock.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return mainWindow_;
}

// Fullscreen is tested first and so wins over minimized. A slot without a window counts as normal.
int32_t WindowBackend::showState(uint16_t s) {
    if (s >= kWindowSlots || !slots_[s].native.window) return ShowState::Normal;
    if (slots_[s].native.fullscreen) return ShowState::Fullscreen;
    if (IsIconic(slots_[s].native.window)) return ShowState::Minimized;
    return IsZoomed(slots_[s].native.window) ? ShowState::Maximized : ShowState::Normal;
}

// Takes ownership of the event: it is either deleted here or handed to the queue, so the caller
// must not touch it afterwards.
void WindowBackend::push(Event* event) {
    // Only the events that speak for no window may come without a slot.
    if (event->slot == kNoSlot && event->kind != EventKind::Quit &&
        event->kind != EventKind::ColorSchemeChanged) {
        delete event;
        return;
    }
    events_->push(event);
}

// --- Start-up and hosted windows.

bool WindowBackend::initialiseThread(HWND parent) {
    // A host thread already in a multithreaded apartment refuses both: the editor then has no drop targets.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // SUCCEEDED also accepts S_FALSE, which COM returns when the thread was already initialised.
    // That case needs its matching CoUninitialize too.
    comInitialized_ = SUCCEEDED(com);
    oleInitialized_ = SUCCEEDED(OleInitialize(nullptr));
    // DPI awareness is changed only for a window without a parent. With one, the setting belongs
    // to the host and stays as it is.
    if (!parent) platform::setDpiAwareness();
    installPlatformCallbacks();
    platform::TouchPadManipulator::initTouchPadInput();
    // The procedure finds the backend through the global on each message, since a lambda passed as
    // a plain function pointer can capture nothing.
    return registerWindowClasses([](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        WindowBackend* backend = windowBackend();
        return backend ? backend->handleMessage(window, message, wParam, lParam)
                       : DefWindowProcW(window, message, wParam, lParam);
    });
}

bool WindowBackend::createNativeWindow(uint16_t s, HWND parent, int32_t x, int32_t y, int32_t width,
                                       int32_t height, int32_t dpi, uint32_t flags, void* owner,
                                       uint32_t generation) {
    WindowSlot& slot = slots_[s];
    // Stored before create(), because Windows sends messages to the window procedure while the
    // window is still being made.
    slot.generation = generation;
    slot.native.create(this, s, x, y, width, height, dpi, nativeFlagsOf(flags), parent);
    if (!slot.native.window) return false;
    // The reported values start from what the window actually got, which may differ from what was
    // asked for. pushWindowCreate sends the same values to the application.
    slot.reportedWidth = slot.native.clientWidth;
    slot.reportedHeight = slot.native.clientHeight;
    slot.reportedX = slot.native.clientX;
    slot.reportedY = slot.native.clientY;
    slot.owner = owner;
    slot.flags = flags;
    // Popups and transparent windows take no drops; without OLE no window does.
    constexpr uint32_t kNoDrops = ViewportFlags::PopupWindow | ViewportFlags::Transparency;
    // The test uses native.flags, the form nativeFlagsOf produced, as kNoDrops is built from
    // ViewportFlags. slot.flags keeps the flags as they were requested.
    if (oleInitialized_ && !(slot.native.flags & kNoDrops)) {
        slot.native.dropTarget.owner = this;
        slot.native.dropTarget.registerFor(slot.native.window);
    }
    return true;
}

// Tells the application thread about a window, so it has to follow a successful
// createNativeWindow. The event carries a snapshot of the slot, which spares the receiver from
// reading the slot for it.
void WindowBackend::pushWindowCreate(uint16_t s) {
    WindowSlot& slot = slots_[s];
    slot.createSent = 1;
    auto* e = make<WindowCreateEvent>(s);
    WindowState& state = e->state;
    state.slot = s;
    state.width = state.framebufferWidth = slot.native.clientWidth;
    state.height = state.framebufferHeight = slot.native.clientHeight;
    state.x = slot.native.clientX;
    state.y = slot.native.clientY;
    state.dpi = int32_t(slot.native.dpi);
    // The style bit is read instead of calling IsWindowVisible, which also wants every parent to
    // be visible and would report a child in a hidden host as hidden.
    state.visible = slot.reportedVisible =
        (GetWindowLongW(slot.native.window, GWL_STYLE) & WS_VISIBLE) ? 1 : 0;
    state.nativeWindow = slot.native.window;
    state.owner = slot.owner;
    for (int i = 0; i < 4; ++i)
        e->frameMetrics[i] = slot.native.insets[i];
    e->frameMode = slot.native.frameMode;
    push(e);
}

// Draws at once through GetDC without waiting for WM_PAINT, so the window is black until something
// else draws into it. The brush is a stock object and must not be deleted.
void WindowBackend::paintBlack(HWND window) {
    HDC dc = GetDC(window);
    if (!dc) return;
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(window, dc);
}

bool WindowBackend::createHostedWindow(const SlotTicket& ticket, HWND parent, int32_t width, int32_t height,
                                       void* owner) {
    // Requests and native windows mark "not given" with different constants. This translates one
    // into the other and passes any other value through.
    auto given = [](int32_t v) { return v == kUnsetRequestValue ? kUnsetPosition : v; };
    if (createNativeWindow(ticket.slot, parent, kUnsetPosition, kUnsetPosition, given(width), given(height),
                           96, parent ? WindowFlags::Child : 0, owner, ticket.generation))
        return true;
    // The slot of a window that could not be made is free again.
    giveSlotBack(ticket.slot);
    return false;
}

// Runs on the window thread. The thread is initialised once, and a failed attempt is retried by
// the next call. The order matters: window, main window, arguments and start info must all be in
// place before the application thread starts, as it reads them without a lock.
HWND WindowBackend::startFirstWindow(HWND parent, int32_t argc, char** argv, int32_t width, int32_t height,
                                     void* owner) {
    if (!threadInitialised_) {
        if (!initialiseThread(parent)) return nullptr;
        threadInitialised_ = 1;
    }
    const SlotTicket ticket = takeSlot();
    if (ticket.slot == kNoSlot) return nullptr;
    started_ = 1;
    if (!createHostedWindow(ticket, parent, width, height, owner)) {
        started_ = 0;
        return nullptr;
    }
    WindowSlot& slot = slots_[ticket.slot];
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        mainWindow_ = slot.native.window;
    }
    // Shown before the application thread hears of it: under wine a window's GL drawable changes when it
    // is first mapped, and a swap chain made on the old one meanwhile fails in the X server.
    ShowWindow(slot.native.window, SW_SHOWNORMAL);
    paintBlack(slot.native.window);
    // A null argv gives no arguments, a null entry becomes an empty string, and an empty list gets
    // one empty string, so the application main can rely on argv[0].
    arguments_.clear();
    for (int32_t i = 0; argv && i < argc; ++i)
        arguments_.emplace_back(argv[i] ? argv[i] : "");
    if (arguments_.empty()) arguments_.emplace_back();
    // The pointers are collected in a second pass, because arguments_ may move its strings while
    // it grows, and short strings keep their text inside the object. No null entry closes argv_,
    // so readers must go by the count.
    argv_.clear();
    for (std::string& a : arguments_)
        argv_.push_back(a.data());
    startInfo_.width = startInfo_.framebufferWidth = slot.native.clientWidth;
    startInfo_.height = startInfo_.framebufferHeight = slot.native.clientHeight;
    startInfo_.dpi = int32_t(slot.native.dpi);
    startInfo_.x = slot.native.clientX;
    startInfo_.y = slot.native.clientY;
    startInfo_.contextParameter = owner;
    startInfo_.nativeWindow = slot.native.window;
    startInfo_.generation = ticket.generation;
    // The event is still set if an earlier application thread ended, and the new one would then
    // count as ended at once. Resetting after start() would be wrong too: it could wipe out the
    // signal of a thread that ends quickly.
    ResetEvent(applicationEnded_);
    applicationThread_.start(&applicationThreadEntry, this, 0, "qz application");
    pushWindowCreate(ticket.slot);
    return slot.native.window;
}

// Adds a window to a backend that startFirstWindow has already set up: it initialises nothing and
// starts no thread. On failure createHostedWindow has already returned the slot.
HWND WindowBackend::openWindow(HWND parent, int32_t width, int32_t height, void* owner) {
    const SlotTicket ticket = takeSlot();
    if (ticket.slot == kNoSlot) return nullptr;
    if (!createHostedWindow(ticket, parent, width, height, owner)) return nullptr;
    HWND window = slots_[ticket.slot].native.window;
    {
        // The main window receives the requests: a window opened while none is left takes its place.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!mainWindow_ || !IsWindow(mainWindow_)) mainWindow_ = window;
    }
    // Shown first, as in startFirstWindow.
    ShowWindow(window, SW_SHOWNORMAL);
    paintBlack(window);
    pushWindowCreate(ticket.slot);
    return window;
}

// Tells the application thread, waits until it lets go of the window, and only then destroys it
// and frees the slot. Destroying first would pull the window away from under a renderer still
// using it.
void WindowBackend::closeWindowByHandle(HWND window) {
    const uint16_t s = findSlot(window);
    if (s == kNoSlot) return;
    auto* destroy = make<WindowDestroyEvent>(s);
    destroy->owner = slots_[s].owner;
    push(destroy);
    // The lock must not be held here: pushRelease on the application thread needs it to deliver
    // the very release being waited for.
    waitForRelease(s);
    resetSlot(s);
    giveSlotBack(s);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (mainWindow_ != window) return;
    // Requests go on reaching a live window: the lowest slot still open becomes the main window.
    mainWindow_ = nullptr;
    // The closed slot is skipped, as giveSlotBack has already cleared its sparse_ entry. If no
    // window is left, mainWindow_ stays null and post() fails until openWindow supplies a new one.
    for (uint16_t other = 0; other < kWindowSlots; ++other) {
        if (sparse_[other] != kNoSlot && slots_[other].native.window) {
            mainWindow_ = slots_[other].native.window;
            break;
        }
    }
}

// Clears what belonged to the window but leaves the generation alone, which must go on rising
// across uses of the slot. The drag handles are compared before destroy(), while the slot still
// knows its window.
void WindowBackend::resetSlot(uint16_t s) {
    WindowSlot& slot = slots_[s];
    // The handle may come back for another window: a drag must not follow it there.
    if (moveDragWindow_ == slot.native.window) moveDragWindow_ = nullptr;
    if (resizeDragWindow_ == slot.native.window) resizeDragWindow_ = nullptr;
    slot.native.destroy();
    slot.owner = nullptr;
    slot.reportedWidth = slot.reportedHeight = slot.reportedX = slot.reportedY = 0;
    slot.reportedVisible = 0;
    slot.flags = 0;
    slot.createSent = 0;
    slot.leaveTracked = 0;
    // Otherwise the first half of a surrogate pair from the old window could be joined to text
    // typed into the next one.
    pendingHighSurrogate_[s] = 0;
}

// --- Releases.

void WindowBackend::clearOwner(uint16_t s, void* owner) {
    // The owner is compared so that a late release does nothing once the slot belongs to someone
    // else.
    if (s < kWindowSlots && slots_[s].owner == owner) slots_[s].owner = nullptr;
}

void WindowBackend::takeRelease(WindowRelease* release) {
    clearOwner(release->slot, release->owner);
    delete release;
}

// Blocks the window thread until the slot's owner is cleared by a release, the application thread
// has ended, or 2 seconds have passed. A slot without an owner is not waited for.
void WindowBackend::waitForRelease(uint16_t s) {
    constexpr auto kLimit = std::chrono::seconds(2);
    void* const owner = slots_[s].owner;
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (owner && slots_[s].owner == owner && applicationThread_.isAttached()) {
        // The queue is emptied before each wait, because two releases signalled in quick
        // succession set the auto-reset event only once. A release for another slot is applied to
        // that slot and the wait goes on.
        if (WindowRelease* release = releases_->pop(kNoSlot, 0)) {
            takeRelease(release);
            continue;
        }
        // A release queued just before the thread ended may have been missed by the pop above. The
        // loop at the end of the method picks it up.
        if (WaitForSingleObject(applicationEnded_, 0) == WAIT_OBJECT_0) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            currentLogger()->logFormat(LogLevel::Warning, LogPosition{},
                                       "the application thread did not release window slot %u within 2 s",
                                       unsigned(s));
            break;
        }
        // A DXGI call on the application thread may send this thread a message: keep serving sent messages.
        const HANDLE handles[] = {releaseSignal_, applicationEnded_};
        if (MsgWaitForMultipleObjectsEx(2, handles, DWORD(left.count()), QS_SENDMESSAGE, 0) ==
            WAIT_OBJECT_0 + 2) {
            // Results 0 and 1 are the two handles, 2 means that a sent message is waiting.
            // PeekMessageW delivers sent messages as a side effect, and PM_NOREMOVE leaves posted
            // ones in the queue, so its result does not matter.
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    }
    while (WindowRelease* release = releases_->pop(kNoSlot, 0))
        takeRelease(release);
}

void WindowBackend::pushRelease(uint16_t s, void* owner) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Queued before the signal, so that a window thread woken by it finds the release.
        releases_->push(new WindowRelease{s, owner});
    }
    SetEvent(releaseSignal_);
}

// Also true before the first start and after the join, when no thread is attached.
bool WindowBackend::applicationThreadEnded() const {
    return !applicationThread_.isAttached() || WaitForSingleObject(applicationEnded_, 0) == WAIT_OBJECT_0;
}

// Asks the application thread to quit and waits up to timeoutMs while serving sent messages,
// without which a thread blocked in a SendMessage to this one could never end. False means that it
// is still attached: started_ stays set and the caller may try again.
bool WindowBackend::stopApplicationThread(int32_t timeoutMs) {
    if (!applicationThread_.isAttached()) {
        started_ = 0;
        return true;
    }
    if (!applicationThreadEnded()) push(new Event(EventKind::Quit, kNoSlot));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out afresh each round, so a stream of messages cannot extend the
        // deadline. It is held at 0 because a negative count cast to DWORD would become a huge
        // wait: -5 would turn into 4294967291 ms.
        const DWORD wait = MsgWaitForMultipleObjectsEx(
            1, &applicationEnded_, DWORD(left.count() > 0 ? left.count() : 0), QS_SENDMESSAGE, 0);
        if (wait == WAIT_OBJECT_0) break;
        // Anything but the event or a message ends the wait here, which covers a failed wait as
        // well as a timeout.
        if (wait != WAIT_OBJECT_0 + 1) {
            currentLogger()->logFormat(LogLevel::Warning, LogPosition{},
                                       "the application thread did not end within %d ms", int(timeoutMs));
            return false;
        }
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    applicationThread_.join();
    started_ = 0;
    // Releases of windows the application thread let go of on its way out.
    while (WindowRelease* release = releases_->pop(kNoSlot, 0))
        takeRelease(release);
    return true;
}

// --- Posting (application thread).

bool WindowBackend::post(UINT message, uint16_t s, LPARAM value) {
    // Every request goes to the main window, whichever slot it is about: the slot travels in
    // wParam. On false nothing was queued, so a WindowRequest passed as the value still belongs to
    // the caller, who must delete it.
    HWND target = mainWindow();
    return target && PostMessageW(target, message, WPARAM(s), value);
}

// Reserves the slot at once and leaves making the window to the window thread. Until that happens
// the slot counts as in use although its native.window is null. Holding the lock throughout keeps
// mainWindow_ from changing between the check and the post.
SlotTicket WindowBackend::requestCreateWindow(const CreateWindowRequest& request) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!mainWindow_) return {};
    const SlotTicket ticket = takeSlot();
    if (ticket.slot == kNoSlot) return {};
    auto* r = new WindowRequest;
    r->x = request.x;
    r->y = request.y;
    r->width = request.width;
    r->height = request.height;
    r->dpi = request.dpi;
    r->flags = request.flags;
    r->owner = request.owner;
    r->parentSlot = request.parentSlot;
    r->generation = ticket.generation;
    r->title = request.title;
    if (!post(RequestMessage::CreateWindow, ticket.slot, reinterpret_cast<LPARAM>(r))) {
        delete r;
        giveSlotBack(ticket.slot);
        return {};
    }
    return ticket;
}

void WindowBackend::requestDestroyWindow(uint16_t s) {
    if (s >= kWindowSlots) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (sparse_[s] == kNoSlot) return;
    // If the main window itself is to go, another one takes over before the post. Messages still
    // queued for a window are lost with it, so later requests need a target that stays.
    if (slots_[s].native.window == mainWindow_ && count_ > 1) {
        for (uint16_t other = 0; other < kWindowSlots; ++other) {
            if (other != s && sparse_[other] != kNoSlot && slots_[other].native.window) {
                mainWindow_ = slots_[other].native.window;
                break;
            }
        }
    }
    // The generation goes along, so that the window thread destroys this window, not a later one in the slot.
    post(RequestMessage::DestroyWindow, s, LPARAM(generations_[s]));
    // The slot is free at once and may be taken again before the window thread handles the
    // message. The generation has to be read for the post before that can happen.
    giveSlotBack(s);
}

// Requests like this one carry their value in the message itself. If the post fails the request is
// dropped, with nothing to free.
void WindowBackend::requestShowCommand(uint16_t s, int32_t command) {
    post(RequestMessage::SetShowCommand, s, command);
}
void WindowBackend::requestModal(uint16_t s, bool on) {
    post(RequestMessage::SetModal, s, on ? 1 : 0);
}

void WindowBackend::requestWindowPosition(uint16_t s, int32_t x, int32_t y) {
    // The position travels in an allocated request, which keeps the full 32 bits of each
    // coordinate.
    auto* r = new WindowRequest;
    r->x = x;
    r->y = y;
    if (!post(RequestMessage::SetPosition, s, reinterpret_cast<LPARAM>(r))) delete r;
}

// Both sides share one packed value, so only the low 16 bits of each arrive.
void WindowBackend::requestWindowSize(uint16_t s, int32_t width, int32_t height, int32_t) {
    post(RequestMessage::SetSize, s, window_backend::packPair(width, height));
}

void WindowBackend::requestWindowTitle(uint16_t s, const char* title) {
    auto* r = new WindowRequest;
    r->title = title ? title : "";
    if (!post(RequestMessage::SetTitle, s, reinterpret_cast<LPARAM>(r))) delete r;
}

void WindowBackend::requestFocus(uint16_t s) {
    post(RequestMessage::Activate, s, 0);
}

void WindowBackend::requestCursorShape(uint16_t s, int32_t shape, bool visible) {
    // Shape and visibility are two messages, with the shape posted first.
    post(RequestMessage::SetCursorShape, s, shape);
    post(RequestMessage::SetCursorVisible, s, visible ? 1 : 0);
}

void WindowBackend::requestCursorHandle(uint16_t s, void* cursor, bool visible) {
    // Only the handle travels, so the cursor has to stay alive until the window thread is done
    // with it.
    post(RequestMessage::SetCursorHandle, s, reinterpret_cast<LPARAM>(cursor));
    post(RequestMessage::SetCursorVisible, s, visible ? 1 : 0);
}

void WindowBackend::requestMouseLock(uint16_t s, bool on) {
    post(RequestMessage::SetMouseLock, s, on ? 1 : 0);
}

void WindowBackend::requestMouseWarp(uint16_t s, int32_t x, int32_t y) {
    // Negative coordinates are allowed and travel as 16-bit two's complement: -1 is sent as
    // 0xFFFF.
    post(RequestMessage::WarpMouse, s, window_backend::packPair(x, y));
}

void WindowBackend::requestWindowSettings(uint16_t s, const WindowSettingsRequest& settings) {
    auto* r = new WindowRequest;
    r->settings = settings;
    if (!post(RequestMessage::SetWindowSettings, s, reinterpret_cast<LPARAM>(r))) delete r;
}

void WindowBackend::requestSizingCallback(uint16_t s, void* context, SizingCallback callback) {
    auto* r = new WindowRequest;
    r->sizingContext = context;
    r->sizingCallback = callback;
    if (!post(RequestMessage::SetSizingCallback, s, reinterpret_cast<LPARAM>(r))) delete r;
}

void WindowBackend::requestOpacity(uint16_t s, float opacity) {
    // NaN counts as opaque.
    const float clamped = std::isnan(opacity) ? 1.0f : std::clamp(opacity, 0.0f, 1.0f);
    // The fraction is cut off: 0.5 gives 127.5 and is sent as 127. NaN had to go first, as
    // std::clamp lets it through and converting it to an integer is undefined.
    post(RequestMessage::SetOpacity, s, LPARAM(clamped * 255.0f));
}

void WindowBackend::requestFullscreenToggle(uint16_t s) {
    post(RequestMessage::ToggleFullscreen, s, 0);
}

void WindowBackend::requestMoveDrag(uint16_t s, int32_t x, int32_t y) {
    // Negative coordinates are raised to 0 before packing: (-5, 40) is sent as 0x00280000.
    post(RequestMessage::BeginMoveDrag, s, window_backend::packPair(std::max(x, 0), std::max(y, 0)));
}

void WindowBackend::requestResizeDrag(uint16_t s, int32_t x, int32_t y) {
    post(RequestMessage::BeginResizeDrag, s, window_backend::packPair(std::max(x, 0), std::max(y, 0)));
}

// True means only that the request was queued, not that a dialog was shown or answered. The window
// thread acts on it later, so the fields go into a request of their own.
bool WindowBackend::requestFileDialog(uint16_t s, const FileDialogRequest& request) {
    auto* r = new WindowRequest;
    r->fileDialog = request.dialogFields();
    if (post(RequestMessage::OpenFileDialog, s, reinterpret_cast<LPARAM>(r))) return true;
    delete r;
    return false;
}

bool WindowBackend::requestMessageBox(uint16_t s, const MessageBoxRequest& request) {
    auto* r = new WindowRequest;
    r->messageBox = request;
    if (post(RequestMessage::ShowMessageBox, s, reinterpret_cast<LPARAM>(r))) return true;
    delete r;
    return false;
}

bool WindowBackend::requestStartFileDrag(const std::vector<jx::ImmutableString>& paths) {
    // Refused before anything is allocated. As with the dialogs, true says that the request was
    // queued, not that a drag took place.
    if (paths.empty()) return false;
    auto* r = new WindowRequest;
    r->paths = paths;
    if (post(RequestMessage::StartFileDrag, 0, reinterpret_cast<LPARAM>(r))) return true;
    delete r;
    return false;
}

// Carries no data: the posted message alone makes a window thread waiting for messages return from
// its wait.
void WindowBackend::requestWake() {
    post(RequestMessage::Wake, 0, 0);
}

// --- Platform services (application thread).

std::vector<MonitorInfo> WindowBackend::enumerateMonitors() {
    {
        // A display change from now on queues a new event.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Cleared before the enumeration, not after it, so that a change during the enumeration is
        // still noticed.
        monitorsDirty_ = 0;
    }
    // Has to come first: Windows gives a process that is not DPI-aware scaled monitor coordinates.
    platform::setDpiAwareness();
    std::vector<MonitorInfo> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM user) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            // A monitor that cannot be queried, for instance because it was just unplugged, is
            // skipped. Returning FALSE would end the whole enumeration.
            if (!GetMonitorInfoW(monitor, &info)) return TRUE;
            MonitorInfo m;
            m.handle = monitor;
            // Windows gives edges while MonitorInfo holds position and size: left 1920 and right
            // 4480 become x 1920 and width 2560.
            m.bounds = {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right - info.rcMonitor.left,
                        info.rcMonitor.bottom - info.rcMonitor.top};
            m.workArea = {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
                          info.rcWork.bottom - info.rcWork.top};
            m.dpi = int32_t(platform::getMonitorDpi(monitor));
            m.primary = (info.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0;
            // EnumDisplayMonitors calls back before it returns, so the pointer to the local vector
            // is still valid.
            auto* list = reinterpret_cast<std::vector<MonitorInfo>*>(user);
            // The primary monitor comes first.
            if (m.primary)
                list->insert(list->begin(), m);
            else
                list->push_back(m);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

jx::ImmutableString WindowBackend::clipboardText() {
    return platform::clipboardText();
}
void WindowBackend::setClipboardText(const jx::ImmutableString& text) {
    platform::setClipboardText(text);
}
bool WindowBackend::clipboardHasImage() {
    // Only one window can have the clipboard open at a time, so false may also mean that another
    // program is using it.
    if (!OpenClipboard(nullptr)) return false;
    // CF_BITMAP counts as well, although clipboardImage asks only for the two DIB formats: Windows
    // converts between them on request.
    const bool has = IsClipboardFormatAvailable(CF_DIBV5) || IsClipboardFormatAvailable(CF_DIB) ||
                     IsClipboardFormatAvailable(CF_BITMAP);
    CloseClipboard();
    return has;
}

namespace window_backend {

// The clipboard's bitmap in one format as a BMP file; empty when it is not there or does not fit its bytes.
std::vector<uint8_t> clipboardBmp(UINT format) {
    // The clipboard must already be open. The handle stays the property of the clipboard, so it is
    // unlocked but never freed.
    HANDLE data = GetClipboardData(format);
    if (!data) return {};
    const size_t size = GlobalSize(data);
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(data));
    if (!bytes) return {};
    // GlobalSize bounds what may be read, whatever the bitmap's header claims. The result is a
    // vector of its own and outlives the unlock.
    std::vector<uint8_t> bmp = bmpFromDib(bytes, size, format == CF_DIBV5);
    GlobalUnlock(data);
    return bmp;
}

} // namespace window_backend

std::vector<uint8_t> WindowBackend::clipboardImage() {
    if (!OpenClipboard(nullptr)) return {};
    // A CF_DIBV5 the system made from another format may claim a colour table it does not carry: then the
    // bitmap as it was given.
    std::vector<uint8_t> bmp = window_backend::clipboardBmp(CF_DIBV5);
    if (bmp.empty()) bmp = window_backend::clipboardBmp(CF_DIB);
    // Reached whether or not a bitmap was found, as other programs cannot open the clipboard until
    // it is closed.
    CloseClipboard();
    return bmp;
}

// Finds the character a physical key gives in the keyboard layout by going from scan code to
// virtual key to character. 0 means that the key is unknown or gives none.
int32_t WindowBackend::keyCharacter(int32_t platformKey) {
    const uint32_t scan = scanCodeOfPhysicalKey(platformKey);
    if (!scan) return 0;
    const UINT virtualKey = MapVirtualKeyW(scan, MAPVK_VSC_TO_VK);
    // The top bit marks a dead key and is removed, so a dead circumflex reported as 0x8000005E
    // comes out as 0x5E. Letters arrive as capitals and are made lower case below: 65 becomes 97.
    UINT character = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR) & 0x7FFFFFFFu;
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    return int32_t(character);
}

void WindowBackend::setImeCaret(bool enabled, const jx::RectT<int32_t>& caret) {
    // Stored under a mutex of its own instead of being posted. Both values change together, so a
    // reader holding the mutex never sees a new caret with an old enabled state.
    std::lock_guard<std::mutex> guard(imeMutex_);
    imeEnabled_ = enabled;
    imeCaret_ = caret;
}

void* WindowBackend::loadCursorFromFile(const char* path) {
    if (!path) return nullptr;
    const std::wstring wide = jx::utf8ToWide(path);
    // The path is UTF-8 and is converted for the wide call. The cursor is not shared, so it
    // belongs to the caller. Null means that the file could not be loaded.
    return LoadImageW(nullptr, wide.c_str(), IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE);
}

void* WindowBackend::iconFromResource(const void* bytes, uint64_t size) {
    return platform::iconFromResource(static_cast<const uint8_t*>(bytes), size_t(size));
}

void* WindowBackend::monitorOfSlot(uint16_t slot) {
    return platform::monitorOfSlot(slot);
}

uint8_t WindowBackend::colorScheme() {
    return queryColorScheme();
}

} // namespace qz::detached

namespace qz::platform {

// Builds an icon from a block that holds both a directory and its images. The caller owns the icon
// and has to destroy it.
HICON iconFromResource(const uint8_t* bytes, size_t length) {
    // The system reads the whole directory: it must be there before it is asked.
    if (!bytes || length < 6 || length > size_t(INT32_MAX)) return nullptr;
    // The count is stored low byte first, and each entry takes 14 bytes after the 6-byte header:
    // two entries need at least 34 bytes.
    const size_t count = size_t(bytes[4]) | size_t(bytes[5]) << 8;
    if (count == 0 || 6 + 14 * count > length) return nullptr;
    auto* directory = const_cast<PBYTE>(bytes);
    const int offset = LookupIconIdFromDirectoryEx(directory, TRUE, 0, 0, LR_DEFAULTSIZE);
    // The result of the lookup is used as the byte position of the image within the same block, so
    // it has to lie inside it. The image may then extend to the end of the block.
    if (offset <= 0 || size_t(offset) >= length) return nullptr;
    return CreateIconFromResourceEx(directory + offset, DWORD(length - size_t(offset)), TRUE, 0x30000, 0, 0,
                                    LR_DEFAULTSIZE);
}

HMONITOR monitorOfSlot(uint16_t slot) {
    detached::WindowBackend* backend = detached::windowBackend();
    if (!backend || slot >= detached::kWindowSlots) return nullptr;
    // Read without the lock: a window that goes meanwhile answers the nearest monitor or none.
    HWND window = backend->slot(slot).native.window;
    if (!window) return nullptr;
    // A window lying outside every monitor still gets the nearest one.
    return MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
}

HCURSOR cursorFromResource(const uint8_t* bytes, size_t length) {
    // The bytes are a ".cur" file: a 6-byte header, 16-byte entries, then the images. Cursor resources,
    // which CreateIconFromResourceEx reads, keep the hotspot as two words in front of the image instead,
    // so the entry nearest the system cursor size is copied behind its hotspot.
    if (!bytes || length < 6) return nullptr;
    // Values are put together byte by byte, low byte first, so they may start at any address,
    // aligned or not.
    const auto word = [bytes](size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8; };
    const auto dword = [&word](size_t at) { return word(at) | word(at + 2) << 16; };
    const size_t count = word(4);
    // Type 2 marks a cursor file. The length test covers the whole entry table, which the loop
    // below can then read without further checks.
    if (word(0) != 0 || word(2) != 2 || count == 0 || 6 + 16 * count > length) return nullptr;
    const int32_t wanted = GetSystemMetrics(SM_CXCURSOR);
    size_t best = 6;
    int32_t bestDistance = INT32_MAX;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        // The width is a single byte in which 0 stands for 256.
        const int32_t width = bytes[entry] ? bytes[entry] : 256;
        // Images that are too small count double, as enlarging looks worse than shrinking. With 32
        // wanted, 48 scores 16 and 16 scores 32, so 48 wins. On a tie, such as 48 and 24, the
        // earlier entry is kept.
        const int32_t distance = width >= wanted ? width - wanted : 2 * (wanted - width);
        if (distance < bestDistance) bestDistance = distance, best = entry;
    }
    const size_t size = dword(best + 8), offset = dword(best + 12);
    // The offset is compared first so that length - offset cannot wrap below zero. Adding size and
    // offset instead could overflow where size_t has 32 bits.
    if (size < sizeof(BITMAPINFOHEADER) || offset > length || size > length - offset) return nullptr;
    // The first 4 bytes take the hotspot, x then y, from bytes 4 to 7 of the entry. The image
    // follows unchanged.
    std::vector<uint8_t> resource(4 + size);
    std::memcpy(resource.data(), bytes + best + 4, 4);
    std::memcpy(resource.data() + 4, bytes + offset, size);
    // FALSE asks for a cursor, which is what makes the system read the hotspot words. The cursor
    // belongs to the caller; imageCursor keeps it until the backend is destroyed.
    return static_cast<HCURSOR>(CreateIconFromResourceEx(resource.data(), DWORD(resource.size()), FALSE,
                                                         0x30000, 0, 0, LR_DEFAULTCOLOR));
}

} // namespace qz::platform
