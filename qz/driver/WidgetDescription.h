// The driver's text forms of widgets: one description line per widget (QUERY_WIDGET and the other
// widget queries) and the indented tree dump (QUERY_TREE). Texts are escaped as JSON strings are, so a
// line break inside a widget's text never splits a reply.
#pragma once

#include "jx/Geometry.h"
#include "qz/core/QZWidget.h"

#include <cstdint>

namespace qz {

class ByteBuffer;

// The widget's rectangle in the coordinates of its viewport's window (what pointer commands take).
jx::RectT<int32_t> widgetViewportRect(QZWidget* widget);
// "none" for null, else "type=... id=... id_hash=... text=\"...\" value=... rect=x,y,w,h visible=...
// enabled=... css_classes=\"...\"", at most 512 bytes, cut on a UTF-8 boundary.
void appendWidgetLine(ByteBuffer& out, QZWidget* widget);
// The JSON object INSPECT and PICK answer ("null" for none): type, id, id_hash, value, text, rect in the
// viewport's window coordinates, visible, enabled, state_bits, state names and css_classes hashes.
void appendWidgetJson(ByteBuffer& out, QZWidget* widget);
// Calls `visit` with each CSS class hash of the widget: those added by code, then those of its
// "css-class" text, each group of four ending at its first 0.
template <typename F>
void forEachClassHash(const QZWidget* widget, F visit);
// The state bits the driver reports: the effective state when a UI context is current, else the stored one.
uint32_t reportedState(QZWidget* widget);
// One line per widget of the subtree, two spaces of indent per depth, children in order.
void appendWidgetTree(ByteBuffer& out, QZWidget* widget, int32_t depth);

template <typename F>
void forEachClassHash(const QZWidget* widget, F visit) {
    for (int group = 0; group < 2; ++group) {
        const uint32_t* classes = widget->styleKey.classes + group * 4;
        for (int slot = 0; slot < 4 && classes[slot] != 0; ++slot)
            visit(classes[slot]);
    }
}

} // namespace qz
