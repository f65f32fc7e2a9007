// Reading string items from resource nodes.
#include "qz/models/StringItemReader.h"

#include "qz/base/QZNode.h"
#include "qz/core/InflateContext.h"
#include "qz/models/ItemFlagFields.h"
#include "qz/models/StringItemSource.h"
#include "qz/properties/ResourceKeys.h"

namespace qz {

namespace {

// Builds a tree of string items by recursion: readStringItems walks the "items" child and hands
// each "item" node to readStringItem, which makes the record, attaches it, fills in image and
// flags, then calls itself for nested "item" nodes. attach picks the owner: a given source takes
// the item through appendItem, otherwise the item joins the parent's children and gets its parent
// link only after the add succeeded. When it answers false, the caller still owns the item and
// deletes it.
bool attach(StringItem* item, StringItemSource* source, StringItem* parent) {
    if (source) return source->appendItem(item).isValid();
    if (!parent || !parent->children.add(item)) return false;
    item->parent = parent;
    return true;
}

} // namespace

void readStringItems(InflateContext* context, QZNode* node, StringItemSource* source) {
    QZNode* items = node ? node->getNodeFollowRefs("items", nullptr) : nullptr;
    if (!items || !source) return;
    for (QZNode* child = items->firstChild(); child; child = child->nextSibling())
        if (child->name() == "item") readStringItem(context, child, source, nullptr);
}

StringItem* readStringItem(InflateContext* context, QZNode* node, StringItemSource* source,
                           StringItem* parent) {
    if (!node || (!source && !parent)) return nullptr;
    const jx::ImmutableString text = node->getValueStringOrEmpty("text");
    const QZID id = readIdValue(0, node->getNodeFollowRefs("id", nullptr), nullptr);
    auto* item = new StringItem(text, id, 0);
    // The first character alone decides, so "-" and "-abc" both become separators; the empty check
    // must come before text[0].
    if (!text.empty() && text[0] == '-') item->flags |= ItemFlags::kSeparator;
    if (!attach(item, source, parent)) {
        delete item;
        return nullptr;
    }
    item->image = readIdValue(item->image, node->getNodeFollowRefs("image", nullptr), nullptr);
    uint32_t& flags = item->flags;
    setItemFlag(flags, ItemFlags::kNoValueChange, readBoolKey(node, "no-value-change", false, nullptr));
    setItemFlag(flags, ItemFlags::kNotSelectable, !readBoolKey(node, "selectable", true, nullptr));
    // The kind already held in the flags is the fallback, as are the current bits for "disabled"
    // and "hidden" below.
    flags = flagsWithCheckKind(
        flags, readEnumValue<ItemCheckKind>(node, "check-kind", checkKindOfFlags(flags), nullptr));
    setItemFlag(flags, ItemFlags::kChecked, readBoolKey(node, "checked", false, nullptr));
    setItemFlag(flags, ItemFlags::kDisabled,
                readBoolKey(node, "disabled", (flags & ItemFlags::kDisabled) != 0, nullptr));
    setItemFlag(flags, ItemFlags::kHidden,
                readBoolKey(node, "hidden", (flags & ItemFlags::kHidden) != 0, nullptr));
    // A null source makes attach take its parent branch, so nested items land under this item and
    // not at the top level.
    for (QZNode* child = node->firstChild(); child; child = child->nextSibling())
        if (child->name() == "item") readStringItem(context, child, nullptr, item);
    return item;
}

} // namespace qz
