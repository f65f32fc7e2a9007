// qz::ListViewModifications: recording per parent and following the source's batches.
#include "qz/widgets/listengine/ListViewModifications.h"

namespace qz {

// Notes, per parent item, which children changed, were inserted or were removed, so the view can
// apply them later. The begin step of an insert or removal first records into the parent's node,
// then prepares the batch that the matching end step applies to the map. Changing or losing the
// source empties the map and sets needsRebuild, which stops recording.
void ListViewModifications::setSource(ItemSource* newSource) {
    if (newSource == source) return;
    reset(newSource);
    needsRebuild = true;
}

void ListViewModifications::onSourceDestroyed() {
    reset(nullptr);
    needsRebuild = true;
}

NodeRef ListViewModifications::recordingNode(const ItemIndex& parent) {
    if (needsRebuild || !source || !parent.isValid()) return {};
    const NodeRef node = find(parent);
    return node.isEmpty() ? insert(parent) : node;
}

void ListViewModifications::onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) {
    const NodeRef node = recordingNode(parent);
    if (!node.isEmpty()) value(node).changes.recordChanged(ranges);
}

void ListViewModifications::onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    const NodeRef node = recordingNode(parent);
    if (!node.isEmpty()) value(node).changes.recordInserted(ranges);
    // Runs even when nothing was recorded, because nodes already in the map must still follow the
    // shifted rows.
    prepareInsertShift(parent, ranges);
}

void ListViewModifications::onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) {
    const NodeRef node = recordingNode(parent);
    if (!node.isEmpty()) value(node).changes.recordRemoved(ranges);
    prepareRemoval(parent, ranges);
}

const ItemChangeRecord* ListViewModifications::changesOf(const ItemIndex& parent) const {
    const NodeRef node = find(parent);
    return node.isEmpty() ? nullptr : &nodeData(node.handle).value.changes;
}

} // namespace qz
