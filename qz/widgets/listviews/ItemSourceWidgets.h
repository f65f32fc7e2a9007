// The widgets of items, built here for the models (qz::ItemWidgetBuilders): the item sources' default
// rows and in-place editors, the menu source's rows and the resource-node tree's cells.
#pragma once

#include "qz/base/Value.h"

#include <cstdint>

namespace qz {

class QZNode;
class QZWidget;
struct MenuItem;

// Hands the models this library's builders; a second call changes nothing. The views call it when they
// are made, so any source a view shows builds its widgets.
void registerItemWidgetBuilders();

namespace item_widgets {

// A menu item's row: a separator, the item's own widget markup, or one of its four columns.
QZWidget* menuRow(const MenuItem& item, int32_t column, QZWidget* existing, int32_t* span);
// Brings the four column widgets of a menu row up to date with the item.
void updateMenuRow(const MenuItem& item, QZWidget* rowWidget);

} // namespace item_widgets

} // namespace qz
