// qz::KineticScrollPool: the kinetic-scroll states of a UI context, one per scrolling widget. This holds
// what the UI context, its frame step and the widget destructor call; the states come with the scroll code.
#pragma once

namespace qz {

class QZWidget;

// Application thread only.
class KineticScrollPool {
public:
    // Advances every active state by one frame.
    void update() {}
    // True while any state flings, scrolls or zooms.
    bool isAnimating() const noexcept { return false; }
    // Releases the state of a widget that is being destroyed.
    void removeWidget(QZWidget*) {}
};

} // namespace qz
