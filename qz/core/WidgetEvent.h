// qz::WidgetEvent: the record of one input or notification event, and dispatchEvent, which delivers it to
// a target widget and lets it bubble up the target's logical ancestors until somebody consumes it.
#pragma once

#include "qz/base/TypedObject.h"
#include "qz/core/ItemIndex.h"

#include <cstdint>

namespace qz {

class QZWidget;
struct DragData;

namespace EventType {
inline constexpr uint32_t Click = 0;
inline constexpr uint32_t LongClick = 1;
inline constexpr uint32_t MouseDown = 2;
inline constexpr uint32_t MouseUp = 3;
inline constexpr uint32_t MouseMove = 4;
inline constexpr uint32_t TouchDown = 5;
inline constexpr uint32_t TouchUp = 6;
inline constexpr uint32_t TouchMove = 7;
inline constexpr uint32_t TouchCancel = 8;
inline constexpr uint32_t Wheel = 9;
inline constexpr uint32_t Changed = 10;
inline constexpr uint32_t Edit = 11;
inline constexpr uint32_t KeyDown = 12;
inline constexpr uint32_t KeyUp = 13;
inline constexpr uint32_t KeyPressed = 14;
inline constexpr uint32_t KeyChar = 15;
inline constexpr uint32_t HoverChanged = 16;
inline constexpr uint32_t Shortcut = 17;
inline constexpr uint32_t ContextMenu = 18;
inline constexpr uint32_t Menu = 19;
inline constexpr uint32_t DragEnter = 20;
inline constexpr uint32_t DragOver = 21;
inline constexpr uint32_t DragLeave = 22;
inline constexpr uint32_t DragDrop = 23;
inline constexpr uint32_t AnimationStop = 24;
inline constexpr uint32_t Custom = 25;
} // namespace EventType

// The toolkit's own key codes; all are below 110.
namespace KeyCode {
inline constexpr uint32_t Escape = 10;
inline constexpr uint32_t Enter = 11;
inline constexpr uint32_t Tab = 12;
inline constexpr uint32_t Space = 13;
inline constexpr uint32_t Backspace = 14;
inline constexpr uint32_t Up = 15;
inline constexpr uint32_t Down = 16;
inline constexpr uint32_t Left = 17;
inline constexpr uint32_t Right = 18;
inline constexpr uint32_t Insert = 19;
inline constexpr uint32_t Delete = 20;
inline constexpr uint32_t Home = 21;
inline constexpr uint32_t End = 22;
inline constexpr uint32_t PageUp = 23;
inline constexpr uint32_t PageDown = 24;
inline constexpr uint32_t Plus = 26;
inline constexpr uint32_t Minus = 27;
inline constexpr uint32_t LeftBracket = 28;
inline constexpr uint32_t RightBracket = 29;
inline constexpr uint32_t Semicolon = 30;
inline constexpr uint32_t Quote = 31;
inline constexpr uint32_t Comma = 32;
inline constexpr uint32_t Period = 33;
inline constexpr uint32_t Slash = 34;
inline constexpr uint32_t Backslash = 35;
inline constexpr uint32_t Tilde = 36;
inline constexpr uint32_t F1 = 37;       // to F12 = 48
inline constexpr uint32_t Digit0 = 59;   // to 9 = 68
inline constexpr uint32_t LetterA = 69;  // to Z = 94
inline constexpr uint32_t GamepadA = 95; // to guide = 109
inline constexpr uint32_t Limit = 110;
} // namespace KeyCode

namespace KeyModifier {
inline constexpr uint32_t Ctrl = 1;
inline constexpr uint32_t Shift = 2;
inline constexpr uint32_t Alt = 4;
inline constexpr uint32_t Super = 8;
} // namespace KeyModifier

class WidgetEvent : public TypedObject {
    QZOBJECT(WidgetEvent, TypedObject)

public:
    WidgetEvent() = default;
    explicit WidgetEvent(uint32_t type) : type(type) {}

    // The drag-data block of a drag event (types 20-23) whose payload is drag data; null otherwise.
    DragData* getDragData() const;
    ItemIndex getItemIndex() const noexcept { return item; }
    void setItemIndex(const ItemIndex& index) noexcept { item = index; }
    // A key down of Tab (any modifiers) or of a key that moves the focus by direction: value widgets leave
    // these unconsumed.
    bool isFocusNavigationKey() const;
    // The id of the target; 0 without one.
    uint32_t getTargetID() const noexcept;

    QZWidget* target = nullptr;
    uint32_t type = EventType::Click;
    int32_t x = 0; // pointer position in the target's coordinates
    int32_t y = 0;
    int32_t extra[2] = {};
    float deltaX = 0.0f; // wheel amounts
    float deltaY = 0.0f;
    int32_t count = 1;         // click count
    int32_t keyValues[2] = {}; // two values passed by the key entry point
    int32_t entered = 0;       // HoverChanged: 1 for the newly hovered widget
    uint32_t specialKey = 0;   // KeyCode, 0 for none
    int32_t keyValue3 = 0;
    uint32_t modifiers = 0; // KeyModifier bits
    int32_t button = 0;
    uint8_t keyFlags = 0;
    int32_t touchId = 0;               // touch slot (16-bit value)
    uint8_t source = 0;                // 0 mouse, 1 wheel, touch flag, or the hover reason
    uint8_t inProgress = 0;            // Changed (and repeated Click): 1 while the gesture goes on
    uint8_t ctrlShift = 0;             // pointer events made while ctrl and shift were both held
    TypedObject* payload = nullptr;    // not owned
    uint32_t id = 0;                   // the Custom event's id (a name hash)
    QZWidget* dragReference = nullptr; // drag events: the drag handler
    ItemIndex item;
};

// Delivers the event to `widget`: its listeners, the UI context's event hook, a value connection for
// Changed, its handlers and onEvent, then bubbling to logical ancestors (handlers and onEvent only).
// True when somebody consumed the event or the target (or an ancestor) died meanwhile; false when nobody
// consumed it or delivery was suspended. `event.target` is the widget throughout.
bool dispatchEvent(QZWidget* widget, WidgetEvent& event);

} // namespace qz
