// The link button's visited state.
#include "qz/widgets/QZLinkButton.h"

#include "qz/core/WidgetEvent.h"

namespace qz {

// Keeps the Link and Visited state bits opposite to each other, and marks the link visited before
// the base class handles a click aimed at it.
void QZLinkButton::setVisited(bool on) {
    changeState(StateBits::Visited, on);
    changeState(StateBits::Link, !on);
}

bool QZLinkButton::onEvent(const WidgetEvent& event) {
    if (event.type == EventType::Click && event.target == this) setVisited(true);
    return QZButton::onEvent(event);
}

} // namespace qz
