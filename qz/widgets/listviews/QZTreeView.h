// qz::QZTreeView: an item source shown as a virtualised, scrollable tree. Only rows near the visible part of
// the content exist (qz::QZVirtualTreeRow, recycled through a pool); every expanded item holds its children's
// rows in a nested container below its own line, and the expansion state of every item the view has seen
// lives in its qz::ListviewTreeState. With "tree" off the same class is a flat list of the root's children.
// The row engine (qz::TreeRowEngine) records the source's changes and decides which rows exist and where they
// go.
#pragma once

#include "jx/Easing.h"
#include "jx/ScratchContainers.h"
#include "jx/Signal.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/ItemReference.h"
#include "qz/models/ItemSelectionSource.h"
#include "qz/models/StringItemSource.h"
#include "qz/properties/EnumCatalogue.h"
#include "qz/widgets/listengine/ListviewTreeState.h"
#include "qz/widgets/listviews/ListTextHighlight.h"
#include "qz/widgets/listviews/QZListBoxBase.h"
#include "qz/widgets/listviews/QZTreeViewDrag.h"
#include "qz/widgets/listviews/QZVirtualTreeRow.h"
#include "qz/widgets/listviews/TreeExpandAnim.h"
#include "qz/widgets/listviews/TreeRowAnim.h"
#include "qz/widgets/listviews/TreeRowEngine.h"

#include <cstdint>
#include <vector>

namespace qz {

class QZTreeView : public QZListBoxBase, public ItemSourceViewer, public ItemSelectionViewer {
    QZOBJECT(QZTreeView, QZListBoxBase)

public:
    static constexpr size_t kRowPoolLimit = 128;
    // Item flags the tree reads: children still to be loaded, open until the user closes it, and children
    // possible though none is known yet.
    static constexpr uint32_t kChildrenNotLoaded = 0x100;
    static constexpr uint32_t kExpandedByDefault = 0x200;
    static constexpr uint32_t kMayHaveChildren = 0x800;

    QZTreeView();
    ~QZTreeView() override;

    // --- Source and items.
    void setItemSource(ItemSource* source, ItemWidgetDelegate* delegate = nullptr);
    // The source's invisible root; invalid without a source.
    ItemIndex rootItemIndex() const;
    void resetRowsAndAnimations();
    // Ends an animated scroll to an item that is still running (and one waiting for expand animations).
    void stopScrollToTarget();
    bool isItemExpanded(const ItemIndex& index) const;
    // 1 expanded, 0 collapsed (also for the invalid index).
    int32_t expandedState(const ItemIndex& index) const { return isItemExpanded(index) ? 1 : 0; }
    // Whether the item's row shows an expander: a tree, a reserved column, and children (or, when asked,
    // children still to be loaded).
    bool showsExpander(const ItemIndex& index) const;
    int32_t visibleRowCount() const;
    // Width and height of the root container, each clamped to 0..30000, width in the low half.
    uint32_t availableSize() const;

    // --- Expansion (without animation).
    // Through the item's row when it has one; otherwise its node state, for the rows made later.
    void setItemExpanded(const ItemIndex& index, bool expanded);
    // Whether the item may show children: it has some, or its flags say they may come.
    bool canExpand(const ItemIndex& index) const;
    // The item's node with the expand state, made when missing (also to keep an item closed that would open
    // by default); empty when the map has no handle left.
    NodeRef setNodeExpanded(const ItemIndex& index, bool expanded);
    // Runs the row pass now when anything is pending.
    void updateRowsNow();

    // --- Rows.
    QZVirtualTreeRow* getOrCreateRow(const ItemIndex& index, int32_t depth);
    void recycleRow(QZVirtualTreeRow* row);
    // Bit 1 of mask: full binding.
    void bindRow(QZVirtualTreeRow* row, const ItemIndex& index, uint32_t mask);
    // Re-binds a row to its (possibly moved) item; reason 2 rebinds, 4 refreshes the content.
    void updateRow(QZVirtualTreeRow* row, const ItemIndex& index, uint32_t reason);
    void removeRow(QZVirtualTreeRow* row);
    // Parks (during a pass) or recycles a row that already left its container.
    void releaseRow(QZVirtualTreeRow* row);
    QZVirtualTreeRow* rowForItem(const ItemIndex& index) const;
    void updateCurrentRow();
    void updateSelectionLeadRow();
    void clearRowPointers(const QZVirtualTreeRow* row);
    void collapseRow(QZVirtualTreeRow* row);
    void invalidateAllRows();
    bool isRowOutsideViewport(const QZVirtualTreeRow* row) const;
    // Child containers are pooled like rows, so that rows scrolling in and out allocate nothing.
    QZTreeViewContainer* takeContainer();
    void poolContainer(QZTreeViewContainer* c);
    // Takes a widget off its parent into the list deleted after the next layout.
    void removeItemWidget(QZWidget* widget);
    void deleteLaterWidgets();
    // The UI-scaled indent unit.
    int32_t scaledIndentUnit() const;
    // Called for every newly bound row; nothing here.
    virtual void onRowCreated(QZVirtualTreeRow* row);
    virtual void onRowExpandedChanged(QZVirtualTreeRow* row);
    // Empty until inline editing exists.
    virtual void onEditEnded(const ItemIndex& item, int32_t column, bool committed);

    // --- Settings.
    virtual void setTree(bool on);
    bool getTree() const noexcept { return tree; }
    void setLayoutFromBottom(bool on) noexcept { layoutFromBottom = on; }
    bool getLayoutFromBottom() const noexcept { return layoutFromBottom; }
    void setStickToBottom(bool on) noexcept { stickToBottom = on; }
    bool getStickToBottom() const noexcept { return stickToBottom; }
    void setStickToTop(bool on) noexcept { stickToTop = on; }
    bool getStickToTop() const noexcept { return stickToTop; }
    void setCacheExtent(int32_t extent);
    int32_t getCacheExtent() const noexcept { return minCacheExtent; }
    void setMinCacheExtent(int32_t extent);
    int32_t getMinCacheExtent() const noexcept { return minCacheExtent; }
    void setMaxCacheExtent(int32_t extent);
    int32_t getMaxCacheExtent() const noexcept { return maxCacheExtent; }
    void recomputeScaledCacheExtents();
    void setStickyScroll(bool on);
    bool getStickyScroll() const noexcept { return stickyScroll; }
    void setStickyMaxRows(int32_t rows);
    int32_t getStickyMaxRows() const noexcept { return stickyMaxRows; }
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
    void setClickMode(TreeClickMode mode) noexcept { clickMode = mode; }
    TreeClickMode getClickMode() const noexcept { return clickMode; }
    void setIgnoreHideFlag(bool on);
    bool getIgnoreHideFlag() const noexcept { return ignoreHideFlag; }
    void setAutoExpand(bool on) noexcept { autoExpand = on; }
    bool getAutoExpand() const noexcept { return autoExpand; }
    void setSingleClickExpand(bool on) noexcept { singleClickExpand = on; }
    bool getSingleClickExpand() const noexcept { return singleClickExpand; }
    void setTreeLines(bool on);
    bool getTreeLines() const noexcept { return treeLines; }
    void setEditing(bool on) noexcept { editing = on; }
    bool getEditing() const noexcept { return editing; }
    // Whether a double click on the current row opens the editor (with "editing" on).
    void setEditOnClick(bool on) noexcept { editOnClick = on; }
    bool getEditOnClick() const noexcept { return editOnClick; }
    void setExpandAnim(bool on) noexcept { expandAnim = on; }
    bool getExpandAnim() const noexcept { return expandAnim; }
    void setExpandAnimDuration(double seconds) noexcept { expandAnimDuration = seconds; }
    double getExpandAnimDuration() const noexcept { return expandAnimDuration; }
    void setExpandAnimEasing(jx::Easing easing) noexcept { expandAnimEasing = easing; }
    jx::Easing getExpandAnimEasing() const noexcept { return expandAnimEasing; }
    void setExpandAnimMaxHeight(float viewports) noexcept { expandAnimMaxHeight = viewports; }
    float getExpandAnimMaxHeight() const noexcept { return expandAnimMaxHeight; }
    void setExpandAnimPendingWindow(double seconds) noexcept { pendingExpandWindow = seconds; }
    double getExpandAnimPendingWindow() const noexcept { return pendingExpandWindow; }
    void setShowExpanderWhenUnknown(bool on);
    bool getShowExpanderWhenUnknown() const noexcept { return showExpanderWhenUnknown; }
    void setExpandRevealMode(ExpandRevealMode mode) noexcept { expandRevealMode = mode; }
    ExpandRevealMode getExpandRevealMode() const noexcept { return expandRevealMode; }
    void setExpanderIndent(ExpanderIndent mode);
    ExpanderIndent getExpanderIndent() const noexcept { return expanderIndent; }
    void setInsertAnim(bool on) noexcept { insertAnim = on; }
    bool getInsertAnim() const noexcept { return insertAnim; }
    void setRemoveAnim(bool on) noexcept { removeAnim = on; }
    bool getRemoveAnim() const noexcept { return removeAnim; }
    void setRowAnimDuration(double seconds) noexcept { rowAnimDuration = seconds; }
    double getRowAnimDuration() const noexcept { return rowAnimDuration; }
    void setRowAnimEasing(jx::Easing easing) noexcept { rowAnimEasing = easing; }
    jx::Easing getRowAnimEasing() const noexcept { return rowAnimEasing; }
    void setRowAnimEffect(RowAnimEffect effect) noexcept { rowAnimEffect = effect; }
    RowAnimEffect getRowAnimEffect() const noexcept { return rowAnimEffect; }
    void setFocusScrollPadding(int32_t pixels) noexcept {
        focusScrollPadding = int16_t(std::clamp(pixels, 0, 32767));
    }
    int32_t getFocusScrollPadding() const noexcept { return focusScrollPadding; }
    // The text the rows mark while they paint, before a filter-and-sort source's filter text; repaints on a
    // change.
    void setHighlightText(const jx::ImmutableString& text);
    // --- Row animations (TreeRowAnim*.cpp): inserted rows grow in, removed rows shrink out as ghosts.
    // "insert-anim" (forInsert) or "remove-anim" set, a positive duration, a running manager.
    bool rowAnimationsEnabled(bool forInsert) const;
    // Refused (false) while kMaxAnimations expand and row animations run.
    bool startInsertAnimation(const ItemIndex& first, const ItemIndex& last, int32_t count);
    // A removal anchored on a row (its ghosts after the row's line, or before it); null at the limit. Rows go
    // in with addGhostRow (false: the row was not kept and is removed at once), then beginRemoveAnimation.
    TreeRowAnim* startRemoveAnimation(QZVirtualTreeRow* anchor, bool afterAnchor);
    bool addGhostRow(TreeRowAnim* anim, QZVirtualTreeRow* row);
    void beginRemoveAnimation(TreeRowAnim* anim);
    // One frame of a removal at eased progress p: the weight still shown and the ghosts' heights.
    void stepRemoveAnimation(TreeRowAnim* anim, double p);
    // Re-validates an animation after rows moved: a removal's anchor item, an insertion's items, count and
    // reveal; false when they are gone or no longer follow one another.
    bool refreshInsertAnimation(TreeRowAnim* anim);
    // Running insertions under `parent` take in rows inserted inside them, or let removed ones go; called
    // before the change is recorded. A removal's items are read again at its end.
    void shiftRowAnimationsForInsert(const ItemIndex& parent, const IndexRangeSet& ranges);
    void shiftRowAnimationsForRemove(const ItemIndex& parent, const IndexRangeSet& ranges);
    void rereadPendingRows(const ItemIndex& parent);
    // The rows an insertion shows at eased progress p, continuing from a restart point when one is set.
    double insertRevealAt(const TreeRowAnim* anim, double p) const;
    bool listsRowAnimation(const TreeRowAnim* anim) const;
    void removeRowAnimation(TreeRowAnim* anim);
    // What an ended animation leaves: an insertion's rows measured again, a removal's ghosts recycled.
    void endRowAnimation(TreeRowAnim* anim);
    // Ends it at once (an insertion with every row shown, a removal with its ghosts gone) and aborts it.
    void finishRowAnimation(TreeRowAnim* anim);
    void finishAllRowAnimations();
    // A row about to be recycled lets the removals anchored on it end.
    void finishRemovalsAnchoredOn(QZVirtualTreeRow* row);
    // The row's height while an insertion grows it (its opacity and scale follow the effect); -1 when it is
    // not animated, after putting back what an earlier frame changed.
    int32_t insertAnimationRowHeight(QZVirtualTreeRow* row, int32_t naturalHeight);
    // The effect a row animates with: a ghost's removal, else the insertion growing it; Collapse when none.
    RowAnimEffect rowAnimationEffect(const QZVirtualTreeRow* row);
    // Opacity and render transform of a row at shown share `value` under an effect.
    void setRowEffect(QZVirtualTreeRow* row, uint8_t effect, double value);
    // The current heights of the ghosts anchored on a row, before and after its line.
    void ghostHeightsOn(const QZVirtualTreeRow* row, int32_t& before, int32_t& after) const;
    int32_t ghostHeightOn(const QZVirtualTreeRow* row) const;
    // Stacks the ghosts anchored on a row from the two y positions, in their animations' order.
    void placeGhostsOn(QZVirtualTreeRow* row, int32_t beforeY, int32_t afterY, int32_t width);

    // --- Expand animations (TreeExpandAnim.cpp). At most kMaxAnimations run together.
    static constexpr size_t kMaxAnimations = 16;
    // "expand-anim" in tree mode, not laid out from the bottom, a positive duration, a running manager.
    bool expandAnimationsEnabled() const;
    // Starts, reverses or keeps the animation of the row's item; false when none could start.
    bool startExpandAnimation(QZVirtualTreeRow* row, bool expanding);
    void restartExpandTiming(TreeExpandAnim* anim);
    // The running expand or collapse animation of an item or of a child container; null when none.
    TreeExpandAnim* findExpandAnimation(const ItemIndex& item) const;
    TreeExpandAnim* findExpandAnimationOfContainer(const QZTreeViewContainer* c) const;
    int32_t runningExpandAnimations() const noexcept;
    bool listsExpandAnimation(const TreeExpandAnim* anim) const;
    void removeExpandAnimation(TreeExpandAnim* anim);
    // The end state: the reveal is dropped, the container stops animating, a collapse closes the node (and,
    // with `apply`, removes the rows).
    void applyExpandEnd(TreeExpandAnim* anim, bool apply);
    // Takes the animation out, applies its end and aborts it; an animation no longer listed is left alone.
    void finishExpandAnimation(TreeExpandAnim* anim, bool apply);
    void finishAllExpandAnimations(bool apply);
    double revealedRowsForProgress(TreeExpandAnim* anim, double p) const;
    double revealedRowsAtProgress(TreeExpandAnim* anim, double p) const;
    double progressForRevealedRows(TreeExpandAnim* anim, double rows) const;
    double animatedTotalRows(const TreeExpandAnim* anim) const;
    // The reveal segments of the animation's child container, last rows first in drawer mode; their count.
    size_t buildRevealSegments(const TreeExpandAnim* anim, ScratchVector<RevealSegment>& out) const;
    // One segment per shown row of the container, in display order; nested animating subtrees count as one.
    void appendContainerSegments(const QZTreeViewContainer& c, ScratchVector<RevealSegment>& out) const;
    void propagateRevealDelta(TreeExpandAnim* anim, double delta);
    void propagateEndDelta(const ItemIndex& item, double delta);
    void addInsertedRowsToReveals(const ItemIndex& parent, const IndexRangeSet& ranges);
    // The flat rows an animation shows of its subtree now; false without a node.
    bool revealWindowOf(const TreeExpandAnim* anim, int32_t& itemRow, int32_t& lo, int32_t& hi);
    // An item that should open by default but sits inside an animating subtree opens at the next frame.
    void deferAutoExpand(const ItemIndex& item);
    void processDeferredAutoExpands();
    TreeExpandState expandAnimationState(const QZTreeViewContainer* c) const;
    // Sets the animation state dirty and brings a row pass on the next frame.
    void markAnimationsDirty();
    // The visible rows below an item: its node's counts, or the source's child count without a node.
    double subtreeRowsOf(const ItemIndex& item) const;

    static PropertyList& getClassProperties();
    PropertyList* getProperties() const override { return &getClassProperties(); }

    // --- QZWidget and list box base.
    void onLayout(const LayoutArea& area, bool force, bool transformed) override;
    void onLayoutDone() override;
    // The rows paint with the explicit or filter text on the list-item context stack.
    void paintChildrenOffset(DrawList* list, const PaintProps& props, const jx::RectT<int32_t>& clip,
                             QZWidget* first) override;
    void onPaddingRectChanged(const jx::RectT<int32_t>& oldPaddingRect) override;
    void onFocusChanged(bool focused, int32_t reason) override;
    void onResized(int32_t oldWidth, int32_t oldHeight) override;
    void onScaleFactorChanged(float oldScale) override;
    void onScrollPositionChanged(jx::Vec2T<int64_t> position, jx::Vec2T<int64_t> change) override;
    void onInflate(InflateContext& context) override;
    QZWidget* getContentRoot(QZWidget* child) override;
    bool takeScrollIntoView(QZWidget* widget, jx::Vec2T<int32_t> delta) override;
    int64_t getValue() const override;
    int32_t getValueKind() const override { return 4; }
    bool measureContent(PreferredSize& out, uint32_t available, jx::Vec2T<int32_t>& extraLimits) override;
    jx::Vec2T<int32_t> getContentSize() const override;
    void placeContent(const jx::RectT<int32_t>& r) override;
    void updateScrollRange(jx::Vec2T<int32_t> extent) override;
    QZWidget* getContentWidget() override { return &container; }
    void setInLayoutPass(bool on) override;
    void onRowSpacingChanged(int32_t spacing) override;
    // Applies a pending scroll request of descendants; false when there was none or it was ignored.
    bool applyPendingScrollDelta();
    bool isScrolledToEnd() const;

    // --- ItemSourceViewer.
    QZWidget* viewerWidget() const override { return const_cast<QZTreeView*>(this); }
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

    // --- Interaction: keys, pointer, selection, activation.
    bool onEvent(const WidgetEvent& event) override;
    void setValue(int64_t value) override;
    bool selectAll(SelectReason reason);
    bool selectByKey(const ItemIndex& item, uint32_t modifiers);
    bool selectByClick(const ItemIndex& item, uint32_t modifiers);
    bool selectItemIfAllowed(const ItemIndex& item, SelectReason reason);
    void setHoverRow(QZVirtualTreeRow* row, bool fromTouch);
    // The source may take the activation; otherwise the view sends a Click with the item.
    bool activateItem(const ItemIndex& item, QZVirtualTreeRow* row, int32_t count, uint32_t modifiers);
    // Starts editing a cell in place; false when the item or column cannot be edited.
    virtual bool beginInlineEdit(const ItemIndex& item, int32_t column);
    // An item hidden under a collapsed ancestor is not scrolled to.
    void scrollItemIntoView(const ItemIndex& item);
    void scrollCurrentIntoView();
    void animateScrollItemIntoView(const ItemIndex& item);
    void retargetScrollAfterLayout();
    // "focus-scroll-padding" in device pixels.
    int32_t scaledFocusScrollPadding() const;
    // The item to move to instead of one inside a subtree a collapse animation is closing.
    ItemIndex resolveAgainstCollapsing(const ItemIndex& item, bool forward) const;
    // Whether keys and clicks may open the item: it has children, or its flags say they may come.
    bool canExpandForKeys(const ItemIndex& item) const;

    // --- Painting and hit testing.
    void paintTreeLines(DrawList* list, const PaintProps& props, QZVirtualTreeRow& row) const;
    QZWidget* findChildAt(jx::Vec2T<int32_t> point, bool recurse, const QZWidget* excluded) override;

    // --- Inline editor: one cell edited in place by an editor the source (or delegate) makes.
    // Closes the editor, committing its value first when asked; `refocus` gives the view the focus back.
    void endInlineEdit(bool commit, bool refocus);
    // Where the editor goes, in the coordinates of the scroll content widget: the cell, else the inner row.
    virtual jx::RectT<int32_t> inlineEditorRect(QZVirtualTreeRow* row, int32_t column, QZWidget* cell);
    bool isEditing() const noexcept { return editorColumn >= 0; }
    // The editor's own events and a press outside it; true when consumed.
    bool editorEvent(const WidgetEvent& event);
    // The editor's pending action, or its placement and focus watch, after a layout.
    void editorAfterLayout();
    // The cell widget of a row's column (the expander excluded); null when none.
    static QZWidget* cellWidgetOf(QZVirtualTreeRow* row, int32_t column);

    // --- Dragging rows and dropping onto them.
    // Starts a payload drag of the handler's items; true when the pointer capture moved away from the view.
    bool startRowDrag(const ItemIndex& item, bool fromTouch);
    // The row under the event's target, its item and drop position; true when the row has a valid item.
    bool dropTargetAt(const WidgetEvent& event, ItemIndex& item, int32_t& position);
    void setDropTarget(QZVirtualTreeRow* row, int32_t position);
    void clearDropTarget();
    // Scrolls while a drag holds the pointer near the top or bottom edge.
    void dragAutoScroll();
    // DragEnter, DragOver, DragLeave and DragDrop; true when handled.
    bool handleDragEvent(const WidgetEvent& event);
    // A MouseMove over a row that may start a drag; true when it did.
    bool dragFromRow(const WidgetEvent& event, QZVirtualTreeRow* row);
    // Spring-loaded expansion and auto-scroll, once per layout.
    void dragLayoutStep();

    std::vector<TreeExpandAnim*> expandAnims; // reserved for kMaxAnimations: frames allocate nothing
    std::vector<TreeRowAnim*> rowAnims;
    std::vector<ItemReference> deferredAutoExpand;
    // An expansion still waiting for its children: an insertion before the deadline animates open.
    ItemReference pendingExpandItem;
    double pendingExpandDeadline = 0.0;
    jx::Signal<const ItemIndex&> expandedChanged; // callbacks in order; removal while running is safe
    ListTextHighlight highlight;
    QZVirtualTreeRow* selectionLeadRow = nullptr;
    QZVirtualTreeRow* currentRow = nullptr;
    QZVirtualTreeRow* hoverRow = nullptr;
    ItemReference selectionLeadItem;
    ItemReference currentItem;
    ItemReference hoverItem;
    ItemReference scrollTargetItem;
    int32_t scrollTargetPadding = 15;
    ListviewTreeState nodeStates;
    ItemSelectionSource selection;
    StringItemSource defaultSource;
    QZTreeViewContainer container;
    TreeRowEngine engine;
    struct StickyRow {
        WidgetSafePtrT<QZWidget> row;
        int32_t pinY = 0;
    };
    std::vector<StickyRow> stickyRows;
    std::vector<QZWidget*> deleteLater;
    std::vector<QZWidget*> removedItemWidgets;
    std::vector<QZVirtualTreeRow*> rowPool;
    std::vector<QZTreeViewContainer*> containerPool;
    int32_t changeCounter = 1;
    double pendingExpandWindow = 0.3;
    double expandAnimDuration = 0.0;
    jx::Easing expandAnimEasing{};
    float expandAnimMaxHeight = 2.0f;
    double rowAnimDuration = 0.0;
    jx::Easing rowAnimEasing{};
    RowAnimEffect rowAnimEffect = RowAnimEffect::Collapse;
    ExpandRevealMode expandRevealMode = ExpandRevealMode::Drawer;
    ExpanderIndent expanderIndent = ExpanderIndent::All;
    double estimatedRowHeight = 0.0;
    int64_t contentHeight = 0;
    int32_t scaledMinCacheExtent = 0;
    int32_t scaledMaxCacheExtent = 0;
    int32_t minCacheExtent = 0;
    int32_t maxCacheExtent = 0;
    int64_t layoutScrollY = 0;
    int32_t pendingScrollDelta = 0;
    int32_t stickyMaxRows = 7;
    int32_t stickyHeight = 0;
    int16_t indentUnit = 20;
    int16_t focusScrollPadding = 0;
    bool tree = true;
    bool layoutFromBottom = false;
    bool stickToBottom = false;
    bool stickToTop = false;
    bool stickyScroll = true;
    bool consumeArrows = true;
    bool keyCycle = false;
    bool gamepadCycle = false;
    bool selectOnHover = false;
    bool selectOnPageNav = true;
    bool ignoreHideFlag = false;
    bool autoExpand = false;
    bool singleClickExpand = false;
    bool treeLines = false;
    bool editing = false;
    bool editOnClick = true;
    bool expandAnim = false;
    bool showExpanderWhenUnknown = false;
    bool insertAnim = false;
    bool removeAnim = false;
    bool inLayoutPass = false;
    ItemSelectMode selectMode = ItemSelectMode::Multi;
    TreeClickMode clickMode = TreeClickMode::ContentDown;
    TreeDragHandler* dragHandler = nullptr;
    WidgetSafePtrT<QZVirtualTreeRow> dropTargetRow;
    WidgetSafePtrT<QZWidget> dropMarker;
    int32_t dropMode = 0; // 0 before / into / after by quarters, 1 into only, 2 before / after by halves
    uint8_t dragHoverActive = 0;
    ItemReference dragHoverItem;
    double dragHoverStart = 0.0;
    ItemReference editorItem;
    WidgetSafePtrT<QZWidget> editorWidget;
    int32_t editorColumn = -1;
    uint8_t editorAction =
        0; // after the next layout: 1 commit and close, 2 cancel, 3 commit and stay, 4 close
    uint8_t editorHadFocus = 0;
    uint8_t editorClosing = 0;

private:
    void refreshExpanders();
    // The drop target under a drag event, after the handler's redirects; false when none accepts.
    bool findDropTarget(const WidgetEvent& event, TreeDragData* data, TreeDropAnswer& answer, ItemIndex& item,
                        int32_t& position);
    bool allowed(SelectReason reason) const;
    bool handleViewKey(const WidgetEvent& event) override;
    bool keepsFocusAfterKey() const override { return isEditing(); }
    bool handlePointer(const WidgetEvent& event);
    bool activateOrToggle(const WidgetEvent& event);
    bool navigate(const WidgetEvent& event);
    void pageBy(bool down);
    void homeOrEnd(bool end);
    bool editFirstEditableColumn();
    bool toggleRow(QZVirtualTreeRow* row);
    bool applyAnchorRange(const ItemIndex& item, SelectReason reason, bool extend);
    void setRowsSelected(const SelectionRangeList& ranges, bool selected);
    void clearHoverUnlessSelectOnHover();
    void addRowsToReveals(const ItemIndex& item, int32_t flatRow, double rows, bool includeSelf);
    double remainingTime(const TreeExpandAnim* anim, double now) const;
    void finishRowAnimationsInside(int32_t itemRow, double rows);
    void noteStructureChange();
    void startRowAnimationTiming(TreeRowAnim* anim);
    // Whether an insertion grows the row; the smallest share shown among those that do, and its effect.
    bool insertionShareOf(const QZVirtualTreeRow* row, double& share, uint8_t& effect);
    void takeOverGhosts(TreeRowAnim* anim, QZVirtualTreeRow* row, bool afterLine);
    void layoutGhosts(TreeRowAnim* anim);
    void releaseGhosts(TreeRowAnim* anim);
    void recycleGhost(QZVirtualTreeRow* row);
    const TreeRowAnim* removalHolding(const QZVirtualTreeRow* row) const;
    SelectionRangeList rangeScratch;
};

} // namespace qz
