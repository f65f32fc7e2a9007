// The application thread's run loop and its dispatch of window events.
#include "qz/platform/AppI.h"

#include <memory>

namespace qz::detached {

// Drives the application thread: run calls start once, repeats step until it answers false and
// returns what shutdown answers. A derived step can call dispatchEvents, which takes the queued
// events of one slot in order and hands them one at a time to dispatchOne. There an event is first
// checked against the slot's current window, then written into the slot's state or the key table
// where it carries such data, then passed to its handler. Window states therefore already include
// the event when the handler runs, and the caller gets a copy of the final state once the run is
// over.
int32_t AppI::run(int32_t argc, char** argv, const WindowStartInfo& info) {
    start(argc, argv, info);
    while (step()) {
    }
    return shutdown();
}

// Keeps to one slot per call so that a single WindowState can describe the outcome. With events
// for slots 2, 2 and 5 queued, one call handles both of slot 2 and the next call handles that of
// slot 5.
bool AppI::dispatchEvents(WindowState& filled, int32_t timeoutMs) {
    // A quit returns early, so the default state has to be in place before the loop.
    filled = WindowState{};
    // The slot whose window state the run reports: that of the last event that spoke for its window.
    uint16_t reportedSlot = kNoSlot;
    // Each popped event is owned here and deleted after its dispatch; a null one ends the run.
    std::unique_ptr<Event> event(port_->events().pop(kNoSlot, timeoutMs));
    while (event) {
        if (event->kind == EventKind::Quit) return true;
        const uint16_t slot = event->slot;
        if (dispatchOne(*event)) reportedSlot = slot;
        event.reset(port_->events().pop(slot, 0));
    }
    // The copy is taken after the last dispatch, so three moves in one run are reported as one
    // final position.
    if (reportedSlot < kWindowSlots) {
        filled = states_[reportedSlot];
        // When a destroy event cleared the handle, the owner has gone back through pushRelease, so
        // the copy must not carry it on.
        if (!filled.nativeWindow) filled.owner = nullptr;
    }
    return false;
}

bool AppI::dispatchOne(Event& e) {
    const uint16_t slot = e.slot;
    // A message box's answer belongs to the context waiting for it, not to the window that owned the box:
    // the window may have closed (and its slot been taken again) while the box was up.
    const bool recorded = slot < kWindowSlots && e.kind != EventKind::MessageBoxClosed;
    // Null for an event without a recorded slot, which is why the cases below test it before
    // writing.
    WindowState* state = recorded ? &states_[slot] : nullptr;
    // Late events of a window whose slot was taken again reach no handler; a late destroy still hands
    // its owner back, since the window thread waits for that release.
    if (recorded && !acceptsEvent(slot, e.kind, e.generation)) {
        if (e.kind == EventKind::WindowDestroy)
            port_->pushRelease(slot, static_cast<WindowDestroyEvent&>(e).owner);
        return false;
    }
    // A create event replaces the whole state further down, and a monitor change concerns no
    // single window, so neither sets the slot here.
    if (state && e.kind != EventKind::WindowCreate && e.kind != EventKind::MonitorChanged) state->slot = slot;
    switch (e.kind) {
    case EventKind::Char: {
        auto& c = static_cast<CharEvent&>(e);
        onChar(slot, c.byteCount, c.bytes, c.modifiers, c.repeat);
        return true;
    }
    case EventKind::Key: {
        auto& k = static_cast<KeyEvent&>(e);
        // A key outside the tables still reaches the handler; it is just not remembered as held.
        if (k.key >= 0 && k.key < kKeyStateCount) {
            keyHeld_[k.key] = k.down;
            if (k.down) keyModifiers_[k.key] = k.modifiers;
        }
        onKey(slot, k.key, k.modifiers, k.down, k.repeat, int32_t(k.value), k.character, k.physicalKey);
        return true;
    }
    case EventKind::Touch: {
        auto& t = static_cast<TouchEvent&>(e);
        onTouch(slot, t.phase, t.x, t.y, t.pointerId, t.modifiers);
        return true;
    }
    case EventKind::TouchPad: {
        auto& t = static_cast<TouchPadEvent&>(e);
        switch (t.phase) {
        case TouchPadPhase::PanBegin:
            onPanBegin(slot, t.x, t.y, t.modifiers);
            return true;
        case TouchPadPhase::PanUpdate:
            onPanUpdate(slot, t.dx, t.dy, t.modifiers);
            return true;
        case TouchPadPhase::PanEnd:
            onPanEnd(slot);
            return true;
        case TouchPadPhase::ZoomBegin:
            onZoomBegin(slot, t.x, t.y);
            return true;
        case TouchPadPhase::ZoomUpdate:
            onZoomUpdate(slot, t.zoom, int32_t(t.zoomX), int32_t(t.zoomY));
            return true;
        case TouchPadPhase::ZoomEnd:
            onZoomEnd(slot);
            return true;
        case TouchPadPhase::ContactAfterGesture:
            onGestureCancel(slot, t.x, t.y);
            return true;
        default:
            return true;
        }
    }
    case EventKind::Close:
        onClose(slot);
        return true;
    case EventKind::Repaint:
        onRepaint(slot);
        return true;
    case EventKind::Mouse: {
        auto& m = static_cast<MouseEvent&>(e);
        if (m.motion) {
            if (state) {
                state->pointerX = m.x, state->pointerY = m.y;
                state->wheelX = m.wheelX, state->wheelY = m.wheelY;
            }
            onMouseMove(slot, m.x, m.y, m.wheelX, m.wheelY, m.modifiers);
            return true;
        }
        // Buttons 0 to 3 are tracked; other numbers are passed on without being stored.
        if (state && m.button >= 0 && m.button < 4) state->buttonDown[m.button] = m.pressed;
        onMouseButton(slot, m.x, m.y, m.button, m.pressed, m.modifiers);
        return true;
    }
    case EventKind::MouseLeave:
        onMouseLeave(slot);
        return true;
    case EventKind::SizeMove: {
        auto& s = static_cast<SizeMoveEvent&>(e);
        // Without a recorded slot there is no state to fill in and pass to the handler.
        if (!state) return true;
        state->width = s.width, state->height = s.height;
        state->framebufferWidth = s.framebufferWidth, state->framebufferHeight = s.framebufferHeight;
        state->dpi = s.dpi, state->x = s.x, state->y = s.y;
        state->showState = s.showState, state->visible = s.visible;
        onSizeMove(slot, *state);
        return true;
    }
    case EventKind::WindowCreate: {
        auto& c = static_cast<WindowCreateEvent&>(e);
        // The handler receives the state but not the event, so the generation has to travel inside
        // the state.
        c.state.generation = e.generation;
        if (state) *state = c.state;
        onWindowCreate(slot, c.state, c.frameMetrics, c.frameMode);
        return true;
    }
    case EventKind::WindowDestroy: {
        auto& d = static_cast<WindowDestroyEvent&>(e);
        // The cleared handle is how the caller of dispatchEvents learns that the window is gone.
        if (state) state->nativeWindow = nullptr;
        onWindowDestroy(slot);
        // The release follows the handler, so the owner is not given back while the handler is
        // still taking down what belonged to the window.
        port_->pushRelease(slot, d.owner);
        return true;
    }
    case EventKind::FileDialog: {
        auto& f = static_cast<FileDialogEvent&>(e);
        onFileDialogResult(slot, f.requestNumber, f.result, f.paths);
        return true;
    }
    case EventKind::DragDrop: {
        auto& d = static_cast<DragDropEvent&>(e);
        switch (d.phase) {
        case DragPhase::Enter:
            onDragEnter(slot, d.paths, d.x, d.y);
            return true;
        case DragPhase::Over:
            onDragOver(slot, d.x, d.y);
            return true;
        case DragPhase::Leave:
            onDragLeave(slot);
            return true;
        case DragPhase::Drop:
            onDragDrop(slot, d.paths, d.x, d.y);
            return true;
        default:
            return true;
        }
    }
    case EventKind::FocusChanged: {
        auto& f = static_cast<FocusChangedEvent&>(e);
        if (!f.focused) {
            // Keys held while the window loses the focus never see their release: release them now, each
            // with the modifiers it went down with.
            for (int32_t key = 0; key < kPlatformKeyCount; ++key) {
                if (keyHeld_[key]) onKey(slot, key, keyModifiers_[key], false, false, 0, 0, 0);
            }
            // Cleared after the releases went out, so a second loss of focus does not release the
            // same keys again.
            for (uint8_t& held : keyHeld_)
                held = 0;
        }
        onFocusChanged(slot, f.focused);
        return true;
    }
    case EventKind::MonitorChanged:
        onMonitorsChanged();
        return true;
    case EventKind::ColorSchemeChanged:
        onColorSchemeChanged();
        // False keeps a scheme change from making its slot the reported one.
        return false;
    case EventKind::TextInput: {
        auto& t = static_cast<TextEvent&>(e);
        onTextInput(slot, t.text.data(), int32_t(t.text.size()));
        return true;
    }
    case EventKind::MarkedText: {
        auto& t = static_cast<TextEvent&>(e);
        onMarkedText(slot, t.text.data(), int32_t(t.text.size()));
        return true;
    }
    case EventKind::MessageBoxClosed:
        onMessageBoxClosed(static_cast<MessageBoxClosedEvent&>(e).result);
        return false;
    default:
        return true;
    }
}

} // namespace qz::detached
