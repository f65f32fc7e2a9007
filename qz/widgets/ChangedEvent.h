// qz::sendChanged: how a value widget reports a change of its value to itself, its listeners and its
// ancestors.
#pragma once

#include "qz/core/QZWidget.h"
#include "qz/core/WidgetEvent.h"
#include "qz/core/WidgetSafePtr.h"

namespace qz {

// Dispatches a Changed event (click count 1, no item) to the widget; `inProgress` says whether the drag,
// held key or repeated click that caused it goes on. Answers whether the widget outlived its listeners.
inline bool sendChanged(QZWidget* widget, bool inProgress) {
    WidgetSafePtrT<QZWidget> guard(widget);
    WidgetEvent event(EventType::Changed);
    event.count = 1;
    event.inProgress = inProgress ? 1 : 0;
    dispatchEvent(widget, event);
    return guard.get() != nullptr;
}

} // namespace qz
