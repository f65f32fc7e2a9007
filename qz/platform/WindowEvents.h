// detached::Event and its kinds: the one record format that crosses from the window thread to the
// application thread, plus WindowState, the per-window geometry both sides keep, and WindowStartInfo,
// what the window thread hands the application thread when it starts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::detached {

inline constexpr uint16_t kNoSlot = 0xFFFF;
inline constexpr int32_t kWindowSlots = 32;

// Geometry and pointer state of one native window, as the window thread last reported it.
struct WindowState {
    uint16_t slot = kNoSlot;
    int32_t width = 0;
    int32_t height = 0;
    int32_t framebufferWidth = 0;
    int32_t framebufferHeight = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t dpi = 96;
    int32_t pointerX = 0;
    int32_t pointerY = 0;
    float wheelX = 0.0f;
    float wheelY = 0.0f;
    uint8_t buttonDown[4] = {};
    int32_t showState = 0; // 0 normal, 1 minimised, 2 maximised, 3 fullscreen
    uint8_t visible = 0;
    void* nativeWindow = nullptr; // null once the window is gone
    void* owner = nullptr;        // the UI-context parameter the window was requested with
    // The slot's generation when the event that carried this state was made (see Event::generation).
    uint32_t generation = 0;
};

struct WindowStartInfo {
    int32_t width = 1280;
    int32_t height = 720;
    int32_t framebufferWidth = 1280;
    int32_t framebufferHeight = 720;
    int32_t dpi = 96;
    int32_t x = 0; // desktop position of the client area
    int32_t y = 0;
    void* contextParameter = nullptr;
    void* nativeWindow = nullptr;
    uint32_t generation = 0; // of slot 0, the first window's
};

enum class EventKind : int32_t {
    Char = 1,
    Quit = 2,
    Key = 4,
    Touch = 5,
    TouchPad = 6,
    Close = 7,
    Repaint = 8,
    Update = 9,
    Mouse = 10,
    MouseLeave = 11,
    SizeMove = 12,
    WindowCreate = 13,
    WindowDestroy = 14,
    FileDialog = 16,
    DragDrop = 17,
    FocusChanged = 18,
    MonitorChanged = 19,
    TextInput = 20,
    MarkedText = 21,
    MessageBoxClosed = 22,
    // The platform's colour-scheme preference may have changed; slot kNoSlot (no window's).
    ColorSchemeChanged = 23,
};

// A heap record made by the window thread and destroyed by the application thread after dispatch.
// A slot is reused after its window is destroyed; `generation` is the slot's generation when the event
// was made, so the application thread can tell an old window's late events from the new window's.
struct Event {
    Event(EventKind kind, uint16_t slot, uint32_t generation = 0)
        : kind(kind), slot(slot), generation(generation) {}
    virtual ~Event() = default;

    EventKind kind;
    uint16_t slot;
    uint32_t generation;
};

struct CharEvent : Event {
    CharEvent(uint16_t slot, uint32_t generation) : Event(EventKind::Char, slot, generation) {}
    uint8_t byteCount = 0;
    uint8_t bytes[4] = {};
    int32_t modifiers = 0;
    uint8_t repeat = 0;
};

struct KeyEvent : Event {
    KeyEvent(uint16_t slot, uint32_t generation) : Event(EventKind::Key, slot, generation) {}
    int32_t key = 0;
    int32_t modifiers = 0;
    uint8_t down = 0;
    uint8_t repeat = 0;
    float value = 0.0f;
    int32_t character = 0;
    int32_t physicalKey = 0;
};

struct TouchEvent : Event {
    TouchEvent(uint16_t slot, uint32_t generation) : Event(EventKind::Touch, slot, generation) {}
    int32_t phase = 0; // 0 down, 1 up, 2 move, 3 cancel
    int32_t x = 0;
    int32_t y = 0;
    int32_t pointerId = 0;
    int32_t modifiers = 0;
};

namespace TouchPadPhase {
inline constexpr int32_t PanBegin = 0;
inline constexpr int32_t PanUpdate = 1;
inline constexpr int32_t PanEnd = 2;
inline constexpr int32_t ZoomBegin = 3;
inline constexpr int32_t ZoomUpdate = 4;
inline constexpr int32_t ZoomEnd = 5;
inline constexpr int32_t ContactAfterGesture = 6;
} // namespace TouchPadPhase

struct TouchPadEvent : Event {
    TouchPadEvent(uint16_t slot, uint32_t generation) : Event(EventKind::TouchPad, slot, generation) {}
    int32_t phase = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    float zoom = 0.0f;
    float zoomX = 0.0f;
    float zoomY = 0.0f;
    int32_t modifiers = 0;
};

struct MouseEvent : Event {
    MouseEvent(uint16_t slot, uint32_t generation) : Event(EventKind::Mouse, slot, generation) {}
    int32_t x = 0;
    int32_t y = 0;
    float wheelX = 0.0f; // running totals in notches
    float wheelY = 0.0f;
    int32_t button = 0; // 0 none, 1 left, 2 middle, 3 right
    uint8_t pressed = 0;
    uint8_t motion = 0; // 1 for move and wheel records, 0 for button records
    int32_t modifiers = 0;
};

struct SizeMoveEvent : Event {
    SizeMoveEvent(uint16_t slot, uint32_t generation) : Event(EventKind::SizeMove, slot, generation) {}
    int32_t width = 0;
    int32_t height = 0;
    int32_t framebufferWidth = 0;
    int32_t framebufferHeight = 0;
    int32_t dpi = 96;
    int32_t x = 0;
    int32_t y = 0;
    int32_t showState = 0;
    uint8_t visible = 0;
};

struct WindowCreateEvent : Event {
    WindowCreateEvent(uint16_t slot, uint32_t generation)
        : Event(EventKind::WindowCreate, slot, generation) {}
    WindowState state;
    uint16_t frameMetrics[4] = {}; // insets: left, top, right, bottom
    int32_t frameMode = 0;
};

struct WindowDestroyEvent : Event {
    WindowDestroyEvent(uint16_t slot, uint32_t generation)
        : Event(EventKind::WindowDestroy, slot, generation) {}
    void* owner = nullptr; // handed back with the release, also when the slot was taken again meanwhile
};

struct FileDialogEvent : Event {
    FileDialogEvent(uint16_t slot, uint32_t generation) : Event(EventKind::FileDialog, slot, generation) {}
    int32_t result = 0; // 0 failed, 1 accepted, 2 cancelled
    int32_t dialogKind = 0;
    int32_t requestNumber = 0;
    std::vector<std::string> paths;
};

namespace DragPhase {
inline constexpr int32_t Enter = 0;
inline constexpr int32_t Over = 1;
inline constexpr int32_t Leave = 2;
inline constexpr int32_t Drop = 3;
} // namespace DragPhase

struct DragDropEvent : Event {
    DragDropEvent(uint16_t slot, uint32_t generation) : Event(EventKind::DragDrop, slot, generation) {}
    int32_t phase = 0;
    int32_t x = 0;
    int32_t y = 0;
    std::vector<std::string> paths;
};

struct FocusChangedEvent : Event {
    FocusChangedEvent(uint16_t slot, uint32_t generation)
        : Event(EventKind::FocusChanged, slot, generation) {}
    uint8_t focused = 0;
};

// Text input (committed) and marked (composition) text.
struct TextEvent : Event {
    TextEvent(EventKind kind, uint16_t slot, uint32_t generation) : Event(kind, slot, generation) {}
    std::string text;
};

struct MessageBoxClosedEvent : Event {
    MessageBoxClosedEvent(uint16_t slot, uint32_t generation)
        : Event(EventKind::MessageBoxClosed, slot, generation) {}
    int32_t result = 0;
};

} // namespace qz::detached
