// qz::WidgetListener: an observer linked into one widget's listener list, told when the widget is deleted,
// is about to die, gains or loses children, changes focus or receives an event.
#pragma once

#include "jx/LinkList.h"

#include <cstdint>

namespace qz {

class QZWidget;
class WidgetEvent;

// Application thread only. In at most one widget's list at a time; destroying it unlinks it.
class WidgetListener : public jx::LinkOf<WidgetListener> {
public:
    WidgetListener() = default;
    virtual ~WidgetListener();
    WidgetListener(const WidgetListener&) = delete;
    WidgetListener& operator=(const WidgetListener&) = delete;

    // The widget's destructor runs; the widget empties its list right after.
    virtual void onWidgetDelete(QZWidget* widget);
    // `die` runs on the widget; true takes over its deletion.
    virtual bool onWidgetDying(QZWidget* widget);
    virtual void onChildAdded(QZWidget* parent, QZWidget* child, uint32_t info);
    virtual void onChildRemoved(QZWidget* parent, QZWidget* child, uint32_t info);
    virtual void onFocusChanged(QZWidget* widget, bool focused, int32_t reason);
    // An event is dispatched to the widget; true consumes it.
    virtual bool onWidgetEvent(QZWidget* widget, const WidgetEvent& event);

    // Leaves whatever list holds it (nothing when none).
    void unlinkListener();
};

} // namespace qz
