// qz::QZResourceWidget: the class of the type chain between QZWidget and the activating widgets (windows,
// window panels): widgets that are built from resources as a whole. It adds no operations of its own.
#pragma once

#include "qz/core/QZWidget.h"

namespace qz {

// Application thread only.
class QZResourceWidget : public QZWidget {
    QZOBJECT(QZResourceWidget, QZWidget)
};

} // namespace qz
