// Connection records are not kept yet, so no widget has one and nothing is passed on.
#include "qz/core/WidgetConnection.h"

namespace qz {

void pushFromWidgetConnection(QZWidget*) {}

} // namespace qz
