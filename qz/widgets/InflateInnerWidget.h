// Configuring a widget's built-in sub-widget from a named child node of the widget's resource node.
#pragma once

#include "qz/core/InflateContext.h"

namespace qz {

class QZNode;
class QZWidget;

// Runs the inner widget's onInflate on the node in place: its current parent as parent, value kind 0,
// added through the parent, the outer context's reader and logger and no listener. Nothing is created.
void inflateInnerWidget(QZWidget& inner, QZNode* node, const InflateContext& outer);

} // namespace qz
