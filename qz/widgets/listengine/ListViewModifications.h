// qz::ListViewModifications: what a list view records between two synchronisations, one node per parent
// item with pending changes, each holding the change record of that parent's children. The nodes follow
// the source's row shifts, removals and reorders until the view applies the records and resets the map.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemChangeRecord.h"
#include "qz/widgets/listengine/HIndexMap.h"

#include <vector>

namespace qz {

class QZWidget;

// The record kept per parent node.
struct ListViewModificationsEntry {
    ItemChangeRecord changes;        // removed, inserted and changed children since the last synchronisation
    WidgetSafePtrT<QZWidget> widget; // empty in the list view's use
};

// Called from the owning view's viewer notifications; application thread only.
class ListViewModifications : public HIndexMapT<ListViewModificationsEntry> {
public:
    using EntryData = ListViewModificationsEntry;

    // Nothing for the current source; else resets the map to follow `newSource` and asks for a rebuild.
    void setSource(ItemSource* newSource);
    void onSourceDestroyed();
    void onResetBegin() { needsRebuild = true; }
    void onResetEnd() { removeAll(); }
    void onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges);
    void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges);
    void onInsertEnd() { applyShift(); }
    void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges);
    void onRemoveEnd() { applyRemovals(); }
    void onReorderBegin(ItemReferenceSpan parents) { prepareReorder(parents, true); }
    void onReorderEnd() { applyReorder(); }

    // The change record of a parent, or null when nothing is recorded for it.
    const ItemChangeRecord* changesOf(const ItemIndex& parent) const;

    // Rows the view made while applying changes (the list view's subtree layouts).
    std::vector<WidgetSafePtrT<QZWidget>> createdRows;
    // While set nothing is recorded and the view's next synchronisation rebuilds everything.
    bool needsRebuild = false;
    // Set by the view while it applies the records.
    bool updating = false;

private:
    // The parent's node, made when missing; empty while recording is off or for an unusable parent.
    NodeRef recordingNode(const ItemIndex& parent);
};

} // namespace qz
