// qz::TouchSlotTable: the touch points of a UI context and the widgets they are assigned to. This holds
// what the widget destructor calls; the slots come with the touch input code.
#pragma once

namespace qz {

class QZWidget;

// Application thread only.
class TouchSlotTable {
public:
    // Forgets every touch point assigned to a widget that is being destroyed.
    void forgetWidget(QZWidget*) {}
};

} // namespace qz
