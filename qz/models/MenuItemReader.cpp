// Reading menu items from resource nodes.
#include "qz/models/MenuItemReader.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/models/ItemFlagFields.h"
#include "qz/models/MenuItemSource.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

namespace {

// Builds menu items from resource nodes, either as top-level items of a source or as children of
// another item. Each item is attached as soon as its text and id are known, then its remaining
// fields are filled in place, and its sub-menu is read by recursion with the new item as parent.
// Both ways of attaching meet in one helper, which prefers the source when both are given and sets
// the parent link itself only for child items.
bool attachMenuItem(MenuItem* item, MenuItemSource* source, MenuItem* parent) {
    if (source) return source->appendItem(item).isValid();
    if (!parent || !parent->children.add(item)) return false;
    item->parent = parent;
    return true;
}

// A text value is the description itself; a node with children is written out as resource text.
jx::ImmutableString readWidgetDescription(QZNode* node, const jx::ImmutableString& current) {
    // The current text survives a missing node, a failed write and a value that is not a string.
    // Children take precedence over the node's own value.
    if (!node) return current;
    if (node->childCount() > 0) {
        jx::ImmutableString text;
        return node->writeToString(text) ? text : current;
    }
    if (node->value().type() == Value::kString) return node->value().toString();
    return current;
}

} // namespace

void readMenuItems(InflateContext* context, QZNode* node, MenuItemSource* source) {
    QZNode* items = node ? node->getNodeFollowRefs("items", nullptr) : nullptr;
    // A missing "items" node leaves the source as it was.
    if (!items || !source) return;
    for (QZNode* child = items->firstChild(); child; child = child->nextSibling())
        if (child->name() == "item") readMenuItem(context, child, source, nullptr);
}

MenuItem* readMenuItem(InflateContext* context, QZNode* node, MenuItemSource* source, MenuItem* parent) {
    if (!node || (!source && !parent)) return nullptr;
    const jx::ImmutableString text = node->getValueStringOrEmpty("text");
    const QZID id = readIdValue(0, node->getNodeFollowRefs("id", nullptr), nullptr);
    // The text must be passed here because the constructor derives the separator flag from it: "-"
    // gives flags 0x2.
    auto* item = new MenuItem(text, id, 0u);
    if (!attachMenuItem(item, source, parent)) {
        // An item that was not attached has no other owner, so it is destroyed here.
        delete item;
        return nullptr;
    }
    item->image = readIdValue(item->image, node->getNodeFollowRefs("image", nullptr), nullptr);
    item->widget = readWidgetDescription(node->getNodeFollowRefs("widget", nullptr), item->widget);
    uint32_t& flags = item->flags;
    setItemFlag(flags, ItemFlags::kNoValueChange, readBoolKey(node, "no-value-change", false, nullptr));
    // The key is the inverse of the flag: "selectable" false sets kNotSelectable, and a missing
    // key clears it.
    setItemFlag(flags, ItemFlags::kNotSelectable, !readBoolKey(node, "selectable", true, nullptr));
    setItemFlag(flags, ItemFlags::kChecked, readBoolKey(node, "checked", false, nullptr));
    // The kind already in the flags is the default, so a missing key keeps it.
    flags = flagsWithCheckKind(
        flags, readEnumValue<ItemCheckKind>(node, "check-kind", checkKindOfFlags(flags), nullptr));
    setItemFlag(flags, ItemFlags::kDisabled,
                readBoolKey(node, "disabled", (flags & ItemFlags::kDisabled) != 0, nullptr));
    setItemFlag(flags, ItemFlags::kHidden,
                readBoolKey(node, "hidden", (flags & ItemFlags::kHidden) != 0, nullptr));
    const jx::ImmutableString shortcut = node->getValueStringOrEmpty("shortcut");
    if (!shortcut.empty()) item->shortcut = shortcut;
    if (QZNode* submenu = node->getNodeFollowRefs("submenu", nullptr)) {
        // Nested items get no source, so only the top-level call marks the summary, after the
        // whole subtree has been read.
        for (QZNode* child = submenu->firstChild(); child; child = child->nextSibling())
            if (child->name() == "item") readMenuItem(context, child, nullptr, item);
    }
    // Flags and nested items were set after the append; the column summary must see them.
    if (source) source->markSummaryDirty();
    return item;
}

} // namespace qz
