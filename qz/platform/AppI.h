// detached::AppI: the application thread's side of the windowing backend: the run loop (start, step until
// it answers false, shutdown), the dispatch of queued window events to one handler per event kind, and the
// per-slot window states and the key-state table that the dispatch keeps.
#pragma once

#include "qz/platform/WindowEvents.h"
#include "qz/platform/WindowInput.h"
#include "qz/platform/WindowPort.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::detached {

// Application thread only.
class AppI {
public:
    AppI(const char* name, const char* secondName, WindowPort* port)
        : name(name), secondName(secondName), port_(port) {}
    virtual ~AppI() = default;

    virtual void start(int32_t argc, char** argv, const WindowStartInfo& info) = 0;
    virtual int32_t shutdown() = 0;
    // False ends the run.
    virtual bool step() = 0;

    // Handlers, one per event kind; empty here.
    virtual void onKey(uint16_t, int32_t /*key*/, int32_t /*modifiers*/, bool /*down*/, bool /*repeat*/,
                       int32_t /*extra*/, int32_t /*character*/, int32_t /*physicalKey*/) {}
    virtual void onChar(uint16_t, int32_t /*byteCount*/, const uint8_t* /*bytes*/, int32_t /*modifiers*/,
                        bool /*repeat*/) {}
    virtual void onTextInput(uint16_t, const char* /*text*/, int32_t /*length*/) {}
    virtual void onMarkedText(uint16_t, const char* /*text*/, int32_t /*length*/) {}
    virtual void onMouseMove(uint16_t, int32_t, int32_t, float /*wheelX*/, float /*wheelY*/,
                             int32_t /*modifiers*/) {}
    virtual void onMouseButton(uint16_t, int32_t, int32_t, int32_t /*button*/, bool /*down*/,
                               int32_t /*modifiers*/) {}
    virtual void onMouseWheel(uint16_t, int32_t, int32_t, float, float, int32_t) {}
    virtual void onMouseLeave(uint16_t) {}
    virtual void onClose(uint16_t) {}
    virtual void onRepaint(uint16_t) {}
    virtual void onTouch(uint16_t, int32_t /*phase*/, int32_t, int32_t, int32_t /*id*/,
                         int32_t /*modifiers*/) {}
    virtual void onFileDialogResult(uint16_t, int32_t /*request*/, int32_t /*result*/,
                                    const std::vector<std::string>&) {}
    virtual void onMessageBoxClosed(int32_t /*result*/) {}
    virtual void onFocusChanged(uint16_t, bool /*focused*/) {}
    virtual void onDragEnter(uint16_t, const std::vector<std::string>&, int32_t, int32_t) {}
    virtual void onDragOver(uint16_t, int32_t, int32_t) {}
    virtual void onDragLeave(uint16_t) {}
    virtual void onDragDrop(uint16_t, const std::vector<std::string>&, int32_t, int32_t) {}
    virtual void onPanBegin(uint16_t, int32_t, int32_t, int32_t /*modifiers*/) {}
    virtual void onPanUpdate(uint16_t, int32_t /*dx*/, int32_t /*dy*/, int32_t /*modifiers*/) {}
    virtual void onPanEnd(uint16_t) {}
    virtual void onZoomBegin(uint16_t, int32_t, int32_t) {}
    virtual void onZoomUpdate(uint16_t, float /*scale*/, int32_t, int32_t) {}
    virtual void onZoomEnd(uint16_t) {}
    virtual void onGestureCancel(uint16_t, int32_t, int32_t) {}
    virtual void onSizeMove(uint16_t, const WindowState&) {}
    virtual void onWindowCreate(uint16_t, const WindowState&, const uint16_t* /*insets*/,
                                int32_t /*frameWord*/) {}
    virtual void onWindowDestroy(uint16_t) {}
    virtual void onMonitorsChanged() {}
    virtual void onColorSchemeChanged() {}

    // start, step until false, shutdown's result.
    int32_t run(int32_t argc, char** argv, const WindowStartInfo& info);

    // Dispatches the events of one window: the first waits at most timeoutMs (kWaitForever: no limit),
    // the rest of the run of its slot is taken without waiting. True when a quit came. Otherwise `filled`
    // holds the state of the last event's slot (slot kNoSlot when no event spoke for its slot's current
    // window, as when every event was a late one of an earlier window of the slot).
    bool dispatchEvents(WindowState& filled, int32_t timeoutMs);

    // Whether an event is for the slot's current window; events of a reused slot's earlier window are not.
    virtual bool acceptsEvent(uint16_t slot, EventKind kind, uint32_t generation) const = 0;

    const char* name;
    const char* secondName;

protected:
    WindowPort* port_;
    WindowState states_[kWindowSlots];
    // Per platform key: held, and the platform modifiers at its press.
    uint8_t keyHeld_[kKeyStateCount] = {};
    int32_t keyModifiers_[kKeyStateCount] = {};

private:
    // Dispatches one event; false when it says nothing of its slot's current window (a late event of an
    // earlier window of the slot, a message box's answer), whose state the run then does not report.
    bool dispatchOne(Event& event);
};

} // namespace qz::detached
