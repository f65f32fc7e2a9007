// qz::readStringItems and qz::readStringItem: string items of combo boxes and lists read from resource
// nodes ("items" > "item" with text, id, image and flag keys, nested "item" children).
#pragma once

namespace qz {

struct InflateContext;
class QZNode;
class StringItemSource;
struct StringItem;

// Reads every child named exactly "item" of the node's "items" child into the source's top level, in order.
void readStringItems(InflateContext* context, QZNode* node, StringItemSource* source);
// Exactly one of `source` (a top-level item) and `parent` (a child item) is given. Answers the new item,
// or null when it could not be attached (it is then destroyed and nothing further is read).
StringItem* readStringItem(InflateContext* context, QZNode* node, StringItemSource* source,
                           StringItem* parent);

} // namespace qz
