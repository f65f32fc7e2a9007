// Widget listeners: base bodies and unlinking.
#include "qz/core/WidgetListener.h"

namespace qz {

// Unlinking here keeps a widget's list from holding a pointer to a destroyed listener, whichever
// subclass is being destroyed.
WidgetListener::~WidgetListener() {
    unlinkListener();
}

void WidgetListener::unlinkListener() {
    if (jx::LinkList* list = linkList()) list->remove(this);
}

void WidgetListener::onWidgetDelete(QZWidget*) {}
// The default answer false leaves the widget's deletion to its normal course.
bool WidgetListener::onWidgetDying(QZWidget*) {
    return false;
}
void WidgetListener::onChildAdded(QZWidget*, QZWidget*, uint32_t) {}
void WidgetListener::onChildRemoved(QZWidget*, QZWidget*, uint32_t) {}
void WidgetListener::onFocusChanged(QZWidget*, bool, int32_t) {}
bool WidgetListener::onWidgetEvent(QZWidget*, const WidgetEvent&) {
    return false;
}

} // namespace qz
