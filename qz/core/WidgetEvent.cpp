// Event records and their dispatch through listeners, the event hook, value connections, handlers,
// onEvent and the logical ancestors.
#include "qz/core/WidgetEvent.h"

#include "qz/base/ThreadState.h"
#include "qz/core/DragData.h"
#include "qz/core/QZWidget.h"
#include "qz/core/UIContext.h"
#include "qz/core/WidgetConnection.h"
#include "qz/core/WidgetSafePtr.h"

#include <utility>

namespace qz {

DragData* WidgetEvent::getDragData() const {
    if (type < EventType::DragEnter || type > EventType::DragDrop) return nullptr;
    DragDataObject* drag = typedCast<DragDataObject>(payload);
    return drag ? &drag->data : nullptr;
}

uint32_t WidgetEvent::getTargetID() const noexcept {
    return target ? target->id : 0;
}

namespace {

// Runs the widget's handlers in order, including those appended meanwhile. Each callback is moved out of
// the vector while it runs, so a handler that appends (and so moves the vector) never runs from freed
// storage. Answers whether one consumed the event, or true when the widget died.
bool runHandlers(QZWidget* widget, const WidgetSafePtrT<QZWidget>& guard, const WidgetEvent& event) {
    bool handled = false;
    for (size_t i = 0; i < widget->eventHandlers.size(); ++i) {
        if (!widget->eventHandlers[i].callback) continue;
        auto callback = std::move(widget->eventHandlers[i].callback);
        handled = callback(widget, event) || handled;
        if (!guard) return true;
        if (i < widget->eventHandlers.size() && !widget->eventHandlers[i].callback)
            widget->eventHandlers[i].callback = std::move(callback);
    }
    return handled;
}

bool deliversEvents(const QZWidget* widget) {
    return !(widget->getFlags() & WidgetFlags::EventsSuspended);
}

} // namespace

bool dispatchEvent(QZWidget* widget, WidgetEvent& event) {
    UIContext* context = currentUIContext();
    if (context) {
        context->currentFont = widget->resolvedFont;
        context->currentScale = widget->scale;
    }
    event.target = widget;
    WidgetSafePtrT<QZWidget> guard(widget);
    bool handled = widget->notifyEvent(event);
    if (guard && context) context->signals.widgetEvent.emit(widget, event, handled);
    if (handled || !guard) return true;
    if (!deliversEvents(widget)) return false;

    if (event.type == EventType::Changed && widget->connectionHandle != 0xFFFF) {
        pushFromWidgetConnection(widget);
        if (!guard) return true;
    }
    handled = runHandlers(widget, guard, event);
    if (!guard) return true;
    handled = widget->onEvent(event) || handled;
    if (handled || !guard) return true;

    WidgetSafePtrT<QZWidget> ancestor(widget->getLogicalParent());
    while (ancestor) {
        QZWidget* current = ancestor.get();
        if (!deliversEvents(current)) return false;
        if (runHandlers(current, ancestor, event) || !ancestor) return true;
        if (current->onEvent(event) || !ancestor) return true;
        ancestor.set(current->getLogicalParent());
    }
    return false;
}

} // namespace qz
