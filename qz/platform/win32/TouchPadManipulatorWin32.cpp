// The DirectManipulation side of the touch-pad manipulator: the process's manager, one viewport per
// window with its event handler, and the message filter that feeds it contacts and raw input.
#include "qz/platform/TouchPadManipulator.h"

#include <directmanipulation.h>
#include <windows.h>

#include <atomic>
#include <chrono>

// Not declared by every SDK's header.
MIDL_INTERFACE("e43f45b8-42b4-403e-b1f2-273b8f510830")
IDirectManipulationInteractionEventHandler : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnInteraction(IDirectManipulationViewport2 * viewport,
                                                    int interaction) = 0;
};

namespace qz::platform {

namespace touch_pad_win32 {

const IID kInteractionHandlerIid = {
    0xe43f45b8, 0x42b4, 0x403e, {0xb1, 0xf2, 0x27, 0x3b, 0x8f, 0x51, 0x08, 0x30}};

constexpr DIRECTMANIPULATION_CONFIGURATION kPanAndZoom = DIRECTMANIPULATION_CONFIGURATION(0x17);
constexpr uint16_t kDigitizerPage = 0x0D;
constexpr uint16_t kTouchPadUsage = 0x05;
constexpr uint32_t kTouchPadPointer = 5; // PT_TOUCHPAD

// Shared by all windows of the process and created by initTouchPadInput. Both stay null before
// that call or when creation fails, so users test them first.
IDirectManipulationManager2* gManager = nullptr;
IDirectManipulationUpdateManager* gUpdateManager = nullptr;
// Goes up in the event handler's constructor and down in its destructor. Since the system may keep
// a reference, the count can stay above zero for a while after a detach.
std::atomic<int32_t> gLiveHandlers{0};

// Takes the pointer by reference and nulls it, so a second release of the same member does
// nothing.
template <class T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

using GetPointerTypeFunction = BOOL(WINAPI*)(UINT32, DWORD*);
using GetPointerInfoFunction = BOOL(WINAPI*)(UINT32, POINTER_INFO*);

// Looks the function up at run time and gives null where the system lacks it, so callers test
// before calling. GetModuleHandleW adds no reference, so there is nothing to free.
template <class F>
F user32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name))) : nullptr;
}

// Steady clock, so a change of the system time can't make a gesture's timing jump. Only
// differences between two readings mean anything.
double secondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace touch_pad_win32

// Receives DirectManipulation's viewport and interaction events on the window thread and hands them to
// its manipulator. The free-threaded marshaller makes it agile, as DirectManipulation expects.
class CViewportEventHandler final : public IDirectManipulationViewportEventHandler,
                                    public IDirectManipulationInteractionEventHandler {
public:
    // The marshaller is aggregated with this object as its outer unknown. If creating it fails,
    // marshaller_ stays null and QueryInterface answers E_NOINTERFACE for what it would have
    // served.
    explicit CViewportEventHandler(TouchPadManipulator* manipulator) : manipulator_(manipulator) {
        ++touch_pad_win32::gLiveHandlers;
        CoCreateFreeThreadedMarshaler(static_cast<IDirectManipulationViewportEventHandler*>(this),
                                      &marshaller_);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Both bases derive from IUnknown, so the cast must name one. Using the same base for
        // IID_IUnknown each time keeps the object's COM identity stable.
        if (iid == IID_IUnknown || iid == IID_IDirectManipulationViewportEventHandler)
            *object = static_cast<IDirectManipulationViewportEventHandler*>(this);
        else if (iid == touch_pad_win32::kInteractionHandlerIid)
            *object = static_cast<IDirectManipulationInteractionEventHandler*>(this);
        else if (marshaller_)
            return marshaller_->QueryInterface(iid, object);
        else
            return E_NOINTERFACE;
        // Reached only for the two interfaces of this class. The marshaller's branch returns
        // earlier because its own QueryInterface has already counted the reference.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(++references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied to a local because no member may be read after delete this.
        const LONG left = --references_;
        if (left == 0) delete this;
        return ULONG(left);
    }

    HRESULT STDMETHODCALLTYPE OnViewportStatusChanged(IDirectManipulationViewport*,
                                                      DIRECTMANIPULATION_STATUS current,
                                                      DIRECTMANIPULATION_STATUS) override {
        // Events can still arrive after forget(). They are then dropped, but answered with S_OK.
        if (manipulator_) manipulator_->onStatusChanged(int32_t(current));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnViewportUpdated(IDirectManipulationViewport*) override {
        if (manipulator_) manipulator_->onViewportUpdated();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnContentUpdated(IDirectManipulationViewport*,
                                               IDirectManipulationContent*) override {
        if (manipulator_) manipulator_->onViewportUpdated();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnInteraction(IDirectManipulationViewport2*, int interaction) override {
        if (manipulator_) manipulator_->onInteraction(interaction);
        return S_OK;
    }

    // The manipulator detached: the system may still hold this object for a while.
    void forget() { manipulator_ = nullptr; }

private:
    // Private, so that the object ends only through Release and can't be deleted directly or
    // placed on the stack.
    ~CViewportEventHandler() {
        touch_pad_win32::release(marshaller_);
        --touch_pad_win32::gLiveHandlers;
    }

    // Starts at one: the creator's reference, which the link holds in `handler` and gives back in
    // releaseAll.
    std::atomic<LONG> references_{1};
    TouchPadManipulator* manipulator_;
    IUnknown* marshaller_ = nullptr;
};

// The objects of an attached window, and the system reads the portable state machine asks for.
struct DirectManipulationLink final : ManipulationAccess {
    ~DirectManipulationLink() override { releaseAll(); }

    // Drops the references without shutting the viewport down; detach does the orderly shutdown
    // first. It may run repeatedly, since released pointers become null.
    void releaseAll() {
        touch_pad_win32::release(content);
        // Must come before the release: if the system holds another reference, the handler
        // outlives this call and would otherwise call into a manipulator that may be gone.
        if (handler) handler->forget();
        touch_pad_win32::release(handler);
        touch_pad_win32::release(viewport);
    }

    // Fills six floats. On false, with no content or a failed read, the array must not be used.
    bool contentTransform(float transform[6]) override {
        return content && SUCCEEDED(content->GetContentTransform(transform, 6));
    }
    int32_t viewportStatus() override {
        DIRECTMANIPULATION_STATUS status = DIRECTMANIPULATION_BUILDING;
        // -1 lies outside the DirectManipulation status values, so callers can tell "no viewport
        // or failed read" from a real status.
        if (!viewport || FAILED(viewport->GetStatus(&status))) return -1;
        return int32_t(status);
    }
    // In client coordinates, so values are negative when the cursor is left of or above the client
    // area.
    void pointerPosition(int32_t& x, int32_t& y) override {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        x = p.x;
        y = p.y;
    }
    double now() override { return touch_pad_win32::secondsNow(); }
    // Posted, not sent: the call returns at once, and filterMessage picks the message up later
    // from the message loop, outside the callback that asked for it.
    void postGestureEnded() override { PostMessageW(window, kGestureEndedMessage, 0, 0); }
    void stopViewport() override {
        if (viewport) viewport->Stop();
    }
    void setContact(uint32_t pointerId) override {
        if (viewport) viewport->SetContact(pointerId);
    }

    HWND window = nullptr;
    IDirectManipulationViewport2* viewport = nullptr;
    IDirectManipulationContent* content = nullptr;
    CViewportEventHandler* handler = nullptr;
    // Zero until AddEventHandler succeeds; detach uses that to tell whether there is a handler to
    // remove.
    DWORD cookie = 0;
};

TouchPadManipulator::TouchPadManipulator() = default;
// Detaches in the body, while link_ and the other members still exist. After an earlier detach on
// WM_DESTROY there is nothing left to shut down.
TouchPadManipulator::~TouchPadManipulator() {
    detach();
}

int32_t TouchPadManipulator::liveHandlers() {
    return touch_pad_win32::gLiveHandlers.load();
}

// Needs COM initialised on the calling thread. May be called again: the earlier objects are
// released first. On failure gManager stays null, and attach then stops before creating a
// viewport.
void TouchPadManipulator::initTouchPadInput() {
    using namespace touch_pad_win32;
    // A null target window makes raw input follow the keyboard focus instead of going to one fixed
    // window.
    RAWINPUTDEVICE device{kDigitizerPage, kTouchPadUsage, 0, nullptr};
    RegisterRawInputDevices(&device, 1, sizeof(device));
    release(gUpdateManager);
    release(gManager);
    void* manager = nullptr;
    if (FAILED(CoCreateInstance(CLSID_DirectManipulationManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IDirectManipulationManager2, &manager)))
        return;
    gManager = static_cast<IDirectManipulationManager2*>(manager);
    void* update = nullptr;
    if (SUCCEEDED(gManager->GetUpdateManager(IID_IDirectManipulationUpdateManager, &update)))
        gUpdateManager = static_cast<IDirectManipulationUpdateManager*>(update);
}

// Windows should be detached before this, because detach skips Deactivate and the final update
// once these pointers are null.
void TouchPadManipulator::releaseTouchPadInput() {
    touch_pad_win32::release(touch_pad_win32::gUpdateManager);
    touch_pad_win32::release(touch_pad_win32::gManager);
}

void TouchPadManipulator::attach(void* window, void* owner, uint16_t slot) {
    using namespace touch_pad_win32;
    auto* hwnd = static_cast<HWND>(window);
    // The link object is kept across detach and reused, so only the first attach allocates it.
    if (link_)
        link_->releaseAll();
    else
        link_ = std::make_unique<DirectManipulationLink>();
    DirectManipulationLink& link = *link_;
    link.window = hwnd;
    // Done before the first step that can fail, so the manipulator has its access however far the
    // attach gets.
    setAccess(&link, window, owner, slot);
    // Each step needs the one before: the first failure ends the attach; detach releases what was made.
    if (!gManager) return;
    void* viewport = nullptr;
    if (FAILED(gManager->CreateViewport(nullptr, hwnd, IID_IDirectManipulationViewport2, &viewport))) return;
    link.viewport = static_cast<IDirectManipulationViewport2*>(viewport);
    if (FAILED(link.viewport->ActivateConfiguration(kPanAndZoom))) return;
    if (FAILED(link.viewport->SetViewportOptions(DIRECTMANIPULATION_VIEWPORT_OPTIONS_DEFAULT))) return;
    if (FAILED(link.viewport->SetInputMode(DIRECTMANIPULATION_INPUT_MODE_AUTOMATIC))) return;
    // The reference from new belongs to the link. If registering fails below, releaseAll still
    // frees the handler and the cookie stays zero.
    link.handler = new CViewportEventHandler(this);
    if (FAILED(link.viewport->AddEventHandler(hwnd, link.handler, &link.cookie))) return;
    RECT client{};
    GetClientRect(hwnd, &client);
    const int32_t rect[4] = {client.left, client.top, client.right, client.bottom};
    if (rect[0] != viewportRect_[0] || rect[1] != viewportRect_[1] || rect[2] != viewportRect_[2] ||
        rect[3] != viewportRect_[3]) {
        for (int i = 0; i < 4; ++i)
            viewportRect_[i] = rect[i];
        if (FAILED(link.viewport->SetViewportRect(&client))) return;
    }
    void* content = nullptr;
    if (FAILED(link.viewport->GetPrimaryContent(IID_IDirectManipulationContent, &content))) return;
    link.content = static_cast<IDirectManipulationContent*>(content);
    if (FAILED(gManager->Activate(hwnd))) return;
    if (FAILED(link.viewport->Enable())) return;
    if (gUpdateManager) gUpdateManager->Update(nullptr);
}

// Runs on WM_DESTROY and again from the destructor. It also copes with an attach that stopped
// halfway, by testing what exists before using it.
void TouchPadManipulator::detach() {
    using namespace touch_pad_win32;
    if (!window_ || !link_) return;
    DirectManipulationLink& link = *link_;
    if (link.viewport) {
        // Contacts are let go and the viewport disabled while the handler is still registered, so
        // events may still reach the manipulator here. Abandon comes after these calls because the
        // viewport can't be used afterwards.
        link.viewport->ReleaseAllContacts();
        link.viewport->Disable();
        if (link.cookie) link.viewport->RemoveEventHandler(link.cookie);
        link.cookie = 0;
        link.viewport->Abandon();
        if (link.content) link.viewport->RemoveContent(link.content);
    }
    if (gManager) gManager->Deactivate(static_cast<HWND>(window_));
    if (gUpdateManager) gUpdateManager->Update(nullptr);
    // Follows the shutdown so that it also clears state left by late events, and precedes
    // releaseAll so that the access still points to live objects.
    resetGesture();
    link.releaseAll();
    link.window = nullptr;
    // 0xFFFF is the slot value of a window record without a slot.
    setAccess(nullptr, nullptr, nullptr, 0xFFFF);
}

// True means the message is answered with `result`; false lets the window go on handling it, even
// if it was used here.
bool TouchPadManipulator::filterMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                        intptr_t& result) {
    using namespace touch_pad_win32;
    auto* hwnd = static_cast<HWND>(window);
    result = 0;
    switch (message) {
    case WM_DESTROY:
        // The window handle is still valid during WM_DESTROY, which Deactivate relies on.
        detach();
        return false;
    case WM_WINDOWPOSCHANGED: {
        if (!link_ || !link_->viewport) return false;
        RECT client{};
        GetClientRect(hwnd, &client);
        const int32_t rect[4] = {client.left, client.top, client.right, client.bottom};
        // This message also comes for plain moves. A client area of 800 by 600 stays {0, 0, 800,
        // 600} when the window moves, so nothing is sent; widening it to 1024 changes rect[2] and
        // updates the viewport.
        if (rect[0] == viewportRect_[0] && rect[1] == viewportRect_[1] && rect[2] == viewportRect_[2] &&
            rect[3] == viewportRect_[3])
            return false;
        for (int i = 0; i < 4; ++i)
            viewportRect_[i] = rect[i];
        link_->viewport->SetViewportRect(&client);
        return false;
    }
    case WM_INPUT: {
        // Raw input matters only in this state; at other times the report isn't even read.
        if (state_ != TouchPadState::GestureEnded) return false;
        UINT size = 0;
        auto input = reinterpret_cast<HRAWINPUT>(lParam);
        // With a null buffer the call returns 0 and stores the needed size; an error gives a
        // nonzero value.
        if (GetRawInputData(input, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size == 0)
            return false;
        // The buffer only grows, so a shorter report reuses it without allocating.
        if (rawInput_.size() < size) rawInput_.resize(size);
        if (GetRawInputData(input, RID_INPUT, rawInput_.data(), &size, sizeof(RAWINPUTHEADER)) == UINT(-1))
            return false;
        onRawInput(reinterpret_cast<const RAWINPUTHEADER*>(rawInput_.data())->dwType == RIM_TYPEHID);
        // Returned as unhandled so that WM_INPUT still gets the default processing, which does the
        // system's cleanup.
        return false;
    }
    case DM_POINTERHITTEST: { // WM_POINTERHITTEST
        // Looked up on the first hit test and kept, null included, for the life of the process.
        static const auto getType = user32Function<GetPointerTypeFunction>("GetPointerType");
        static const auto getInfo = user32Function<GetPointerInfoFunction>("GetPointerInfo");
        // The low word carries the pointer id: a wParam of 0x00010007 gives pointer 7.
        const UINT32 pointer = UINT32(wParam & 0xFFFF);
        DWORD type = 0;
        const bool touchPad = getType && getType(pointer, &type) && type == kTouchPadPointer;
        POINTER_INFO info{};
        // Read only for a touch pad. For other pointers, or when the read fails, the key states
        // are passed as 0 and infoRead is false.
        const bool infoRead = touchPad && getInfo && getInfo(pointer, &info);
        onPointerHitTest(pointer, touchPad, infoRead, infoRead ? uint32_t(info.dwKeyStates) : 0);
        return true;
    }
    // The message posted by postGestureEnded, back on the window thread.
    case kGestureEndedMessage:
        onGestureEndedMessage();
        return true;
    default:
        return false;
    }
}

} // namespace qz::platform
