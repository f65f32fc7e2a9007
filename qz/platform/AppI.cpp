// The application thread's run loop and its dispatch of window events.
#include "qz/platform/AppI.h"

#include <memory>

namespace qz::detached {

int32_t AppI::run(int32_t argc, char** argv, const WindowStartInfo& info) {
    start(argc, argv, info);
    while (step()) {
    }
    return shutdown();
}

bool AppI::dispatchEvents(WindowState& filled, int32_t timeoutMs) {
    filled = WindowState{};
    uint16_t lastSlot = kNoSlot;
    bool any = false;
    std::unique_ptr<Event> event(port_->events().pop(kNoSlot, timeoutMs));
    while (event) {
        if (event->kind == EventKind::Quit) return true;
        any = true;
        lastSlot = event->slot;
        dispatchOne(*event);
        event.reset(port_->events().pop(lastSlot, 0));
    }
    if (any && lastSlot < kWindowSlots) {
        filled = states_[lastSlot];
        if (!filled.nativeWindow) filled.owner = nullptr;
    }
    return false;
}

void AppI::dispatchOne(Event& e) {
    const uint16_t slot = e.slot;
    // A message box's answer belongs to the context waiting for it, not to the window that owned the box:
    // the window may have closed (and its slot been taken again) while the box was up.
    const bool recorded = slot < kWindowSlots && e.kind != EventKind::MessageBoxClosed;
    WindowState* state = recorded ? &states_[slot] : nullptr;
    // Late events of a window whose slot was taken again reach no handler; a late destroy still hands
    // its owner back, since the window thread waits for that release.
    if (recorded && !acceptsEvent(slot, e.kind, e.generation)) {
        if (e.kind == EventKind::WindowDestroy)
            port_->pushRelease(slot, static_cast<WindowDestroyEvent&>(e).owner);
        return;
    }
    if (state && e.kind != EventKind::WindowCreate && e.kind != EventKind::MonitorChanged) state->slot = slot;
    switch (e.kind) {
    case EventKind::Char: {
        auto& c = static_cast<CharEvent&>(e);
        onChar(slot, c.byteCount, c.bytes, c.modifiers, c.repeat);
        return;
    }
    case EventKind::Key: {
        auto& k = static_cast<KeyEvent&>(e);
        if (k.key >= 0 && k.key < kKeyStateCount) {
            keyHeld_[k.key] = k.down;
            if (k.down) keyModifiers_[k.key] = k.modifiers;
        }
        onKey(slot, k.key, k.modifiers, k.down, k.repeat, int32_t(k.value), k.character, k.physicalKey);
        return;
    }
    case EventKind::Touch: {
        auto& t = static_cast<TouchEvent&>(e);
        onTouch(slot, t.phase, t.x, t.y, t.pointerId, t.modifiers);
        return;
    }
    case EventKind::TouchPad: {
        auto& t = static_cast<TouchPadEvent&>(e);
        switch (t.phase) {
        case TouchPadPhase::PanBegin:
            onPanBegin(slot, t.x, t.y, t.modifiers);
            return;
        case TouchPadPhase::PanUpdate:
            onPanUpdate(slot, t.dx, t.dy, t.modifiers);
            return;
        case TouchPadPhase::PanEnd:
            onPanEnd(slot);
            return;
        case TouchPadPhase::ZoomBegin:
            onZoomBegin(slot, t.x, t.y);
            return;
        case TouchPadPhase::ZoomUpdate:
            onZoomUpdate(slot, t.zoom, int32_t(t.zoomX), int32_t(t.zoomY));
            return;
        case TouchPadPhase::ZoomEnd:
            onZoomEnd(slot);
            return;
        case TouchPadPhase::ContactAfterGesture:
            onGestureCancel(slot, t.x, t.y);
            return;
        default:
            return;
        }
    }
    case EventKind::Close:
        onClose(slot);
        return;
    case EventKind::Repaint:
        onRepaint(slot);
        return;
    case EventKind::Mouse: {
        auto& m = static_cast<MouseEvent&>(e);
        if (m.motion) {
            if (state) {
                state->pointerX = m.x, state->pointerY = m.y;
                state->wheelX = m.wheelX, state->wheelY = m.wheelY;
            }
            onMouseMove(slot, m.x, m.y, m.wheelX, m.wheelY, m.modifiers);
            return;
        }
        if (state && m.button >= 0 && m.button < 4) state->buttonDown[m.button] = m.pressed;
        onMouseButton(slot, m.x, m.y, m.button, m.pressed, m.modifiers);
        return;
    }
    case EventKind::MouseLeave:
        onMouseLeave(slot);
        return;
    case EventKind::SizeMove: {
        auto& s = static_cast<SizeMoveEvent&>(e);
        if (!state) return;
        state->width = s.width, state->height = s.height;
        state->framebufferWidth = s.framebufferWidth, state->framebufferHeight = s.framebufferHeight;
        state->dpi = s.dpi, state->x = s.x, state->y = s.y;
        state->showState = s.showState, state->visible = s.visible;
        onSizeMove(slot, *state);
        return;
    }
    case EventKind::WindowCreate: {
        auto& c = static_cast<WindowCreateEvent&>(e);
        c.state.generation = e.generation;
        if (state) *state = c.state;
        onWindowCreate(slot, c.state, c.frameMetrics, c.frameMode);
        return;
    }
    case EventKind::WindowDestroy: {
        auto& d = static_cast<WindowDestroyEvent&>(e);
        if (state) state->nativeWindow = nullptr;
        onWindowDestroy(slot);
        port_->pushRelease(slot, d.owner);
        return;
    }
    case EventKind::FileDialog: {
        auto& f = static_cast<FileDialogEvent&>(e);
        onFileDialogResult(slot, f.requestNumber, f.result, f.paths);
        return;
    }
    case EventKind::DragDrop: {
        auto& d = static_cast<DragDropEvent&>(e);
        switch (d.phase) {
        case DragPhase::Enter:
            onDragEnter(slot, d.paths, d.x, d.y);
            return;
        case DragPhase::Over:
            onDragOver(slot, d.x, d.y);
            return;
        case DragPhase::Leave:
            onDragLeave(slot);
            return;
        case DragPhase::Drop:
            onDragDrop(slot, d.paths, d.x, d.y);
            return;
        default:
            return;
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
            for (uint8_t& held : keyHeld_)
                held = 0;
        }
        onFocusChanged(slot, f.focused);
        return;
    }
    case EventKind::MonitorChanged:
        onMonitorsChanged();
        return;
    case EventKind::TextInput: {
        auto& t = static_cast<TextEvent&>(e);
        onTextInput(slot, t.text.data(), int32_t(t.text.size()));
        return;
    }
    case EventKind::MarkedText: {
        auto& t = static_cast<TextEvent&>(e);
        onMarkedText(slot, t.text.data(), int32_t(t.text.size()));
        return;
    }
    case EventKind::MessageBoxClosed:
        onMessageBoxClosed(static_cast<MessageBoxClosedEvent&>(e).result);
        return;
    default:
        return;
    }
}

} // namespace qz::detached
