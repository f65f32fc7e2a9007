// The application thread's backend: start, step and shutdown, the window records, the event handlers,
// rendering, and the viewport and platform interfaces that turn into requests to the window thread.
#include "qz/platform/BackendDetached.h"

#include "qz/base/ThreadState.h"
#include "qz/core/PlatformRequests.h"
#include "qz/core/UIContext.h"
#include "qz/core/ViewportManager.h"
#include "qz/graphics/render/RendererI.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace qz {

using namespace detached;

namespace {

// Connects the toolkit to windows that live on another thread. Events come in through
// processEvents, the handlers find the viewport by slot and queue input with the toolkit, and
// window changes go out as requests on port_. A WindowRecord per slot ties a viewport, its context
// and its last known state to a generation number, so a slot can be reused while old events are
// still queued. start must run before step; a full step takes events, ticks the toolkit, serves
// close requests, then renders and sends cursor and lock changes. shutdown destroys the contexts
// before the renderer.
constexpr int32_t kNoContextWaitMs = 50;

// The show command that brings a window into a show state; a window that must not take the activation
// is shown without it, except maximised.
int32_t showCommandOf(int32_t state, bool noActivate) {
    switch (state) {
    case ShowState::Normal:
        return noActivate ? ShowCommand::NormalNoActivate : ShowCommand::Normal;
    case ShowState::Minimized:
        return noActivate ? ShowCommand::MinimizedNoActivate : ShowCommand::Minimized;
    case ShowState::Maximized:
        return ShowCommand::Maximized;
    // An unlisted state is shown as normal, with activation. Fullscreen does not get here, since
    // setShowState handles it with a toggle and returns first.
    default:
        return ShowCommand::Normal;
    }
}

// The single-precision epsilon; a smaller difference between two wheel totals counts as no wheel
// movement.
constexpr float kWheelEpsilon = 1.1920929e-7f;

// A monotonic clock, so changes of the system time do not move it. Its zero point is arbitrary,
// which is why currentTime subtracts startTime_.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The toolkit capability bit of each window feature bit, in feature order.
constexpr uint32_t kCapabilityOfFeature[12] = {0x1,  0x4,  0x8,   0x10,  0x1000, 0x20,
                                               0x40, 0x80, 0x800, 0x100, 0x200,  0x400};

// Bit i of the features selects entry i of the table, and the order differs between the two sets.
// Features 0x5 (bits 0 and 2) give 0x1 | 0x8 = 0x9, while bit 4 gives 0x1000. Bits from 12 up are
// ignored.
uint32_t capabilitiesOf(uint32_t features) {
    uint32_t bits = 0;
    for (int i = 0; i < 12; ++i)
        if (features & (1u << i)) bits |= kCapabilityOfFeature[i];
    return bits;
}

// Translates flag by flag because the two sets are numbered independently; a viewport flag without
// a pair in the table is dropped.
uint32_t windowFlagsOf(uint32_t viewportFlags) {
    struct Pair {
        uint32_t viewport, window;
    };
    static constexpr Pair kPairs[] = {
        {ViewportFlags::NoDecoration, WindowFlags::NoDecoration},
        {ViewportFlags::NoActivate, WindowFlags::NoActivate},
        {ViewportFlags::NoTaskBarIcon, WindowFlags::NoTaskBarIcon},
        {ViewportFlags::TopMost, WindowFlags::TopMost},
        {ViewportFlags::PopupWindow, WindowFlags::Popup},
        {ViewportFlags::Modal, WindowFlags::Modal},
        {ViewportFlags::ChildWindow, WindowFlags::Child},
        {ViewportFlags::Transparency, WindowFlags::Transparent},
        {ViewportFlags::NoInputs, WindowFlags::NoInputs},
    };
    uint32_t flags = 0;
    for (const Pair& p : kPairs)
        if (viewportFlags & p.viewport) flags |= p.window;
    return flags;
}

// The toolkit and the port mark an unset number differently. createWindow sends sizes as well as
// positions through here, so either can be left for the window thread to choose.
int32_t requestValue(int32_t v) {
    return v == kUnsetPosition ? kUnsetRequestValue : v;
}

// Keeps the order and the number of paths, empty ones included, and passes the length along so
// that no terminator is searched for.
std::vector<jx::ImmutableString> toStrings(const std::vector<std::string>& paths) {
    std::vector<jx::ImmutableString> out;
    out.reserve(paths.size());
    for (const std::string& p : paths)
        out.push_back(jx::ImmutableString(p.data(), p.size()));
    return out;
}

} // namespace

// Without a clock the steady one is used. The start time is read here, not in start, so
// currentTime counts from construction.
BackendDetached::BackendDetached(WindowPort* port, PlatformServices* services, RendererFactory renderers,
                                 Clock clock)
    : AppI("qza", "", port), services_(services), rendererFactory_(std::move(renderers)),
      clock_(clock ? std::move(clock) : Clock(&steadySeconds)) {
    startTime_ = clock_();
    for (uint16_t slot = 0; slot < kWindowSlots; ++slot)
        resetRecord(slot);
}

BackendDetached::~BackendDetached() = default;

// Clears a slot but carries its generation over. acceptsEvent compares with that number even on a
// free slot, so losing it would let a late create event of the closed window pass as a new one.
void BackendDetached::resetRecord(uint16_t slot) {
    const uint32_t generation = windows_[slot].generation;
    windows_[slot] = WindowRecord{};
    windows_[slot].generation = generation;
}

// The guard nearly all handlers rely on: null for a slot out of range and for a slot whose
// viewport has been detached, in which case the event is dropped.
Viewport* BackendDetached::viewportOf(uint16_t slot) const {
    return slot < kWindowSlots ? windows_[slot].viewport : nullptr;
}

// The reverse of viewportOf. A viewport stores its slot plus one, so slot 3 is stored as 4 and 0
// means no window.
uint16_t BackendDetached::slotOf(const Viewport* viewport) const {
    if (!viewport || viewport->platformSlot < 1 || viewport->platformSlot > uint64_t(kWindowSlots))
        return kNoSlot;
    const uint16_t slot = uint16_t(viewport->platformSlot - 1);
    // The record must point back at the viewport; a stale number left in a viewport would
    // otherwise address whatever window now has the slot.
    return windows_[slot].viewport == viewport ? slot : kNoSlot;
}

// The slot is not checked here, so it must be below kWindowSlots; dispatchOne tests that before it
// calls. If a free slot's record holds generation 7, a create event with 8 is taken, and one with
// 7 or 6 is refused.
bool BackendDetached::acceptsEvent(uint16_t slot, EventKind kind, uint32_t generation) const {
    const WindowRecord& record = windows_[slot];
    // A window the window thread made on its own takes a free slot, and a newer generation of it than the
    // record's. The record's own generation, or an older one, on a free slot is a window this side asked
    // for and closed before its create event came: it gets no UI context, and its destroy event is still
    // taken. The difference is signed so that the comparison holds across the counter's wrap.
    if (kind == EventKind::WindowCreate && !record.viewport)
        return int32_t(generation - record.generation) > 0;
    // Equality also admits events for a window that destroyWindow has just detached, which is what
    // lets its destroy event through.
    return record.generation == generation;
}

// Copies one window state into the viewport. The logical size and the framebuffer size are
// separate values, and the scale is relative to 96 dpi, so 144 dpi gives 1.5.
void BackendDetached::applyWindowState(Viewport* viewport, uint16_t slot, const WindowState& state) {
    viewport->nativeWindow = state.nativeWindow;
    viewport->osScale = float(state.dpi) / 96.0f;
    viewport->logicalWidth = state.width;
    viewport->logicalHeight = state.height;
    viewport->width = state.framebufferWidth;
    viewport->height = state.framebufferHeight;
    viewport->x = state.x;
    viewport->y = state.y;
    viewport->platformSlot = slot < kWindowSlots ? slot + 1 : 0;
}

// --- Run loop.

void BackendDetached::start(int32_t argc, char** argv, const WindowStartInfo& info) {
    toolkit_ = toolkitContext();
    // The first window already exists when start is called, so slot 0 is filled from info and not
    // from a create event.
    currentWindow = 0;
    WindowRecord& first = windows_[0];
    first.state.slot = 0;
    first.state.width = info.width;
    first.state.height = info.height;
    first.state.framebufferWidth = info.framebufferWidth;
    first.state.framebufferHeight = info.framebufferHeight;
    first.state.dpi = info.dpi;
    first.state.x = info.x;
    first.state.y = info.y;
    first.state.nativeWindow = info.nativeWindow;
    first.state.owner = info.contextParameter;
    // Without this number acceptsEvent would refuse the first window's events.
    first.generation = info.generation;
    // The dispatch updates states_ field by field, so it needs the full starting state; otherwise
    // its first report could show a missing handle, which processEvents takes for a closed window.
    states_[0] = first.state;
    toolkit_->setCommandLine(argc, argv);

    toolkit_->platform.backendName = jx::ImmutableString::fromLiteral("Detached");
    toolkit_->platform.rendererName = jx::ImmutableString::fromLiteral("detached");
    toolkit_->platform.capabilities = capabilitiesOf(services_->capabilities());
    installPlatformCallbacks();
    refreshMonitors();

    // Both pointers may end up null: without a factory there is no renderer, and the cast gives
    // null for a renderer that lacks the viewport interface. Later code tests rendererViewports_
    // before using it.
    renderer_ = rendererFactory_ ? rendererFactory_() : nullptr;
    rendererViewports_ = dynamic_cast<RendererViewportI*>(renderer_.get());
    if (const char* name = renderer_ ? renderer_->name() : nullptr) toolkit_->platform.rendererName = name;
    toolkit_->start(this, renderer_.get(), ToolkitStartOptions{});
    refreshColorScheme();

    // The owner pointer is passed as an integer, as onWindowCreate does for later windows.
    UIContext* context =
        toolkit_->createUIContext(uint64_t(reinterpret_cast<uintptr_t>(info.contextParameter)));
    if (!context) return;
    makeUIContextCurrent(context);
    Viewport* main = context->viewports.getMainViewport();
    // The record and the viewport's platformSlot are both set before the context starts, because
    // slotOf needs the two to agree for any request made on this window.
    first.viewport = main;
    first.context = context;
    // The slot owns its context, so the destroy event of this window also ends the context.
    first.ownsContext = 1;
    if (main) {
        main->platformSlot = 1;
        main->nativeWindow = info.nativeWindow;
        main->windowRequested = 0;
        main->osScale = float(info.dpi) / 96.0f;
        main->x = info.x;
        main->y = info.y;
        main->logicalWidth = info.width;
        main->logicalHeight = info.height;
        main->width = info.framebufferWidth;
        main->height = info.framebufferHeight;
        // Comes after the handle and the sizes are set on the viewport that is passed in.
        if (rendererViewports_) rendererViewports_->createSwapChain(main);
    }
    context->start();
}

// Runs one round and leaves in wait how long the next round may block for events. False is
// returned solely for a quit event; the toolkit's own quit flag just stops the frame work.
bool BackendDetached::step() {
    geometryChanged = 0;
    if (processEvents()) return false;
    // After the toolkit has quit, steps keep taking events, so windows can still close, until the
    // quit event arrives.
    if (quitting) return true;
    // Both refreshes come before frameTick, so the frame is built with the new monitors and
    // colours.
    if (monitorsChanged) refreshMonitors();
    if (colorSchemeChanged) refreshColorScheme();
    // With no context there is nothing to tick, so the loop looks again after at most 50 ms.
    if (toolkit_->uiContextCount() == 0) {
        wait = kNoContextWaitMs;
        return true;
    }
    const int32_t tickWait = toolkit_->frameTick();
    if (toolkit_->closeRequests > 0) {
        // destroyWindow requests the close but does not remove the context, so positions stay
        // stable in this loop. The context goes later, in onWindowDestroy.
        for (uint16_t position = 0; position < toolkit_->uiContextCount(); ++position) {
            UIContext* context = toolkit_->uiContextAtPosition(position);
            if (!context->closeRequested) continue;
            Viewport* main = context->viewports.getMainViewport();
            // A main window that was already asked to close has no slot any more, so the request
            // is not sent twice.
            if (slotOf(main) != kNoSlot) destroyWindow(main);
        }
        toolkit_->closeRequests = 0;
    }
    if (toolkit_->quit) {
        quitting = 1;
        return true;
    }
    renderViewports();
    sendCursorAndLock();
    services_->setImeCaret(toolkit_->textInputActive, toolkit_->textInputRect);
    // If processEvents left 0 after a change of geometry, a longer tickWait cannot raise it, and
    // the next step follows at once.
    wait = std::min(wait, tickWait);
    // A changed vsync setting asks for another round without waiting.
    if (toolkit_->vsync != lastVsync) {
        lastVsync = toolkit_->vsync;
        wait = 0;
    }
    return true;
}

// Compares with what was last sent, so an unchanged cursor or lock costs no request per step.
void BackendDetached::sendCursorAndLock() {
    const PlatformState& platform = toolkit_->platform;
    const bool changed = platform.cursor.kind != lastCursor_.kind ||
                         platform.cursor.custom != lastCursor_.custom ||
                         platform.cursorViewport != lastCursorViewport_;
    if (changed) {
        lastCursor_ = platform.cursor;
        lastCursorViewport_ = platform.cursorViewport;
        const uint16_t slot = slotOf(lastCursorViewport_);
        if (slot != kNoSlot) {
            // A custom cursor is a handle stored as an integer and takes precedence over the
            // shape.
            if (lastCursor_.custom)
                port_->requestCursorHandle(slot, reinterpret_cast<void*>(uintptr_t(lastCursor_.custom)),
                                           true);
            else
                port_->requestCursorShape(slot, lastCursor_.kind, true);
        }
    }
    if (toolkit_->mouseLockViewport == lockedViewport_) return;
    if (const uint16_t old = slotOf(lockedViewport_); old != kNoSlot) {
        // The warp goes to the window that still holds the lock and is requested before the
        // unlock; clearing the flag makes it a one-time request.
        if (toolkit_->warpPending) {
            port_->requestMouseWarp(old, toolkit_->warpPosition.x, toolkit_->warpPosition.y);
            toolkit_->warpPending = 0;
        }
        port_->requestMouseLock(old, false);
    }
    lockedViewport_ = toolkit_->mouseLockViewport;
    if (const uint16_t slot = slotOf(lockedViewport_); slot != kNoSlot) port_->requestMouseLock(slot, true);
}

// Handlers have already run when dispatchEvents returns; this part compares the window's final
// state with the record and reacts once to a whole run of events. True means quit.
bool BackendDetached::processEvents() {
    WindowState filled;
    if (dispatchEvents(filled, wait)) return true;
    wait = kNoWait;
    // No event spoke for a current window, so there is no state to compare.
    if (filled.slot >= kWindowSlots) return false;
    WindowRecord& record = windows_[filled.slot];
    // The scale is taken over before the comparison, which looks at the handle and size but not at
    // dpi; a change of dpi alone would otherwise be lost at the early return.
    record.state.dpi = filled.dpi;
    if (record.viewport) record.viewport->osScale = float(filled.dpi) / 96.0f;
    if (filled.nativeWindow == record.state.nativeWindow && filled.width == record.state.width &&
        filled.height == record.state.height)
        return false;
    geometryChanged = 1;
    const uint32_t generation = record.generation;
    record.state = filled;
    // A handle means the window was created or resized; a missing one means it was destroyed and
    // the slot can be emptied.
    if (filled.nativeWindow) {
        if (Viewport* viewport = record.viewport) {
            viewport->logicalWidth = filled.width;
            viewport->logicalHeight = filled.height;
            viewport->width = filled.framebufferWidth;
            viewport->height = filled.framebufferHeight;
            viewport->platformSlot = filled.slot + 1;
            viewport->nativeWindow = filled.nativeWindow;
            viewport->context->viewports.markDirty(viewport);
        }
    } else {
        resetRecord(filled.slot);
        record.generation = generation;
        // The current window has gone, so another context has to take its place.
        if (filled.slot == currentWindow) makeFirstContextCurrent();
    }
    // Something visible changed, so the next step must not block.
    wait = 0;
    return false;
}

// currentWindow is cleared first, so it names no slot when there is no context left, and also when
// the first context's main viewport has no window.
void BackendDetached::makeFirstContextCurrent() {
    currentWindow = kNoSlot;
    if (toolkit_->uiContextCount() == 0) return;
    UIContext* first = toolkit_->uiContextAtPosition(0);
    makeUIContextCurrent(first);
    currentWindow = slotOf(first->viewports.getMainViewport());
}

// Visits the viewports of each context and presents those that asked for it. True when at least
// one was presented.
bool BackendDetached::renderViewports() {
    if (!renderer_ || !rendererViewports_) return false;
    bool presented = false;
    UIContext* previous = currentUIContext();
    for (uint16_t position = 0; position < toolkit_->uiContextCount(); ++position) {
        UIContext* context = toolkit_->uiContextAtPosition(position);
        makeUIContextCurrent(context);
        ViewportManager& manager = context->viewports;
        // Starts at 1, so the viewport at position 0 is not presented here.
        for (uint16_t p = 1; p < manager.positionCount(); ++p) {
            Viewport* viewport = manager.viewportAtPosition(p);
            if (!viewport->needsPresent || !viewport->root || viewport->width <= 0 || viewport->height <= 0)
                continue;
            const uint16_t slot = slotOf(viewport);
            if (slot == kNoSlot) continue;
            WindowRecord& record = windows_[slot];
            // The record is checked as well as the viewport: a window that was requested but not
            // yet reported has no handle, and one with a zero side has nothing to draw into.
            if (!record.state.nativeWindow || record.state.width == 0 || record.state.height == 0) continue;
            // The target is resized just before drawing and only on a change. Going from 800 x 600
            // to 1024 x 768 makes one resize call, and later frames at that size make none.
            if (viewport->width != record.presentedWidth || viewport->height != record.presentedHeight) {
                rendererViewports_->platformSetWindowSize(viewport, viewport->width, viewport->height);
                record.presentedWidth = viewport->width;
                record.presentedHeight = viewport->height;
            }
            rendererViewports_->renderViewportTarget(viewport);
            rendererViewports_->present(viewport, toolkit_->vsync);
            viewport->needsPresent = 0;
            presented = true;
        }
    }
    // The loop switched contexts, so the caller's is put back.
    makeUIContextCurrent(previous);
    // One endFrame covers all windows presented in this call and is skipped when there were none.
    if (presented) renderer_->endFrame();
    return presented;
}

// The callbacks capture the services pointer, not this object, so the services must live as long
// as the toolkit may call them.
void BackendDetached::installPlatformCallbacks() {
    PlatformState& platform = toolkit_->platform;
    platform.keyCharacter = [services = services_](int32_t keyCode) {
        // Zero marks an unmapped key in toolkitKeyCode; searching for it would match the first
        // such key.
        if (keyCode <= 0) return 0;
        // The mapping runs from platform key to toolkit code, so the reverse is a search; if
        // several keys share a code, the lowest wins.
        for (int32_t platformKey = 0; platformKey < kPlatformKeyCount; ++platformKey) {
            if (toolkitKeyCode(platformKey) == keyCode) return services->keyCharacter(platformKey);
        }
        return 0;
    };
    platform.getClipboardText = [services = services_] { return services->clipboardText(); };
    platform.setClipboardText = [services = services_](const jx::ImmutableString& text) {
        services->setClipboardText(text);
    };
    platform.clipboardHasImage = [services = services_] { return services->clipboardHasImage(); };
    platform.clipboardImage = [services = services_] { return services->clipboardImage(); };
}

// Replaces the whole list. getMonitor hands out pointers into it, so such a pointer should not be
// kept across a refresh. Before the toolkit has started, the list is filled without announcing a
// change.
void BackendDetached::refreshMonitors() {
    monitorsChanged = 0;
    toolkit_->monitors = services_->enumerateMonitors();
    if (toolkit_->started) toolkit_->addMonitorsChanged();
}

void BackendDetached::refreshColorScheme() {
    colorSchemeChanged = 0;
    toolkit_->setColorScheme(services_->colorScheme());
}

int32_t BackendDetached::shutdown() {
    // Makes a call before start, or a second call, do nothing.
    if (!toolkit_) return 0;
    // Takes position 0 each time because destroying a context shortens the list. Each context is
    // made current before it is stopped.
    while (toolkit_->uiContextCount() > 0) {
        UIContext* context = toolkit_->uiContextAtPosition(0);
        makeUIContextCurrent(context);
        context->stop();
        toolkit_->destroyUIContext(context);
    }
    toolkit_->shutdown();
    toolkit_ = nullptr;
    // The toolkit was given a raw pointer to the renderer, so it shuts down first.
    // rendererViewports_ points into the same object and is cleared with it.
    renderer_.reset();
    rendererViewports_ = nullptr;
    for (uint16_t slot = 0; slot < kWindowSlots; ++slot)
        resetRecord(slot);
    return 0;
}

// --- Event handlers.

void BackendDetached::onKey(uint16_t slot, int32_t key, int32_t modifiers, bool down, bool repeat,
                            int32_t extra, int32_t character, int32_t physicalKey) {
    Viewport* viewport = viewportOf(slot);
    // Code 0 means the toolkit has no such key, and the event is dropped. The releases that
    // dispatchOne makes up on loss of focus also come through here.
    const int32_t code = toolkitKeyCode(key);
    if (!viewport || code == 0) return;
    toolkit_->addKey(viewport, code, repeat, toolkitModifiers(modifiers), down, extra, character,
                     toolkitKeyCode(physicalKey));
}

// Turns the UTF-8 bytes of one character event into a code point. pendingHighSurrogate_ carries
// the first half of a pair over to the next call.
void BackendDetached::onChar(uint16_t slot, int32_t byteCount, const uint8_t* bytes, int32_t modifiers,
                             bool repeat) {
    Viewport* viewport = viewportOf(slot);
    if (!viewport) return;
    // At most four bytes are read, whatever the count says, and a negative count reads none.
    const Decoded d = decodeUtf8(bytes, std::clamp(byteCount, 0, 4));
    if (d.codePoint == kInvalidCodePoint) {
        pendingHighSurrogate_ = 0;
        return;
    }
    uint32_t codePoint = d.codePoint;
    // Characters beyond the basic plane come as two events, one per UTF-16 half.
    if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
        pendingHighSurrogate_ = codePoint;
        return;
    }
    if (codePoint >= 0xDC00 && codePoint <= 0xDFFF) {
        // A low half without a high half before it cannot be completed and is dropped.
        if (!pendingHighSurrogate_) return;
        // Joins the halves: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        codePoint = 0x10000 + ((pendingHighSurrogate_ - 0xD800) << 10) + (codePoint - 0xDC00);
    }
    // Also forgets a high half that was followed by an ordinary character, so it cannot pair with
    // a later event.
    pendingHighSurrogate_ = 0;
    if (codePoint == 0xFFFF || !isPrintable(codePoint)) return;
    toolkit_->addChar(viewport, int32_t(codePoint), repeat, toolkitModifiers(modifiers));
}

// Takes a whole string at once, so surrogate halves are skipped here instead of being paired as in
// onChar. The viewport's context stays current afterwards.
void BackendDetached::onTextInput(uint16_t slot, const char* text, int32_t length) {
    Viewport* viewport = viewportOf(slot);
    if (!viewport || !text) return;
    makeUIContextCurrent(viewport->context);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    for (int32_t i = 0; i < length;) {
        const Decoded d = decodeUtf8(bytes + i, length - i);
        // Advances past invalid sequences too, so one bad byte does not lose the rest of the text.
        // The loop relies on decodeUtf8 reporting a length of at least one.
        i += d.length;
        if (d.codePoint == kInvalidCodePoint || isSurrogate(d.codePoint) || d.codePoint == 0xFFFF) continue;
        if (isPrintable(d.codePoint)) toolkit_->addChar(viewport, int32_t(d.codePoint), false, 0);
    }
}

void BackendDetached::onMarkedText(uint16_t slot, const char* text, int32_t length) {
    Viewport* viewport = viewportOf(slot);
    if (!viewport) return;
    makeUIContextCurrent(viewport->context);
    // A null text is passed with length 0, whatever length came with it.
    toolkit_->setMarkedText(viewport, text, text ? length : 0);
}

void BackendDetached::onMouseMove(uint16_t slot, int32_t x, int32_t y, float wheelX, float wheelY,
                                  int32_t modifiers) {
    Viewport* viewport = viewportOf(slot);
    if (!viewport) return;
    const uint32_t m = toolkitModifiers(modifiers);
    // The event carries running wheel totals, so the movement is the difference from the last
    // ones. The vertical sign is turned round: a total going from 3 to 2 is sent as +1. The wheel
    // is queued before the move of the same event.
    if (std::fabs(wheelX - lastWheelX) >= kWheelEpsilon || std::fabs(wheelY - lastWheelY) >= kWheelEpsilon) {
        toolkit_->addMouseWheel(viewport, {x, y}, {wheelX - lastWheelX, lastWheelY - wheelY}, m);
        lastWheelX = wheelX;
        lastWheelY = wheelY;
    }
    toolkit_->addMouseMove(viewport, {x, y}, m);
    lastPointerX = x;
    lastPointerY = y;
}

void BackendDetached::onMouseButton(uint16_t slot, int32_t x, int32_t y, int32_t button, bool down,
                                    int32_t modifiers) {
    Viewport* viewport = viewportOf(slot);
    if (!viewport) return;
    // Buttons 2 and 3 keep their number and the rest count as button 1, so 0 and 5 both become 1.
    const int32_t mapped = (button == 2 || button == 3) ? button : 1;
    toolkit_->addMouseButton(viewport, {x, y}, mapped, down, toolkitModifiers(modifiers));
    lastPointerX = x;
    lastPointerY = y;
}

void BackendDetached::onMouseWheel(uint16_t slot, int32_t x, int32_t y, float dx, float dy,
                                   int32_t modifiers) {
    if (Viewport* viewport = viewportOf(slot))
        toolkit_->addMouseWheel(viewport, {x, y}, {dx, dy}, toolkitModifiers(modifiers));
}

void BackendDetached::onMouseLeave(uint16_t slot) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addMouseLeave(viewport);
}

// Merely queues the wish to close; the window stays until destroyWindow is called for it.
void BackendDetached::onClose(uint16_t slot) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addCloseRequest(viewport);
}

void BackendDetached::onRepaint(uint16_t slot) {
    if (Viewport* viewport = viewportOf(slot)) viewport->context->viewports.markDirty(viewport);
}

void BackendDetached::onTouch(uint16_t slot, int32_t phase, int32_t x, int32_t y, int32_t id,
                              int32_t modifiers) {
    Viewport* viewport = viewportOf(slot);
    if (!viewport) return;
    const uint32_t m = toolkitModifiers(modifiers);
    switch (phase) {
    case 0:
        toolkit_->addTouchDown(viewport, {x, y}, id, m);
        return;
    case 1:
        toolkit_->addTouchUp(viewport, {x, y}, id, m);
        return;
    case 2:
        toolkit_->addTouchMove(viewport, {x, y}, id, m);
        return;
    // A cancel has no position or modifiers to pass on, just the touch it ends.
    case 3:
        toolkit_->addTouchCancel(viewport, id);
        return;
    default:
        return;
    }
}

// The request number links the answer to its request, so the slot is not needed. Results other
// than 1 are delivered too, with the flag false, so the requester still hears of them.
void BackendDetached::onFileDialogResult(uint16_t, int32_t request, int32_t result,
                                         const std::vector<std::string>& paths) {
    toolkit_->addFileDialogResult(request, result == 1, toStrings(paths));
}

void BackendDetached::onMessageBoxClosed(int32_t result) {
    toolkit_->deliverMessageBoxResult(result, 0, 0);
}

void BackendDetached::onFocusChanged(uint16_t slot, bool focused) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addFocusChange(viewport, focused);
}

void BackendDetached::onDragEnter(uint16_t slot, const std::vector<std::string>& paths, int32_t x,
                                  int32_t y) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addDragEnter(viewport, {x, y}, toStrings(paths), 0);
}

void BackendDetached::onDragOver(uint16_t slot, int32_t x, int32_t y) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addDragOver(viewport, {x, y}, 0);
}

void BackendDetached::onDragLeave(uint16_t slot) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addDragLeave(viewport);
}

void BackendDetached::onDragDrop(uint16_t slot, const std::vector<std::string>& paths, int32_t x, int32_t y) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addDrop(viewport, {x, y}, toStrings(paths));
}

void BackendDetached::onPanBegin(uint16_t slot, int32_t x, int32_t y, int32_t modifiers) {
    if (Viewport* viewport = viewportOf(slot))
        toolkit_->addPanBegin(viewport, {x, y}, toolkitModifiers(modifiers));
}

void BackendDetached::onPanUpdate(uint16_t slot, int32_t dx, int32_t dy, int32_t modifiers) {
    if (Viewport* viewport = viewportOf(slot))
        toolkit_->addPanUpdate(viewport, {dx, dy}, toolkitModifiers(modifiers));
}

void BackendDetached::onPanEnd(uint16_t slot) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addPanEnd(viewport);
}

void BackendDetached::onZoomBegin(uint16_t slot, int32_t x, int32_t y) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addZoomBegin(viewport, {x, y});
}

void BackendDetached::onZoomUpdate(uint16_t slot, float scale, int32_t x, int32_t y) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addZoomUpdate(viewport, scale, {x, y});
}

void BackendDetached::onZoomEnd(uint16_t slot) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addZoomEnd(viewport);
}

void BackendDetached::onGestureCancel(uint16_t slot, int32_t x, int32_t y) {
    if (Viewport* viewport = viewportOf(slot)) toolkit_->addGestureCancel(viewport, {x, y});
}

// Queues a move or a show state only when it differs from the record. The new size goes to the
// viewport but deliberately not to the record: processEvents compares the record with the final
// state, and would miss the resize if the two already agreed.
void BackendDetached::onSizeMove(uint16_t slot, const WindowState& state) {
    Viewport* viewport = viewportOf(slot);
    if (!viewport) return;
    WindowRecord& record = windows_[slot];
    if (state.x != record.state.x || state.y != record.state.y) {
        record.state.x = state.x;
        record.state.y = state.y;
        viewport->x = state.x;
        viewport->y = state.y;
        toolkit_->addWindowMoved(viewport);
    }
    // setShowState writes the record ahead of the window, so the size event that confirms its
    // request is not queued as a change.
    if (state.showState != record.state.showState) {
        record.state.showState = state.showState;
        toolkit_->addShowStateChange(viewport, state.showState);
    }
    record.state.visible = state.visible;
    viewport->logicalWidth = state.width;
    viewport->logicalHeight = state.height;
    viewport->width = state.framebufferWidth;
    viewport->height = state.framebufferHeight;
}

void BackendDetached::onWindowCreate(uint16_t slot, const WindowState& state, const uint16_t* insets,
                                     int32_t frameWord) {
    if (slot >= kWindowSlots) return;
    WindowRecord& record = windows_[slot];
    // Shared by both kinds of window below. The state is applied before syncRoot and the swap
    // chain, which work on the viewport it fills.
    auto bind = [&](Viewport* viewport) {
        applyWindowState(viewport, slot, state);
        for (int i = 0; i < 4; ++i)
            viewport->insets[i] = int16_t(insets[i]);
        viewport->frameWord = frameWord;
        record.state.showState = state.showState;
        // A window shown before it was announced hears nothing more until it moves or is hidden.
        record.state.visible = state.visible;
        viewport->syncRoot();
        if (rendererViewports_) rendererViewports_->createSwapChain(viewport);
    };
    // createWindow already tied a viewport to this slot, so the window just has to be attached to
    // it.
    if (Viewport* viewport = record.viewport) {
        bind(viewport);
        return;
    }
    // A window the window thread made on its own (another editor view): it gets its own UI context.
    UIContext* previous = currentUIContext();
    UIContext* context = toolkit_->createUIContext(uint64_t(reinterpret_cast<uintptr_t>(state.owner)));
    // The record keeps its old generation here, so the window's later events are refused, while
    // dispatchOne still hands its owner back on destroy.
    if (!context) return;
    makeUIContextCurrent(context);
    Viewport* main = context->viewports.getMainViewport();
    record.viewport = main;
    record.context = context;
    record.ownsContext = 1;
    // The new generation has to be stored, or acceptsEvent would refuse what this window sends
    // next.
    record.generation = state.generation;
    if (main) bind(main);
    context->start();
    if (main) context->viewports.markDirty(main);
    // Creating and starting the new context made it current; the caller's one is put back.
    makeUIContextCurrent(previous);
}

void BackendDetached::onWindowDestroy(uint16_t slot) {
    if (slot >= kWindowSlots) return;
    WindowRecord& record = windows_[slot];
    Viewport* viewport = record.viewport;
    UIContext* context = record.context;
    const bool owned = record.ownsContext;
    // The links are cut before the teardown, so calls made from it no longer find a viewport in
    // this slot. Generation and state stay until processEvents resets the record.
    record.viewport = nullptr;
    record.context = nullptr;
    record.ownsContext = 0;
    // Null when destroyWindow detached the viewport earlier and has already released its swap
    // chain.
    if (viewport) {
        if (rendererViewports_) rendererViewports_->releaseSwapChain(viewport);
        viewport->platformSlot = 0;
        viewport->nativeWindow = nullptr;
    }
    // A window opened by createWindow shares its context with others, so that context lives on.
    if (!owned || !context) return;
    UIContext* previous = currentUIContext();
    makeUIContextCurrent(context);
    context->stop();
    toolkit_->destroyUIContext(context);
    // The former context is restored unless it is the one just destroyed; comparing the pointers
    // does not touch the freed object.
    if (previous && previous != context)
        makeUIContextCurrent(previous);
    else
        makeFirstContextCurrent();
}

// --- BackendViewportI.

void BackendDetached::createWindow(Viewport* viewport, Viewport* parent) {
    if (!viewport) return;
    CreateWindowRequest request;
    request.x = requestValue(viewport->x);
    request.y = requestValue(viewport->y);
    request.width = requestValue(viewport->logicalWidth);
    request.height = requestValue(viewport->logicalHeight);
    // Turns the scale into dpi: 1.5 gives 144. The limits give 0.75, rounded to 1, and 128 * 96 =
    // 12288, which is 0x3000.
    request.dpi = int32_t(std::lround(std::clamp(viewport->osScale, 1.0f / 128.0f, 128.0f) * 96.0f));
    request.dpi = std::clamp(request.dpi, 1, 0x3000);
    request.parentSlot = slotOf(parent);
    // The new window gets the owner value with which the current context was created.
    if (UIContext* context = currentUIContext())
        request.owner = reinterpret_cast<void*>(uintptr_t(context->creatorValue));
    request.flags = windowFlagsOf(viewport->flags);
    // The ticket names slot and generation before the window exists, so the viewport can be tied
    // to it now and the create event recognised later.
    const SlotTicket ticket = port_->requestCreateWindow(request);
    // No slot was given; the viewport is left as it was.
    if (ticket.slot >= kWindowSlots) return;
    // The handle stays null until the create event brings it.
    viewport->nativeWindow = nullptr;
    viewport->platformSlot = ticket.slot + 1;
    WindowRecord& record = windows_[ticket.slot];
    record.viewport = viewport;
    record.state.slot = ticket.slot;
    record.context = viewport->context;
    // Closing this window must not end the context it was opened from.
    record.ownsContext = 0;
    record.generation = ticket.generation;
}

void BackendDetached::destroyWindow(Viewport* viewport) {
    if (!viewport) return;
    // Read before platformSlot is cleared, since slotOf answers kNoSlot afterwards.
    const uint16_t slot = slotOf(viewport);
    if (rendererViewports_) rendererViewports_->releaseSwapChain(viewport);
    viewport->platformSlot = 0;
    viewport->nativeWindow = nullptr;
    // The cursor and lock pointers must not outlive the viewport, as sendCursorAndLock compares
    // and looks them up in later steps.
    if (lastCursorViewport_ == viewport) lastCursorViewport_ = nullptr;
    if (lockedViewport_ == viewport) {
        if (slot != kNoSlot) port_->requestMouseLock(slot, false);
        lockedViewport_ = nullptr;
    }
    if (slot == kNoSlot) return;
    // Only the viewport is detached. Context, ownership and generation stay in the record, so the
    // destroy event is still accepted and onWindowDestroy can end a context the slot owns.
    windows_[slot].viewport = nullptr;
    port_->requestDestroyWindow(slot);
}

// Modality is switched on after the window is shown and off before it is hidden.
void BackendDetached::showWindow(Viewport* viewport, bool shown) {
    const uint16_t slot = slotOf(viewport);
    if (slot == kNoSlot) return;
    const bool modal = viewport->flags & ViewportFlags::Modal;
    if (shown) {
        port_->requestShowCommand(
            slot, showCommandOf(ShowState::Normal, viewport->flags & ViewportFlags::NoActivate));
        if (modal) port_->requestModal(slot, true);
        return;
    }
    if (modal) port_->requestModal(slot, false);
    port_->requestShowCommand(slot, ShowCommand::Hide);
}

// Answers from the record without asking the window thread, so a position just requested shows up
// here after its event has been handled.
jx::Vec2T<int32_t> BackendDetached::getWindowPosition(Viewport* viewport) {
    const uint16_t slot = slotOf(viewport);
    if (slot == kNoSlot) return {};
    return {windows_[slot].state.x, windows_[slot].state.y};
}

// Returns the requested position, not a confirmed one; the record is left for the event to update.
jx::Vec2T<int32_t> BackendDetached::setWindowPosition(Viewport* viewport, jx::Vec2T<int32_t> position) {
    const uint16_t slot = slotOf(viewport);
    if (slot == kNoSlot) return {};
    port_->requestWindowPosition(slot, position.x, position.y);
    return position;
}

jx::Vec2T<int32_t> BackendDetached::getWindowSize(Viewport* viewport) {
    const uint16_t slot = slotOf(viewport);
    if (slot == kNoSlot) return {};
    return {windows_[slot].state.width, windows_[slot].state.height};
}

jx::Vec2T<int32_t> BackendDetached::setWindowSize(Viewport* viewport, jx::Vec2T<int32_t> size) {
    const uint16_t slot = slotOf(viewport);
    if (slot == kNoSlot) return {};
    // The recorded dpi goes along with the size it is meant for.
    port_->requestWindowSize(slot, size.x, size.y, windows_[slot].state.dpi);
    return size;
}

void BackendDetached::setWindowRect(Viewport* viewport, jx::Vec2T<int32_t> position,
                                    jx::Vec2T<int32_t> size) {
    setWindowPosition(viewport, position);
    setWindowSize(viewport, size);
}

void BackendDetached::focusWindow(Viewport* viewport) {
    if (const uint16_t slot = slotOf(viewport); slot != kNoSlot) port_->requestFocus(slot);
}

// A viewport of a context other than the current one counts as inactive.
bool BackendDetached::isWindowActive(Viewport* viewport) {
    if (!viewport) return false;
    const UIContext* context = currentUIContext();
    return context && context->viewports.getActiveViewport() == viewport;
}

void BackendDetached::setWindowTitle(Viewport* viewport, const char* title) {
    if (const uint16_t slot = slotOf(viewport); slot != kNoSlot)
        port_->requestWindowTitle(slot, title ? title : "");
}

// The monitor the window thread finds the window on, looked up in the list the toolkit last enumerated.
const void* BackendDetached::getMonitor(Viewport* viewport) {
    const uint16_t slot = slotOf(viewport);
    if (slot == kNoSlot) return nullptr;
    void* handle = services_->monitorOfSlot(slot);
    if (!handle) return nullptr;
    for (const MonitorInfo& monitor : toolkit_->monitors)
        if (monitor.handle == handle) return &monitor;
    return nullptr;
}

// Walks the slots in order, so where windows overlap the lowest slot answers. Windows being moved
// or resized are passed over, as are those that take no input.
Viewport* BackendDetached::findViewportAt(UIContext* context, int32_t x, int32_t y) {
    for (const WindowRecord& record : windows_) {
        Viewport* viewport = record.viewport;
        if (!viewport || viewport->context != context || !record.state.visible) continue;
        if (viewport->moving || viewport->resizing || (viewport->flags & ViewportFlags::NoInputs)) continue;
        // Widened to 64 bits so that the subtraction cannot overflow. The far edges are outside: a
        // window at x 100 with width 200 is hit from 100 to 299.
        const int64_t dx = int64_t(x) - record.state.x;
        const int64_t dy = int64_t(y) - record.state.y;
        if (dx >= 0 && dy >= 0 && dx < viewport->logicalWidth && dy < viewport->logicalHeight)
            return viewport;
    }
    return nullptr;
}

void BackendDetached::beginMove(Viewport* viewport, jx::Vec2T<int32_t> grabPoint) {
    if (const uint16_t slot = slotOf(viewport); slot != kNoSlot)
        port_->requestMoveDrag(slot, grabPoint.x, grabPoint.y);
}

void BackendDetached::beginResize(Viewport* viewport, jx::Vec2T<int32_t> distance, jx::Vec2T<int32_t>) {
    if (const uint16_t slot = slotOf(viewport); slot != kNoSlot)
        port_->requestResizeDrag(slot, distance.x, distance.y);
}

// Answers 0 when the viewport has no window.
int32_t BackendDetached::getShowState(Viewport* viewport) {
    const uint16_t slot = slotOf(viewport);
    return slot == kNoSlot ? 0 : windows_[slot].state.showState;
}

void BackendDetached::setShowState(Viewport* viewport, int32_t state) {
    const uint16_t slot = slotOf(viewport);
    if (slot == kNoSlot) return;
    // The record answers the new state at once; the window's next size event agrees with it. Fullscreen is
    // a toggle on the window thread: entered once, left before any other state is shown.
    int32_t& recorded = windows_[slot].state.showState;
    const bool wasFullscreen = recorded == ShowState::Fullscreen;
    recorded = state;
    if (state == ShowState::Fullscreen) {
        if (!wasFullscreen) port_->requestFullscreenToggle(slot);
        return;
    }
    // Leaving fullscreen for maximised sends the toggle first and the show command second.
    if (wasFullscreen) port_->requestFullscreenToggle(slot);
    port_->requestShowCommand(slot, showCommandOf(state, viewport->flags & ViewportFlags::NoActivate));
}

void BackendDetached::setWindowOpacity(Viewport* viewport, float opacity) {
    if (const uint16_t slot = slotOf(viewport); slot != kNoSlot) port_->requestOpacity(slot, opacity);
}

void BackendDetached::updateWindowSettings(Viewport* viewport, const WindowSettingsRecord& settings) {
    const uint16_t slot = slotOf(viewport);
    if (slot == kNoSlot) return;
    WindowSettingsRequest request;
    request.minWidth = settings.minWidth;
    request.minHeight = settings.minHeight;
    request.maxWidth = settings.maxWidth;
    request.maxHeight = settings.maxHeight;
    request.inputTransparent = settings.inputTransparent;
    request.activatable = settings.activatable;
    request.parentSlot = settings.parent ? slotOf(settings.parent) : kNoSlot;
    port_->requestWindowSettings(slot, request);
    // A null title and a negative opacity mean that the present value stays; the limits and the
    // parent are sent each time.
    if (settings.title) port_->requestWindowTitle(slot, settings.title);
    if (settings.opacity >= 0.0f) port_->requestOpacity(slot, settings.opacity);
}

void BackendDetached::setSizingCallback(Viewport* viewport, void* context, SizingCallback callback) {
    if (const uint16_t slot = slotOf(viewport); slot != kNoSlot)
        port_->requestSizingCallback(slot, context, callback);
}

// --- BackendI.

void BackendDetached::wake() {
    port_->requestWake();
}

// A viewport without a window is no error here: the request goes out with kNoSlot.
bool BackendDetached::requestFileDialog(Viewport* viewport, const FileDialogRequest& request) {
    const uint16_t slot = slotOf(viewport);
    return port_->requestFileDialog(slot, request);
}

bool BackendDetached::requestMessageBox(Viewport* viewport, const MessageBoxRequest& request) {
    const uint16_t slot = slotOf(viewport);
    return port_->requestMessageBox(slot, request);
}

// An empty list is refused without asking the port.
bool BackendDetached::dragFilesOut(const std::vector<jx::ImmutableString>& paths) {
    return !paths.empty() && port_->requestStartFileDrag(paths);
}

// Seconds since construction when the default clock is in use.
double BackendDetached::currentTime() {
    return clock_() - startTime_;
}

void BackendDetached::writeText(const char* text) {
    if (text) std::fputs(text, stderr);
}

void* BackendDetached::cursorFromFile(const char* path) {
    return services_->loadCursorFromFile(path);
}

void* BackendDetached::iconFromResource(const void* bytes, uint64_t size) {
    // Null or empty data gives no icon and does not reach the services.
    if (!bytes || size == 0) return nullptr;
    return services_->iconFromResource(bytes, size);
}

} // namespace qz
