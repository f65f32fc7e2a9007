// qz::ItemSelectionSource: which items of one item source are selected, which one is current and where a
// range selection is anchored. It watches its source (an ItemSourceViewer) so that the selection follows
// insertions, removals, reorders and resets, and tells its own observers, the ItemSelectionViewers, every
// change with its reason.
#pragma once

#include "jx/LinkList.h"
#include "jx/ScratchContainers.h"
#include "qz/core/ItemIndex.h"
#include "qz/models/ItemReference.h"
#include "qz/models/ItemSource.h"
#include "qz/models/SelectionRangeList.h"

#include <cstdint>
#include <span>

namespace qz {

enum class ItemSelectMode : int32_t; // the views' "select-mode" (qz/properties/EnumCatalogue.h)

// Why a selection or the current item changed.
enum SelectReason : int32_t {
    SelectReasonUnknown = 0,
    SelectReasonKey = 1,
    SelectReasonClick = 2,
    SelectReasonHover = 3,
    SelectReasonItemsInserted = 4,
    SelectReasonItemsRemoved = 5,
    SelectReasonItemsSorted = 6,
    SelectReasonItemsLoaded = 7,
};

// How pending ranges combine with the committed ones.
enum SelectOp : int32_t {
    SelectOpNone = 0,    // committed only
    SelectOpUnion = 1,   // committed plus pending
    SelectOpMinus = 2,   // committed without pending
    SelectOpReplace = 3, // pending only
    SelectOpToggle = 4,  // in exactly one of them
};

class ItemSelectionSource;

// An observer of a selection (the list and tree views). Told in order of attachment.
class ItemSelectionViewer : public jx::LinkOf<ItemSelectionViewer> {
public:
    ItemSelectionViewer() = default;
    // Leaves the selection's list without telling anyone.
    virtual ~ItemSelectionViewer() = default;
    ItemSelectionViewer(const ItemSelectionViewer&) = delete;
    ItemSelectionViewer& operator=(const ItemSelectionViewer&) = delete;

    // The ranges whose state changed; both empty means that any row may have moved.
    virtual void onSelectionChanged(const SelectionRangeList& deselected, const SelectionRangeList& selected,
                                    SelectReason reason) = 0;
    virtual void onCurrentItemChanged(const ItemIndex& oldIndex, const ItemIndex& newIndex,
                                      SelectReason reason) = 0;
    // Attached to or detached from a selection, or the selection lost its item source.
    virtual void onSelectionSourceChanged() = 0;

    ItemSelectionSource* getSelectionSource() const noexcept { return selectionSource; }

private:
    friend class ItemSelectionSource;
    ItemSelectionSource* selectionSource = nullptr;
};

// Committed ranges, and the pending ranges of a gesture in progress with the operation that will combine
// them with the committed ones; while a drag or a shift-extension goes on only the pending ranges change.
// Attach it to its source with ItemSourceViewer::setSource. UI-context thread only.
class ItemSelectionSource : public ItemSourceViewer {
public:
    ItemSelectionSource();
    // Clears silently, leaves the source, and detaches every selection viewer (each told).
    ~ItemSelectionSource() override;

    // Moves the viewer from its selection (if any) to `selection` (null detaches) and tells it; nothing
    // when unchanged.
    static void setSelectionViewer(ItemSelectionViewer* viewer, ItemSelectionSource* selection);

    // Moves the current item to `index` and selects it with `op`; with `extend` the anchor stays (a
    // range gesture). An index of another source is ignored (false). Answers whether the selection changed.
    bool setCurrentItem(const ItemIndex& index, SelectOp op, SelectReason reason, bool extend);
    // applySelection with the one row of `index` (an empty list for an invalid index).
    bool selectItem(const ItemIndex& index, SelectOp op, SelectReason reason, bool extend);
    // Makes `ranges` the pending ranges combined by `op`; without `extend` the earlier gesture is committed
    // first and the anchor moves to the current item. Ranges under another source's items make the call
    // do nothing. True when the effective selection changed (the viewers are told).
    bool applySelection(const SelectionRangeList& ranges, SelectOp op, SelectReason reason, bool extend);

    bool isSelected(const ItemIndex& index) const;
    bool isEmpty();
    // The effective selection, normalised.
    void collectSelection(SelectionRangeList& out);
    // The normalised committed ranges when no operation is pending and no batch is open; null otherwise
    // (use collectSelection then).
    const SelectionRangeList* committedRanges();
    // Folds the pending ranges into the committed ones; nobody is told.
    void commitPending();
    // Empties selection and anchor; with `notify` the viewers hear the deselected ranges.
    void clearAll(bool notify);
    // Every selected item, range by range in normalised order.
    void collectSelectedItems(std::vector<ItemIndex>& out);

    const ItemIndex& currentItem() const noexcept { return current.index(); }
    const ItemIndex& anchorItem() const noexcept { return anchor.index(); }
    const ItemIndex& firstSelectedItem() const noexcept { return firstSelected.index(); }
    SelectOp pendingOperation() const noexcept { return pendingOp; }
    const SelectionRangeList& committedList() const noexcept { return committed; }
    const SelectionRangeList& pendingList() const noexcept { return pending; }
    uint64_t applyCalls() const noexcept { return applyCount; }
    int32_t selectionViewerCount() const noexcept { return viewers.count(); }

    // ItemSourceViewer.
    void onSourceDestroyed() override;
    void onSourceChanging(ItemSource* newSource, ItemWidgetDelegate* newDelegate) override;
    void onSourceChanged() override {}
    void onResetBegin() override;
    void onResetEnd() override {}
    void onItemsChanged(const ItemIndex&, const IndexRangeSet&) override {}
    void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onReorderBegin(ItemReferenceSpan parents) override;
    void onReorderEnd(ItemReferenceSpan parents) override;

private:
    struct RangeShift {
        int32_t position; // in committed
        int32_t shift;
    };

    bool isForeign(const ItemIndex& index) const noexcept {
        return index.isValid() && index.source != getSource();
    }
    void moveCurrentForRemoval(const ItemIndex& parent, const IndexRangeSet& ranges);
    void applyShifts();
    void tellSelectionChanged(const SelectionRangeList& deselected, const SelectionRangeList& selected,
                              SelectReason reason);
    void tellCurrentItemChanged(const ItemIndex& oldIndex, const ItemIndex& newIndex, SelectReason reason);
    void tellSourceChanged();

    ItemReference current;
    ItemReference anchor;
    ItemReference firstSelected;
    SelectionRangeList committed;
    SelectionRangeList pending;
    ScratchVector<ItemReference> reorderItems; // alive between the begin and the end of a reorder
    ScratchVector<RangeShift> rangeShifts;     // filled at an insertion's or removal's begin, used at its end
    SelectOp pendingOp = SelectOpNone;
    uint64_t applyCount = 0;
    uint8_t destroying = 0;
    uint8_t inBatch = 0;
    jx::LinkListOf<ItemSelectionViewer> viewers; // in order of attachment
};

// Whether a view may act on user input of `reason` over `selection`: false without a view source, when
// the selection watches another source, in mode "none", and in mode "no-interact" for key, click and hover.
bool selectionAllowed(const ItemSource* viewSource, const ItemSelectionSource* selection, ItemSelectMode mode,
                      SelectReason reason);

} // namespace qz
