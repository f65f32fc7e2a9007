// Configuring a built-in sub-widget from a child node.
#include "qz/widgets/InflateInnerWidget.h"

#include "qz/core/QZWidget.h"

namespace qz {

void inflateInnerWidget(QZWidget& inner, QZNode* node, const InflateContext& outer) {
    InflateContext context;
    context.reader = outer.reader;
    context.parent = inner.getParent();
    context.node = node;
    context.valueKind = 0;
    context.logger = outer.logger;
    context.addThroughParent = true;
    inner.onInflate(context);
}

} // namespace qz
