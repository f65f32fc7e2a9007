// qz::TreeRowEngine: the row engine of a qz::QZTreeView. It records the source's change notifications per
// container that has rows (one qz::TreeChangeRecord each, from a pool of at most 1023) and applies them at
// the start of the next row pass, parks rows released during a pass so that the same item gets the same
// widget back, keeps the flags the pass reads, and remembers the rows (anchors, the pinned row, the anchor
// item) that must stay still on screen through a pass.
#pragma once

#include "qz/core/ItemIndex.h"
#include "qz/core/WidgetSafePtr.h"
#include "qz/models/IndexRangeSet.h"
#include "qz/models/ItemChangeRecord.h"
#include "qz/models/ItemReference.h"
#include "qz/models/SelectionRangeList.h"
#include "qz/widgets/listviews/TreeRowEngineGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

class QZTreeView;
class QZTreeViewContainer;
class QZVirtualTreeRow;
class TreeRowAnim;

struct TreeChangeRecord {
    ItemChangeRecord batch;
    QZTreeViewContainer* owner = nullptr;
};

// Records behind 16-bit handles in blocks of 8, 8, 16, 32 ... entries, so records never move.
class TreeChangeRecordPool {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint32_t kMaxRecords = 1023;

    TreeChangeRecordPool() { reserve(8); }

    // A cleared record's handle; kNone when 1023 records are live.
    uint16_t allocate();
    void release(uint16_t handle);
    void clear();
    void reserve(uint32_t newCapacity);
    TreeChangeRecord& at(uint16_t handle);
    uint32_t liveCount() const noexcept { return count; }
    uint32_t capacity() const noexcept { return uint32_t(order.size()); }
    // The handle at a dense position below liveCount.
    uint16_t handleAt(uint32_t position) const noexcept { return order[position]; }

private:
    uint32_t count = 0;
    std::vector<uint16_t> order;    // dense position -> handle
    std::vector<uint16_t> position; // handle -> dense position, kNone when free
    std::vector<std::unique_ptr<TreeChangeRecord[]>> blocks;
};

// Where a walk over rows in display order is: rows of one container share the container's top, found once.
struct RowTopCursor {
    const QZWidget* parent = nullptr;
    int64_t parentTop = 0;
    bool known = false;
};

// What the rows that exist tell about the tree's height: the rows spanned by those within the viewport and
// the fill band (fractions of the end rows outside it taken off) and their average height.
struct TreeRowMeasure {
    double rows = 0.0;
    double averageHeight = 0.0;
    bool startReached = false; // the first measured row is the tree's first
    bool endReached = false;   // the last measured row shows the last shown item
    int32_t firstFlat = 0;
    int32_t lastFlat = 0;
    QZVirtualTreeRow* firstInBand = nullptr;
    QZVirtualTreeRow* lastInBand = nullptr;
    QZVirtualTreeRow* firstVisible = nullptr;
    QZVirtualTreeRow* lastVisible = nullptr;
    QZVirtualTreeRow* firstShown = nullptr; // the ends of all the rows whose lines show
    QZVirtualTreeRow* lastShown = nullptr;
    // The flat rows of firstShown, lastShown, firstVisible and lastVisible when the shown rows are
    // consecutive items (counted along the walk); -1 otherwise, and the tree state is asked.
    int32_t firstShownFlat = -1;
    int32_t lastShownFlat = -1;
    int32_t firstVisibleFlat = -1;
    int32_t lastVisibleFlat = -1;
    bool empty() const noexcept { return firstInBand == nullptr; }
};

class TreeRowEngine;

// One row pass (the update or a positioning pass) for its lifetime: the selection fetched in it is dropped
// when the outermost pass ends.
class TreeRowPass {
public:
    explicit TreeRowPass(TreeRowEngine& engine);
    ~TreeRowPass();
    TreeRowPass(const TreeRowPass&) = delete;
    TreeRowPass& operator=(const TreeRowPass&) = delete;

private:
    TreeRowEngine& engine;
};

class TreeRowEngine {
public:
    explicit TreeRowEngine(QZTreeView& view) : view(view) {
        stickyScratch.reserve(8);
        hiddenAncestors.reserve(16);
        revealScratch.reserve(32);
        revealItems.reserve(32);
    }

    // --- Change tracking.
    void onItemsChanged(const ItemIndex& parent, const IndexRangeSet& ranges);
    void onInsertBegin(const ItemIndex& parent, const IndexRangeSet& entries);
    void onRemoveBegin(const ItemIndex& parent, const IndexRangeSet& ranges);
    // Drops every record and rebuilds all rows at the next pass.
    void requestRebuild();
    TreeChangeRecord* changeRecordFor(const ItemIndex& parent);
    void releaseChangeRecord(uint16_t handle);
    void dropAllChangeRecords();
    // First step of every pass.
    void applyChanges();

    // --- Rows released during a pass.
    bool isParking() const noexcept { return parking != 0; }
    void beginParking() noexcept { parking = 1; }
    // Recycles every parked row that the pass did not claim back.
    void endParking();
    void parkRow(QZVirtualTreeRow* row);
    QZVirtualTreeRow* takeParkedRow(const ItemIndex& item);
    // The row leaves the engine's books: its node no longer points at it.
    void forgetRow(QZVirtualTreeRow* row);

    // --- The pass.
    // Whether the item is selected in the selection as the current pass sees it: the effective selection is
    // fetched once per pass (outside a pass, at every call) and dropped when the selection changes.
    bool passSelects(const ItemIndex& item);
    // The selection changed: the next question fetches it again.
    void forgetPassSelection() noexcept { passSelectionFetched = 0; }
    // Brings the rows in line with the changes, the scroll position and the viewport; true when it ran.
    bool update();
    bool hasWork() const noexcept;
    // The item shown after / before an item in display order (flat mode: its siblings); invalid at the ends.
    ItemIndex nextDisplayItem(const ItemIndex& item) const;
    ItemIndex previousDisplayItem(const ItemIndex& item) const;
    ItemIndex itemAtFlatRow(int64_t flat) const;
    int32_t flatRowOf(const ItemIndex& item) const;
    // Binary searches over a parent's children by flat row: the first child whose subtree as shown (the child
    // and, when open, its shown descendants) reaches `flat`, and the last child at or before it; invalid when
    // none.
    ItemIndex firstChildReaching(const ItemIndex& parent, int32_t flat) const;
    ItemIndex lastChildAtOrBefore(const ItemIndex& parent, int32_t flat) const;
    // The item's row in its container (in row-number order), made with the rows of its ancestors first; a
    // row left from the last pass for the item is kept. Ancestors made for it only hold their children (their
    // lines hide when the pass ends) unless the pass places them itself; so does the item unless `isTarget`.
    // Only inside a pass; null when the item left the tree.
    QZVirtualTreeRow* ensureItemRow(const ItemIndex& item, bool isTarget);
    // The row placed for an item in the current pass; null when none.
    QZVirtualTreeRow* placedRowOf(const ItemIndex& item) const;
    // The top of a row's own line in viewport coordinates.
    int64_t rowTop(const QZVirtualTreeRow* row) const;
    // The same along a walk in display order, where most rows share their container with the one before.
    int64_t rowTop(const QZVirtualTreeRow* row, RowTopCursor& cursor) const;
    // A widget's top in the root container's content: its y and its ancestors' up to the root container, each
    // nested container's content offset included (an animating container scrolls its rows in); 0 for null.
    int64_t yInRootContainer(const QZWidget* widget) const;

    // --- The scroll estimate.
    // `known`, when valid, is an item whose flat row `knownFlat` the caller knows: a shown row of it spares
    // the tree state's look-ups while the rows are consecutive.
    TreeRowMeasure measureRows(const ItemIndex& known = {}, int32_t knownFlat = 0) const;
    // Measures the rows, re-estimates the content height and turns it into the scroll range and position;
    // `measured` (when given) gets the measure, so that a caller needs no walk of its own over the rows.
    // `onlyScrolled`: since the last measure the rows only scrolled, the items above the last measure's
    // first row unchanged.
    void updateScrollRange(TreeRowMeasure* measured = nullptr, bool onlyScrolled = false);
    void applyScrollRange(int64_t minimum, int64_t maximum, int64_t position, int64_t overscroll);
    ItemIndex lastShownItem() const;
    // The item at the scroll fraction and, in viewport coordinates, its top (top-anchored) or its bottom;
    // `excess` is how far the scroll position lies beyond what the estimate can show.
    ItemIndex jumpTarget(bool topAnchored, int64_t& edge, int64_t& excess) const;
    // The height of a row's own line as placed: 0 while gone or while only its children show.
    static int32_t shownLineHeight(const QZVirtualTreeRow* row);
    // The next row whose own line shows, in display order; the first for null.
    QZVirtualTreeRow* nextShownRow(const QZVirtualTreeRow* row) const;

    // --- Positioning passes.
    // Opens every collapsed ancestor of the item without animation; the item, or invalid when it cannot show.
    ItemIndex revealItem(const ItemIndex& item);
    // Scrolls so that the item's nearest shown ancestor-or-self shows below the pinned band, `padding` pixels
    // from the edges.
    void scrollItemIntoView(const ItemIndex& item, int32_t padding);
    // Puts the item's row at `top` in the viewport (the tree from its start when all of it fits).
    void anchorItemAtTop(const ItemIndex& item, int32_t top);
    // Places the item's row at `top` (alignment 0), centred (1) or at the bottom (2), and fills around it.
    void placeItemRow(const ItemIndex& item, int32_t alignment, int32_t top);
    // The scroll position (clamped to the range) at which the item shows.
    int64_t scrollTargetFor(const ItemIndex& item, int32_t padding);
    int64_t scrollTargetForRow(QZVirtualTreeRow* row, int32_t padding);
    int64_t scrollTargetForItem(const ItemIndex& item, int32_t padding);
    // The band the item's pinned ancestors would take, from the estimated row height.
    int32_t stickyHeightAbove(const ItemIndex& item) const;
    bool isInsideAnimatingContainer(const QZVirtualTreeRow* row) const;
    // Pins the expanded ancestors of the rows at the viewport top; called after every pass.
    void updateStickyRows();
    // The row of the item shown right below the last row, made there and stacked so that the item's place
    // is measured rather than estimated; null for any other item.
    QZVirtualTreeRow* rowEnteringBelow(const ItemIndex& item);
    // The frame the scroll targets start from: clamped position, range, viewport, band and padding.
    TreeScrollFrame scrollFrame(int32_t padding) const;

    // --- Animation layout (TreeRowEngineAnimation.cpp).
    // The lowest and highest flat rows the running expand animations of the item's ancestors leave to build
    // (INT32_MIN and INT32_MAX when unrestricted); false when no ancestor animates.
    bool revealedWindow(const ItemIndex& item, int32_t& lowest, int32_t& highest) const;
    // The display walk of the pass, skipping the rows that animating ancestors do not reveal.
    ItemIndex nextItemToBuild(const ItemIndex& item);
    ItemIndex previousItemToBuild(const ItemIndex& item);
    // Starts the growth of inserted ranges that land next to a row in the viewport.
    void animateInsertions(const ItemIndex& parent, const IndexRangeSet& ranges);
    // Whether new rows at `at` under `parent` lie inside a running insertion (which grows them itself).
    bool insideRunningInsertion(const ItemIndex& parent, int32_t at) const;
    // Removed rows shrink out as ghosts when "remove-anim" is on and no container from `c` up animates.
    bool removalsMayAnimate(const QZTreeViewContainer& c) const;
    // The removal animation of one removed range of `rows` (in the container's order, the range starting at
    // `at`), anchored on `before` (the row just before the range) or else the row just after it; null when
    // neither can carry ghosts or sixteen animations run.
    TreeRowAnim* startRemoval(QZVirtualTreeRow* before, const std::vector<QZVirtualTreeRow*>& rows, size_t at,
                              const IndexRange& range);
    // A removed row shows (visible, with a height, its line above the viewport's bottom): it can shrink out.
    bool becomesGhost(const QZVirtualTreeRow* row) const;
    // Sets an animating container's scroll-in offset and clip height from its reveal; answers the height.
    int32_t clipAnimatingContainer(QZTreeViewContainer& c, int32_t stacked);

    // --- Rows as shown while animations run (TreeRowEngineIntervals.cpp).
    static constexpr uint8_t kMaxExpandIntervals = 32;
    static constexpr uint8_t kMaxRemovalIntervals = 16;
    // Flat rows the model has but the tree does not show yet (or any more), from `at` on.
    struct ExpandInterval {
        double at = 0.0;
        double hidden = 0.0;
    };
    // Ghost rows shown on the anchor at flat row `at`; they come before every row after `countFrom`.
    struct RemovalInterval {
        double at = 0.0;
        double ghosts = 0.0;
        double countFrom = 0.0;
    };
    // Rebuilds the intervals when an animation started, stepped or ended since the last use.
    void collectAnimationIntervals() const;
    // A model flat row's position as shown; the flat rows shown from `first` to `last` inclusive; the total.
    double animatedFlatRow(double flat) const;
    double animatedRowsBetween(int32_t first, int32_t last) const;
    double animatedTotalRows() const;
    // The model flat row (with the fraction into it) at a shown position, within 0..total - 1.
    double modelFlatRow(double shown, int32_t total) const;

    // --- Steady scrolling (TreeRowEngineFill.cpp).
    // Re-measures and re-stacks a container's rows, then each ancestor row up to the root container; rows
    // after a row whose height changed move by the difference.
    void relayoutContainerChain(QZTreeViewContainer& c);
    // Makes the row of the item shown right after the last row, at the end of its container; null when the
    // item's container holds rows beyond it or its parent has no open row.
    QZVirtualTreeRow* appendRowBelow(const ItemIndex& item);
    // The pass for a plain scroll down by `delta` pixels: rows kept stay where they are, rows are added
    // below `last` (the last shown row) up to the fill band and leave at the top beyond the trim band, and
    // the containers it changed are stacked again; false, with nothing removed, when the full walk must run
    // instead.
    bool scrollRowsDown(QZVirtualTreeRow* anchor, QZVirtualTreeRow* last, int64_t delta);

    // --- Keeping rows still across changes.
    static constexpr int kMaxAnchors = 6;
    // Records the first row reaching into the viewport and its following siblings, with the tops they will
    // have once the scroll delta is applied: after the changes the first of them that survives keeps its
    // place.
    void recordAnchors(int64_t delta);

    // --- The anchor item: while expand animations run, the row of the item that opened or closed stays where
    // it was on screen, the rows around it filled again every frame.
    // Records the row's item and top, unless the row lies inside an animating container.
    void setAnchorItemFromRow(QZVirtualTreeRow* row);
    // The recorded top follows the item's row; the item is dropped when it has no row any more.
    void refreshAnchorItem();
    bool anchorItemRowShown() const;

    // Placement must be recomputed at the next pass.
    void markRefill() noexcept { refill = 1; }
    void markNeedsFill() noexcept { needsFill = 1; }

    QZTreeView& view;
    TreeChangeRecordPool records;
    std::vector<QZVirtualTreeRow*> parked;
    std::vector<QZVirtualTreeRow*> placed; // rows of the current pass, in the order they were placed
    uint8_t changesPending = 0;
    uint8_t structureChanged = 0;
    uint8_t fullRebuildPending = 0;
    uint8_t needsFill = 0;
    uint8_t changesApplied = 0;
    // The intervals are a cache the estimate's const measures fill on use.
    mutable uint8_t animationIntervalsStale = 0;
    mutable uint8_t expandIntervalCount = 0;
    mutable uint8_t removalIntervalCount = 0;
    mutable ExpandInterval expandIntervals[kMaxExpandIntervals];
    mutable RemovalInterval removalIntervals[kMaxRemovalIntervals];
    uint8_t refill = 0;
    uint8_t parking = 0;
    uint8_t passDepth = 0;            // passes nest: the outermost one owns the fetched selection
    uint8_t passSelectionFetched = 0; // passSelection/passRanges hold the pass's effective selection
    const SelectionRangeList* passRanges = nullptr;
    SelectionRangeList passSelection; // the effective selection while an operation is pending
    uint32_t passMark = 0;            // rows placed by the current pass carry it
    uint8_t relayoutOnly = 0;         // the estimate still converges: passes only re-estimate
    uint8_t steadyScroll = 0;         // the last pass only scrolled
    int32_t measuredFirstFlat = 0;
    int32_t measuredLastFlat = INT32_MAX;
    ItemIndex measuredFirstItem; // the item of the last measure's first row, at measuredFirstFlat
    int32_t lastTopPadding = 0;
    int32_t baseExtentAbove = 0; // the trim band above and below the viewport kept after the last pass
    int32_t baseExtentBelow = 0;
    int32_t extentAbove = 0; // and the one of the current pass, widened by the scroll distance
    int32_t extentBelow = 0;
    // A scroll-into-view put off while expand animations run; the first pass without them carries it out.
    ItemReference pendingScrollTarget;
    int32_t pendingScrollPadding = 0;
    // The row the next pass places instead of keeping the first visible one.
    struct Placement {
        ItemIndex item;
        int64_t top = 0;
        int32_t alignment = 0;
        bool active = false;
    } placement;
    struct StickyChoice {
        QZVirtualTreeRow* row;
        StickyPin pin;
    };
    std::vector<StickyChoice> stickyScratch; // the sticky walk's choice, before it replaces the view's list
    std::vector<QZVirtualTreeRow*> revealScratch; // collapsed ancestors with a row, opened after the walk
    std::vector<ItemIndex> revealItems;           // and those without one, opened in their node states
    // Rows the current pass placed only for their children; their lines hide when the pass has placed all.
    std::vector<QZVirtualTreeRow*> hiddenAncestors;
    struct RowAnchor {
        WidgetSafePtrT<QZWidget> row;
        int64_t top = 0;
    };
    RowAnchor anchors[kMaxAnchors];
    uint8_t anchorCount = 0;
    uint8_t anchorsValid = 0;
    ItemReference anchorItem;
    int64_t anchorItemTop = 0;
    // Rows stacked upward beyond the fill band while the anchor item is placed again, so that a subtree
    // closing above the viewport does not leave the viewport short of rows.
    int32_t overscanMargin = 0;
    // The row a reference fill put at a recorded top; the pass moves the content back should it drift.
    WidgetSafePtrT<QZWidget> pinnedRow;
    int64_t pinnedTop = 0;
    uint8_t pinned = 0;

private:
    // The walk that fills the bands around `anchor`, its line at `top` (its bottom there with `anchorBottom`,
    // aligned by `alignment` when that is not negative), then completes the fill: a gap at the tree's end or
    // start is closed and the other side filled; the rows not placed go.
    void fillAround(const ItemIndex& anchor, int64_t top, bool anchorBottom, bool fromBottom,
                    int32_t alignment);
    // A surviving anchor (still bound and in the tree) or the pinned row.
    bool stillShown(QZWidget* row) const;
    // The first row reaching into the viewport: its top, and the rows' span; null without shown rows.
    struct ShownRows {
        QZVirtualTreeRow* first = nullptr;
        QZVirtualTreeRow* last = nullptr;
        int64_t firstTop = 0;
        int64_t extent = 0;
    };
    ShownRows shownRows() const;
    // Fills the viewport around a reference row and keeps it still: the first surviving anchor at its
    // recorded top when `useAnchors` (and rows animate), else the first row reaching into the viewport moved
    // by the scroll delta `delta`. Direction 2 is a scroll down, 1 anything else. False without a reference
    // row.
    bool fillFromReferenceRow(const ShownRows& shown, int64_t delta, int32_t direction, bool useAnchors);
    // An animating subtree shows only the part it reveals, while the walk counted its rows whole: the rows
    // below can end short of the fill band once stacked. Rows are added below until they reach it.
    void fillShortBottom();
    // The pinned row back at its recorded top.
    void keepPinnedRow();
    // The anchor item's row at its recorded top moved by the scroll delta, the viewport filled around it;
    // false (the item dropped) when the scroll went beyond the rows and bands.
    bool keepAnchorItem(int64_t delta);
    // The anchor item's row when it is in the tree with its line shown; null otherwise.
    QZVirtualTreeRow* anchorItemRow() const;
    // A row left from the last pass for the item that the current pass has not placed yet.
    QZVirtualTreeRow* leftoverRowOf(const ItemIndex& item) const;
    // Removes the rows the pass did not place, in the container and below.
    void removeUnplacedRows(QZTreeViewContainer& c);
    void bindRowToNodeState(QZVirtualTreeRow* row);
    // "auto-expand" or the item's flag opens an item with children until the user closes it.
    bool isExpandedByDefault(const ItemIndex& item) const;
    // Gives an item that opens by default its open node state; true when it made one.
    bool openByDefault(const ItemIndex& item);
    // The same for an item known to have no node state yet.
    bool openStatelessByDefault(const ItemIndex& item);
    // The item shown before `item`, with the items above opened by default first.
    ItemIndex previousItemToPlace(const ItemIndex& item);
    void placeRows();
    // Stacks the rows, puts the anchor row's line at `top`, re-estimates the range and keeps the bands;
    // `onlyScrolled` after the steady downward pass.
    void finishPlacement(QZVirtualTreeRow* anchorRow, int64_t top, bool onlyScrolled = false);
    // Stacks a container's rows from y 0; answers the container's height. An animating child container
    // measures as the part its animation reveals.
    int32_t stackRows(QZTreeViewContainer& c, int32_t width);
    // The line height of a placed row (with the ghosts it carries): 0 while gone or while only its children
    // show.
    static int32_t placedLineHeight(QZVirtualTreeRow* row);
    // A new row for the item in `c` before `before` (at the end for null), bound and marked placed.
    QZVirtualTreeRow* makeRow(const ItemIndex& item, QZTreeViewContainer& c, QZWidget* before);
    void markPlaced(QZVirtualTreeRow* row);
    // Where the placed row's top goes for the placement's alignment.
    int64_t alignedTop(QZVirtualTreeRow* row, int32_t alignment, int64_t top) const;
    // The usable row of an item: placed, its own line shown and no ancestor gone.
    QZVirtualTreeRow* usableRowOf(const ItemIndex& item) const;
    void emptyRows();
    bool admits(const ItemIndex& parent) const;
    // An insertion or a removal under a parent: the record step stores the ranges in the parent's record.
    using RecordStep = void (ItemChangeRecord::*)(const IndexRangeSet&);
    void recordStructureChange(const ItemIndex& parent, const IndexRangeSet& ranges, RecordStep step);
    void invalidateRootOnce();
    void applyChangeRecord(TreeChangeRecord& record);
    // Removes, shifts and re-binds the container's rows by the record's removals and insertions.
    void applyStructure(QZTreeViewContainer& c, const ItemIndex& parent, const ItemChangeRecord& batch);
    void applyChangedRanges(QZTreeViewContainer& c, const IndexRangeSet& changed);
};

} // namespace qz
