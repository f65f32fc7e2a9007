// qz::EventBlockScope: sets a widget's event-block flag for a scope, so that what the scope does to the
// widget reports nothing, and puts the old bit back when the widget outlives the scope.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetSafePtr.h"

namespace qz {

class EventBlockScope {
public:
    explicit EventBlockScope(QZWidget* widget) : widget(widget) {
        if (!widget) return;
        wasSet = (widget->getFlags() & WidgetFlags::EventsSuspended) != 0;
        widget->changeFlags(WidgetFlags::EventsSuspended, 0);
    }
    ~EventBlockScope() {
        if (widget && !wasSet) widget->changeFlags(0, WidgetFlags::EventsSuspended);
    }
    EventBlockScope(const EventBlockScope&) = delete;
    EventBlockScope& operator=(const EventBlockScope&) = delete;

private:
    WidgetSafePtrT<QZWidget> widget;
    bool wasSet = false;
};

} // namespace qz
