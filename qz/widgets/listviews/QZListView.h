// qz::QZListView: the non-virtual list and tree view. It makes one qz::QZSubtreeLayout for every item it
// shows, so rows can hold any widgets and take part in ordinary layout. Source changes are recorded per
// parent in qz::ListViewModifications and applied once per layout pass (syncRows); expansion lives in
// qz::ListviewTreeState, so a full rebuild brings back the same open rows.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemReference.h"
#include "qz/models/ItemSelectionSource.h"
#include "qz/models/StringItemSource.h"
#include "qz/widgets/listengine/ListViewModifications.h"
#include "qz/widgets/listengine/ListviewTreeState.h"
#include "qz/widgets/listviews/ListTextHighlight.h"
#include "qz/widgets/listviews/QZListBox.h"
#include "qz/widgets/listviews/QZSubtreeLayout.h"

#include <cstdint>

namespace qz {

class QZListView : public QZListBox, public ItemSourceViewer, public ItemSelectionViewer {
    QZOBJECT(QZListView, QZListBox)
    // Widgets that look for the viewer of an item source find the view's.
    QZOBJECT_INTERFACE(ItemSourceViewer)

public:
    QZListView();
    ~QZListView() override;

    // --- Rows.
    virtual void setTree(bool on);
    bool getTree() const noexcept { return tree; }
    void setIndentFirstLevel(bool on);
    bool getIndentFirstLevel() const noexcept { return indentFirstLevel; }
    // The source's invisible root; invalid without a source.
    ItemIndex rootIndex() const;
    // Applies pending changes (or rebuilds everything when asked to).
    void syncRows();
    // Drops the pending changes and rebuilds every row at the next syncRows.
    void refresh();
    void rebuildRows();
    QZSubtreeLayout* findRow(const ItemIndex& index, bool build);
    void expandAll(bool animate);
    // Lays the content out at once and scrolls the row part of valueRow into view; nothing without one.
    void relayout(bool animate);
    // Lays the content out at once, then scrolls the row (with its open children when asked) into view.
    void scrollRowIntoView(QZSubtreeLayout* row, bool withChildren, bool animate);
    // The item of the list row holding `widget`, when that row is one of this view's.
    ItemIndex itemIndexAt(QZWidget* widget) const;
    QZID selectedItemId() const;
    // Device pixels of indentation for a row of `depth`.
    int32_t indentForDepth(int32_t depth) const;
    StringItemSource& getDefaultItems() noexcept { return defaultItems; }
    ItemSelectionSource& getSelection() noexcept { return selection; }

    // Row building, used by the rows themselves.
    void populateChildren(const ItemIndex& parent, QZListBoxLayout* target, int32_t depth);
    void bindRow(QZSubtreeLayout* row, const ItemIndex& index, uint32_t updateBits);

    // --- Settings.
    void setClickExpand(bool on) noexcept { clickExpand = on; }
    bool getClickExpand() const noexcept { return clickExpand; }
    void setSelectOnHover(bool on) noexcept { selectOnHover = on; }
    bool getSelectOnHover() const noexcept { return selectOnHover; }
    void setSelectable(bool on);
    bool getSelectable() const noexcept { return selectable; }
    void setMultiselect(bool on) noexcept { multiselect = on; }
    bool getMultiselect() const noexcept { return multiselect; }
    void setKeyCycle(bool on) noexcept { keyCycle = on; }
    bool getKeyCycle() const noexcept { return keyCycle; }
    void setGamepadCycle(bool on) noexcept { gamepadCycle = on; }
    bool getGamepadCycle() const noexcept { return gamepadCycle; }
    void setConsumeArrows(bool on) noexcept { consumeArrows = on; }
    bool getConsumeArrows() const noexcept { return consumeArrows; }
    void setTreeLines(bool on);
    bool getTreeLines() const noexcept { return treeLines; }
    void setNoKeyFocusItems(bool on) noexcept { noKeyFocusItems = on; }
    bool getNoKeyFocusItems() const noexcept { return noKeyFocusItems; }

    // --- Selection, keys and pointer.
    bool selectAll(int32_t reason);
    bool selectFirst(int32_t reason);
    void selectItemById(QZID id);
    void setValue(int64_t row) override;
    int64_t getValue() const override;
    bool moveCurrentRow(QZSubtreeLayout* row, uint32_t modifiers);
    bool selectForKey(const ItemIndex& item, uint32_t modifiers);
    bool selectForClick(const ItemIndex& item, uint32_t modifiers);
    // Next / previous row in display order that can take the selection; `pad` picks the gamepad cycle.
    bool nextRow(uint32_t modifiers, bool pad);
    bool previousRow(uint32_t modifiers, bool pad);
    bool collapseOrParent(uint32_t modifiers);
    bool expandOrChild(uint32_t modifiers);
    bool activateCurrent(const WidgetEvent& event);
    // Home / End: to the top or the bottom, keeping the horizontal offset; whether it scrolled.
    bool scrollToEnd(bool end);
    // Page Up / Page Down: by the height of the content area; whether it scrolled.
    bool scrollByPage(bool down);
    // The hovered row part (none clears it); with "select-on-hover" its item becomes current.
    void setHoveredRow(QZListRow* rowPart, bool touch);
    // A click on a header column: the source sorts by it (ascending, descending, unsorted on repeats) and
    // the rows are rebuilt. False when the source cannot sort.
    bool sortByHeaderColumn(int32_t column);
    // A row that can be moved to: selectable flags and shown, also its row part.
    static bool canTakeSelection(const QZSubtreeLayout* row);
    // A pointer event that reached one of this view's rows; whether it was handled.
    bool onRowPointer(QZSubtreeLayout* row, const WidgetEvent& event);

    // --- Hooks.
    virtual void onItemClicked(QZSubtreeLayout* row, uint32_t modifiers);
    virtual void onItemActivated(QZSubtreeLayout* row, uint32_t modifiers);
    virtual void onSelectionEvent(int32_t reason);
    virtual void onColumnsChanged() {}
    virtual bool onKeyNavigation(const WidgetEvent& event);
    virtual void onDragStart(bool touch);
    virtual void onRowsChanged() {}

    // --- QZWidget and list box.
    void setPaintRowSpaces(bool on) override;
    void onRowSpacingChanged(int32_t spacing) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    PreferredSize getPreferredContentSize(uint32_t available) override;
    void onFocusChanged(bool focused, int32_t reason) override;
    bool onEvent(const WidgetEvent& event) override;
    // A separator under the point hands the hit to the nearest row on the point's side that is not one.
    QZWidget* findChildAt(jx::Vec2T<int32_t> point, bool recurse, const QZWidget* excluded) override;
    // The rows paint with the filter text of a filter-and-sort source to highlight.
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }
    void onInflate(InflateContext& context) override;

    // --- ItemSourceViewer.
    QZWidget* viewerWidget() const override { return const_cast<QZListView*>(this); }
    void onSourceDestroyed() override;
    void onSourceChanging(ItemSource* newSource, ItemWidgetDelegate* newDelegate) override;
    void onSourceChanged() override;
    void onResetBegin() override;
    void onResetEnd() override;
    void onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onInsertEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onRemoveEnd(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onReorderBegin(ItemReferenceSpan parents) override;
    void onReorderEnd(ItemReferenceSpan parents) override;

    // --- ItemSelectionViewer.
    void onSelectionChanged(const SelectionRangeList& deselected, const SelectionRangeList& selected,
                            SelectReason reason) override;
    void onCurrentItemChanged(const ItemIndex& oldIndex, const ItemIndex& newIndex,
                              SelectReason reason) override;
    void onSelectionSourceChanged() override {}

    ItemReference valueItem;
    WidgetSafePtrT<QZSubtreeLayout> currentRow;
    WidgetSafePtrT<QZSubtreeLayout> valueRow;
    WidgetSafePtrT<QZSubtreeLayout> navigationRow;
    WidgetSafePtrT<QZListRow> hoveredRow;
    ItemSelectionSource selection;
    // The last filter text taken from the source and its generation.
    ListTextHighlight highlight;
    StringItemSource defaultItems;
    ListViewModifications modifications;
    ListviewTreeState treeState;
    bool selectable = true;
    bool multiselect = false;
    bool clickExpand = false;
    bool selectOnHover = false;
    bool tree = false;
    bool keyCycle = false;
    bool gamepadCycle = false;
    bool treeLines = false;
    bool indentFirstLevel = true;
    bool consumeArrows = true;
    bool noKeyFocusItems = false;
    bool selectionRestylePending = false;

private:
    bool applyModifications(QZListBoxLayout* layout, int32_t depth, NodeRef node);
    void removeRows(QZListBoxLayout* layout, const IndexRangeSet& ranges);
    void insertRows(QZListBoxLayout* layout, int32_t depth, const IndexRangeSet& ranges);
    void updateChangedRows(QZListBoxLayout* layout, const ItemIndex& parent, int32_t first, int32_t last);
    // Deletes a layout's rows and builds them again from the source (a record that could not follow).
    void rebuildChildren(QZListBoxLayout* layout, const ItemIndex& parent, int32_t depth);
    void renewColumns(QZSubtreeLayout* row);
    void applyFlagStates(QZSubtreeLayout* row);
    void resyncCurrentRow();
    void resyncValueRow();
    void restyleSelection();
    void invalidateRows() { rowLayout.invalidate(3, true); }
    // Whether changes wait for the next syncRows. The map keeps the root's node while it follows a source,
    // so an empty index alone would never let a row be looked up.
    bool hasPendingChanges() const;
    void sendItemEvent(QZSubtreeLayout* row, int32_t count, uint32_t modifiers);
    // A move over a selected row far enough from the press starts a drag; whether the handling ends here.
    bool startDragFromRow(QZSubtreeLayout* row, const WidgetEvent& event, bool& handled);
    // After a key moved or toggled the current row: the hover follows it and it scrolls into view.
    void followCurrentRow(bool withChildren);
    QZSubtreeLayout* firstTopRow() const;
    QZSubtreeLayout* lastShownRow() const;
};

// The row owning a child layout, or null for the view's own row layout.
QZSubtreeLayout* ownerRowOf(QZWidget* layout);

} // namespace qz
