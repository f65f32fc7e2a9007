// qz::readMenuItems and qz::readMenuItem: menu items read from resource nodes ("items" > "item" with text,
// id, image, widget, flag keys and shortcut; sub-items under "submenu" > "item").
#pragma once

namespace qz {

struct InflateContext;
class QZNode;
class MenuItemSource;
struct MenuItem;

// Reads every child named exactly "item" of the node's "items" child into the source's top level, in order.
void readMenuItems(InflateContext* context, QZNode* node, MenuItemSource* source);
// Exactly one of `source` (a top-level item) and `parent` (a child item) is given. Answers the new item,
// or null when it could not be attached (it is then destroyed and nothing further is read).
MenuItem* readMenuItem(InflateContext* context, QZNode* node, MenuItemSource* source, MenuItem* parent);

} // namespace qz
