// qz::ItemWidgetBuilders: the widgets of items, which the models leave to the list views' library (the
// models link no widget library): the item source's default row widget and in-place editor, the menu
// source's row columns and the resource-node tree's cells. The list views register their builders
// (qz::registerItemWidgetBuilders) before a view asks for a widget; until then sources build none.
#pragma once

#include "qz/base/Value.h"

#include <cstdint>

namespace qz {

class ItemSource;
class QZNode;
class QZWidget;
struct ItemIndex;
struct MenuItem;

struct ItemWidgetBuilders {
    // ItemSource's defaults: its row widget (`existing` reused when it fits; `*span` below 1 for the rest
    // of the row), the in-place editor for the value's type and the commit of an editor's value.
    QZWidget* (*sourceRow)(ItemSource& source, const ItemIndex& index, int32_t column, QZWidget* existing,
                           int32_t* span);
    QZWidget* (*sourceEditor)(ItemSource& source, const ItemIndex& index, int32_t column);
    bool (*commitSourceEditor)(ItemSource& source, const ItemIndex& index, int32_t column, QZWidget* editor);
    // A menu item's row: a separator, the item's own widget markup, or one of its four columns.
    QZWidget* (*menuRow)(const MenuItem& item, int32_t column, QZWidget* existing, int32_t* span);
    // Brings the four column widgets of a menu row up to date with the item.
    void (*updateMenuRow)(const MenuItem& item, QZWidget* rowWidget);
    // A cell of the node tree: `cell` is the column's value; a colour value gets a swatch.
    QZWidget* (*nodeTreeCell)(QZNode* node, int32_t column, const Value& cell, QZWidget* existing);
};

// Any thread. The table stays the caller's; null takes the builders away.
void setItemWidgetBuilders(const ItemWidgetBuilders* builders);
// Null until a table is set.
const ItemWidgetBuilders* itemWidgetBuilders();

} // namespace qz
