// qz::QZListViewVirtual: a list of the children of one parent item of an item source, however many there
// are. Row widgets (qz::QZVirtualListRow) exist only for the visible band plus the cache extent, held by the
// view's qz::QZListViewVirtualContainer, whose qz::VirtualRowEngine decides which rows exist, where they sit
// and how the extent and scroll position are estimated. The view follows its source's change batches, keeps
// a selection of its own and selects and activates items by keys, clicks and hover.
#pragma once

#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemChangeRecord.h"
#include "qz/models/ItemSelectionSource.h"
#include "qz/models/StringItemSource.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/listengine/VirtualRowEngine.h"
#include "qz/widgets/listviews/ListTextHighlight.h"
#include "qz/widgets/listviews/QZListBoxBase.h"
#include "qz/widgets/listviews/QZListRow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qz {

class QZListViewVirtual;

// A row of the virtual list: a list row bound to one item.
class QZVirtualListRow : public QZListRow {
    QZOBJECT(QZVirtualListRow, QZListRow)

public:
    ItemIndex getItemReference() const override { return item; }

    ItemIndex item;         // invalid while the row waits in the pool
    uint32_t itemFlags = 0; // the item's flags as last read
};

// The widget that holds the rows; its height is always the viewport's. The engine's host.
class QZListViewVirtualContainer : public QZWidget, public VirtualRowHost {
    QZOBJECT(QZListViewVirtualContainer, QZWidget)

public:
    explicit QZListViewVirtualContainer(QZListViewVirtual& view);

    // The existing row of a row number (or of the index's number: the item is not compared); null outside.
    QZVirtualListRow* rowAt(int32_t row) const;
    QZVirtualListRow* rowForIndex(const ItemIndex& index) const { return rowAt(index.row); }
    // The padding rectangle with y 0 and a height of at least 1.
    jx::RectT<int32_t> visibleRect() const;
    // Engine inputs from the view: viewport, paddings, spacing, cache extent.
    void syncGeometry();
    void recomputeScaledCacheExtent();
    // Lays out the rows for the view's scroll position and mirrors the engine's axis into the view.
    void layoutRows();
    void applyPendingChanges();
    bool hasPendingStructuralChanges() const noexcept {
        return changes.reset || !changes.removed.empty() || !changes.inserted.empty();
    }

    // --- QZWidget.
    void insertChildRelative(QZWidget* child, int32_t relation, QZWidget* reference, uint32_t info) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onLayoutDone() override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    int32_t invalidateLayoutLevel(int32_t level) override;
    void onScaleFactorChanged(float oldScale) override;
    bool takeScrollIntoView(QZWidget* widget, jx::Vec2T<int32_t> delta) override;
    jx::Vec2T<int32_t> getChildOffset() const override;
    PreferredSize getPreferredContentSize(uint32_t available) override;

    // --- VirtualRowHost.
    void* acquireRow(const ItemIndex& item) override;
    void insertRow(void* row, int32_t position) override;
    void recycleRow(void* row) override;
    int32_t measureRow(void* row) override;
    void placeRow(void* row, int32_t y, int32_t height) override;
    void rebindRow(void* row, const ItemIndex& item) override;
    void renumberRow(void* row, const ItemIndex& item) override;
    bool updateRow(void* row, const ItemIndex& item) override;
    void syncFontAndScale() override;
    void invalidateRows() override;

    ItemChangeRecord changes;
    QZListViewVirtual& view;
    VirtualRowEngine engine{*this};
    int32_t cacheExtent = 0; // "cache-extent" as set, logical pixels
    uint16_t lastLayoutGeneration = 0xFFFF;
    uint8_t inLayoutPass = 0;
    uint8_t insertAllowed = 0;

private:
    void pushListLayout();
    void popListLayout();
    void syncScrollFromView();
    void syncScrollToView();
};

class QZListViewVirtual : public QZListBoxBase, public ItemSourceViewer, public ItemSelectionViewer {
    QZOBJECT(QZListViewVirtual, QZListBoxBase)

public:
    // The view, the item and whether it was a double activation.
    using ActivationCallback = std::function<void(QZListViewVirtual*, const ItemIndex&, bool)>;

    QZListViewVirtual();
    ~QZListViewVirtual() override;

    // --- Source.
    void setItemSource(ItemSource* source, const ItemIndex& root, ItemWidgetDelegate* delegate);
    // The root's index; the source's invisible root when no root is set; invalid without a source.
    ItemIndex rootIndex() const;
    // Applies pending changes and finds the rows of the current, lead and hover items again.
    void syncRows();
    void resetRows();
    StringItemSource& getDefaultSource() noexcept { return defaultSource; }
    ItemSelectionSource& getSelection() noexcept { return selection; }
    QZListViewVirtualContainer& getContainer() noexcept { return container; }

    // --- Rows.
    QZVirtualListRow* acquireRow(const ItemIndex& index);
    void buildRowCells(QZVirtualListRow* row, const ItemIndex& index);
    void recycleRow(QZVirtualListRow* row);
    // Detaches a widget from its parent and deletes it after the next layout.
    void deferDelete(QZWidget* widget);
    void deleteLaterWidgets();
    void updateCurrentRow();
    void updateSelectionLeadRow();
    // Called with each row whose cells were just built; nothing here.
    virtual void onRowBound(QZVirtualListRow* row);

    // --- Scrolling.
    bool scrollItemIntoView(const ItemIndex& index, int32_t marginTop, int32_t marginBottom);
    bool scrollToCurrentItem();

    // --- Selection and activation.
    bool selectItemIfAllowed(const ItemIndex& index, SelectReason reason);
    void selectRow(int32_t row, SelectReason reason);
    bool selectAll(SelectReason reason);
    bool selectByKey(const ItemIndex& item, uint32_t modifiers);
    bool selectByClick(const ItemIndex& item, uint32_t modifiers);
    // Asks the source, then the callback, then sends a Click unless the source handled it. True; false for
    // an invalid item. When a handler deletes the view the call stops and answers true.
    bool activateItem(const ItemIndex& item, QZVirtualListRow* row, int32_t count, uint32_t modifiers);
    bool activateItemAt(const ItemIndex& item, int32_t count);
    ItemIndex itemAtWidget(QZWidget* widget);
    void setActivationCallback(ActivationCallback callback) { activationCallback = std::move(callback); }
    void setHoverRow(QZVirtualListRow* row, bool fromTouch);
    void setRowsSelected(const SelectionRangeList& ranges, bool selected);

    // --- Settings.
    void setVisibleRowCount(int32_t rows);
    int32_t getVisibleRowCount() const noexcept { return visibleRowCount; }
    void setHighlightText(const jx::ImmutableString& text);
    void setLayoutFromBottom(bool on) noexcept { container.engine.layoutFromBottom = on; }
    bool getLayoutFromBottom() const noexcept { return container.engine.layoutFromBottom; }
    void setStickToBottom(bool on) noexcept { container.engine.stickToBottom = on; }
    bool getStickToBottom() const noexcept { return container.engine.stickToBottom; }
    void setStickToTop(bool on) noexcept { container.engine.stickToTop = on; }
    bool getStickToTop() const noexcept { return container.engine.stickToTop; }
    // Logical pixels; the value set is kept as it is, the band uses it scaled and limited.
    void setCacheExtent(int32_t extent);
    int32_t getCacheExtent() const noexcept { return container.cacheExtent; }
    void setSelectMode(ItemSelectMode mode) noexcept { selectMode = mode; }
    ItemSelectMode getSelectMode() const noexcept { return selectMode; }
    void setConsumeArrows(bool on) noexcept { consumeArrows = on; }
    bool getConsumeArrows() const noexcept { return consumeArrows; }
    void setKeyCycle(bool on) noexcept { keyCycle = on; }
    bool getKeyCycle() const noexcept { return keyCycle; }
    void setGamepadCycle(bool on) noexcept { gamepadCycle = on; }
    bool getGamepadCycle() const noexcept { return gamepadCycle; }
    void setSelectOnHover(bool on) noexcept { selectOnHover = on; }
    bool getSelectOnHover() const noexcept { return selectOnHover; }
    void setSelectOnPageNav(bool on) noexcept { selectOnPageNav = on; }
    bool getSelectOnPageNav() const noexcept { return selectOnPageNav; }
    void setClickMode(ListClickMode mode) noexcept { clickMode = mode; }
    ListClickMode getClickMode() const noexcept { return clickMode; }

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    // --- QZWidget and list box base.
    bool onEvent(const WidgetEvent& event) override;
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onFocusChanged(bool focused, int32_t reason) override;
    void onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t> change) override;
    void onInflate(InflateContext& context) override;
    QZWidget* getContentRoot(QZWidget* child) override;
    QZWidget* findChildAt(jx::Vec2T<int32_t> point, bool recurse, const QZWidget* excluded) override;
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    void setValue(int64_t row) override;
    int64_t getValue() const override;
    int32_t getValueKind() const override { return 4; }
    PreferredSize getPreferredContentSize(uint32_t available) override;
    bool measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>& extraLimits) override;
    void placeContent(const jx::RectT<int32_t>& r) override;
    void updateScrollRange(jx::Vec2T<int32_t> extent) override;
    jx::Vec2T<int32_t> getContentSize() const override;
    QZWidget* getContentWidget() override { return &container; }
    void setInLayoutPass(bool on) override;
    void onRowSpacingChanged(int32_t spacing) override;

    // --- ItemSourceViewer.
    QZWidget* viewerWidget() const override { return const_cast<QZListViewVirtual*>(this); }
    void onSourceDestroyed() override;
    void onSourceChanging(ItemSource* newSource, ItemWidgetDelegate* newDelegate) override;
    void onSourceChanged() override;
    void onResetBegin() override { resetRows(); }
    void onResetEnd() override {}
    void onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onInsertEnd(const ItemIndex&, const IndexRangeSet&) override {}
    void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges) override;
    void onRemoveEnd(const ItemIndex&, const IndexRangeSet&) override {}
    void onReorderBegin(ItemReferenceSpan) override { resetRows(); }
    void onReorderEnd(ItemReferenceSpan) override {}

    // --- ItemSelectionViewer.
    void onSelectionChanged(const SelectionRangeList& deselected, const SelectionRangeList& selected,
                            SelectReason reason) override;
    void onCurrentItemChanged(const ItemIndex& oldIndex, const ItemIndex& newIndex,
                              SelectReason reason) override;
    void onSelectionSourceChanged() override {}

    // View state.
    ListTextHighlight highlight;
    QZVirtualListRow* selectionLeadRow = nullptr;
    QZVirtualListRow* currentRow = nullptr;
    QZVirtualListRow* hoverRow = nullptr;
    ItemReference selectionLeadItem;
    ItemReference currentItem;
    ItemReference hoverItem;
    ItemReference rootItem;
    ItemSelectionSource selection;
    StringItemSource defaultSource;
    QZListViewVirtualContainer container;
    std::vector<std::unique_ptr<QZWidget>> deleteLater;
    std::vector<std::unique_ptr<QZVirtualListRow>> rowPool;
    int32_t visibleRowCount = 0;
    ItemSelectMode selectMode = ItemSelectMode::Multi;
    bool selectOnHover = false;
    bool consumeArrows = true;
    bool keyCycle = false;
    bool gamepadCycle = false;
    bool selectOnPageNav = true;
    ListClickMode clickMode = ListClickMode::ContentDown;
    ActivationCallback activationCallback;

    static constexpr size_t kRowPoolLimit = 128;

private:
    bool handleViewKey(const WidgetEvent& event) override;
    bool selectByKeyNow(const ItemIndex& item, uint32_t modifiers);
    bool selectByClickNow(const ItemIndex& item, uint32_t modifiers);
    bool handlePointer(const WidgetEvent& event);
    // While the list's kinetic scroller drags and a row holds the capture, the list takes the capture.
    bool takeDragFromRow(const WidgetEvent& event);
    // Sends "drag_start" for the item once the pointer travelled the drag distance; true when sent.
    bool dragStarted(const WidgetEvent& event, const ItemIndex& item);
    bool moveBy(const WidgetEvent& event, bool down);
    bool pageBy(bool down);
    bool activateCurrent(const WidgetEvent& event);
    bool allowed(SelectReason reason) const;
    // Applies the range from the anchor's row to the item's row (lower first) with the extend flag.
    bool applyAnchorRange(const ItemIndex& item, SelectReason reason, bool extend);
    bool changesPending() const noexcept { return container.hasPendingStructuralChanges(); }
    void sendSelectionChanged(SelectReason reason);
    // Runs selection calls with the Changed events held back until the embedded selection has returned:
    // a handler may delete the view, and with it the selection. Touch nothing after it but locals.
    template <typename Call>
    bool select(Call&& call) {
        ++selectionDepth;
        const bool result = call();
        return finishSelection(result);
    }
    bool finishSelection(bool result);

    struct HeldChanged {
        QZID id;
        ItemIndex item;
    };
    std::vector<HeldChanged> heldChanged;
    int32_t selectionDepth = 0;
};

} // namespace qz
