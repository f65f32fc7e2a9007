// The driver's text forms of widgets: one description line per widget (QUERY_WIDGET and the other
// widget queries) and the indented tree dump (QUERY_TREE). Texts are escaped as JSON strings are, so a
// line break inside a widget's text never splits a reply.
#pragma once

#include "jx/Geometry.h"

#include <cstdint>

namespace qz {

class ByteBuffer;
class QZWidget;

// The widget's rectangle in the coordinates of its viewport's window (what pointer commands take).
jx::RectT<int32_t> widgetViewportRect(QZWidget* widget);
// "none" for null, else "type=... id=... id_hash=... text=\"...\" value=... rect=x,y,w,h visible=...
// enabled=... css_classes=\"...\"", at most 512 bytes, cut on a UTF-8 boundary.
void appendWidgetLine(ByteBuffer& out, QZWidget* widget);
// One line per widget of the subtree, two spaces of indent per depth, children in order.
void appendWidgetTree(ByteBuffer& out, QZWidget* widget, int32_t depth);

} // namespace qz
