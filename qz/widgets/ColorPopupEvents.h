// The event tests that the colour button and the editable colour swatch share for their picker popup.
#pragma once

#include "jx/Hash.h"
#include "qz/core/WidgetEvent.h"
#include "qz/widgets/QZColorPicker.h"
#include "qz/widgets/QZPopupWindow.h"

namespace qz::color_popup {

inline constexpr uint32_t kPickerId = jx::hashId("color_picker");
inline constexpr uint32_t kCloseCommand = jx::hashId("close");

// `w` is `ancestor` or lies below it in the widget tree.
inline bool isWithin(const QZWidget* ancestor, const QZWidget* w) {
    for (; w; w = w->getParent())
        if (w == ancestor) return true;
    return false;
}

// A press that lands neither on the open popup nor inside it.
inline bool isOutsidePress(const QZPopupWindow* popup, const WidgetEvent& event) {
    return event.type == EventType::MouseDown && !isWithin(popup, event.target);
}

inline bool isCloseCommand(const WidgetEvent& event) {
    return event.type == EventType::Shortcut && event.id == kCloseCommand;
}

inline bool isClickOn(const QZWidget* owner, const WidgetEvent& event) {
    return event.type == EventType::Click && isWithin(owner, event.target);
}

// The popup's picker when the event is its Changed; null for anything else, including a Changed from
// another widget that carries the picker's id.
inline QZColorPicker* pickerOf(const WidgetEvent& event) {
    if (event.type != EventType::Changed || event.getTargetID() != kPickerId) return nullptr;
    return typedCast<QZColorPicker>(event.target);
}

} // namespace qz::color_popup
